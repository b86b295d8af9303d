// Font categories: reading "global.txt", looking categories up, and the merged
// text modules read in place of a skin's file.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "foundation/conversion.h"
#include "foundation/home_sandbox.h"
#include "foundation/message_recorder.h"
#include "resources/SkinFontInfo.h"
#include "resources/SkinMgr.h"
#include "resources/VornResourceManager.h"

namespace fs = std::filesystem;

namespace
{
// Checks the reader of skin font files, the lookup of a category in a skin, and the text that
// merges the project skin, the named skin and the default skin. The reader tests pass text
// straight to ReadFontCategories and touch no files. The SkinFonts tests write skin folders into a
// sandbox first and call scan afterwards, because the manager is built over what is on disk at
// that moment. The merged text is compared character by character and also read back, so writer
// and reader have to agree.
struct ReadCase
{
    const char* name;
    const char* text;
    size_t count;
    // From here on the defaults are what a category holds when the text sets nothing. Rows are
    // filled by position, so a row stops at the last value it changes, and moving a field would
    // shift the values of the rows.
    const wchar_t* category = L"normal";
    std::int32_t size = 12;
    // White with alpha zero, so an unset colour differs from a white that was read from six
    // digits, 0xFFFFFFFF.
    std::uint32_t color = 0x00FFFFFF;
    std::uint32_t background = 0;
    std::uint32_t flags = 0;
    std::int32_t vst3 = 0;
    bool legacy = true;
};

TEST(FontCategoryReader, ReadsEachPropertyOfTheCurrentCategory)
{
    using namespace FontFlags;
    // A colour of six digits or fewer, or a decimal one, gets alpha FF: #FF0000 gives 0xFFFF0000,
    // and #F00 is simply the number F00, giving 0xFF000F00. Eight digits keep their own alpha.
    // Weights turn bold just above 550 (551 is bold, 550 is not), 300 and -20 are light, and 400
    // is plain. A semicolon starts a comment, so "font-weight ;bold" has no value and changes
    // nothing.
    const ReadCase cases[] = {
        {"defaults", "FONT_CATEGORY normal", 1},
        {"quoted name keeps its space, lower-cased", "FONT_CATEGORY \"Big Label\"", 1, L"big label"},
        {"single quotes", "FONT_CATEGORY 'Small Print' extra", 1, L"small print"},
        {"unquoted name lower-cased", "FONT_CATEGORY Normal", 1},
        {"category without a name", "FONT_CATEGORY\nfont-size 20", 0},
        {"comment after the value", "FONT_CATEGORY normal\nfont-size 14 ;bigger", 1, L"normal", 14},
        {"commented line", "FONT_CATEGORY normal\n;font-size 14", 1},
        {"keywords are case-sensitive", "FONT_CATEGORY normal\nFont-Size 14", 1},
        {"unknown keyword", "FONT_CATEGORY normal\nfont-stretch wide", 1},
        {"keyword without a value", "FONT_CATEGORY normal\nfont-size\nfont-weight ;bold", 1},
        {"property before any category is lost", "font-size 20\nFONT_CATEGORY normal", 1},
        {"commas separate", "FONT_CATEGORY normal\nfont-size,16", 1, L"normal", 16},
        {"tabs do not separate", "FONT_CATEGORY normal\nfont-size\t16", 1},
        {"number with trailing text", "FONT_CATEGORY normal\nfont-size 15px", 1, L"normal", 15},
        {"CR LF line ends", "FONT_CATEGORY \"Normal\"\r\nfont-size 13\r\nfont-weight bold\r\n", 1, L"normal", 13,
         0x00FFFFFF, 0, Bold},
        {"six hex digits are opaque", "FONT_CATEGORY normal\nfont-color #FF0000", 1, L"normal", 12, 0xFFFF0000},
        {"eight hex digits keep their alpha", "FONT_CATEGORY normal\nfont-color #80FF0000", 1, L"normal", 12,
         0x80FF0000},
        {"decimal colour is opaque", "FONT_CATEGORY normal\nfont-color 255", 1, L"normal", 12, 0xFF0000FF},
        {"no three-digit short form", "FONT_CATEGORY normal\nfont-color #F00", 1, L"normal", 12, 0xFF000F00},
        {"background", "FONT_CATEGORY normal\nbackground-color #80000000", 1, L"normal", 12, 0x00FFFFFF,
         0x80000000},
        {"weight 700", "FONT_CATEGORY normal\nfont-weight 700", 1, L"normal", 12, 0x00FFFFFF, 0, Bold},
        {"weight 551", "FONT_CATEGORY normal\nfont-weight 551", 1, L"normal", 12, 0x00FFFFFF, 0, Bold},
        {"weight 550", "FONT_CATEGORY normal\nfont-weight 550", 1},
        {"weight 400", "FONT_CATEGORY normal\nfont-weight 400", 1},
        {"weight 300", "FONT_CATEGORY normal\nfont-weight 300", 1, L"normal", 12, 0x00FFFFFF, 0, Light},
        {"negative weight", "FONT_CATEGORY normal\nfont-weight -20", 1, L"normal", 12, 0x00FFFFFF, 0, Light},
        {"weight word Bold", "FONT_CATEGORY normal\nfont-weight Bold", 1, L"normal", 12, 0x00FFFFFF, 0, Bold},
        {"weight word lighter", "FONT_CATEGORY normal\nfont-weight lighter", 1, L"normal", 12, 0x00FFFFFF, 0,
         Light},
        {"weight word normal", "FONT_CATEGORY normal\nfont-weight normal", 1},
        {"align RIGHT", "FONT_CATEGORY normal\ntext-align RIGHT", 1, L"normal", 12, 0x00FFFFFF, 0, Right},
        {"align right then center sets both", "FONT_CATEGORY normal\ntext-align right\ntext-align center", 1,
         L"normal", 12, 0x00FFFFFF, 0, Right | Centred},
        {"align left", "FONT_CATEGORY normal\ntext-align left", 1},
        {"underline and italic", "FONT_CATEGORY normal\ntext-decoration Underline\nfont-style italic", 1,
         L"normal", 12, 0x00FFFFFF, 0, Underline | Italic},
        {"offsets", "FONT_CATEGORY normal\nvst3-vertical-offset -3\nlegacy-vertical-offset 0", 1, L"normal", 12,
         0x00FFFFFF, 0, 0, -3, false},
        {"family is read but Arial stays", "FONT_CATEGORY normal\nfont-family \"Comic Sans\", Serif", 1},
        {"last line without a line feed", "FONT_CATEGORY normal\nfont-size 9", 1, L"normal", 9},
    };
    for (const auto& c : cases)
    {
        const auto read = ReadFontCategories(c.text);
        // A wrong count ends the whole test here, before front() could be called on an
        // unexpectedly empty list.
        ASSERT_EQ(read.size(), c.count) << c.name;
        // The row whose category has no name expects zero entries and has nothing further to
        // compare; front() on an empty vector is undefined.
        if (read.empty())
            continue;
        const SkinFontInfo info(read.front());
        EXPECT_EQ(info.category, c.category) << c.name;
        EXPECT_EQ(info.family, L"Arial") << c.name;
        EXPECT_EQ(info.GetActualFontName(), L"Arial") << c.name;
        EXPECT_EQ(info.size, c.size) << c.name;
        EXPECT_EQ(info.color, c.color) << c.name;
        EXPECT_EQ(info.backgroundColor, c.background) << c.name;
        // The mask limits the comparison to style bits, so other bits in flags cannot fail a row.
        EXPECT_EQ(info.flags & FontFlags::StyleBits, c.flags) << c.name;
        EXPECT_EQ(info.vst3VerticalOffset, c.vst3) << c.name;
        EXPECT_EQ(info.legacyVerticalOffset, c.legacy) << c.name;
        EXPECT_EQ(info.AverageCharSize(), 0) << c.name;
    }
}

TEST(FontCategoryReader, PropertiesGoToTheLastCategoryAndRepeatsAreKept)
{
    // Category a appears twice and is not merged by the reader: size 30 goes to the third entry,
    // and the first a keeps its 10.
    const auto read = ReadFontCategories("FONT_CATEGORY a\nfont-size 10\nFONT_CATEGORY b\nfont-size 20\n"
                                         "FONT_CATEGORY a\nfont-size 30\n");
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0].size, 10);
    EXPECT_EQ(read[1].size, 20);
    EXPECT_EQ(read[2].category, L"a");
    EXPECT_EQ(read[2].size, 30);
}

