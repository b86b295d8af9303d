/*
 * Exercises the helpers an export uses for names, folder copies, platform folder removal and pin
 * elements. The name tests work on plain strings, while the folder tests build small trees below
 * the sandbox root and look at the disk afterwards. Many of those trees hold symbolic links to a
 * folder outside the one being handled, and the tests then read the outside files to prove that
 * they were left alone.
 */
#include <gtest/gtest.h>

#include <tinyxml.h>

#include <filesystem>
#include <string>

#include "export/ExportAsPlugin.h"
#include "foundation/conversion.h"
#include "foundation/home_sandbox.h"

namespace fs = std::filesystem;

namespace
{
class ExportFiles : public HomeSandbox
{
protected:
    // The copy function takes wide strings, while the tests build their paths with
    // std::filesystem.
    std::wstring wide(const fs::path& path) const { return Utf8ToWstring(path.string()); }
};
} // namespace

TEST(ExportFileNames, PathsExtensionsAndForbiddenCharacters)
{
    struct PathCase
    {
        const wchar_t* path;
        const wchar_t* name;
    };
    // Both kinds of slash separate folders on every platform, and a path that ends in one has an
    // empty name.
    for (PathCase c : {PathCase{L"a/b\\c.mvm", L"c.mvm"}, PathCase{L"plain.mvm", L"plain.mvm"},
                       PathCase{L"folder/", L""}, PathCase{L"a\\", L""}})
        EXPECT_EQ(StripPath(c.path), c.name) << WStringToUtf8(c.path);

    struct ExtensionCase
    {
        const char* path;
        const char* stripped;
    };
    // Only a dot after the last separator starts an extension, so the dot in "my.skin/knob" stays.
    // With several dots the last one counts: "a.b.c" gives "a.b".
    for (ExtensionCase c : {ExtensionCase{"skins/knob.bmp", "skins/knob"}, ExtensionCase{"my.skin/knob", "my.skin/knob"},
                            ExtensionCase{"my.skin\\knob", "my.skin\\knob"}, ExtensionCase{"a.b.c", "a.b"},
                            ExtensionCase{".bmp", ""}, ExtensionCase{"plain", "plain"}, ExtensionCase{"", ""}})
        EXPECT_EQ(StripExtension(c.path), c.stripped) << c.path;

    // Forbidden characters are dropped, not replaced, and the spaces around them stay. That is why
    // " | " leaves two spaces before "Pad" and " *^ " leaves two after it. Letters outside ASCII
    // are kept.
    EXPECT_EQ(SanitizeFileName(L"<Lead>: \"Big/Bass\\\" | Pad? *^ é"), L"Lead BigBass  Pad  é");
}

TEST_F(ExportFiles, CopyDirectoryReplacesSameNamedFilesAndKeepsOthers)
{
    writeFile(root / "from/a.txt", "new a");
    writeFile(root / "from/sub/b.txt", "new b");
    writeFile(root / "to/a.txt", "old a");
    writeFile(root / "to/sub/keep.txt", "kept");
    writeFile(root / "to/keep.txt", "kept");

    // An empty string means success; the copy merges into the existing tree, going down into sub
    // as well.
    EXPECT_EQ(CopyDirectory(wide(root / "from"), wide(root / "to")), L"");
    EXPECT_EQ(readFile(root / "to/a.txt"), "new a");
    EXPECT_EQ(readFile(root / "to/sub/b.txt"), "new b");
    EXPECT_EQ(readFile(root / "to/sub/keep.txt"), "kept");
    EXPECT_EQ(readFile(root / "to/keep.txt"), "kept");

    EXPECT_EQ(CopyDirectory(wide(root / "from"), wide(root / "fresh")), L"") << "a missing destination is made";
    EXPECT_EQ(readFile(root / "fresh/sub/b.txt"), "new b");
}

TEST_F(ExportFiles, CopyDirectoryFailuresReturnTheMessageAndKeepWhatIsThere)
{
    // The failure must come before the destination is made, or an empty folder would be left
    // behind.
    EXPECT_NE(CopyDirectory(wide(root / "missing"), wide(root / "to")), L"");
    EXPECT_FALSE(fs::exists(root / "to"));

    // The same name is a file in the source and a folder in the destination. The copy has to
    // report this rather than delete the folder to make room.
    writeFile(root / "from/clash", "a file");
    writeFile(root / "to/clash/inside.txt", "a folder where the file goes");
    writeFile(root / "to/other.txt", "kept");
    const std::wstring error = CopyDirectory(wide(root / "from"), wide(root / "to"));
    EXPECT_NE(error, L"");
    EXPECT_EQ(readFile(root / "to/clash/inside.txt"), "a folder where the file goes");
    EXPECT_EQ(readFile(root / "to/other.txt"), "kept");

    EXPECT_NE(CopyDirectory(wide(root / "from"), wide(root / "no/parent")), L"") << "only the last folder is made";
}

