// The installed fonts' kerned typefaces against JUCE's own FreeType typefaces:
// the same faces under the same names, and the same glyphs, positions, widths,
// outlines and pixels for the fonts the program draws with.

#include "frontend-juce/InstalledFonts.h"
#include "frontend-juce/KernedTypeface.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vorn::jucegfx::InstalledFonts;

// A font request by family name and JUCE style flags. The height is left out because the typeface
// comparisons do not depend on it.
struct FontCase {
    const char* family;
    int styleFlags;
};

// The placeholders the components and the text formats use, the families the
// program names itself, one it names that is not installed, and a style the
// family does not have.
const std::vector<FontCase>& fontCases() {
    static const std::vector<FontCase> cases = {
        {"<Sans-Serif>", juce::Font::plain},      {"<Sans-Serif>", juce::Font::bold},
        {"<Sans-Serif>", juce::Font::italic},     {"<Sans-Serif>", juce::Font::bold | juce::Font::italic},
        {"<Monospaced>", juce::Font::plain},      {"<Monospaced>", juce::Font::bold | juce::Font::italic},
        {"<Serif>", juce::Font::plain},           {"DejaVu Sans", juce::Font::bold},
        {"DejaVu Sans Mono", juce::Font::plain},  {"DejaVu Serif", juce::Font::italic},
        {"Arial", juce::Font::plain},
    };
    return cases;
}

// Labels failures, since the same checks run for many fonts.
std::string describe(const FontCase& font) {
    return std::string(font.family) + " style " + std::to_string(font.styleFlags);
}

const std::vector<juce::String>& sampleTexts() {
    // Built once, on first use, by a lambda called on the spot, so the vector can be const
    // although it is filled in a loop.
    static const std::vector<juce::String> texts = [] {
        std::vector<juce::String> made;
        // Bytes outside ASCII are written as UTF-8 escapes, hence fromUTF8 below. A hex escape
        // swallows any hex digits that follow it, so a digit or a letter from a to f right after
        // one must be escaped as well. The empty string and the single space are the edge cases of
        // layout.
        for (const char* utf8 : {
                 "The quick brown fox jumps over the lazy dog.",
                 "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG",
                 "AVATAR Type WAVE To. Yo, LT P. F. \"A\" 'A' Ta Te Tr Vo We Ly Ky rv y.",
                 "0123456789 !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~",
                 "Search modules",
                 "Bench Filter 731 \xe2\x80\x94 Freq Scale 1 Volt/Octave",
                 "File  Edit  View  Module  Help",
                 "\xc3\x9cn\xc3\xaf\x63\xc3\xb6\x64\xc3\xa9 fa\xc3\xa7\x61\x64\x65 \xe2\x80\x9cna\xc3\xafve\xe2\x80\x9d "
                 "\xe2\x82\xac\x31\x30\x30 \xc2\xbd \xc2\xa9\xc2\xae\xe2\x84\xa2 \xc3\x97\xc3\xb7 \xc2\xb5",
                 "\xce\x95\xce\xbb\xce\xbb\xce\xb7\xce\xbd\xce\xb9\xce\xba\xce\xac \xd0\x9a\xd0\xb8\xd1\x80\xd0\xb8\xd0\xbb"
                 "\xd0\xbb\xd0\xb8\xd1\x86\xd0\xb0",
                 "e\xcc\x81 a\xcc\x8a \xe6\xbc\xa2\xe5\xad\x97 \xf0\x9f\x8e\xb9 tab\there",
                 "",
                 " ",
             })
            made.push_back(juce::String::fromUTF8(utf8));
        return made;
    }();
    return texts;
}

// Supplies the two typefaces under comparison, ours and JUCE's, for the same font request.
class KernedTypefaces : public testing::Test {
protected:
    // The height of 100 merely completes the Font: JUCE typefaces report positions, widths and
    // outlines for a height of 1, and the pixel test sets its own heights.
    static juce::Font fontOf(const FontCase& font) { return juce::Font(font.family, 100.0f, font.styleFlags); }
    static juce::Typeface::Ptr ours(const FontCase& font) {
        return InstalledFonts::instance().typefaceFor(fontOf(font));
    }
    // Asks JUCE directly instead of going through a LookAndFeel, which could hand back a replaced
    // typeface and spoil the reference.
    static juce::Typeface::Ptr juces(const FontCase& font) {
        return juce::Font::getDefaultTypefaceForFont(fontOf(font));
    }

