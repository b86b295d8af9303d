/*
 * Checks how a font request becomes a loaded face, from the choice of a bundled file through the
 * fontconfig query to the engine's caches and the metrics read from the font. The lookup tests
 * call findFont and its helpers directly, while the engine tests pass in a finder of their own to
 * count and inspect the requests. The engine keeps faces by request and by file, and remembers
 * failed fallbacks, so many checks compare map sizes or call counts before and after a repeated
 * request. The bundled font registry is shared by the tests of one process, and several tests need
 * DejaVu Sans installed.
 */
#include "cpugfx/CpuTextEngine.h"
#include "cpugfx/FontLookup.h"
#include "cpugfx/TextEngineWiring.h"
#include "text_fixture.h"

#include <gtest/gtest.h>
#include <hb-ot.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace vorn::drawing;
using cpugfx_test::dejaVuSans;
using cpugfx_test::RecordingFinder;

// A null entry becomes "none", so a table row can expect that nothing is chosen just as it expects
// a file.
std::string fileName(const BundledFontEntry* entry) {
    return entry == nullptr ? std::string("none") : std::filesystem::path(entry->path).filename().string();
}

// A second registration must add nothing, which the count of three shows. The stored order 400,
// 700, 600 matters as much as the weights do, because equal distances are settled by position.
TEST(BundledFonts, RegisteredOnceAndChosenByNearestWeight) {
    mv::registerBundledFonts();
    mv::registerBundledFonts();
    std::vector<BundledFontEntry> selawik;
    // The registry holds family names in lower case, while the requests below use mixed case and
    // must still match.
    for (const BundledFontEntry& e : bundledFontRegistry())
        if (e.family == "selawik")
            selawik.push_back(e);
    ASSERT_EQ(selawik.size(), 3u);
    EXPECT_EQ(selawik[0].weight, 400);
    EXPECT_EQ(selawik[1].weight, 700);
    EXPECT_EQ(selawik[2].weight, 600);
    for (const BundledFontEntry& e : selawik)
        EXPECT_EQ(e.style, 0);

    // Distance is the absolute difference in weight. For 620 the entries 400, 700 and 600 are 220,
    // 80 and 20 away, so 600 wins. For 650, both 700 and 600 are 50 away and 700 is stored
    // earlier. Style must match exactly, and a non-zero codepoint rules out the bundled fonts
    // altogether.
    const struct {
        const char* family;
        std::int32_t weight;
        std::int32_t style;
        std::uint32_t codepoint;
        const char* file;
    } cases[] = {
        {"Selawik", 500, 0, 0, "selawk.ttf"},  // tie of 100: the earlier entry
        {"SELAWIK", 620, 0, 0, "selawksb.ttf"},
        {"selaWik", 650, 0, 0, "selawkb.ttf"},  // tie of 50: 700 comes first
        {"Selawik", 800, 0, 0, "selawkb.ttf"},
        {"Selawik", 400, 1, 0, "none"},       // no slanted entry
        {"Selawik", 400, 0, 0xE9, "none"},    // fallbacks never use our own files
        {"Selawik Sans", 400, 0, 0, "none"},
    };
    for (const auto& c : cases) {
        const FontRequest request{c.family, c.weight, c.style, 5, c.codepoint};
        EXPECT_EQ(fileName(detail::chooseBundledFont(request)), c.file) << c.family << " " << c.weight;
    }
}

// The two entries added here stay in the registry after the folder is deleted, so other tests in
// the process must not ask for these family names.
TEST(BundledFonts, ReadFromTheirFolderAndReplacedByFontconfigWhenMissing) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "morvalent-font-bundle";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(dejaVuSans, folder / "selawk.ttf", std::filesystem::copy_options::overwrite_existing);
    bundledFontRegistry().push_back({"bundletest", 400, 0, (folder / "selawk.ttf").string()});
    bundledFontRegistry().push_back({"bundlemissing", 400, 0, (folder / "absent.ttf").string()});

    FontData data;
    // The index is preset to a wrong value, so the check for 0 passes only if findFont writes it.
    data.faceIndex = 7;
    ASSERT_TRUE(findFont({"BundleTest", 400, 0, 5, 0}, data));
    EXPECT_EQ(data.path, (folder / "selawk.ttf").string());
    EXPECT_EQ(data.faceIndex, 0u);
    EXPECT_EQ(data.bytes.size(), std::filesystem::file_size(dejaVuSans));

    // An unreadable program font is answered by fontconfig's best match.
    ASSERT_TRUE(findFont({"bundlemissing", 400, 0, 5, 0}, data));
    EXPECT_NE(data.path, (folder / "absent.ttf").string());
    EXPECT_FALSE(data.bytes.empty());
    std::filesystem::remove_all(folder);
}

