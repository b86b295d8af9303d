// fuzz-links: cpugfx
// COLR tables from fonts fontconfig offers: any bytes, walked for a few glyph
// ids, must never read outside the table and must pop what they push.

#include "cpugfx/ColrReader.h"
#include "fuzz/FuzzStartup.h"

#include <hb.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// Running totals of pushes minus pops for one glyph. The callbacks reach it through the void
// pointer handed to paintGlyph, and both totals must be back at zero when the walk returns.
struct Balance {
    long transforms = 0;
    long clips = 0;
};

Balance& of(void* d) { return *static_cast<Balance*>(d); }

// The entries are positional, so their order must follow the fields of GlyphPaintFuncs. Two
// callbacks raise clips, one for a glyph outline and one for a rectangle, while a single pop
// lowers it.
const vorn::drawing::detail::GlyphPaintFuncs funcs{
    [](void* d, float, float, float, float, float, float) { ++of(d).transforms; },
    [](void* d) { --of(d).transforms; },
    [](void* d, std::uint32_t, hb_font_t*) { ++of(d).clips; },
    [](void* d, float, float, float, float) { ++of(d).clips; },
    [](void* d) { --of(d).clips; },
    [](void*, bool, std::uint32_t) {},
    [](void*, const vorn::drawing::detail::PaintColorLine*, float, float, float, float, float, float) {},
    [](void*, const vorn::drawing::detail::PaintColorLine*, float, float, float, float, float, float) {},
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startAsThePrograms();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A one-palette CPAL of three colours, so palette look-ups are exercised too.
    static const char cpal[] = {0, 0, 0, 3, 0, 1, 0, 3, 0, 0, 0, 14, 0, 0,
                                0, 0, static_cast<char>(255), static_cast<char>(255),
                                static_cast<char>(255), 0, 0, static_cast<char>(255),
                                0, static_cast<char>(255), 0, static_cast<char>(128)};
    hb_face_t* built = hb_face_builder_create();
    // Fourteen header bytes and three four-byte colour records make 26 bytes. The array is static,
    // so the blob can point at it without a copy.
    hb_blob_t* palette = hb_blob_create(cpal, sizeof cpal, HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_builder_add_table(built, HB_TAG('C', 'P', 'A', 'L'), palette);
    // The builder holds its own reference to the blob, so only the local one is dropped here.
    hb_blob_destroy(palette);
    hb_blob_t* colr = hb_blob_create(reinterpret_cast<const char*>(data), static_cast<unsigned>(size),
                                     HB_MEMORY_MODE_DUPLICATE, nullptr, nullptr);
    hb_face_builder_add_table(built, HB_TAG('C', 'O', 'L', 'R'), colr);
    hb_blob_destroy(colr);
    hb_font_t* font = hb_font_create(built);
    for (std::uint32_t glyph = 0; glyph < 16; ++glyph) {
        if (!vorn::drawing::detail::glyphHasPaint(built, glyph))
            continue;
        // A fresh count for each glyph, so that a missing pop in one cannot be cancelled by an
        // extra pop in another.
        Balance balance;
        vorn::drawing::detail::paintGlyph(font, glyph, funcs, &balance, 0x000000FFu);
        if (balance.transforms != 0 || balance.clips != 0)
            std::abort();
    }
    hb_font_destroy(font);
    hb_face_destroy(built);
    return 0;
}
