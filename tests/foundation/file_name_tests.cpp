// File names, folders, whole files, quoting, XML text and identifiers.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "foundation/conversion.h"

namespace fs = std::filesystem;

namespace
{
// A dot counts only within the last component, and one at its very start opens no extension:
// ".hidden" gives nothing, and neither does "folder.d\file", whose dot sits before the separator.
// Slash and backslash both separate components.
TEST(GetExtension, LowerCasedTextAfterTheLastDotOfTheLastComponent)
{
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"Song.WAV", L"wav"},
        {L"archive.tar.gz", L"gz"},
        {L"x.tar.GZ", L"gz"},
        {L".hidden", L""},
        {L"a", L""},
        {L"folder.d/file", L""},
        {L"folder.d\\file", L""},
        {L"/a.b/c", L""},
        {L"name.", L""},
        {L"", L""},
        {L"C:\\dir\\x.Txt", L"txt"},
    };
    for (const auto& [name, extension] : cases)
    {
        EXPECT_EQ(GetExtension(std::wstring(name)), extension) << name;
        EXPECT_EQ(GetExtension(WStringToUtf8(name)), WStringToUtf8(extension)) << name;
    }
}

TEST(GetExtension, Utf8FormLeavesMultiByteCharactersIntact)
{
    // The bytes C3 89 are one capital letter in UTF-8. They come back unchanged while the ASCII X
    // becomes x, so lower-casing must leave bytes above 7F alone.
    EXPECT_EQ(GetExtension(std::string("f.\xC3\x89X")), "\xC3\x89x");
}

struct DecomposeCase
{
    const wchar_t* path;
    const wchar_t* name;
    const wchar_t* folder;
    const wchar_t* extension;
};

// The folder keeps its closing separator and the name loses its extension: "/a/b/Song.WAV" splits
// into "/a/b/", "Song" and "wav". For ".hidden" all three parts are empty, so the path cannot be
// rebuilt from them.
TEST(DecomposeFilename, SplitsNameFolderAndExtension)
{
    const DecomposeCase cases[] = {
        {L"C:\\dir\\x.Txt", L"x", L"C:\\dir\\", L"txt"},
        {L"/a/b/Song.WAV", L"Song", L"/a/b/", L"wav"},
        {L"/a.b/c", L"c", L"/a.b/", L""},
        {L".hidden", L"", L"", L""},
        {L"plain", L"plain", L"", L""},
        {L"dir/", L"", L"dir/", L""},
        {L"", L"", L"", L""},
    };
    for (const auto& c : cases)
    {
        // The question marks are stale values: a part expected to be empty passes only if the call
        // clears it.
        std::wstring name = L"?", folder = L"?", extension = L"?";
        decompose_filename(c.path, name, folder, extension);
        EXPECT_EQ(name, c.name) << c.path;
        EXPECT_EQ(folder, c.folder) << c.path;
        EXPECT_EQ(extension, c.extension) << c.path;
    }
}

TEST(DecomposeFilename, PathMayAlsoBeAnOutput)
{
    std::wstring path = L"/a/b/Song.WAV";
    std::wstring folder, extension;
    // The path is both the input and the name output. Folder and extension must still come from
    // the full path, so storing the name before they are cut out would break this.
    decompose_filename(path, path, folder, extension);
    EXPECT_EQ(path, L"Song");
    EXPECT_EQ(folder, L"/a/b/");
    EXPECT_EQ(extension, L"wav");
}

// A scratch folder under the test's temporary folder, removed afterwards.
class ScratchFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id and test name keep test processes that run side by side apart; remove_all
        // then clears what a former run with the same id may have left.
        root_ = fs::temp_directory_path() / ("morvalent-files-" + std::to_string(getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::permissions(root_ / "locked", fs::perms::owner_all, ignored);
        fs::remove_all(root_, ignored);
    }
    std::wstring wide(const fs::path& p) const { return Utf8ToWstring((root_ / p).string()); }
    std::string narrow(const fs::path& p) const { return (root_ / p).string(); }
    void write(const fs::path& p, const std::string& bytes) const
    {
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before the caller reads it. Binary mode keeps line ends as given.
        std::ofstream(root_ / p, std::ios::binary) << bytes;
    }

    fs::path root_;
};

