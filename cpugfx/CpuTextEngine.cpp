/*
 * Resolves font requests through two layers of cache. createTextFormat looks for a face by family
 * and style, and on a miss asks fontFinder for a file's bytes, which adoptFace opens or matches to
 * a file already open, so different requests can share one face. The format handed out carries a
 * callback into findFallback, which takes the same path for a single character and remembers the
 * result. The maps have no lock, so calls must stay on one thread.
 */
#include "cpugfx/CpuTextEngine.h"

#include "cpugfx/ColrReader.h"

#include <hb-ot.h>

namespace vorn::drawing {

CpuTextEngine::~CpuTextEngine() = default;

CpuTextEngine::FacePtr CpuTextEngine::adoptFace(FontData& data, std::uint32_t codepoint) {
    const std::string key = data.path + "|" + std::to_string(data.faceIndex) + "|" + std::to_string(data.bytes.size());
    if (auto found = facesByFile.find(key); found != facesByFile.end()) {
        // A cached file that lacks the character is refused for this request only; its entry stays
        // for others.
        if (codepoint != 0 && !found->second->hasGlyph(codepoint))
            return nullptr;
        return found->second;
    }
    auto made = std::make_shared<detail::FontFace>();
    made->path = data.path;
    // The blob below points into this vector without copying it, so the bytes move into the face
    // first and must stay unchanged while the blob lives.
    made->bytes = std::move(data.bytes);
    data.bytes.clear();
    if (made->bytes.empty())
        return nullptr;
    made->blob = hb_blob_create(reinterpret_cast<const char*>(made->bytes.data()),
                                static_cast<unsigned>(made->bytes.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    if (made->blob == nullptr || made->blob == hb_blob_get_empty())
        return nullptr;
    made->face = hb_face_create(made->blob, data.faceIndex);
    // HarfBuzz opens bytes that are no font as a face without glyphs.
    if (made->face == nullptr || made->face == hb_face_get_empty() || hb_face_get_glyph_count(made->face) == 0)
        return nullptr;
    const unsigned upem = hb_face_get_upem(made->face);
    if (upem != 0)
        made->unitsPerEm = static_cast<std::int32_t>(upem);
    made->font = hb_font_create(made->face);
    if (made->font == nullptr || made->font == hb_font_get_empty())
        return nullptr;
    // With the scale equal to the units per em, HarfBuzz reports positions in font units.
    hb_font_set_scale(made->font, made->unitsPerEm, made->unitsPerEm);
    made->hasPngGlyphs = hb_ot_color_has_png(made->face) != 0;
    made->hasPaintGlyphs = detail::faceHasPaint(made->face);
    if (codepoint != 0 && !made->hasGlyph(codepoint))
        return nullptr;
    // Reached only after every check has passed, so a file that failed, or was new and lacked the
    // character, is opened afresh next time.
    facesByFile.emplace(key, made);
    return made;
}

ReturnCode CpuTextEngine::createTextFormat(const char* fontFamilyName, FontWeight fontWeight, FontStyle fontStyle,
                                           FontStretch fontStretch, float fontSize, std::int32_t fontFlags,
                                           api::ITextFormat** textFormat) {
    if (textFormat == nullptr)
        return ReturnCodes::Fail;
    *textFormat = nullptr;
    const auto weight = static_cast<std::int32_t>(fontWeight);
    const auto style = static_cast<std::int32_t>(fontStyle);
    const auto stretch = static_cast<std::int32_t>(fontStretch);
    const std::string family = fontFamilyName != nullptr ? fontFamilyName : "";
    const std::string key =
        family + "/" + std::to_string(weight) + "/" + std::to_string(style) + "/" + std::to_string(stretch);

    FacePtr face;
    if (auto found = facesByRequest.find(key); found != facesByRequest.end()) {
        face = found->second;
    } else {
        if (!fontFinder)
            return ReturnCodes::Fail;
        FontRequest request{fontFamilyName != nullptr ? family : std::string("system-ui"), weight, style, stretch, 0};
        FontData data;
        if (fontFinder(request, data) && !data.bytes.empty())
            face = adoptFace(data, 0);
        // Failures are not kept here, so a later call with the same key asks the finder again.
        if (face != nullptr)
            facesByRequest.emplace(key, face);
    }
    if (face == nullptr)
        return ReturnCodes::Fail;

    auto* format = new CpuTextFormat();
    format->face = face;
    format->metrics = detail::readMetrics(*face);
    format->fontSize = fontSize;
    // Bit 0 of the flags makes fontSize the wanted height of capitals. With 1000 units per em and
    // a cap height of 700, a request for 14 becomes 1000 * 14 / 700 = 20.
    if ((fontFlags & 1) != 0 && format->metrics.capHeight != 0.0f)
        format->fontSize = static_cast<float>(face->unitsPerEm) * fontSize / format->metrics.capHeight;
    const std::string fallbackFamily = fontFamilyName != nullptr ? family : std::string("system-ui");
    // The callback holds a plain pointer to the engine, so the engine must outlive any layout done
    // with this format.
    format->fallbackFace = [this, fallbackFamily, weight, style, stretch](std::uint32_t codepoint) {
        return findFallback(fallbackFamily, weight, style, stretch, codepoint);
    };
    *textFormat = format;
    return ReturnCodes::Ok;
}

CpuTextEngine::FacePtr CpuTextEngine::findFallback(const std::string& family, std::int32_t weight,
                                                   std::int32_t style, std::int32_t stretch,
                                                   std::uint32_t codepoint) {
    FallbackKey key{codepoint, weight, style, stretch, family};
    if (auto found = fallbackFaces.find(key); found != fallbackFaces.end())
        return found->second;
    FacePtr face;
    if (fontFinder) {
        FontRequest request{family, weight, style, stretch, codepoint};
        FontData data;
        if (fontFinder(request, data) && !data.bytes.empty())
            face = adoptFace(data, codepoint);
    }
    // A null face is stored too, so a character without a font costs one search per key, not one
    // per layout.
    fallbackFaces.emplace(std::move(key), face);
    return face;
}

}  // namespace vorn::drawing