TEST(FontLookup, FontconfigWeightsAndFamilies) {
    // The pairs sit on both sides of each step. The steps at 500, 600, 700 and 900 belong to the
    // heavier band, but 200 and 300 belong to the lighter one: 300 gives 50 and 301 gives 80.
    const std::pair<std::int32_t, int> weights[] = {{1000, 210}, {900, 210}, {899, 200}, {700, 200}, {699, 180},
                                                    {600, 180},  {599, 100}, {500, 100}, {499, 80},  {301, 80},
                                                    {300, 50},   {201, 50},  {200, 40},  {100, 40}};
    for (const auto& [weight, expected] : weights)
        EXPECT_EQ(detail::fontconfigWeight(weight), expected) << weight;

    using List = std::vector<std::string>;
    // Only the exact lower-case spelling is turned into sans-serif. The next line shows that this
    // comparison respects case, unlike the bundled font lookup.
    EXPECT_EQ(detail::fontconfigFamilies({"system-ui", 400, 0, 5, 0}), List{"sans-serif"});
    EXPECT_EQ(detail::fontconfigFamilies({"System-UI", 400, 0, 5, 0}), List{"System-UI"});
    // For an emoji codepoint the emoji family goes in front and the requested one stays second.
    // The regional indicator U+1F1E6, used in pairs for flags, counts as emoji too, while a plain
    // accented letter such as U+00E9 does not.
    EXPECT_EQ(detail::fontconfigFamilies({"DejaVu Sans", 400, 0, 5, 0x1F600}), (List{"emoji", "DejaVu Sans"}));
    EXPECT_EQ(detail::fontconfigFamilies({"DejaVu Sans", 400, 0, 5, 0x1F1E6}), (List{"emoji", "DejaVu Sans"}));
    EXPECT_EQ(detail::fontconfigFamilies({"DejaVu Sans", 400, 0, 5, 0xE9}), List{"DejaVu Sans"});
}

// Codepoint 0 asks for the family without requiring any character; the second request also
// requires U+00E9.
TEST(FontLookup, FindsInstalledFontsAndTheirCharacters) {
    FontData data;
    ASSERT_TRUE(findFont({"DejaVu Sans", 400, 0, 5, 0}, data));
    EXPECT_EQ(std::filesystem::path(data.path).filename(), "DejaVuSans.ttf");
    ASSERT_TRUE(findFont({"DejaVu Sans", 400, 0, 5, 0xE9}, data));
    EXPECT_FALSE(data.bytes.empty());
}

TEST(FontLookup, ReadWholeFileLeavesBytesOfAFailedRead) {
    std::vector<std::uint8_t> bytes{1, 2, 3};
    EXPECT_FALSE(detail::readWholeFile("/nonexistent/font.ttf", bytes));
    const std::filesystem::path empty = std::filesystem::temp_directory_path() / "morvalent-empty-font.ttf";
    // Opening and closing the stream leaves a file of zero bytes. Reading it counts as a failure,
    // just like a missing path, and the three old bytes must survive both.
    std::ofstream(empty).close();
    EXPECT_FALSE(detail::readWholeFile(empty.string(), bytes));
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{1, 2, 3}));
    std::filesystem::remove(empty);
}