    // Floats are compared exactly, with no tolerance, because the kerned typeface has to reproduce
    // JUCE's numbers. The parameter named juce does not get in the way of juce::Array: a name
    // before :: is looked up among namespaces and types, not variables.
    static void expectSameLayout(juce::Typeface& kerned, juce::Typeface& juce, const juce::String& text) {
        juce::Array<int> kernedGlyphs, juceGlyphs;
        juce::Array<float> kernedOffsets, juceOffsets;
        kerned.getGlyphPositions(text, kernedGlyphs, kernedOffsets);
        juce.getGlyphPositions(text, juceGlyphs, juceOffsets);
        EXPECT_EQ(kernedGlyphs, juceGlyphs) << text;
        EXPECT_EQ(kernedOffsets, juceOffsets) << text;
        EXPECT_EQ(kerned.getStringWidth(text), juce.getStringWidth(text)) << text;
    }
};

TEST_F(KernedTypefaces, KnowTheFamiliesAndStylesJuceKnows) {
    const InstalledFonts& fonts = InstalledFonts::instance();
    const juce::StringArray families = fonts.familyNames();
    // Without this, two empty lists would compare equal and the loop would check nothing.
    ASSERT_FALSE(families.isEmpty());
    EXPECT_EQ(families, juce::Font::findAllTypefaceNames());
    for (const juce::String& family : families)
        EXPECT_EQ(fonts.styles(family), juce::Font::findAllTypefaceStyles(family)) << family;
}

TEST_F(KernedTypefaces, TakeJucesNameStyleAndMetricsForEachFont) {
    for (const FontCase& font : fontCases()) {
        const auto kerned = ours(font);
        const auto juce = juces(font);
        // Guards the comparison itself: a null pointer or some other typeface stops the test here,
        // where JUCE's own typeface would merely have been compared with itself.
        ASSERT_NE(dynamic_cast<vorn::jucegfx::KernedTypeface*>(kerned.get()), nullptr);
        EXPECT_EQ(kerned->getName(), juce->getName()) << describe(font);
        EXPECT_EQ(kerned->getStyle(), juce->getStyle()) << describe(font);
        EXPECT_EQ(kerned->getAscent(), juce->getAscent()) << describe(font);
        EXPECT_EQ(kerned->getDescent(), juce->getDescent()) << describe(font);
        EXPECT_EQ(kerned->getHeightToPointsFactor(), juce->getHeightToPointsFactor()) << describe(font);
    }
}

TEST_F(KernedTypefaces, LayOutAndOutlineTextAsJucesDo) {
    for (const FontCase& font : fontCases()) {
        SCOPED_TRACE(describe(font));
        const auto kerned = ours(font);
        const auto juce = juces(font);
        for (const juce::String& text : sampleTexts()) {
            expectSameLayout(*kerned, *juce, text);
            juce::Array<int> glyphs;
            juce::Array<float> offsets;
            // The outlines are fetched by JUCE's glyph numbers for both typefaces. That is
            // meaningful because expectSameLayout has just compared the numbering.
            juce->getGlyphPositions(text, glyphs, offsets);
            for (const int glyph : glyphs) {
                juce::Path kernedOutline, juceOutline;
                // Both the returned flag and the path must agree, so a glyph that has no outline
                // has to be reported the same way.
                EXPECT_EQ(kerned->getOutlineForGlyph(glyph, kernedOutline), juce->getOutlineForGlyph(glyph, juceOutline))
                    << glyph;
                EXPECT_TRUE(kernedOutline == juceOutline) << "glyph " << glyph;
            }
        }
    }
}

