/*
 * Checks the writer and reader of Audio Unit preset files by writing real files into a folder that
 * belongs to each test. The writing tests compare the file line by line, so the position of a line
 * matters as much as its text. The reading tests feed hand-made property lists to the reader and
 * expect an empty string wherever no preset text can be found. The last test covers targets that
 * can't be written and looks at what is left in the folder.
 */
#include <cerrno>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <tinyxml2.h>
#include <vector>

#include "export/AuPreset.h"
#include "preset_folder.h"

namespace
{
// std::getline drops the line feed and adds no empty entry for one at the very end, so "a\nb" and
// "a\nb\n" both give two lines. How a text ends must therefore be checked on the text itself.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        result.push_back(line);
    return result;
}

// A property list around the given children of its dict.
std::string plist(const std::string& dict)
{
    // The children go in unescaped, so a case that needs an entity in the file has to spell it
    // out.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n" + dict +
           "</dict>\n</plist>";
}

class AuPresetTest : public ::testing::Test
{
protected:
    PresetFolder folder;
};
} // namespace

TEST_F(AuPresetTest, WritesTheTwentyTwoLinesOfTheTemplate)
{
    // The arguments run type, manufacturer, subtype, while the file has its keys in alphabetical
    // order. The preset text already contains an entity, which has to be escaped once more: &amp;
    // becomes &amp;amp;. Its two line feeds make the file 24 lines long instead of the 22 that a
    // one-line text gives.
    ASSERT_TRUE(AuPresetUtil::WritePreset(folder.wide("p.aupreset"), "Lead & <Pad>", "aumu", "Mrvl", "Abcd",
                                          "<Preset a=\"1\">\n\t<P v='x &amp; y'/>\n</Preset>"));
    const std::string text = folder.read("p.aupreset");
    const std::vector<std::string> expected = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">",
        "<plist version=\"1.0\">",
        "<dict>",
        "\t<key>MVPRESET</key>",
        "\t<string>&lt;Preset a=\"1\"&gt;",  // the text keeps its own line feeds
        "\t&lt;P v='x &amp;amp; y'/&gt;",
        "&lt;/Preset&gt;</string>",
        "\t<key>data</key>",
        "\t<data>",
        "\tAAAAAAAAAAAAAAAA",
        "\t</data>",
        "\t<key>manufacturer</key>",
        "\t<integer>1299347052</integer>",
        "\t<key>name</key>",
        "\t<string>Lead &amp; &lt;Pad&gt;</string>",
        "\t<key>subtype</key>",
        "\t<integer>1096967012</integer>",
        "\t<key>type</key>",
        "\t<integer>1635085685</integer>",
        "\t<key>version</key>",
        "\t<integer>0</integer>",
        "</dict>",
        "</plist>",
    };
    EXPECT_EQ(lines(text), expected);
    EXPECT_EQ(text.back(), '>'); // no line feed after the last line
    EXPECT_EQ(text.find('\r'), std::string::npos);

    tinyxml2::XMLDocument document;
    EXPECT_EQ(document.Parse(text.c_str()), tinyxml2::XML_SUCCESS);
    EXPECT_EQ(folder.listing(), "p.aupreset;"); // no temporary file stays behind
}

TEST_F(AuPresetTest, FourCharacterCodesArePackedBigEndianAndWrittenUnsigned)
{
    // The first character lands in the highest byte: "ab" is 0x61620000, which is 1633812480. The
    // 0xff case would come out as -1 if the value were written signed, and the fifth character of
    // "aumuX" is ignored.
    const struct
    {
        std::string code;
        const char* written;
    } cases[] = {
        {"aumu", "\t<integer>1635085685</integer>"},
        {"aufx", "\t<integer>1635083896</integer>"},
        {"\xff\xff\xff\xff", "\t<integer>4294967295</integer>"},
        {"ab", "\t<integer>1633812480</integer>"}, // missing bytes count as zero
        {"aumuX", "\t<integer>1635085685</integer>"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.code);
        ASSERT_TRUE(AuPresetUtil::WritePreset(folder.wide("p.aupreset"), "n", c.code, "Mrvl", "Abcd", "t"));
        // With the one-line text "t", index 17 is the integer under the type key.
        EXPECT_EQ(lines(folder.read("p.aupreset")).at(17), c.written);
    }
}

