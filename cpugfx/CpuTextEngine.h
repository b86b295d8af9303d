#pragma once
// The one text engine of the process: finds fonts, keeps every face it has
// opened, makes text formats, supplies per-character fallback faces and
// draws laid-out text from cached glyph masks or glyph outlines.

#include "cpugfx/CountedPtr.h"
#include "cpugfx/CpuTextFormat.h"
#include "cpugfx/FontLookup.h"
#include "cpugfx/ICpuTextEngine.h"
#include "foundation/vorn_drawing_api.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace vorn::drawing {

struct DecodedImage;

class CpuTextEngine final : public cpugfx::ICpuTextEngine {
public:
    using FacePtr = std::shared_ptr<detail::FontFace>;
    using FontFinder = std::function<bool(const FontRequest&, FontData&)>;

    struct FallbackKey {
        std::uint32_t codepoint = 0;
        std::int32_t weight = 400;
        std::int32_t style = 0;
        std::int32_t stretch = 5;
        std::string family;
        bool operator<(const FallbackKey& o) const {
            return std::tie(codepoint, weight, style, stretch, family) <
                   std::tie(o.codepoint, o.weight, o.style, o.stretch, o.family);
        }
    };

    struct GlyphKey {
        const detail::FontFace* face = nullptr;
        std::uint32_t glyph = 0;
        float scaleX = 0.0f;  ///< device pixels per font unit
        float scaleY = 0.0f;
        std::int32_t subpixelX = 0;  ///< quarter-pixel phase, 0 to 3
        std::int32_t subpixelY = 0;
        bool operator<(const GlyphKey& o) const {
            return std::tie(face, glyph, scaleX, scaleY, subpixelX, subpixelY) <
                   std::tie(o.face, o.glyph, o.scaleX, o.scaleY, o.subpixelX, o.subpixelY);
        }
    };

    struct GlyphMask {
        FacePtr face;          ///< keeps the key's face pointer valid
        RectL bounds{0, 0, 0, 0};  ///< device pixels from the glyph's pixel origin
        std::vector<float> coverage;  ///< row by row; empty without ink
    };

    /// The cache is dropped whole once it holds more coverage than this.
    static constexpr std::size_t maskCacheLimitBytes = 8u * 1024u * 1024u;
    /// Larger glyphs are filled as outlines, which the fill limits to the target.
    static constexpr std::int32_t maxMaskSide = 512;

    FontFinder fontFinder;
    std::map<std::string, FacePtr> facesByFile;
    std::map<std::string, FacePtr> facesByRequest;
    std::map<FallbackKey, FacePtr> fallbackFaces;
    std::map<GlyphKey, std::shared_ptr<const GlyphMask>> glyphMasks;
    std::size_t glyphMaskBytes = 0;
    /// drawText's summed mask coverage, kept for the next call.
    std::vector<float> coverageSum;
    std::function<bool(const void*, std::size_t, DecodedImage&)> imageDecoder;
    /// PNG colour glyphs by (face, glyph); null where no bitmap could be made,
    /// so a failed glyph is not tried again.
    std::map<std::pair<const detail::FontFace*, std::uint32_t>, vorn::shared_ptr<api::IBitmap>> colorGlyphBitmaps;
    const bool useGlyphMasks = true;

    explicit CpuTextEngine(FontFinder finder) : fontFinder(std::move(finder)) {}
    ~CpuTextEngine() override;

    /// A format of the face found for the request; -1 with null when no font is found. // [GUI thread]
    ReturnCode createTextFormat(const char* fontFamilyName, FontWeight fontWeight, FontStyle fontStyle,
                                FontStretch fontStretch, float fontSize, std::int32_t fontFlags,
                                api::ITextFormat** textFormat) override;
    /// Lays the text out in `layoutRect` and draws it with `brush`; -2 for a
    /// missing or foreign format or no context, -1 when the factory or a
    /// geometry cannot be had. // [GUI thread]
    ReturnCode drawText(api::IDeviceContext* context, api::ITextFormat* format, const char* text,
                        std::int32_t length, const Rect& layoutRect, api::IBrush* brush,
                        std::int32_t options) override;

    /// The face of `data`'s file, made once per file identity; null when
    /// HarfBuzz cannot open it or it lacks `codepoint` (0: none required). // [GUI thread]
    FacePtr adoptFace(FontData& data, std::uint32_t codepoint);
    /// A face holding `codepoint`, looked up once per key; null when none has it. // [GUI thread]
    FacePtr findFallback(const std::string& family, std::int32_t weight, std::int32_t style,
                         std::int32_t stretch, std::uint32_t codepoint);
    /// The cached coverage of one glyph at one device scale and phase; null
    /// when none can be made. // [GUI thread]
    std::shared_ptr<const GlyphMask> glyphMask(api::IFactory* factory, const FacePtr& face, std::uint32_t glyph,
                                               float scaleX, float scaleY, std::int32_t subpixelX,
                                               std::int32_t subpixelY);
    /// The glyph's PNG as a half-float bitmap, decoded once per face and
    /// glyph at the strike's own size; null when it cannot be made. // [GUI thread]
    vorn::shared_ptr<api::IBitmap> colorGlyphBitmap(api::IFactory* factory, const FacePtr& face,
                                                    std::uint32_t glyph);
};

}  // namespace vorn::drawing