TEST_F(ExportFiles, CopyDirectoryCopiesLinksAsLinksAndNeverWritesThroughThem)
{
    writeFile(root / "private/secret.txt", "private");
    writeFile(root / "private/target.txt", "outside");
    writeFile(root / "bundle/Contents/file.txt", "bundle file");
    // One link leads out of the bundle, the other back up to the bundle itself. Following the
    // first would copy the private files along, and following the second would descend without
    // end.
    fs::create_directory_symlink(root / "private", root / "bundle/Contents/outside");
    fs::create_directory_symlink("..", root / "bundle/Contents/loop");
    writeFile(root / "to/Contents/placeholder", "");
    // Here the link waits in the destination under the name of a file to be copied. Opening it for
    // writing would overwrite target.txt outside the tree, so it has to be replaced by a real
    // file.
    fs::create_symlink(root / "private/target.txt", root / "to/Contents/file.txt");

    EXPECT_EQ(CopyDirectory(wide(root / "bundle"), wide(root / "to")), L"");
    EXPECT_TRUE(fs::is_symlink(root / "to/Contents/outside"));
    EXPECT_EQ(fs::read_symlink(root / "to/Contents/outside"), root / "private");
    EXPECT_TRUE(fs::is_symlink(root / "to/Contents/loop"));
    EXPECT_FALSE(fs::is_symlink(root / "to/Contents/file.txt")) << "the link in the destination is replaced";
    EXPECT_EQ(readFile(root / "to/Contents/file.txt"), "bundle file");
    EXPECT_EQ(readFile(root / "private/target.txt"), "outside") << "nothing written through a link";
}

TEST_F(ExportFiles, RemovePlatformFoldersClearsTheBundleAndItsInnerBundlesOnly)
{
    const fs::path bundle = root / "Synth.vst3";
    writeFile(bundle / "Contents/MacOS/Synth", "mac");
    writeFile(bundle / "Contents/x86_64-linux/Synth.so", "linux");
    removePlatformFolders(bundle, L"MacOS");
    EXPECT_FALSE(fs::exists(bundle / "Contents/MacOS"));
    EXPECT_TRUE(fs::exists(bundle / "Contents/x86_64-linux/Synth.so"));
    removePlatformFolders(bundle, L"MacOS"); // a missing folder is no error

    writeFile(bundle / "Contents/PlugIns/Inner.mvm/Contents/MacOS/Inner", "inner mac");
    writeFile(bundle / "Contents/PlugIns/Inner.mvm/Contents/x86_64-linux/Inner.so", "inner linux");
    // This has the extension of an inner bundle but is a file, so the search through PlugIns must
    // pass over it.
    writeFile(bundle / "Contents/PlugIns/plain.mvm", "a file");
    writeFile(root / "elsewhere/Other.mvm/Contents/MacOS/Other", "not ours");
    writeFile(root / "elsewhere/MacOS/keep", "not ours");
    // Three ways out of the bundle: a linked inner bundle, a link whose name merely begins with
    // MacOS, and a link named exactly MacOS. The last can be created because the earlier calls
    // removed the real folder of that name.
    fs::create_directory_symlink(root / "elsewhere/Other.mvm", bundle / "Contents/PlugIns/Linked.mvm");
    fs::create_directory_symlink(root / "elsewhere", bundle / "Contents/PlugIns/Inner.mvm/Contents/MacOS2");
    fs::create_directory_symlink(root / "elsewhere/MacOS", bundle / "Contents/MacOS");

    removePlatformFolders(bundle, L"MacOS");
    EXPECT_FALSE(fs::exists(bundle / "Contents/PlugIns/Inner.mvm/Contents/MacOS"));
    EXPECT_TRUE(fs::exists(bundle / "Contents/PlugIns/Inner.mvm/Contents/x86_64-linux/Inner.so"));
    EXPECT_TRUE(fs::exists(bundle / "Contents/PlugIns/plain.mvm"));
    EXPECT_FALSE(fs::is_symlink(bundle / "Contents/MacOS")) << "a link is removed as the link itself";
    EXPECT_EQ(readFile(root / "elsewhere/MacOS/keep"), "not ours");
    EXPECT_EQ(readFile(root / "elsewhere/Other.mvm/Contents/MacOS/Other"), "not ours");
}

TEST_F(ExportFiles, RemovePlatformFoldersNeverDeletesThroughALinkedContentsFolder)
{
    writeFile(root / "elsewhere/MacOS/keep", "not ours");
    fs::create_directories(root / "Synth.vst3");
    // The path Synth.vst3/Contents/MacOS now resolves to the outside folder, although its last
    // part is no link. Checking just the folder to be deleted would miss this.
    fs::create_directory_symlink(root / "elsewhere", root / "Synth.vst3/Contents");
    removePlatformFolders(root / "Synth.vst3", L"MacOS");
    EXPECT_EQ(readFile(root / "elsewhere/MacOS/keep"), "not ours");
}

TEST(ExportPinElements, PinsAreNumberedInTheOrderTheyAreAppended)
{
    TiXmlElement audio("Audio");
    // The appender starts with id 0 and adds its pins to audio, which owns them as its children.
    PinElementAppender pins{&audio, 0};
    for (const char* name : {"Left", "Right", "MIDI In"})
        pins.appendPinElement()->SetAttribute("name", name);
    int expected = 0;
    for (TiXmlElement* pin = audio.FirstChildElement(); pin; pin = pin->NextSiblingElement(), ++expected)
    {
        EXPECT_STREQ(pin->Value(), "Pin");
        EXPECT_EQ(pin->Attribute("id"), std::to_string(expected));
    }
    EXPECT_EQ(expected, 3);
    // The name was set through the returned pointer after appending, so finding it here shows that
    // the pointer refers to the element in the tree and not to a copy.
    EXPECT_STREQ(audio.LastChild()->ToElement()->Attribute("name"), "MIDI In");
}
