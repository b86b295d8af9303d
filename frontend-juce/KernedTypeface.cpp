/*
 * Serves outlines, advances and kerned widths from one open FreeType face, measured in units of
 * the face's ascender-to-descender height. Glyphs load on first use and stay cached, in an array
 * for codes below 128 and in a map for the rest; both layout methods read that cache and add the
 * kerning towards the following character. A character whose glyph gives no outline is measured by
 * JUCE's fallback typeface, and without a face that is the path for the whole text.
 */
#include "frontend-juce/KernedTypeface.h"

#include "frontend-juce/FreeTypeLibrary.h"

namespace vorn::jucegfx {

namespace {

// As JUCE loads them: outlines in font units, so that one path serves every size.
constexpr FT_Int32 kLoadFlags = FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_TRANSFORM | FT_LOAD_NO_HINTING;

/// The outline scaled to a font height of one, y up turned to y down. The points and
/// the order of the path calls are JUCE's, so that the edge tables and pixels are too.
/// False for a cubic segment that is cut short.
bool outlinePath(const FT_Outline& outline, float scale, juce::Path& path) {
    const auto point = [&](int index) {
        return juce::Point<float>(scale * static_cast<float>(outline.points[index].x),
                                  -scale * static_cast<float>(outline.points[index].y));
    };
    const auto tag = [&](int index) { return FT_CURVE_TAG(outline.tags[index]); };

    for (int contour = 0; contour < outline.n_contours; ++contour) {
        // FreeType stores the index of each contour's last point, so ends of 3 and 7 mean the
        // points 0 to 3 and 4 to 7.
        const int first = contour == 0 ? 0 : outline.contours[contour - 1] + 1;
        const int last = outline.contours[contour];
        for (int p = first; p <= last; ++p) {
            const juce::Point<float> here = point(p);
            if (p == first) {
                juce::Point<float> start = here;
                if (tag(p) == FT_Curve_Tag_Conic) {
                    // A contour that begins off the curve starts at its last point, or halfway to it.
                    start = point(last);
                    if (tag(last) != FT_Curve_Tag_On)
                        start = {(here.x + start.x) * 0.5f, (here.y + start.y) * 0.5f};
                }
                path.startNewSubPath(start);
            }

            if (tag(p) == FT_Curve_Tag_On) {
                // The sub-path already starts at the first point, so a line to it would have no
                // length.
                if (p != first)
                    path.lineTo(here);
            } else if (tag(p) == FT_Curve_Tag_Conic) {
                const int next = p == last ? first : p + 1;
                juce::Point<float> end = point(next);
                // Two control points in a row imply an on-curve point halfway: controls at x 0 and
                // 2 end this curve at 1, and the second control is left for the next round. A real
                // end point is used up here by the extra step.
                if (tag(next) == FT_Curve_Tag_Conic)
                    end = {(here.x + end.x) * 0.5f, (here.y + end.y) * 0.5f};
                else
                    ++p;
                path.quadraticTo(here, end);
            } else if (tag(p) == FT_Curve_Tag_Cubic) {
                const int second = p + 1;
                // When the second control is the contour's last point, the curve ends on the first
                // one: in a contour of 0 to 5, p = 4 gives second 5 and end 0. Testing p >= last
                // first keeps the tag reads inside the contour.
                const int end = p == last - 1 ? first : p + 2;
                if (p >= last || tag(second) != FT_Curve_Tag_Cubic || tag(end) != FT_Curve_Tag_On)
                    return false;
                path.cubicTo(here, point(second), point(end));
                p += 2;
            }
        }
        path.closeSubPath();
    }
    return true;
}

}  // namespace

/// The open face; its unit is the distance from descender to ascender.
class KernedTypeface::Face {
public:
    Face(std::shared_ptr<FreeTypeLibrary> library, FT_Face face) : library_(std::move(library)), face_(face) {
        // JUCE's choice: the Unicode map, else the face's first.
        if (FT_Select_Charmap(face_, FT_ENCODING_UNICODE) != 0 && face_->num_charmaps > 0)
            FT_Set_Charmap(face_, face_->charmaps[0]);
    }
    // Runs before library_ is released, so the library is still there to close the face.
    ~Face() { library_->close(face_); }
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;

