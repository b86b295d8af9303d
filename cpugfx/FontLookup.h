#pragma once
// Finding font files: the program's own fonts by family, weight and style,
// then fontconfig for everything else, including per-character fallbacks.

#include "cpugfx/FontFace.h"
#include "foundation/vorn_drawing_types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vorn::drawing {

struct FontRequest {
    std::string family;
    std::int32_t weight = 400;
    std::int32_t style = 0;    ///< 0 upright; anything else slanted
    std::int32_t stretch = 5;  ///< keys caches only; matching ignores it
    std::uint32_t codepoint = 0;  ///< non-zero: the font must hold this character
};

struct FontData {
    std::vector<std::uint8_t> bytes;
    std::uint32_t faceIndex = 0;
    std::string path;
};

struct BundledFontEntry {
    std::string family;  ///< lower-cased ASCII
    std::int32_t weight = 400;
    std::int32_t style = 0;
    std::string path;
};

/// The program's own font files, appended to only. // [GUI thread]
std::vector<BundledFontEntry>& bundledFontRegistry();

/// Fills `data` with a font file for the request; true when it did. // [GUI thread]
bool findFont(const FontRequest& request, FontData& data);

namespace detail {

/// The whole file at `path`; false (bytes unchanged) when it cannot be read or is empty.
bool readWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes);

/// The face's metrics in font units, with defaults for what the font lacks.
FontMetrics readMetrics(const FontFace& face);

/// fontconfig's weight for a CSS-style weight.
int fontconfigWeight(std::int32_t weight) noexcept;

/// The families fontconfig is asked for, in order.
std::vector<std::string> fontconfigFamilies(const FontRequest& request);

/// The registry entry a request for the program's own fonts opens; null when none fits.
const BundledFontEntry* chooseBundledFont(const FontRequest& request);

}  // namespace detail
}  // namespace vorn::drawing

namespace mv {

/// Adds the program's three font files to the registry, once per process. // [GUI thread]
void registerBundledFonts();

}  // namespace mv