// The view needs its explicit length of 26 because the second character is a zero byte; built from
// the pointer alone it would end after the first semicolon. The bytes C0 8A are not valid UTF-8
// and arrive as a single U+FFFD inside the name, while the C after them is lower-cased like the
// rest of a name.
TEST(FontCategoryReader, OverlongLineFeedStaysInTheCategoryNameAndSurvivesWriteAndRead)
{
    // An overlong form of a line feed must not split the category line in two.
    const auto read = ReadFontCategories(std::string_view(";\0;e:\nFONT_CATEGORY n\xC0\x8A_C\n", 26));
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].category, std::wstring(L"n\xFFFD_c"));

    std::map<std::wstring, FontMetadata> categories;
    // Writing goes through a map of FontMetadata keyed by category name, so the record just read
    // is converted first. If the odd character came out as a real line feed, the second read would
    // find a shorter name.
    categories[read[0].category] = ToFontMetadata(SkinFontInfo(read[0]));
    const auto again = ReadFontCategories(WriteFontCategories(categories));
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].category, read[0].category);
}

class SkinFonts : public HomeSandbox
{
protected:
    void SetUp() override
    {
        HomeSandbox::SetUp();
        // The manager is not told about this folder: scan passes only a factory path that does not
        // exist, and the tests rely on the manager finding the skins below the home folder by
        // itself.
        skins = root / "home" / "Morvalent Projects" / "skins";
    }