// Follows one engine through its caches in order, so each count depends on the calls before it. A
// new request reaches the finder once, and repeats of it do not.
TEST(TextEngine, RequestKeysFallbacksAndSharedFaces) {
    RecordingFinder finder;
    CpuTextEngine engine(finder.finder());

    api::ITextFormat* format = nullptr;
    ASSERT_EQ(engine.createTextFormat(nullptr, FontWeight(400), FontStyle(0), FontStretch(5), 12.0f, 0, &format), 0);
    ASSERT_EQ(finder.requests.size(), 1u);
    EXPECT_EQ(finder.requests[0].family, "system-ui");
    EXPECT_EQ(finder.requests[0].codepoint, 0u);
    // The key is built from the family as the caller gave it, here null and therefore empty before
    // the first slash, although the finder was asked for system-ui.
    EXPECT_EQ(engine.facesByRequest.count("/400/0/5"), 1u);
    format->release();

    // The same request again is answered from the cache.
    ASSERT_EQ(engine.createTextFormat(nullptr, FontWeight(400), FontStyle(0), FontStretch(5), 12.0f, 0, &format), 0);
    format->release();
    EXPECT_EQ(finder.requests.size(), 1u);

    // sans-serif is DejaVu Sans here: both requests share one face.
    CpuTextFormat* dejaVu = cpugfx_test::dejaVuFormat(engine);
    ASSERT_NE(dejaVu, nullptr);
    // The two requests have different keys but resolve to the same file, so both must lead to the
    // same face object and a single entry by file. This holds only where fontconfig answers
    // sans-serif with DejaVu Sans.
    EXPECT_EQ(dejaVu->face, engine.facesByRequest.at("/400/0/5"));
    EXPECT_EQ(engine.facesByFile.size(), 1u);

    // Counted afresh here, so the check below sees just the one request that the fallback makes.
    // It must carry the character, since the finder has to choose a font that covers it.
    const std::size_t before = finder.requests.size();
    EXPECT_NE(engine.findFallback("DejaVu Sans", 400, 0, 5, 0xE9), nullptr);
    ASSERT_EQ(finder.requests.size(), before + 1);
    EXPECT_EQ(finder.requests.back().family, "DejaVu Sans");
    EXPECT_EQ(finder.requests.back().codepoint, 0xE9u);

    // A private-use character no installed font has: remembered as missing.
    EXPECT_EQ(engine.findFallback("DejaVu Sans", 400, 0, 5, 0x10FFFD), nullptr);
    const std::size_t afterMiss = finder.requests.size();
    // The null result was stored, so the second question must not reach the finder again.
    EXPECT_EQ(engine.findFallback("DejaVu Sans", 400, 0, 5, 0x10FFFD), nullptr);
    EXPECT_EQ(finder.requests.size(), afterMiss);
    dejaVu->release();
}

// The finder reports success but hands over bytes from which no face can be made. The engine must
// treat that as no font at all and store nothing by file.
TEST(TextEngine, NoFontGivesMinusOneAndNothingCached) {
    int calls = 0;
    CpuTextEngine engine([&](const FontRequest&, FontData& data) {
        ++calls;
        data.bytes = {1, 2, 3, 4};  // not a font
        data.path = "/broken.ttf";
        return true;
    });
    // Starts as a non-null pointer that is never followed, so the null check proves that the
    // failing call cleared it.
    api::ITextFormat* format = reinterpret_cast<api::ITextFormat*>(&calls);
    EXPECT_EQ(engine.createTextFormat("X", FontWeight(400), FontStyle(0), FontStretch(5), 12.0f, 0, &format), -1);
    EXPECT_EQ(format, nullptr);
    EXPECT_EQ(engine.createTextFormat("X", FontWeight(400), FontStyle(0), FontStretch(5), 12.0f, 0, &format), -1);
    // One finder call for each attempt: a failed format request is not remembered and is tried
    // again next time.
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(engine.facesByFile.empty());

    // With an empty finder, both paths must fail without calling it. The fallback miss is still
    // remembered, so its map holds one entry.
    CpuTextEngine none{CpuTextEngine::FontFinder{}};
    EXPECT_EQ(none.createTextFormat("X", FontWeight(400), FontStyle(0), FontStretch(5), 12.0f, 0, &format), -1);
    EXPECT_EQ(none.findFallback("X", 400, 0, 5, 0x41), nullptr);
    EXPECT_EQ(none.fallbackFaces.size(), 1u);
}

