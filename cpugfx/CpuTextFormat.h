#pragma once
// A text format of the CPU renderer: a primary face with a fallback lookup,
// a size and the paragraph settings, and the layout that turns UTF-8 into
// lines of shaped glyph runs. Drawing keeps the lines of recent texts, as a
// window draws the same labels frame after frame.

#include "cpugfx/FontFace.h"
#include "foundation/vorn_drawing_api.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vorn::drawing {

class CpuTextFormat final : public api::ITextFormat {
public:
    using FacePtr = std::shared_ptr<detail::FontFace>;

    struct FontRunSpan {
        FacePtr face;
        std::uint32_t start = 0;
        std::uint32_t end = 0;  ///< exclusive
    };

    struct GlyphRun {
        FacePtr face;
        std::vector<std::uint32_t> glyphs;
        std::vector<float> advances;  ///< DIPs
        std::vector<float> offsetsX;
        std::vector<float> offsetsY;  ///< y up, as the font has it
        std::vector<std::uint32_t> clusters;  ///< byte offsets in the paragraph
        float scale = 0.0f;  ///< font units to DIPs
        float width = 0.0f;
    };

    struct Line {
        std::vector<GlyphRun> runs;
        float width = 0.0f;  ///< trailing spaces of a wrapped line included
    };

    FacePtr face;
    FontMetrics metrics;  ///< font units
    float fontSize = 0.0f;
    std::uint32_t textAlignment = 0;
    std::uint32_t paragraphAlignment = 0;
    std::uint32_t wordWrapping = 0;
    float lineSpacing = -1.0f;  ///< negative: the font's own pitch
    float baseline = 0.0f;
    std::function<FacePtr(std::uint32_t)> fallbackFace;

    /// The renderer's format behind `format`, or null for a foreign or null one.
    static CpuTextFormat* fromInterface(api::ITextFormat* format) noexcept;

    ReturnCode queryInterface(const vorn::api::Guid* iid, void** returnInterface) override;
    std::int32_t addRef() override { return ++refCount_; }
    std::int32_t release() override;
    ReturnCode setTextAlignment(TextAlignment value) override;
    ReturnCode setParagraphAlignment(ParagraphAlignment value) override;
    ReturnCode setWordWrapping(WordWrapping value) override;
    /// Width of the widest line and the height of all lines; 0 × 0 for null text. // [GUI thread]
    ReturnCode getTextExtentU(const char* text, std::int32_t length, float maxWidth, Size* extent) override;
    /// The metrics at this format's size; 0. // [GUI thread]
    ReturnCode getFontMetrics(FontMetrics* out) override;
    ReturnCode setLineSpacing(float spacing, float baselineOffset) override;

    /// Font units to DIPs for the primary face.
    float unitScale() const noexcept;
    /// Baseline-to-baseline distance of the font's own metrics, in DIPs.
    float naturalLineHeight() const noexcept;

    /// Replaces `lines` with the lines of every paragraph; a negative length
    /// means zero-terminated, null text gives none. // [GUI thread]
    void layout(const char* text, std::int32_t length, float maxWidth, std::vector<Line>& lines) const;
    /// The lines `layout` gives, kept for this text, width, face, size and
    /// wrapping; valid until the next call. // [GUI thread]
    const std::vector<Line>& cachedLayout(const char* text, std::int32_t length, float maxWidth) const;
    /// Appends the lines of one paragraph. // [GUI thread]
    void layoutParagraph(std::string_view paragraph, float maxWidth, std::vector<Line>& lines) const;
    /// The paragraph's ranges set in one face each, in text order.
    std::vector<FontRunSpan> itemize(std::string_view paragraph) const;
    /// The shaped glyphs of [start, end), the whole paragraph as context.
    GlyphRun shapeSpan(const FacePtr& runFace, std::string_view paragraph, std::uint32_t start,
                       std::uint32_t end) const;

    /// Answered only by this renderer's formats, with the format itself, uncounted.
    static constexpr vorn::api::Guid cpuTextFormatId{
        0x5E0C1A77, 0x2B41, 0x4D6E, {0x9A, 0x13, 0x7C, 0x50, 0xE2, 0x8B, 0x44, 0x0F}};

private:
    ~CpuTextFormat() = default;

    struct KeptLayout {
        const detail::FontFace* face = nullptr;
        float fontSize = 0.0f;
        float maxWidth = 0.0f;
        std::uint32_t wordWrapping = 0;
        std::vector<Line> lines;
    };
    /// Recent layouts by text; emptied when full.
    mutable std::unordered_map<std::string, KeptLayout> keptLayouts_;
    mutable std::string keyScratch_;
    std::int32_t refCount_ = 1;
};

}  // namespace vorn::drawing
