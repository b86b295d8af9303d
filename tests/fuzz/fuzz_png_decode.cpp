// fuzz-links: cpugfx
// PNG bytes from anywhere (skins, colour glyphs) through the decoder and into
// a half-float bitmap.

#include "cpugfx/Bitmap.h"
#include "cpugfx/ImageDecode.h"
#include "cpugfx/PixelKind.h"
#include "fuzz/FuzzStartup.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startAsThePrograms();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vorn::drawing::DecodedImage image;
    if (!vorn::drawing::decodeImageMemory(data, size, image)) {
        if (image.width != 0 || image.height != 0 || !image.pixels.empty())
            std::abort();  // a failure must leave the record empty
        return 0;
    }
    if (image.pixels.size() != static_cast<std::size_t>(image.width) * image.height * 4)
        std::abort();
    // A bitmap smaller than the image: only the overlap may be written.
    vorn::cpugfx::Bitmap* bitmap = vorn::cpugfx::Bitmap::create(
        nullptr, static_cast<std::int32_t>(image.width / 2), static_cast<std::int32_t>(image.height),
        vorn::cpugfx::kKindHalfRgba);
    if (bitmap != nullptr) {
        vorn::drawing::writeDecodedImage(*bitmap, image);
        bitmap->release();
    }
    return 0;
}
