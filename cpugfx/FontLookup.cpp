/*
 * Turns a font request into the bytes of a font file, and an opened face into line metrics.
 * findFont tries the registry of the program's own fonts first and asks fontconfig when no entry
 * fits or its file cannot be read. The registry is one list for the whole process, filled by
 * registerBundledFonts, so that call has to come before the first lookup that should see those
 * fonts. readMetrics is a separate path over an already opened face: the "OS/2" table first, then
 * HarfBuzz's extents, then fixed fractions of the em.
 */
#include "cpugfx/FontLookup.h"

#include "foundation/BundleInfo.h"

#include <fontconfig/fontconfig.h>
#include <hb-ot.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace vorn::drawing {

// The list is built on first use, whatever order other statics are set up in. Appending may move
// the entries, so a pointer from chooseBundledFont holds only until the next push_back.
std::vector<BundledFontEntry>& bundledFontRegistry() {
    static std::vector<BundledFontEntry> registry;
    return registry;
}

namespace detail {

bool readWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes) {
    // Opened at the end, so the first tellg gives the file's size.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in.is_open())
        return false;
    const std::streamoff size = in.tellg();
    // Catches both an empty file and the -1 that tellg returns on failure, before the size is cast
    // to unsigned.
    if (size < 1)
        return false;
    std::vector<std::uint8_t> read(static_cast<std::size_t>(size));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(read.data()), static_cast<std::streamsize>(size));
    if (in.fail() || in.bad())
        return false;
    // Only a whole file replaces what the caller had.
    bytes = std::move(read);
    return true;
}

int fontconfigWeight(std::int32_t weight) noexcept {
    if (weight > 899)
        return FC_WEIGHT_BLACK;
    if (weight > 699)
        return FC_WEIGHT_BOLD;
    if (weight > 599)
        return FC_WEIGHT_DEMIBOLD;
    if (weight > 499)
        return FC_WEIGHT_MEDIUM;
    // The tests run from heavy to light except for this one, which takes the bottom end early.
    // What is left, 201 to 499, splits at 301: 400 gives regular, 300 falls through to light.
    if (weight <= 200)
        return FC_WEIGHT_EXTRALIGHT;
    if (weight >= 301)
        return FC_WEIGHT_REGULAR;
    return FC_WEIGHT_LIGHT;
}

std::vector<std::string> fontconfigFamilies(const FontRequest& request) {
    const std::string family = request.family == "system-ui" ? std::string("sans-serif") : request.family;
    const std::uint32_t c = request.codepoint;
    // Two code point ranges count as emoji; U+1F600 asks for "emoji" first and the requested
    // family second. Emoji outside them, such as U+2764, ask for the requested family alone.
    const bool emoji = (c >= 0x1F300 && c <= 0x1FAFF) || (c >= 0x1F1E6 && c <= 0x1F1FF);
    if (emoji)
        return {"emoji", family};
    return {family};
}

const BundledFontEntry* chooseBundledFont(const FontRequest& request) {
    // A request for a certain character skips the registry, whose entries do not say which
    // characters they hold; findFont then goes to fontconfig.
    if (request.codepoint != 0)
        return nullptr;
    std::string family = request.family;
    // Only ASCII letters are folded, to match the lower-cased names in the registry; other bytes
    // of a UTF-8 name stay as they are.
    for (char& ch : family)
        if (ch >= 'A' && ch <= 'Z')
            ch = static_cast<char>(ch - 'A' + 'a');
    const BundledFontEntry* best = nullptr;
    std::int64_t bestDistance = 0;
    for (const BundledFontEntry& entry : bundledFontRegistry()) {
        if (entry.family != family || entry.style != request.style)
            continue;
        const std::int64_t distance = std::llabs(static_cast<std::int64_t>(entry.weight) - request.weight);
        // Strictly nearer wins, so on a tie the entry registered first stays. With 400, 700 and
        // 600 registered in that order, a request for 500 is 100 away from both 400 and 600 and
        // gets 400.
        if (best == nullptr || distance < bestDistance) {
            best = &entry;
            bestDistance = distance;
        }
    }
    return best;
}

namespace {

std::int32_t readS16(const char* p) noexcept {
    // Font tables are big-endian. The bytes go through unsigned first, as a signed char would
    // smear its sign over the high bits; FF 38 becomes 0xFF38 and then -200.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>((static_cast<std::uint8_t>(p[0]) << 8) |
                                                                static_cast<std::uint8_t>(p[1])));
}

