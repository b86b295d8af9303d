// Reads pixels of the X screen for the program tests, without an image tool:
//
//   morvalent_screen_pixels at X Y [X Y ...]        one "R G B" line per point
//   morvalent_screen_pixels count X Y W H R G B [R G B ...]   pixels in the rectangle of any listed colour
//   morvalent_screen_pixels other X Y W H R G B [R G B ...]   pixels in the rectangle of none of them
//   morvalent_screen_pixels png FILE                the whole screen as a PNG, for a person to look at
//
// Coordinates are on the root window of $DISPLAY. Exit 0 on success, 2 for bad
// arguments, 3 when the display or the image cannot be had.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Rgb {
    int r, g, b;
};

// The pixels of one rectangle of the root window, clipped to the screen.
struct Grab {
    Display* display = nullptr;
    XImage* image = nullptr;
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    ~Grab() {
        if (image != nullptr)
            XDestroyImage(image);
        if (display != nullptr)
            XCloseDisplay(display);
    }

    /// The whole screen when `w` is 0.
    bool grab(int x, int y, int w, int h) {
        display = XOpenDisplay(nullptr);
        if (display == nullptr) {
            std::fprintf(stderr, "screen_pixels: cannot open the display\n");
            return false;
        }
        const Window root = DefaultRootWindow(display);
        XWindowAttributes attributes{};
        XGetWindowAttributes(display, root, &attributes);
        if (w == 0) {
            x = 0, y = 0, w = attributes.width, h = attributes.height;
        }
        left = std::max(x, 0);
        top = std::max(y, 0);
        width = std::min(x + w, attributes.width) - left;
        height = std::min(y + h, attributes.height) - top;
        if (width <= 0 || height <= 0) {
            width = height = 0;
            return true;  // nothing of it on the screen
        }
        image = XGetImage(display, root, left, top, static_cast<unsigned>(width), static_cast<unsigned>(height),
                          AllPlanes, ZPixmap);
        if (image == nullptr) {
            std::fprintf(stderr, "screen_pixels: XGetImage failed\n");
            return false;
        }
        return true;
    }

    bool inside(int x, int y) const { return x >= left && y >= top && x < left + width && y < top + height; }

    Rgb at(int x, int y) const {
        const unsigned long pixel = XGetPixel(image, x - left, y - top);
        const auto channel = [pixel](unsigned long mask) {
            int shift = 0;
            while (mask != 0 && (mask & 1) == 0) {
                mask >>= 1;
                ++shift;
            }
            return mask == 0 ? 0 : static_cast<int>(((pixel >> shift) & mask) * 255 / mask);
        };
        return {channel(image->red_mask), channel(image->green_mask), channel(image->blue_mask)};
    }
};

bool number(const char* text, int& out) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < -100000 || value > 100000)
        return false;
    out = static_cast<int>(value);
    return true;
}

int usage() {
    std::fprintf(stderr,
                 "usage: morvalent_screen_pixels at X Y [X Y ...] | count|other X Y W H R G B [R G B ...] | png FILE\n");
    return 2;
}

int printPoints(const Grab& screen, int argc, char** argv) {
    for (int i = 2; i + 1 < argc; i += 2) {
        int x = 0, y = 0;
        if (!number(argv[i], x) || !number(argv[i + 1], y))
            return usage();
        if (!screen.inside(x, y)) {
            std::fprintf(stderr, "screen_pixels: (%d, %d) is off the screen\n", x, y);
            return 2;
        }
        const Rgb c = screen.at(x, y);
        std::printf("%d %d %d\n", c.r, c.g, c.b);
    }
    return 0;
}

// Pixels of the rectangle whose colour is (or, with `matching` false, is not) one of the listed.
int countColours(const Grab& screen, int argc, char** argv, bool matching) {
    int box[4];
    for (int i = 0; i < 4; ++i)
        if (!number(argv[i + 2], box[i]))
            return usage();
    std::vector<Rgb> colours;
    for (int i = 6; i + 2 < argc; i += 3) {
        Rgb c{};
        if (!number(argv[i], c.r) || !number(argv[i + 1], c.g) || !number(argv[i + 2], c.b))
            return usage();
        colours.push_back(c);
    }
    long count = 0;
    for (int y = box[1]; y < box[1] + box[3]; ++y)
        for (int x = box[0]; x < box[0] + box[2]; ++x) {
            if (!screen.inside(x, y))
                continue;
            const Rgb c = screen.at(x, y);
            bool listed = false;
            for (const Rgb& l : colours)
                listed = listed || (c.r == l.r && c.g == l.g && c.b == l.b);
            if (listed == matching)
                ++count;
        }
    std::printf("%ld\n", count);
    return 0;
}

int writePng(const Grab& screen, const char* path) {
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "screen_pixels: cannot write %s\n", path);
        return 3;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
        std::fclose(file);
        std::fprintf(stderr, "screen_pixels: PNG encoding failed\n");
        return 3;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(screen.width), static_cast<png_uint_32>(screen.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(static_cast<std::size_t>(screen.width) * 3);
    for (int y = 0; y < screen.height; ++y) {
        for (int x = 0; x < screen.width; ++x) {
            const Rgb c = screen.at(x, y);
            row[static_cast<std::size_t>(x) * 3] = static_cast<png_byte>(c.r);
            row[static_cast<std::size_t>(x) * 3 + 1] = static_cast<png_byte>(c.g);
            row[static_cast<std::size_t>(x) * 3 + 2] = static_cast<png_byte>(c.b);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0 ? 0 : 3;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return usage();
    const std::string mode = argv[1];
    const bool points = mode == "at" && argc >= 4 && argc % 2 == 0;
    const bool colours = (mode == "count" || mode == "other") && argc >= 9 && (argc - 6) % 3 == 0;
    if (!points && !colours && !(mode == "png" && argc == 3))
        return usage();
    // Only what is read is fetched from the server: the tests ask many times a second.
    int x = 0, y = 0, w = 0, h = 0;
    if (points) {
        int x1 = 0, y1 = 0;
        for (int i = 2; i + 1 < argc; i += 2) {
            int px = 0, py = 0;
            if (!number(argv[i], px) || !number(argv[i + 1], py))
                return usage();
            x = i == 2 ? px : std::min(x, px), y = i == 2 ? py : std::min(y, py);
            x1 = i == 2 ? px : std::max(x1, px), y1 = i == 2 ? py : std::max(y1, py);
        }
        w = x1 - x + 1, h = y1 - y + 1;
    } else if (colours) {
        if (!number(argv[2], x) || !number(argv[3], y) || !number(argv[4], w) || !number(argv[5], h) || w < 1 ||
            h < 1)
            return usage();
    }
    Grab screen;
    if (!screen.grab(x, y, w, h))
        return 3;
    if (points)
        return printPoints(screen, argc, argv);
    if (colours)
        return countColours(screen, argc, argv, mode == "count");
    return writePng(screen, argv[2]);
}