    /// A manager over the skins written so far, with no factory skins.
    SkinMgr& scan()
    {
        // Replacing the manager destroys the previous one, so references and skin pointers from an
        // earlier scan must not be used after the next call.
        manager = std::make_unique<SkinMgr>(Utf8ToWstring((root / "no-factory").string()), &resources);
        return *manager;
    }

    // Declared before the manager, which holds a pointer to it: members are destroyed in reverse
    // order, so the manager goes first.
    VornResourceManager_editor resources;
    MessageRecorder recorder;
    std::unique_ptr<SkinMgr> manager;
    fs::path skins;
};

TEST_F(SkinFonts, LookupsIgnoreCaseAndFallBackToOneSharedDefault)
{
    // The category is written twice on purpose. The count of 2 seen later through Red shows that a
    // skin without a file gets the default skin's whole list, repeats included.
    writeFile(skins / "default" / "global.txt", "FONT_CATEGORY normal\nfont-size 11\nFONT_CATEGORY normal\n");
    writeFile(skins / "Blue" / "global.txt", "FONT_CATEGORY title\nfont-size 20\n");
    fs::create_directories(skins / "Red");
    SkinMgr& skinsOf = scan();

    SkinInfo* blue = skinsOf.getSkin(std::wstring(L"Blue"));
    EXPECT_EQ(blue->getFontDescription(L"TITLE")->size, 20);
    // A skin without its own file takes the default skin's; so does "global".
    SkinInfo* red = skinsOf.getSkin(std::wstring(L"Red"));
    ASSERT_EQ(red->fontCategories().size(), 2u);
    EXPECT_EQ(red->getFontDescription(L"NORMAL")->size, 11);
    EXPECT_EQ(skinsOf.getSkin(0)->fontCategories().size(), 2u);

    // Both skins must return the same pointer for an unknown name, not just equal values, so a
    // change made through one is visible through the other until the next lookup resets it.
    SkinFontInfo* unknown = blue->getFontDescription(L"nothing");
    EXPECT_EQ(unknown, red->getFontDescription(L"nothing"));
    EXPECT_EQ(unknown->size, 12);
    EXPECT_EQ(blue->GetActualFontName(L"nothing"), L"Arial");
    // Style bits a caller put on the shared description are gone at the next lookup.
    unknown->flags |= FontFlags::Bold;
    EXPECT_EQ(blue->getFontDescription(L"other")->flags & FontFlags::StyleBits, 0u);

    // A free-standing record loads nothing by itself.
    SkinInfo loose(nullptr, L"Blue", 0);
    EXPECT_TRUE(loose.fontCategories().empty());
    // Neither loading without a path nor loading a file that does not exist fills this record;
    // both simply leave it without categories.
    loose.Load();
    EXPECT_TRUE(loose.fontCategories().empty());
    loose.Load(Utf8ToWstring((skins / "missing.txt").string()));
    EXPECT_TRUE(loose.fontCategories().empty());
}

TEST_F(SkinFonts, EffectiveTextOfDefaultsOnly)
{
    writeFile(skins / "default" / "global.txt", "FONT_CATEGORY normal\n");
    // Size and family are written even when they hold their defaults, while an unset colour,
    // weight or alignment gives no line. The leading line feed and the blank after the family are
    // part of the expected text.
    EXPECT_EQ(scan().getEffectiveFontInfo(L"default"), "\nFONT_CATEGORY \"normal\"\nfont-size 12\nfont-family \"Arial\" \n");
}