TEST_F(ScratchFolder, FileExistsForReadableFilesAndFolders)
{
    write("a.txt", "x");
    EXPECT_TRUE(FileExists(wide("a.txt")));
    EXPECT_TRUE(FileExists(wide("")));
    EXPECT_FALSE(FileExists(wide("missing.txt")));
    EXPECT_FALSE(FileExists(L""));
}

TEST_F(ScratchFolder, FileExistsDoesNotBlockOnAFifo)
{
    ASSERT_EQ(mkfifo(narrow("pipe").c_str(), 0600), 0);
    EXPECT_TRUE(FileExists(wide("pipe"))); // would hang if it opened the FIFO
}

TEST_F(ScratchFolder, FileExistsIsFalseForAnUnreadableFile)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "running as root: every file is readable";
    write("secret", "x");
    fs::permissions(root_ / "secret", fs::perms::none);
    // The file is there but has no permission bits, so the answer covers read access and not just
    // presence.
    EXPECT_FALSE(FileExists(wide("secret")));
}

TEST_F(ScratchFolder, FileExistsTakesUtf8Names)
{
    const std::wstring name = L"caf" + std::wstring(1, 0xE9) + L".txt";
    write(WStringToUtf8(name), "x");
    EXPECT_TRUE(FileExists(wide(WStringToUtf8(name))));
}

TEST_F(ScratchFolder, CreateFolderRecursiveMakesParentsOnce)
{
    // True means that this call made the folder. The same path again, now without its closing
    // slash, gives false, as does the parent made along the way.
    EXPECT_TRUE(CreateFolderRecursive(wide("x/y/z/")));
    EXPECT_TRUE(fs::is_directory(root_ / "x/y/z"));
    EXPECT_FALSE(CreateFolderRecursive(wide("x/y/z")));
    EXPECT_FALSE(CreateFolderRecursive(wide("x")));
}

TEST_F(ScratchFolder, CreateFolderRecursiveThrowsWhenAFileIsInTheWay)
{
    write("file", "x");
    // A file as parent, a file at the path itself and an empty path all throw, whereas a folder
    // already there merely returns false.
    EXPECT_THROW(CreateFolderRecursive(wide("file/sub")), fs::filesystem_error);
    EXPECT_THROW(CreateFolderRecursive(wide("file")), fs::filesystem_error);
    EXPECT_THROW(CreateFolderRecursive(L""), fs::filesystem_error);
}

TEST_F(ScratchFolder, FileToStringKeepsEveryByte)
{
    // The length is spelled out because the text holds a zero byte, at which a plain literal would
    // end after the a.
    const std::string bytes("a\0b\r\n\xff", 6);
    write("bin", bytes);
    std::string text = "old";
    FileToString(narrow("bin"), text);
    EXPECT_EQ(text, bytes);

    write("empty", "");
    FileToString(narrow("empty"), text);
    EXPECT_EQ(text, "");
}

TEST_F(ScratchFolder, FileToStringGivesEmptyTextForWhatIsNoReadableFile)
{
    ASSERT_EQ(mkfifo(narrow("pipe").c_str(), 0600), 0);
    std::string text = "old";
    FileToString(narrow("missing"), text);
    EXPECT_EQ(text, "");
    text = "old";
    FileToString(narrow(""), text); // the folder itself
    EXPECT_EQ(text, "");
    text = "old";
    FileToString(narrow("pipe"), text); // would block waiting for a writer
    EXPECT_EQ(text, "");
}

// ---------------------------------------------------------------------------
// Quoting, XML text and identifiers

TEST(Quoting, QuotesOnlyTextsWithSpaces)
{
    // A space or an empty text brings quotes; a tab does not. Quotes already there are neither
    // noticed nor escaped, so 'a b' gains a second pair.
    EXPECT_EQ(QuoteStringIfSpaces("a b"), "'a b'");
    EXPECT_EQ(QuoteStringIfSpaces("ab"), "ab");
    EXPECT_EQ(QuoteStringIfSpaces(""), "''");
    EXPECT_EQ(QuoteStringIfSpaces("'a b'"), "''a b''");
    EXPECT_EQ(QuoteStringIfSpaces("a\tb"), "a\tb");
}