std::int32_t readU16(const char* p) noexcept {
    return (static_cast<std::uint8_t>(p[0]) << 8) | static_cast<std::uint8_t>(p[1]);
}

/// Ascent, descent and gap from the "OS/2" table; false when it has none usable.
bool os2LineMetrics(hb_face_t* face, FontMetrics& m) {
    hb_blob_t* os2 = hb_face_reference_table(face, HB_TAG('O', 'S', '/', '2'));
    unsigned length = 0;
    const char* data = hb_blob_get_data(os2, &length);
    bool usable = false;
    // 78 bytes reach just past the last field read below, the two bytes at offset 76. A face
    // without the table yields an empty blob and fails here too.
    if (data != nullptr && length >= 78) {
        const std::int32_t fsSelection = readU16(data + 62);
        // Bit 7 of fsSelection is the font's own request to use its typographic metrics; without
        // it the Windows ascent and descent apply.
        if ((fsSelection & 0x80) != 0) {
            const std::int32_t typoAscender = readS16(data + 68);
            m.ascent = static_cast<float>(typoAscender);
            // The table stores the descender as negative below the baseline, while FontMetrics
            // wants a positive distance.
            m.descent = static_cast<float>(-readS16(data + 70));
            m.lineGap = static_cast<float>(readS16(data + 72));
            usable = typoAscender > 0;
        } else {
            const std::int32_t winAscent = readU16(data + 74);
            const std::int32_t winDescent = readU16(data + 76);
            m.ascent = static_cast<float>(winAscent);
            m.descent = static_cast<float>(winDescent);
            m.lineGap = 0.0f;
            hb_blob_t* hhea = hb_face_reference_table(face, HB_TAG('h', 'h', 'e', 'a'));
            unsigned hheaLength = 0;
            const char* h = hb_blob_get_data(hhea, &hheaLength);
            if (h != nullptr && hheaLength >= 10) {
                const std::int32_t ascender = readS16(h + 4);
                const std::int32_t descender = readS16(h + 6);
                const std::int32_t gap = readS16(h + 8);
                // The Windows box may already contain part of the "hhea" gap, so only the
                // remainder counts. With a box of 1900 + 500, an ascender of 1800, a descender of
                // -400 and a gap of 300, it is 300 - (2400 - 2200) = 100.
                m.lineGap = static_cast<float>(
                    std::max<std::int32_t>(0, gap - ((winAscent + winDescent) - (ascender - descender))));
            }
            hb_blob_destroy(hhea);
            usable = winAscent != 0;
        }
    }
    hb_blob_destroy(os2);
    return usable;
}

float position(hb_font_t* font, hb_ot_metrics_tag_t tag, float fallback) {
    hb_position_t value = 0;
    if (hb_ot_metrics_get_position(font, tag, &value) == 0)
        return fallback;
    return static_cast<float>(value);
}

}  // namespace

FontMetrics readMetrics(const FontFace& face) {
    const float upm = static_cast<float>(face.unitsPerEm);
    FontMetrics m;
    // A false return may leave half-filled values in `m`, so this branch overwrites the ascent,
    // descent and gap together.
    if (!os2LineMetrics(face.face, m)) {
        hb_font_extents_t extents{};
        hb_font_get_h_extents(face.font, &extents);
        m.ascent = static_cast<float>(extents.ascender);
        m.descent = static_cast<float>(-extents.descender);
        m.lineGap = static_cast<float>(extents.line_gap);
    }
    // Covers fonts where neither source gave a usable value; an em of 1000 units gets an ascent of
    // 800 and a descent of 200.
    if (m.ascent <= 0.0f)
        m.ascent = 0.8f * upm;
    if (m.descent <= 0.0f)
        m.descent = 0.2f * upm;
    if (m.lineGap < 0.0f)
        m.lineGap = 0.0f;
    m.capHeight = position(face.font, HB_OT_METRICS_TAG_CAP_HEIGHT, 0.7f * upm);
    m.xHeight = position(face.font, HB_OT_METRICS_TAG_X_HEIGHT, 0.5f * upm);
    m.underlinePosition = position(face.font, HB_OT_METRICS_TAG_UNDERLINE_OFFSET, -0.1f * upm);
    m.underlineThickness = position(face.font, HB_OT_METRICS_TAG_UNDERLINE_SIZE, 0.05f * upm);
    m.strikethroughPosition = position(face.font, HB_OT_METRICS_TAG_STRIKEOUT_OFFSET, 0.25f * upm);
    m.strikethroughThickness = position(face.font, HB_OT_METRICS_TAG_STRIKEOUT_SIZE, 0.05f * upm);
    // A font can state a height of zero, which position() passes on as found, so the fallback is
    // applied once more here.
    if (m.capHeight <= 0.0f)
        m.capHeight = 0.7f * upm;
    if (m.xHeight <= 0.0f)
        m.xHeight = 0.5f * upm;
    return m;
}

}  // namespace detail