TEST_F(AuPresetTest, TextAndNameEscapeAmpersandFirstAndReadBackUnchanged)
{
    // If the ampersand were replaced last, "<" would first turn into "&lt;" and then into
    // "&amp;lt;". The second case shows that text which looks like an entity survives the round
    // trip as plain text.
    const struct
    {
        std::string text;
        std::string line6;
    } cases[] = {
        {"a&b<c>d", "\t<string>a&amp;b&lt;c&gt;d</string>"},
        {"&lt; stays text", "\t<string>&amp;lt; stays text</string>"},
        {"\"quoted\" 'apostrophes'", "\t<string>\"quoted\" 'apostrophes'</string>"},
        {"<<>>&&", "\t<string>&lt;&lt;&gt;&gt;&amp;&amp;</string>"},
        {"", "\t<string></string>"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        ASSERT_TRUE(AuPresetUtil::WritePreset(folder.wide("p.aupreset"), c.text, "aumu", "Mrvl", "Abcd", c.text));
        const std::vector<std::string> written = lines(folder.read("p.aupreset"));
        EXPECT_EQ(written.at(5), c.line6);
        EXPECT_EQ(written.at(13), c.line6); // the name
        EXPECT_EQ(AuPresetUtil::ReadPreset(folder.wide("p.aupreset")), c.text);
    }
}

TEST_F(AuPresetTest, ReadsTheStringThatBelongsToTheMvpresetKey)
{
    // The string may be separated from its key by other elements, but a further key ends the
    // search. An empty string counts as the answer, so the later one isn't taken. Entities are
    // decoded one level: &amp;lt; in the file comes back as &lt;.
    const struct
    {
        const char* what;
        std::string file;
        std::string text;
    } cases[] = {
        {"an element between key and string",
         plist("<key>MVPRESET</key><data>AAAA</data><string>found</string>"), "found"},
        {"another key between them", plist("<key>MVPRESET</key><key>name</key><string>not this</string>"), ""},
        {"an empty string", plist("<key>MVPRESET</key><string></string><string>later</string>"), ""},
        {"entities decoded", plist("<key>MVPRESET</key><string>&lt;P a=\"&amp;lt;\"/&gt;</string>"), "<P a=\"&lt;\"/>"},
        {"white space kept", plist("<key>MVPRESET</key><string>\n  two\n  lines\n</string>"), "\n  two\n  lines\n"},
        {"an earlier key's string", plist("<key>name</key><string>n</string><key>MVPRESET</key><string>p</string>"),
         "p"},
        {"an empty key", plist("<key/><string>no</string>"), ""},
        {"no MVPRESET", plist("<key>name</key><string>n</string>"), ""},
        {"no dict", "<plist><array/></plist>", ""},
        {"another root", "<dict><key>MVPRESET</key><string>p</string></dict>", ""},
        {"plist after another root", "<a/><plist><dict><key>MVPRESET</key><string>p</string></dict></plist>", ""},
        {"not well-formed", "<plist><dict><key>MVPRESET</key><string>p</string></dict>", ""},
        {"no XML at all", "MVPRESET", ""},
        {"empty", "", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        folder.write("x.aupreset", c.file);
        EXPECT_EQ(AuPresetUtil::ReadPreset(folder.wide("x.aupreset")), c.text);
    }
    // A missing file and a folder give the same empty string as an empty preset, so a caller can't
    // tell these apart by the result.
    EXPECT_EQ(AuPresetUtil::ReadPreset(folder.wide("missing.aupreset")), "");
    std::filesystem::create_directory(folder.path("folder.aupreset"));
    EXPECT_EQ(AuPresetUtil::ReadPreset(folder.wide("folder.aupreset")), "");
}

TEST_F(AuPresetTest, AFileThatCannotBeCreatedReturnsFalseAndWritesNothing)
{
    // Cleared first so that a value left by an earlier call can't satisfy the check, which has to
    // come before other calls that may change errno.
    errno = 0;
    EXPECT_FALSE(AuPresetUtil::WritePreset(folder.wide("missing/p.aupreset"), "n", "aumu", "Mrvl", "Abcd", "t"));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(folder.listing(), "");

    // A good preset stays as it was when the new one can't take its place.
    std::filesystem::create_directory(folder.path("p.aupreset"));
    // A folder holds the target name here. The listing must show that name alone, which proves
    // that a failed write leaves no temporary file next to it.
    EXPECT_FALSE(AuPresetUtil::WritePreset(folder.wide("p.aupreset"), "n", "aumu", "Mrvl", "Abcd", "t"));
    EXPECT_EQ(folder.listing(), "p.aupreset;");
}