TEST(Quoting, UnquotesOnlyTextsWithSpaces)
{
    EXPECT_EQ(UnQuoteStringIfSpaces("'a b'"), "a b");
    // Quotes come off when they enclose a space or nothing at all, which is when
    // QuoteStringIfSpaces adds them; 'ab' therefore keeps its pair.
    EXPECT_EQ(UnQuoteStringIfSpaces("'ab'"), "'ab'");
    EXPECT_EQ(UnQuoteStringIfSpaces("''"), "");
    EXPECT_EQ(UnQuoteStringIfSpaces("a b"), "a b");
    EXPECT_EQ(UnQuoteStringIfSpaces("'a b"), "'a b");
    for (const std::string text : {"", "ab", "a b", "x y z"})
        EXPECT_EQ(UnQuoteStringIfSpaces(QuoteStringIfSpaces(text)), text);
}

TEST(XmlText, EscapesSpecialCharactersAndDropsZeroBytes)
{
    EXPECT_EQ(EscapeXmlSpecialCharacters("a<b & \"c\""), "a&lt;b &amp; &quot;c&quot;");
    EXPECT_EQ(EscapeXmlSpecialCharacters("'>"), "&apos;&gt;");
    EXPECT_EQ(EscapeXmlSpecialCharacters(std::string("a\0b", 3)), "ab");
    EXPECT_EQ(EscapeXmlSpecialCharacters("\xC3\xA9"), "\xC3\xA9");
}

TEST(XmlText, MakeLegalXmlRemovesQuotesAndBackslashes)
{
    std::wstring text = L"a\"b\\c'd";
    MakeLegalXml(text);
    EXPECT_EQ(text, L"abc'd");
}

TEST(VariableNames, MakeLegalVariableName)
{
    // Outer white space goes, the punctuation of the second case is dropped, and spaces and
    // hyphens turn into underscores. In the first case the space, hyphen and space before Left
    // give three underscores. A leading digit, quotes and an inner tab stay.
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L" Gain (dB) - Left ", L"Gain_dB___Left"},
        {L"a!#$%&()*+,./:;<=>?@[\\]^{|}~b", L"ab"},
        {L"2nd 'x' \"y\" `z`", L"2nd_'x'_\"y\"_`z`"},
        {L"\tTab\tinside ", L"Tab\tinside"},
        {L"x_y", L"x_y"},
    };
    for (const auto& [input, expected] : cases)
    {
        std::wstring text = input;
        MakeLegalVariableName(text);
        EXPECT_EQ(text, expected) << input;
    }
}

struct SplitCase
{
    // Becomes part of the GoogleTest name, so it must be unique and use only letters, digits and
    // underscores.
    const char* name;
    const char* text;
    std::vector<std::string> tokens;
};

class XmlSplitStringCases : public ::testing::TestWithParam<SplitCase>
{
};

TEST_P(XmlSplitStringCases, Tokens)
{
    std::vector<std::string> tokens;
    XmlSplitString(GetParam().text, tokens);
    EXPECT_EQ(tokens, GetParam().tokens);
}

// A quote of either kind ends a plain token and opens a quoted one, which runs to the next quote
// of the same kind or to the end of the text: ab'cd' gives ab and cd, and a lone quote at the end
// gives an empty token. White space before a token is skipped, but a tab within a plain token
// stays.
INSTANTIATE_TEST_SUITE_P(
    Cases, XmlSplitStringCases,
    ::testing::Values(SplitCase{"plain", "a b", {"a", "b"}},
                      SplitCase{"quoted_keeps_spaces", "'x y' z", {"x y", "z"}},
                      SplitCase{"quote_ends_plain_token", "ab'cd'", {"ab", "cd"}},
                      SplitCase{"token_right_after_closing_quote", "'a'b", {"a", "b"}},
                      SplitCase{"empty_quoted", "\"\"", {""}},
                      SplitCase{"unclosed_quote", "\"abc", {"abc"}},
                      SplitCase{"quote_at_end", "a '", {"a", ""}},
                      SplitCase{"other_quote_inside", "\"it's\"", {"it's"}},
                      SplitCase{"only_white_space", " \t\r\n ", {}},
                      SplitCase{"tab_inside_plain_token", "a\tb", {"a\tb"}},
                      SplitCase{"leading_white_space", "\n\t x", {"x"}}),
    [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(XmlSplitString, AppendsAndIgnoresNull)
{
    // The vector is not cleared by the call, so a caller that reuses one must empty it first.
    std::vector<std::string> tokens = {"kept"};
    XmlSplitString(nullptr, tokens);
    XmlSplitString("x", tokens);
    EXPECT_EQ(tokens, (std::vector<std::string>{"kept", "x"}));
}
} // namespace