bool findFont(const FontRequest& request, FontData& data) {
    // Cleared first so that a failed lookup never leaves the previous font's bytes or path behind.
    data.bytes.clear();
    data.faceIndex = 0;
    data.path.clear();

    if (const BundledFontEntry* entry = detail::chooseBundledFont(request)) {
        if (detail::readWholeFile(entry->path, data.bytes)) {
            data.path = entry->path;
            return true;
        }
    }

    if (FcInit() == FcFalse)
        return false;
    std::string candidateFile;
    int candidateIndex = 0;
    bool haveCandidate = false;
    for (const std::string& family : detail::fontconfigFamilies(request)) {
        FcPattern* pattern = FcPatternCreate();
        if (pattern == nullptr)
            return false;
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
        FcPatternAddInteger(pattern, FC_WEIGHT, detail::fontconfigWeight(request.weight));
        FcPatternAddInteger(pattern, FC_SLANT, request.style != 0 ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        FcCharSet* charset = nullptr;
        if (request.codepoint != 0) {
            charset = FcCharSetCreate();
            if (charset != nullptr) {
                FcCharSetAddChar(charset, request.codepoint);
                FcPatternAddCharSet(pattern, FC_CHARSET, charset);
            }
        }
        // Applies the user's configuration and the defaults, which FcFontMatch expects to be in
        // the pattern already.
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        FcPattern* match = FcFontMatch(nullptr, pattern, &result);
        FcPatternDestroy(pattern);
        if (charset != nullptr)
            FcCharSetDestroy(charset);
        if (match == nullptr)
            continue;

        std::string file;
        FcChar8* fileValue = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &fileValue) == FcResultMatch && fileValue != nullptr)
            file = reinterpret_cast<const char*>(fileValue);
        int index = 0;
        if (FcPatternGetInteger(match, FC_INDEX, 0, &index) != FcResultMatch)
            index = 0;
        bool contains = false;
        // FcFontMatch returns the closest font even if it lacks the character, so the match's own
        // character set is checked.
        if (request.codepoint != 0) {
            FcCharSet* matchSet = nullptr;
            if (FcPatternGetCharSet(match, FC_CHARSET, 0, &matchSet) == FcResultMatch && matchSet != nullptr)
                contains = FcCharSetHasChar(matchSet, request.codepoint) != FcFalse;
        }
        // The file name belongs to the match, hence the copy into `file` before this point.
        FcPatternDestroy(match);

        if (file.empty())
            continue;
        // The first match is kept as a last resort; a later family replaces it only if it holds
        // the character. If "emoji" lacks it and the requested family has it, the second match
        // wins.
        if (!haveCandidate || contains || request.codepoint == 0) {
            candidateFile = file;
            candidateIndex = index;
            haveCandidate = true;
        }
        if (contains || request.codepoint == 0)
            break;
    }
    if (!haveCandidate)
        return false;
    if (!detail::readWholeFile(candidateFile, data.bytes))
        return false;
    data.faceIndex = candidateIndex < 0 ? 0u : static_cast<std::uint32_t>(candidateIndex);
    data.path = candidateFile;
    return true;
}

}  // namespace vorn::drawing

void mv::registerBundledFonts() {
    static bool done = false;
    if (done)
        return;
    // Set before the work, so later calls return at once. The files are not opened here; one that
    // is missing shows up in findFont, which then turns to fontconfig.
    done = true;
    const std::filesystem::path folder = BundleInfo::instance().getBundleContentsFolder() / "Resources" / "fonts";
    static constexpr struct {
        const char* file;
        std::int32_t weight;
    } files[] = {{"selawk.ttf", 400}, {"selawkb.ttf", 700}, {"selawksb.ttf", 600}};
    auto& registry = vorn::drawing::bundledFontRegistry();
    for (const auto& f : files) {
        vorn::drawing::BundledFontEntry entry{"selawik", f.weight, 0, (folder / f.file).string()};
        const bool present = std::any_of(registry.begin(), registry.end(), [&](const auto& e) {
            return e.family == entry.family && e.weight == entry.weight && e.style == 0 && e.path == entry.path;
        });
        if (!present)
            registry.push_back(std::move(entry));
    }
}