TEST(TextEngine, CapHeightSizingAndScaledMetrics) {
    CpuTextEngine engine(findFont);
    CpuTextFormat* plain = cpugfx_test::dejaVuFormat(engine, 12.0f);
    CpuTextFormat* capSized = cpugfx_test::dejaVuFormat(engine, 10.0f, 1 | 6);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(capSized, nullptr);
    const float upm = static_cast<float>(plain->face->unitsPerEm);
    EXPECT_EQ(upm, 2048.0f);
    // With these flags the requested 10 is the height of the capitals rather than the em size. A
    // cap height of 1024 units, for instance, would give 2048 * 10 / 1024 = 20.
    EXPECT_FLOAT_EQ(capSized->fontSize, upm * 10.0f / capSized->metrics.capHeight);

    FontMetrics scaled;
    ASSERT_EQ(plain->getFontMetrics(&scaled), 0);
    // The format keeps its metrics in font units, and getFontMetrics scales them by font size over
    // units per em.
    EXPECT_FLOAT_EQ(scaled.ascent, plain->metrics.ascent * 12.0f / 2048.0f);
    EXPECT_FLOAT_EQ(scaled.strikethroughThickness, plain->metrics.strikethroughThickness * 12.0f / 2048.0f);
    // 1900 of 2048 units at 12 DIP.
    plain->metrics.ascent = 1900.0f;
    // The changed ascent must show at once: 1900 * 12 / 2048 = 11.1328125.
    ASSERT_EQ(plain->getFontMetrics(&scaled), 0);
    EXPECT_FLOAT_EQ(scaled.ascent, 11.1328125f);
    plain->release();
    capSized->release();
}

/// DejaVu Sans rebuilt without the named tables.
std::vector<std::uint8_t> dejaVuWithout(std::initializer_list<hb_tag_t> dropped) {
    std::vector<std::uint8_t> source;
    EXPECT_TRUE(detail::readWholeFile(dejaVuSans, source));
    // The blob refers to the bytes in source without copying them, so source must outlive both the
    // blob and the face.
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(source.data()),
                                     static_cast<unsigned>(source.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, 0);
    hb_face_t* builder = hb_face_builder_create();
    hb_tag_t tags[64];
    // Goes in as the capacity of tags and comes back as the number written. A font with more than
    // 64 tables would lose the rest.
    unsigned count = 64;
    hb_face_get_table_tags(face, 0, &count, tags);
    for (unsigned i = 0; i < count; ++i) {
        if (std::find(dropped.begin(), dropped.end(), tags[i]) != dropped.end())
            continue;
        hb_blob_t* table = hb_face_reference_table(face, tags[i]);
        hb_face_builder_add_table(builder, tags[i], table);
        // The builder holds its own reference to the table, so the one taken here is given back.
        hb_blob_destroy(table);
    }
    hb_blob_t* built = hb_face_reference_blob(builder);
    unsigned length = 0;
    const char* data = hb_blob_get_data(built, &length);
    // The pointer belongs to the built blob, so the bytes are copied out before that blob is
    // destroyed.
    std::vector<std::uint8_t> bytes(data, data + length);
    hb_blob_destroy(built);
    hb_face_destroy(builder);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
    return bytes;
}