TEST_F(SkinFonts, EffectiveTextMergesProjectSkinNamedSkinAndDefaultInNameOrder)
{
    // These categories test what is left out or reduced. White is not written whatever its alpha,
    // so both #FFFFFF and #00FFFFFF vanish, and the background #80000000 loses its alpha and
    // becomes #000000. Weight 200 comes out as the word light.
    writeFile(skins / "default" / "global.txt",
              "FONT_CATEGORY zebra\nfont-color #FFFFFF\nbackground-color #80000000\n"
              "FONT_CATEGORY normal\nfont-size 9\n"
              "FONT_CATEGORY Alpha\nfont-color #00FFFFFF\nfont-weight 200\nfont-style italic\n");
    // This normal hides the default skin's size 9. It sets right and center together, which the
    // text can express with only one word; right is the one written. Weight 900 comes out as bold.
    writeFile(skins / "Blue" / "global.txt",
              "FONT_CATEGORY normal\nfont-size 14\ntext-align right\ntext-align center\n"
              "FONT_CATEGORY mid\nfont-color #12AB00\nbackground-color #00FF00\nvst3-vertical-offset -2\n"
              "legacy-vertical-offset 0\ntext-decoration underline\nfont-weight 900\n");
    resources.setProjectFile(root / "Song.morvalent");
    // The project's skin folder sits beside the project file and ranks above the named skin. Its
    // normal replaces Blue's as a whole: the result has size 20 and none of Blue's alignment, so
    // properties are not mixed between skins.
    writeFile(root / "Song.skin" / "global.txt", "FONT_CATEGORY Normal\nfont-size 20\n");

    // Order follows the category names, not the source: alpha comes from the default skin, mid
    // from Blue, normal from the project and zebra from the default skin again.
    EXPECT_EQ(scan().getEffectiveFontInfo(L"Blue"),
              "\nFONT_CATEGORY \"alpha\"\nfont-size 12\nfont-weight light\nfont-style italic\nfont-family \"Arial\" \n"
              "\nFONT_CATEGORY \"mid\"\nfont-size 12\nfont-color #12ab00\nbackground-color #00ff00\n"
              "vst3-vertical-offset -2\nlegacy-vertical-offset 0\nfont-weight bold\ntext-decoration underline\n"
              "font-family \"Arial\" \n"
              "\nFONT_CATEGORY \"normal\"\nfont-size 20\nfont-family \"Arial\" \n"
              "\nFONT_CATEGORY \"zebra\"\nfont-size 12\nbackground-color #000000\nfont-family \"Arial\" \n");

    // Without the project the named skin's normal wins, with its alignment written once.
    resources.setProjectFile({});
    // The same manager is asked again without a new scan, so the project folder has to be looked
    // up at the time of the call.
    const std::string text = manager->getEffectiveFontInfo(L"Blue");
    EXPECT_NE(text.find("\nFONT_CATEGORY \"normal\"\nfont-size 14\ntext-align right\nfont-family"), std::string::npos);
    EXPECT_EQ(text.find("text-align center"), std::string::npos);

    // The text reads back to the same categories, now opaque.
    const auto again = ReadFontCategories(text);
    // Four entries, since each name is written once although normal exists in more than one skin.
    ASSERT_EQ(again.size(), 4u);
    EXPECT_EQ(again[1].category, L"mid");
    // The text held #12ab00 without alpha, and six digits read back with alpha FF.
    EXPECT_EQ(again[1].color, 0xFF12AB00u);
    EXPECT_EQ(again[1].backgroundColor, 0xFF00FF00u);
    EXPECT_EQ(again[1].vst3VerticalOffset, -2);
    EXPECT_FALSE(again[1].legacyVerticalOffset);
}

TEST_F(SkinFonts, UnknownSkinGivesTheDefaultCategoriesWithOneWarningAndNoCategoriesGiveNoText)
{
    writeFile(skins / "default" / "global.txt", "FONT_CATEGORY normal\n");
    SkinMgr& skinsOf = scan();
    EXPECT_EQ(skinsOf.getEffectiveFontInfo(L"Foo"), skinsOf.getEffectiveFontInfo(L"default"));
    EXPECT_EQ(skinsOf.getEffectiveFontInfo(L"Foo"), skinsOf.getEffectiveFontInfo(L"default"));
    // Foo was asked for twice but only one message was recorded, so the second request has to be
    // silent.
    EXPECT_EQ(recorder.messages.size(), 1u);

    // With the only skin file gone, a fresh scan has no categories at all, and the result is empty
    // text rather than a built-in category.
    fs::remove(skins / "default" / "global.txt");
    EXPECT_EQ(scan().getEffectiveFontInfo(L"default"), "");
}
} // namespace
