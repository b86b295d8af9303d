/*
 * Scans the font folders for scalable faces, sorts what it finds, and answers font requests from
 * that list. Construction does all the gathering: each font file is opened through the shared
 * FreeType library just long enough to note its faces, then the list is sorted and one sans-serif,
 * one serif and one monospaced family are picked from it. The lookups afterwards only read the
 * list, and they depend on its order, because the first face that fits is the one returned. A
 * request goes from placeholder name to real family, then to an installed style, then to a face's
 * file and index, from which the typeface is made.
 */
#include "frontend-juce/InstalledFonts.h"

#include "frontend-juce/FreeTypeLibrary.h"
#include "frontend-juce/KernedTypeface.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <set>
#include <tuple>

namespace vorn::jucegfx {

namespace {

/// The folders JUCE's FreeType layer scans, in its order.
juce::StringArray defaultFolders() {
    juce::StringArray folders;
    // The environment variable replaces the other sources: the fontconfig files are read only when
    // it yields no folder, and the X11 folder is used only when those yield none either.
    if (const char* path = std::getenv("JUCE_FONT_PATH"); path != nullptr)
        folders.addTokens(juce::String(juce::CharPointer_UTF8(path)), ";,", "");
    folders.removeEmptyStrings(true);

    if (folders.isEmpty()) {
        std::unique_ptr<juce::XmlElement> config;
        for (const char* path : {"/etc/fonts/fonts.conf", "/usr/share/fonts/fonts.conf",
                                 "/usr/local/etc/fonts/fonts.conf", "/usr/share/defaults/fonts/fonts.conf"})
            if ((config = juce::parseXML(juce::File(path))) != nullptr)
                break;
        if (config != nullptr) {
            for (auto* dir : config->getChildWithTagNameIterator("dir")) {
                juce::String folder = dir->getAllSubText().trim();
                if (folder.isEmpty())
                    continue;
                // A folder marked xdg is relative to the user's data folder: "fonts" with
                // XDG_DATA_HOME unset becomes .local/share/fonts under the home folder.
                if (dir->getStringAttribute("prefix") == "xdg") {
                    juce::String dataHome = juce::SystemStats::getEnvironmentVariable("XDG_DATA_HOME", {});
                    if (dataHome.trimStart().isEmpty())
                        dataHome = "~/.local/share";
                    folder = juce::File(dataHome).getChildFile(folder).getFullPathName();
                }
                folders.add(folder);
            }
        }
    }
    if (folders.isEmpty())
        folders.add("/usr/X11R6/lib/X11/fonts");
    folders.removeDuplicates(false);
    return folders;
}

// Judges by name alone and ignores case. "DejaVu Sans Mono" matches too, so a fixed-width family
// can be listed as both sans-serif and monospaced.
bool isSansSerifFamily(const juce::String& family) {
    for (const char* name : {"Sans", "Verdana", "Arial", "Ubuntu"})
        if (family.containsIgnoreCase(name))
            return true;
    return false;
}

/// Regular styles before bold, bold before italic, the rest last.
int styleRank(const juce::String& style) {
    if (style == "Regular")
        return 0;
    if (style == "Roman")
        return 1;
    if (style == "Book")
        return 2;
    // Tested before italic, so "Bold Italic" ranks 3 with the bolds, not 4.
    if (style.containsIgnoreCase("Bold"))
        return 3;
    if (style.containsIgnoreCase("Italic"))
        return 4;
    return 5;
}

/// The first choice installed by name, else the first family starting with a
/// choice, else containing one, else the first family.
juce::String pickFamily(const juce::StringArray& families, std::initializer_list<const char*> choices) {
    // Each pass tries every choice before a looser pass begins. With "DejaVu Serif" and "Times New
    // Roman" installed, the serif choices give "DejaVu Serif": it matches exactly, while "Times"
    // would match only as a prefix in the next pass.
    for (const char* choice : choices)
        if (families.contains(choice, true))
            return choice;
    for (const char* choice : choices)
        for (const juce::String& family : families)
            if (family.startsWithIgnoreCase(choice))
                return family;
    for (const char* choice : choices)
        for (const juce::String& family : families)
            if (family.containsIgnoreCase(choice))
                return family;
    // For an empty list this is an empty string, so no family is picked.
    return families[0];
}

juce::String faceName(const char* name) {
    return name != nullptr ? juce::String(name) : juce::String();
}

}  // namespace

const InstalledFonts& InstalledFonts::instance() {
    // Built on the first call, which therefore pays for the whole folder scan; fonts installed
    // later are not noticed.
    static const InstalledFonts fonts(defaultFolders());
    return fonts;
}

InstalledFonts::InstalledFonts(const juce::StringArray& folders) : library_(std::make_shared<FreeTypeLibrary>()) {
    for (const juce::String& folder : folders)
        for (const auto& entry :
             juce::RangedDirectoryIterator(juce::File::getCurrentWorkingDirectory().getChildFile(folder), true))
            if (entry.getFile().hasFileExtension("ttf;pfb;pcf;otf"))
                scan(entry.getFile());

    // Family comes first so that the lists below are alphabetical, then style rank so that a
    // family's plainest face leads. Index and file settle ties, which keeps the result independent
    // of the order in which the folders are read.
    const auto key = [](const Face& face) {
        return std::make_tuple(face.family, styleRank(face.style), face.style, face.sansSerif, face.monospaced,
                               face.index, face.file);
    };
    std::sort(faces_.begin(), faces_.end(), [&](const Face& a, const Face& b) { return key(a) < key(b); });

    juce::StringArray sans, serif, monospaced;
    for (const Face& face : faces_) {
        if (face.sansSerif)
            sans.addIfNotAlreadyThere(face.family);
        if (!(face.sansSerif || face.monospaced))
            serif.addIfNotAlreadyThere(face.family);
        if (face.monospaced)
            monospaced.addIfNotAlreadyThere(face.family);
    }
    sans_ = pickFamily(sans, {"Verdana", "Bitstream Vera Sans", "Luxi Sans", "Liberation Sans", "DejaVu Sans", "Sans"});
    serif_ = pickFamily(serif, {"Bitstream Vera Serif", "Times", "Nimbus Roman", "Liberation Serif", "DejaVu Serif",
                                "Serif"});
    monospaced_ = pickFamily(monospaced, {"DejaVu Sans Mono", "Bitstream Vera Sans Mono", "Sans Mono",
                                          "Liberation Mono", "Courier", "DejaVu Mono", "Mono"});
}

InstalledFonts::~InstalledFonts() = default;

void InstalledFonts::scan(const juce::File& file) {
    int count = 0;
    int index = 0;
    // The face count is known only once face 0 is open, so index 0 is tried unconditionally. If it
    // fails, count stays 0 and the loop ends; a file with 3 faces is read at indices 0, 1 and 2.
    do {
        if (FT_Face face = library_->open(file, index); face != nullptr) {
            if (index == 0)
                count = static_cast<int>(face->num_faces);
            if ((face->face_flags & FT_FACE_FLAG_SCALABLE) != 0) {
                // The names are copied into strings here because FreeType's own texts go away when
                // the face is closed below.
                Face known{file, faceName(face->family_name), faceName(face->style_name), index,
                           (face->face_flags & FT_FACE_FLAG_FIXED_WIDTH) != 0, false};
                known.sansSerif = isSansSerifFamily(known.family);
                faces_.push_back(std::move(known));
            }
            library_->close(face);
        }
        ++index;
    } while (index < count);
}

juce::StringArray InstalledFonts::familyNames() const {
    std::set<juce::String> families;
    for (const Face& face : faces_)
        families.insert(face.family);
    juce::StringArray names;
    for (const juce::String& family : families)
        names.add(family);
    return names;
}

// Keeps the sorted order, so the first entry is the family's preferred style; typefaceFor relies
// on this.
juce::StringArray InstalledFonts::styles(const juce::String& family) const {
    juce::StringArray found;
    for (const Face& face : faces_)
        if (face.family == family)
            found.addIfNotAlreadyThere(face.style);
    return found;
}

// An empty style accepts the family's first face. The pointer refers into the face list and is
// valid as long as that list is unchanged.
const InstalledFonts::Face* InstalledFonts::match(const juce::String& family, const juce::String& style) const {
    for (const Face& face : faces_)
        if (face.family == family && (face.style.equalsIgnoreCase(style) || style.isEmpty()))
            return &face;
    return nullptr;
}

juce::String InstalledFonts::realName(const juce::String& name) const {
    if (name == juce::Font::getDefaultSansSerifFontName())
        return sans_;
    if (name == juce::Font::getDefaultSerifFontName())
        return serif_;
    if (name == juce::Font::getDefaultMonospacedFontName())
        return monospaced_;
    return name;
}

juce::Typeface::Ptr InstalledFonts::typefaceFor(const juce::Font& font) const {
    const juce::String family = realName(font.getTypefaceName());
    const juce::StringArray known = styles(family);
    juce::String style = font.getTypefaceStyle();
    // A style the family lacks is replaced by its preferred one: "Light" asked of a family with
    // Regular and Bold becomes "Regular". For an unknown family the list is empty, the style
    // becomes empty, and no face is found below.
    if (!known.contains(style))
        style = known[0];

    const Face* face = match(family, style);
    if (face == nullptr)
        face = match(family, "Regular");
    if (face == nullptr)
        face = match(family, {});
    if (face == nullptr)
        return new KernedTypeface();
    return new KernedTypeface(library_, face->file, face->index, family, style);
}

}  // namespace vorn::jucegfx
