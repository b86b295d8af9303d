// The program's folders: data and documents folders from the environment and
// the password database, the bundle walks, resources and preset folders.

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include "foundation/BundleInfo.h"
#include "foundation/conversion.h"
#include "home_sandbox.h"

namespace fs = std::filesystem;

namespace
{
using BundleFolders = HomeSandbox;

struct HomeCase
{
    const char* name;
    const char* dataHome; // null: unset
    const char* home;     // null: unset
    // No value means that the database has no entry for the user, which is not the same as an
    // entry with some path.
    std::optional<std::string> passwordHome;
    // Expected data folder, which three different functions have to agree on.
    const char* settings;
    const char* documents;
};

TEST_F(BundleFolders, DataFolderPrefersXdgThenHomeWhileDocumentsPreferThePasswordDatabase)
{
    // The two results follow different orders. With HOME at /tmp/h and a database home of /pw/u,
    // the data folder is /tmp/h/.local/share while documents go to /pw/u. An empty variable counts
    // as unset, and with no home at all the data folder becomes /.local/share and the documents
    // folder is empty.
    const HomeCase cases[] = {
        {"xdg as it is", "/data/x", "/tmp/h", "/pw/u", "/data/x", "/pw/u"},
        {"empty xdg falls back to HOME", "", "/tmp/h", "/pw/u", "/tmp/h/.local/share", "/pw/u"},
        {"unset xdg, HOME differs from the database", nullptr, "/tmp/h", "/pw/u", "/tmp/h/.local/share", "/pw/u"},
        {"empty HOME gives the database home", nullptr, "", "/pw/u", "/pw/u/.local/share", "/pw/u"},
        {"no entry: documents from HOME", nullptr, "/tmp/h", std::nullopt, "/tmp/h/.local/share", "/tmp/h"},
        {"no entry, empty HOME", nullptr, "", std::nullopt, "/.local/share", ""},
        {"nothing at all", nullptr, nullptr, std::nullopt, "/.local/share", ""},
    };
    const BundleInfo info(L"/opt/app/bin/Morvalent");
    for (const auto& c : cases)
    {
        setVariable("XDG_DATA_HOME", c.dataHome);
        setVariable("HOME", c.home);
        // The entry is changed while info already exists, so the documents folder has to be worked
        // out at the call and not in the constructor.
        passwordEntry() = c.passwordHome;
        EXPECT_EQ(settingsPath(), c.settings) << c.name;
        EXPECT_EQ(getSettingsFolder(), c.settings) << c.name;
        EXPECT_EQ(getPlatformPluginsFolder(), c.settings) << c.name;
        EXPECT_EQ(info.getUserDocumentFolder(), fs::path(c.documents)) << c.name;
        EXPECT_EQ(info.getCommonDocumentFolder(), fs::path(c.documents)) << c.name;
    }
}

TEST_F(BundleFolders, RealPasswordDatabaseHomeWinsOverADifferentHome)
{
    const passwd* entry = getpwuid(getuid());
    if (!entry || !entry->pw_dir)
        GTEST_SKIP() << "the current user has no password-database entry";
    // Null takes away the lookup the other tests control, so the answer comes from the system's
    // password database.
    BundleInfo::setPasswordHomeLookup(nullptr);
    // If the two homes were the same, the test could not show which of them was used.
    ASSERT_NE(fs::path(entry->pw_dir), root / "home");

    const BundleInfo info(L"/opt/app/bin/Morvalent");
    EXPECT_EQ(info.getUserDocumentFolder(), fs::path(entry->pw_dir));
    EXPECT_EQ(BundleInfo::passwordHome(), std::optional<std::string>(entry->pw_dir));
}

struct WalkCase
{
    const wchar_t* program;
    const char* contents;
    const char* plugin;
    const wchar_t* resources;
};

TEST_F(BundleFolders, WalksStopAtTheFirstWholeContentsComponent)
{
    // The search runs from the root: in /a/Contents/b/Contents/x the first match wins, giving
    // /a/Contents and the plug-in /a. The name must match as a whole and in case, so MyContents
    // and contents do not count. Without a match, the program's own folder serves as contents and
    // the program file as the plug-in path.
    const WalkCase cases[] = {
        {L"/home/u/.vst3/Pad.vst3/Contents/x86_64-linux/Pad.so", "/home/u/.vst3/Pad.vst3/Contents",
         "/home/u/.vst3/Pad.vst3", L"/home/u/.vst3/Pad.vst3/Contents/Resources/"},
        {L"/opt/app/bin/editor", "/opt/app/bin", "/opt/app/bin/editor", L"/opt/app/bin/Resources/"},
        {L"/a/Contents/b/Contents/x", "/a/Contents", "/a", L"/a/Contents/Resources/"},
        {L"/a/MyContents/contents/x", "/a/MyContents/contents", "/a/MyContents/contents/x",
         L"/a/MyContents/contents/Resources/"},
    };
    for (const auto& c : cases)
    {
        const BundleInfo info(c.program);
        EXPECT_EQ(info.getBundleContentsFolder(), fs::path(c.contents)) << WStringToUtf8(c.program);
        EXPECT_EQ(info.getPluginPath(), fs::path(c.plugin)) << WStringToUtf8(c.program);
        EXPECT_EQ(info.getResourceFolder(), c.resources) << WStringToUtf8(c.program);
    }
}

TEST_F(BundleFolders, ResourcesAreWholeFilesInsideTheResourceFolderOnly)
{
    const fs::path contents = root / "Pad.vst3" / "Contents";
    // The literal is split because a hexadecimal escape would otherwise take in the c that
    // follows. The length of 5 keeps the bytes after the zero.
    writeFile(contents / "Resources" / "bytes.bin", std::string("ab\0\xff" "c", 5));
    writeFile(contents / "Resources" / "sub" / "inner.txt", "inner");
    writeFile(contents / "Resources" / "empty.txt", "");
    // Lies beside the resource folder, so the names with dots below would reach a real file if
    // they were followed.
    writeFile(contents / "outside.txt", "secret");
    // The module file itself is never created, as the folders are derived from its path alone.
    const BundleInfo info(Utf8ToWstring((contents / "x86_64-linux" / "Pad.so").string()));

    EXPECT_EQ(info.getResource("bytes.bin"), std::string("ab\0\xff" "c", 5));
    EXPECT_EQ(info.getResource("sub/inner.txt"), "inner");
    // An empty file, a missing one, a folder and a name that climbs out all give the same empty
    // text, so callers cannot tell these cases apart.
    for (const char* nothing : {"empty.txt", "missing.txt", "", "sub", "../outside.txt", "sub/../../outside.txt",
                                "..", "./../outside.txt"})
        EXPECT_EQ(info.getResource(nothing), "") << nothing;
    // Joining a path with an absolute one drops the left side, so a plain join with the resource
    // folder would open this file.
    EXPECT_EQ(info.getResource((contents / "outside.txt").c_str()), "") << "absolute names stay out";
    EXPECT_EQ(info.getResource(nullptr), "");
    EXPECT_FALSE(info.ResourceExists("bytes.bin"));
}

TEST_F(BundleFolders, EmbeddedFileFolderIsBesideTheModuleFolder)
{
    BundleInfo info(L"/opt/app/bin/Morvalent");
    // The folder carries its own trailing slash and the name is put right behind it, which is why
    // an empty folder gives the relative "Resources/".
    info.mvmFolder = L"/a/b/PlugIns/";
    EXPECT_EQ(info.getImbeddedFileFolder(), L"/a/b/PlugIns/Resources/");
    info.mvmFolder = L"";
    EXPECT_EQ(info.getImbeddedFileFolder(), L"Resources/");
}

TEST_F(BundleFolders, GlobalPresetFolderIsThePresetFolderWithoutTheHome)
{
    struct PresetCase
    {
        const wchar_t* presetFolder;
        std::optional<std::string> home;
        const wchar_t* expected;
    };
    // The home is cut from the front and the slash after it stays. /home/user2 begins with the
    // same letters as /home/u but is another folder, so a bare prefix test would be wrong. An
    // empty home gives an empty result instead of the whole path.
    const PresetCase cases[] = {
        {L"/home/u/Library/Audio/Presets/V/P/", "/home/u", L"/Library/Audio/Presets/V/P/"},
        {L"/elsewhere/Presets/V/P/", "/home/u", L""},
        {L"/home/user2/Presets/", "/home/u", L""},
        {L"", "/home/u", L""},
        {L"/home/u/Presets/", "", L""},
    };
    BundleInfo info(L"/opt/app/bin/Morvalent");
    for (const auto& c : cases)
    {
        passwordEntry() = c.home;
        info.presetFolder = c.presetFolder;
        EXPECT_EQ(info.getGlobalPresetFolder(), c.expected) << WStringToUtf8(c.presetFolder);
    }
}

TEST_F(BundleFolders, UserPresetFolderLiesInTheDataFolder)
{
    // With the XDG variable unset the data folder hangs on HOME, so the expected path can be
    // written out in full.
    setVariable("XDG_DATA_HOME", nullptr);
    setVariable("HOME", "/h");
    BundleInfo info(L"/opt/app/bin/Morvalent");
    info.initPresetFolder("V", "P");
    EXPECT_EQ(info.presetFolder, L"/h/.local/share/V/P/USER Presets/");
}

TEST(SanitizedResourceIdString, DotsAndSpacesBecomeUnderscores)
{
    EXPECT_EQ(sanitizedResourceIdString("my file.png"), "my_file_png");
    EXPECT_EQ(sanitizedResourceIdString(""), "");
    EXPECT_EQ(sanitizedResourceIdString(nullptr), "");
}
} // namespace
