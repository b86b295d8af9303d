#pragma once
// A face of an installed font file as a JUCE typeface. It gives the outlines,
// advances and kerning of JUCE's own FreeType typeface, but looks a kerning pair
// up when a string is laid out: JUCE's asks the face for the kerning against
// every character it maps whenever a glyph first loads, which was most of the
// cost of the first text drawn after start-up.

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <memory>
#include <unordered_map>

namespace vorn::jucegfx {

class FreeTypeLibrary;

class KernedTypeface final : public juce::CustomTypeface {
public:
    /// Face `faceIndex` of `file` under the family and style it is known by; a file
    /// that does not open gives a typeface without glyphs and without a name, as JUCE's
    /// does for a face it cannot match. // [any thread]
    KernedTypeface(std::shared_ptr<FreeTypeLibrary> library, const juce::File& file, int faceIndex,
                   const juce::String& faceFamily, const juce::String& faceStyle);
    /// No face: every character goes to the fallback typeface. // [any thread]
    KernedTypeface();
    ~KernedTypeface() override;
    KernedTypeface(const KernedTypeface&) = delete;
    KernedTypeface& operator=(const KernedTypeface&) = delete;

    /// The advances of `text`, kerned, in font heights. // [GUI thread]
    float getStringWidth(const juce::String& text) override;
    /// Each character's glyph (its code) and the offsets after it. // [GUI thread]
    void getGlyphPositions(const juce::String& text, juce::Array<int>& glyphNumbers, juce::Array<float>& xOffsets) override;

protected:
    bool loadGlyphIfPossible(juce::juce_wchar character) override;

private:
    struct Glyph {
        float advance = 0.0f;
        unsigned index = 0;
        bool outlined = false;  // false: the face gives it no outline, the fallback draws it
    };

    const Glyph& glyph(juce::juce_wchar character);
    float spacing(const Glyph& left, juce::juce_wchar right) const;

    class Face;
    std::unique_ptr<Face> face_;
    // Characters below 128 are most of what is drawn; the others go to the map.
    std::array<Glyph, 128> ascii_{};
    std::array<bool, 128> asciiKnown_{};
    std::unordered_map<juce::juce_wchar, Glyph> others_;
};

}  // namespace vorn::jucegfx