    FT_Face get() const noexcept { return face_; }
    // The descender is normally negative: 800 and -200 give a height of 1000 and an ascent of 0.8.
    float height() const noexcept { return static_cast<float>(face_->ascender - face_->descender); }
    float ascent() const noexcept {
        return face_->ascender / static_cast<float>(face_->ascender - face_->descender);
    }
    bool kerns() const noexcept { return (face_->face_flags & FT_FACE_FLAG_KERNING) != 0; }

private:
    std::shared_ptr<FreeTypeLibrary> library_;
    FT_Face face_;
};

KernedTypeface::KernedTypeface() = default;

KernedTypeface::KernedTypeface(std::shared_ptr<FreeTypeLibrary> library, const juce::File& file, int faceIndex,
                               const juce::String& faceFamily, const juce::String& faceStyle) {
    if (FT_Face opened = library->open(file, faceIndex); opened != nullptr) {
        face_ = std::make_unique<Face>(std::move(library), opened);
        // A face with no height cannot be scaled to a unit one: it draws nothing, as a missing file.
        if (face_->height() <= 0.0f)
            face_.reset();
    }
    // Reached with a face only when its height is above zero, so ascent() does not divide by zero
    // here.
    if (face_ != nullptr)
        setCharacteristics(faceFamily, faceStyle, face_->ascent(), L' ');
}

KernedTypeface::~KernedTypeface() = default;

bool KernedTypeface::loadGlyphIfPossible(juce::juce_wchar character) {
    // Loading also hands the outline to the base class through addGlyph, so true means JUCE can
    // find the glyph now.
    return glyph(character).outlined;
}

const KernedTypeface::Glyph& KernedTypeface::glyph(juce::juce_wchar character) {
    const bool ascii = character >= 0 && character < 128;
    // A separate flag marks the slot as tried, so a character without an outline is not loaded
    // again on each use.
    if (ascii && asciiKnown_[static_cast<std::size_t>(character)])
        return ascii_[static_cast<std::size_t>(character)];
    if (!ascii)
        if (const auto found = others_.find(character); found != others_.end())
            return found->second;

    Glyph loaded;
    if (face_ != nullptr) {
        FT_Face face = face_->get();
        loaded.index = FT_Get_Char_Index(face, static_cast<FT_ULong>(character));
        if (FT_Load_Glyph(face, loaded.index, kLoadFlags) == 0 && face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
            const float scale = 1.0f / face_->height();
            juce::Path outline;
            if (outlinePath(face->glyph->outline, scale, outline)) {
                loaded.advance = static_cast<float>(face->glyph->metrics.horiAdvance) * scale;
                loaded.outlined = true;
                addGlyph(character, outline, loaded.advance);
            }
        }
    }
    if (ascii) {
        asciiKnown_[static_cast<std::size_t>(character)] = true;
        return ascii_[static_cast<std::size_t>(character)] = loaded;
    }
    // Map entries stay in place when the table grows, so references returned earlier remain valid.
    return others_.emplace(character, loaded).first->second;
}

// Needs an outlined `left`: only that proves face_ is set, which is not tested here. `right` is 0
// at the end of a text.
float KernedTypeface::spacing(const Glyph& left, juce::juce_wchar right) const {
    // JUCE keeps a pair for every mapped right character whose kerning is not zero.
    if (right == 0 || !face_->kerns())
        return left.advance;
    FT_Face face = face_->get();
    const FT_UInt rightIndex = FT_Get_Char_Index(face, static_cast<FT_ULong>(right));
    FT_Vector kerning{};
    if (rightIndex == 0 || FT_Get_Kerning(face, left.index, rightIndex, FT_KERNING_UNSCALED, &kerning) != 0 ||
        kerning.x == 0)
        return left.advance;
    // Unscaled kerning is in font units: -50 at a height of 1000 turns an advance of 0.5 into
    // 0.45.
    return left.advance + static_cast<float>(kerning.x) / face_->height();
}

float KernedTypeface::getStringWidth(const juce::String& text) {
    float x = 0.0f;
    for (auto t = text.getCharPointer(); !t.isEmpty();) {
        const juce::juce_wchar c = t.getAndAdvance();
        if (const Glyph& g = glyph(c); g.outlined) {
            x += spacing(g, *t);
        } else if (const auto fallback = Typeface::getFallbackTypeface(); fallback != nullptr && fallback.get() != this) {
            // Measured one character at a time, so without kerning. The test against `this` stops
            // a typeface that is its own fallback from calling itself forever.
            x += fallback->getStringWidth(juce::String::charToString(c));
        }
    }
    return x;
}

void KernedTypeface::getGlyphPositions(const juce::String& text, juce::Array<int>& glyphNumbers,
                                       juce::Array<float>& xOffsets) {
    // There is one offset more than there are characters: widths 0.5 and 0.6 give 0, 0.5 and 1.1.
    xOffsets.add(0.0f);
    float x = 0.0f;
    for (auto t = text.getCharPointer(); !t.isEmpty();) {
        float width = 0.0f;
        int glyphNumber = 0;
        const juce::juce_wchar c = t.getAndAdvance();
        if (const Glyph& g = glyph(c); g.outlined) {
            width = spacing(g, *t);
            // The base class stores glyphs by character, so the code itself serves as the glyph
            // number.
            glyphNumber = static_cast<int>(c);
        } else if (const auto fallback = Typeface::getFallbackTypeface(); fallback != nullptr && fallback.get() != this) {
            juce::Array<int> fallbackGlyphs;
            juce::Array<float> fallbackOffsets;
            fallback->getGlyphPositions(juce::String::charToString(c), fallbackGlyphs, fallbackOffsets);
            if (!fallbackGlyphs.isEmpty()) {
                glyphNumber = fallbackGlyphs.getFirst();
                // The first offset is the starting 0, so the second is the character's width.
                width = fallbackOffsets[1];
            }
        }
        x += width;
        glyphNumbers.add(glyphNumber);
        xOffsets.add(x);
    }
}

}  // namespace vorn::jucegfx
