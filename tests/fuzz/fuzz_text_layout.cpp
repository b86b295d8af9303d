// fuzz-links: cpugfx
// Arbitrary bytes as UTF-8 text laid out with DejaVu Sans (first byte odd), or
// as a font file opened, measured and shaped (first byte even).
#include "cpugfx/CpuTextEngine.h"
#include "fuzz/FuzzStartup.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

vorn::drawing::CpuTextEngine& engine() {
    static vorn::drawing::CpuTextEngine made(vorn::drawing::findFont);
    return made;
}

vorn::drawing::CpuTextFormat* dejaVu() {
    static vorn::drawing::CpuTextFormat* format = [] {
        vorn::drawing::api::ITextFormat* made = nullptr;
        engine().createTextFormat("DejaVu Sans", vorn::drawing::FontWeight(400), vorn::drawing::FontStyle(0),
                                  vorn::drawing::FontStretch(5), 14.0f, 0, &made);
        return vorn::drawing::CpuTextFormat::fromInterface(made);
    }();
    return format;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startAsThePrograms();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    if ((data[0] & 1) != 0) {
        vorn::drawing::CpuTextFormat* format = dejaVu();
        if (format == nullptr)
            return 0;
        format->wordWrapping = data[0] & 2;
        std::vector<vorn::drawing::CpuTextFormat::Line> lines;
        format->layout(reinterpret_cast<const char*>(data + 2), static_cast<std::int32_t>(size - 2),
                       static_cast<float>(data[1]), lines);
        return 0;
    }
    // A private engine per input: a broken face must not stay cached for the next.
    vorn::drawing::CpuTextEngine local{vorn::drawing::CpuTextEngine::FontFinder{}};
    vorn::drawing::FontData font;
    font.bytes.assign(data + 1, data + size);
    font.path = "fuzz";
    const auto face = local.adoptFace(font, 0);
    if (face == nullptr)
        return 0;
    (void)vorn::drawing::detail::readMetrics(*face);
    vorn::drawing::CpuTextFormat* format = dejaVu();
    if (format != nullptr) {
        const std::string sample = "Ab \xC3\xA9\xEF\xAC\x81";
        (void)format->shapeSpan(face, sample, 0, static_cast<std::uint32_t>(sample.size()));
    }
    return 0;
}
