#pragma once
// The scalable font faces installed where JUCE's FreeType layer looks for them,
// known and ordered as it knows them, and the typeface JUCE would give a font:
// the same family, style and file, as a KernedTypeface.

#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <vector>

namespace vorn::jucegfx {

class FreeTypeLibrary;

class InstalledFonts {
public:
    struct Face {
        juce::File file;
        juce::String family;
        juce::String style;
        int index = 0;
        bool monospaced = false;
        bool sansSerif = false;
    };

    /// The faces in JUCE's font folders: $JUCE_FONT_PATH, else the folders of the first
    /// fontconfig file that reads. Scanned once, on the first call. // [any thread]
    static const InstalledFonts& instance();

    /// The faces of `folders` and their subfolders. // [any thread]
    explicit InstalledFonts(const juce::StringArray& folders);
    ~InstalledFonts();
    InstalledFonts(const InstalledFonts&) = delete;
    InstalledFonts& operator=(const InstalledFonts&) = delete;

    /// Every family once, sorted. // [any thread]
    juce::StringArray familyNames() const;
    /// The styles of `family`, regular ones first. // [any thread]
    juce::StringArray styles(const juce::String& family) const;
    /// The typeface for `font`: JUCE's placeholder names resolved to installed
    /// families, an unknown style to the family's first, and a face matched by
    /// style, else "Regular", else any; a typeface without glyphs when none
    /// matches. // [any thread]
    juce::Typeface::Ptr typefaceFor(const juce::Font& font) const;
    /// All faces, in JUCE's order. // [any thread]
    const std::vector<Face>& faces() const noexcept { return faces_; }

private:
    void scan(const juce::File& file);
    const Face* match(const juce::String& family, const juce::String& style) const;
    juce::String realName(const juce::String& name) const;

    std::shared_ptr<FreeTypeLibrary> library_;
    std::vector<Face> faces_;
    juce::String sans_;
    juce::String serif_;
    juce::String monospaced_;
};

}  // namespace vorn::jucegfx