TEST(FontMetricsReading, TablesMissingFallBackToExtentsAndDefaults) {
    CpuTextEngine engine(findFont);
    FontData full;
    ASSERT_TRUE(detail::readWholeFile(dejaVuSans, full.bytes));
    full.path = dejaVuSans;
    const auto reference = engine.adoptFace(full, 0);
    ASSERT_NE(reference, nullptr);
    hb_font_extents_t extents{};
    hb_font_get_h_extents(reference->font, &extents);

    // Each rebuilt font gets its own path, because adoptFace finds existing faces by path and
    // would otherwise return the untouched one.
    FontData noOs2{dejaVuWithout({HB_TAG('O', 'S', '/', '2'), HB_TAG('p', 'o', 's', 't')}), 0, "no-os2"};
    const auto withoutOs2 = engine.adoptFace(noOs2, 0);
    ASSERT_NE(withoutOs2, nullptr);
    const FontMetrics m = detail::readMetrics(*withoutOs2);
    hb_font_get_h_extents(withoutOs2->font, &extents);
    EXPECT_EQ(m.ascent, static_cast<float>(extents.ascender));
    // HarfBuzz gives the descender as a negative number below the baseline, while the metrics hold
    // descent as a positive distance.
    EXPECT_EQ(m.descent, static_cast<float>(-extents.descender));
    EXPECT_EQ(m.lineGap, static_cast<float>(extents.line_gap));
    const float upm = 2048.0f;
    // Without OS/2 and post these values are fixed shares of the em: 0.7 * 2048 = 1433.6 for the
    // cap height and -0.1 * 2048 = -204.8 for the underline.
    EXPECT_FLOAT_EQ(m.capHeight, 0.7f * upm);
    EXPECT_FLOAT_EQ(m.xHeight, 0.5f * upm);
    EXPECT_FLOAT_EQ(m.underlinePosition, -0.1f * upm);
    EXPECT_FLOAT_EQ(m.underlineThickness, 0.05f * upm);
    EXPECT_FLOAT_EQ(m.strikethroughPosition, 0.25f * upm);
    EXPECT_FLOAT_EQ(m.strikethroughThickness, 0.05f * upm);

    // Without hhea as well as OS/2 there are no extents to use, so ascent and descent become 0.8
    // and 0.2 of the em, together exactly one em.
    FontData bare{dejaVuWithout({HB_TAG('O', 'S', '/', '2'), HB_TAG('h', 'h', 'e', 'a')}), 0, "bare"};
    const auto zeroExtents = engine.adoptFace(bare, 0);
    ASSERT_NE(zeroExtents, nullptr);
    const FontMetrics z = detail::readMetrics(*zeroExtents);
    EXPECT_FLOAT_EQ(z.ascent, 0.8f * upm);
    EXPECT_FLOAT_EQ(z.descent, 0.2f * upm);
    EXPECT_EQ(z.lineGap, 0.0f);
}

TEST(FontFaces, OneFacePerFileAndCodepointChecks) {
    CpuTextEngine engine(findFont);
    FontData first;
    ASSERT_TRUE(detail::readWholeFile(dejaVuSans, first.bytes));
    first.path = dejaVuSans;
    FontData second = first;
    const auto a = engine.adoptFace(first, 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->unitsPerEm, 2048);
    EXPECT_FALSE(a->hasPngGlyphs);
    // The same path gives back the same face, provided that it has the requested character. The
    // null two lines below shows that a known face is still refused for a character it lacks.
    EXPECT_EQ(engine.adoptFace(second, 0x41), a);
    EXPECT_FALSE(second.bytes.empty());  // a found face leaves the data alone
    EXPECT_EQ(engine.adoptFace(second, 0x10FFFD), nullptr);

    FontData missing = first;
    // The bytes are taken from second, which the check above has shown to be intact after its own
    // call.
    missing.bytes = second.bytes;
    missing.path = "other-path";
    EXPECT_EQ(engine.adoptFace(missing, 0x10FFFD), nullptr);
    // A face built from a new path but lacking the character is dropped, so only the first file
    // stays stored.
    EXPECT_EQ(engine.facesByFile.size(), 1u);
}

}  // namespace

namespace {

TEST(TextEngineWiring, OneEngineForEveryFactory) {
    vorn::cpugfx::Factory first, second;
    vorn::drawing::CpuTextEngine& engine = vorn::drawing::wireCpuTextEngine(first);
    // Wiring a second factory must hand back the same engine, which therefore outlives any single
    // factory.
    EXPECT_EQ(&vorn::drawing::wireCpuTextEngine(second), &engine);
    EXPECT_EQ(first.textEngine, &engine);
    EXPECT_TRUE(first.imageFileDecoder);
    EXPECT_TRUE(engine.imageDecoder);
    vorn::drawing::api::ITextFormat* format = nullptr;
    // Goes through the second factory, to show that it too was connected to the shared engine.
    ASSERT_EQ(second.createTextFormat("DejaVu Sans", vorn::drawing::FontWeight(400), vorn::drawing::FontStyle(0),
                                      vorn::drawing::FontStretch(5), 14.0f, 0, &format),
              0);
    format->release();
}

}  // namespace