// Every pair of printable ASCII and Latin-1 characters, in the faces most text is drawn in.
TEST_F(KernedTypefaces, KernEveryLatinPairAsJucesDo) {
    // 0x20 to 0x7e gives 95 characters and 0xa0 to 0xff gives 96; the control codes between them
    // are left out. The 191 characters make 36481 ordered pairs per face.
    std::vector<juce::juce_wchar> characters;
    for (juce::juce_wchar c = 0x20; c < 0x7f; ++c)
        characters.push_back(c);
    for (juce::juce_wchar c = 0xa0; c < 0x100; ++c)
        characters.push_back(c);
    for (const FontCase& font : {FontCase{"<Sans-Serif>", juce::Font::plain}, FontCase{"<Sans-Serif>", juce::Font::bold}}) {
        SCOPED_TRACE(describe(font));
        const auto kerned = ours(font);
        const auto juce = juces(font);
        int kernedPairs = 0;
        for (const juce::juce_wchar left : characters)
            for (const juce::juce_wchar right : characters) {
                const juce::String pair = juce::String::charToString(left) + juce::String::charToString(right);
                juce::Array<int> kernedGlyphs, juceGlyphs;
                juce::Array<float> kernedOffsets, juceOffsets;
                kerned->getGlyphPositions(pair, kernedGlyphs, kernedOffsets);
                juce->getGlyphPositions(pair, juceGlyphs, juceOffsets);
                // Fatal, unlike the checks in expectSameLayout: one systematic difference would
                // otherwise print thousands of failures.
                ASSERT_EQ(kernedGlyphs, juceGlyphs) << pair;
                ASSERT_EQ(kernedOffsets, juceOffsets) << pair;
                juce::Array<int> alone;
                juce::Array<float> aloneOffsets;
                juce->getGlyphPositions(juce::String::charToString(left), alone, aloneOffsets);
                // Entry 1 is where the second glyph starts. If that differs from the end of the
                // left character laid out alone, the pair has been kerned.
                if (juceOffsets[1] != aloneOffsets[1])
                    ++kernedPairs;
            }
        // Otherwise the comparison above would not have seen a kerning pair.
        EXPECT_GT(kernedPairs, 100);
    }
}

// Laid out and drawn as the device context draws text: Graphics::drawText would reuse
// an arrangement it keeps by font name, style and size, whichever typeface made it.
juce::Image drawn(const juce::Font& font, const juce::String& text) {
    // The renderer keeps glyphs by font name, style and size too.
    juce::Typeface::clearTypefaceCache();
    // The image starts out cleared to transparent. Text running past 420 pixels is cut off in both
    // images alike.
    juce::Image image(juce::Image::ARGB, 420, 40, true);
    juce::Graphics g(image);
    g.setColour(juce::Colours::black);
    juce::GlyphArrangement glyphs;
    // The line starts 0.3 of a pixel in, so glyphs are also drawn at fractional positions and not
    // just on whole pixels.
    glyphs.addLineOfText(font, text, 0.3f, 26.0f);
    glyphs.draw(g);
    return image;
}

TEST_F(KernedTypefaces, DrawTheSamePixels) {
    for (const FontCase& font : fontCases()) {
        SCOPED_TRACE(describe(font));
        const auto kerned = ours(font);
        const auto juce = juces(font);
        for (const float height : {9.0f, 15.5f}) {
            for (const juce::String& text : sampleTexts()) {
                // Each Font is made from the typeface itself, so no lookup by name can swap one
                // for the other. withHeight keeps the typeface and changes the size.
                const juce::Image a = drawn(juce::Font(kerned).withHeight(height), text);
                const juce::Image b = drawn(juce::Font(juce).withHeight(height), text);
                const juce::Image::BitmapData pa(a, juce::Image::BitmapData::readOnly);
                const juce::Image::BitmapData pb(b, juce::Image::BitmapData::readOnly);
                // Differing pixels are counted and checked once, which gives one message per text
                // instead of up to 16800, the pixels of a 420 by 40 image.
                int differing = 0;
                for (int y = 0; y < a.getHeight(); ++y)
                    for (int x = 0; x < a.getWidth(); ++x)
                        differing += pa.getPixelColour(x, y) != pb.getPixelColour(x, y) ? 1 : 0;
                EXPECT_EQ(differing, 0) << text << " at " << height;
            }
        }
    }
}

}  // namespace
