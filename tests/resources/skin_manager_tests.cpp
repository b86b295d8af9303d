// The skins folder: refreshing it from the factory skins under the version
// marker, scanning it, and finding skins by name and position.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/conversion.h"
#include "foundation/home_sandbox.h"
#include "foundation/message_recorder.h"
#include "resources/HomeDir.h"
#include "resources/SkinMgr.h"
#include "resources/VornResourceManager.h"

namespace fs = std::filesystem;

namespace
{
std::string contentOf(const fs::path& file)
{
    std::string text;
    FileToString(file.string(), text);
    return text;
}

class SkinFolders : public HomeSandbox
{
protected:
    // Nothing is built here but paths, so each test lays out the folders it needs before it
    // constructs a manager. The base SetUp runs first because every path hangs off root.
    void SetUp() override
    {
        HomeSandbox::SetUp();
        projects = root / "home" / "Morvalent Projects";
        skins = projects / "skins";
        marker = projects / ".resource_version";
    }

    // The copying and the scan both happen inside the constructor: tests look at the disk and the
    // skin list right after this call. Files must therefore be in place before it. The manager
    // keeps company with the fixture's resources object, so tests hold it only as a local.
    std::unique_ptr<SkinMgr> make(const fs::path& factory = MORVALENT_TEST_FACTORY_SKINS)
    {
        return std::make_unique<SkinMgr>(Utf8ToWstring(factory.string()), &resources);
    }

    // Returns the names in list order and checks on the way that each skin's own index equals its
    // position, a rule that finding by position relies on.
    static std::vector<std::wstring> namesOf(SkinMgr& manager)
    {
        std::vector<std::wstring> names;
        for (std::int32_t i = 0; i < manager.skinCount(); ++i)
        {
            EXPECT_EQ(manager.getSkin(i)->index(), i);
            names.push_back(manager.getSkin(i)->name());
        }
        return names;
    }

    VornResourceManager_editor resources;
    // A fixture object is made afresh for each test, so the message counts below start from zero.
    MessageRecorder recorder;
    fs::path projects;
    fs::path skins;
    fs::path marker;
};

// The factory skins are copied when the marker is absent, does not read as 167, or the default
// skin's folder is gone. Each case sets up one of these states and checks the disk afterwards.
TEST_F(SkinFolders, MarkerDecidesWhetherTheFactorySkinsAreCopied)
{
    struct Case
    {
        const char* name;
        std::optional<std::string> marker; // nothing: no marker file
        bool defaultPresent;
        bool copies;
        std::string markerAfter;
    };
    // " 167\n" counts as the current version, so that case copies only because the default skin is
    // missing, and the marker keeps its exact bytes. "166", "abc" and an empty marker all lead to
    // a copy and a rewritten "167".
    const Case cases[] = {
        {"first start", std::nullopt, false, true, "167"},
        {"installed", "167", true, false, "167"},
        {"default deleted", " 167\n", false, true, " 167\n"},
        {"older version", "166", true, true, "167"},
        {"unreadable number", "abc", true, true, "167"},
        {"empty marker", "", true, true, "167"},
    };
    for (const auto& c : cases)
    {
        // Without this wipe, the Blue folder copied by one case would still be there in the next
        // and make its check meaningless.
        fs::remove_all(projects);
        if (c.marker)
            writeFile(marker, *c.marker);
        // A skin the factory does not have must come through every case untouched, whether or not
        // a copy takes place.
        writeFile(skins / "Mine" / "mine.png", "user");
        if (c.defaultPresent)
            writeFile(skins / "default" / "global.txt", "edited");

        auto manager = make();
        EXPECT_EQ(fs::exists(skins / "Blue" / "knob.bmp"), c.copies) << c.name;
        // A copy overwrites a user's edit to a factory skin. Where the case starts without a
        // default skin, this only says that the text is not "edited".
        EXPECT_EQ(contentOf(skins / "default" / "global.txt") != "edited", c.copies) << c.name;
        EXPECT_EQ(contentOf(skins / "Mine" / "mine.png"), "user") << c.name;
        EXPECT_EQ(contentOf(marker), c.markerAfter) << c.name;
        // Joining an empty path adds the trailing separator, which SkinFolder includes in its
        // result.
        EXPECT_EQ(manager->SkinFolder(), Utf8ToWstring((skins / "").string())) << c.name;
    }
    EXPECT_TRUE(recorder.messages.empty());
}

TEST_F(SkinFolders, ScanListsGlobalFirstThenEveryFolderButNotFiles)
{
    writeFile(skins / "plain.txt", "not a skin");
    fs::create_directories(root / "elsewhere" / "Linked");
    // The link's target lies outside the skins folder, so Linked can be listed only if the scan
    // follows links to directories.
    fs::create_directory_symlink(root / "elsewhere" / "Linked", skins / "Linked");
    fs::create_directories(skins / "global");

    auto manager = make();
    auto names = namesOf(*manager);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), L"global");
    // Directory order is unspecified, so all but the built-in first entry are sorted. Wide strings
    // compare by character code, which puts capitals before the underscore and the underscore
    // before small letters: Blue, Linked, _fallback, default, global.
    std::sort(names.begin() + 1, names.end());
    EXPECT_EQ(names, (std::vector<std::wstring>{L"global", L"Blue", L"Linked", L"_fallback", L"default", L"global"}));

    // Of two entries named "global" the built-in first one is found.
    EXPECT_EQ(manager->getSkin(std::wstring(L"global"))->index(), 0);
}

TEST_F(SkinFolders, NamesAreFoundIgnoringCaseAndAMissingNameWarnsOnce)
{
    auto manager = make();
    SkinInfo* fallback = manager->getSkin(std::wstring(L"default"));
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(fallback->name(), L"default");
    EXPECT_EQ(manager->getSkin(std::wstring(L"DEFAULT")), fallback);
    EXPECT_EQ(manager->getSkin(std::wstring(L"Default")), fallback);
    EXPECT_EQ(manager->getSkin(std::wstring(L"blue"))->name(), L"Blue");
    EXPECT_TRUE(recorder.messages.empty());

    // The missing name is remembered without regard to case: asking for Foo twice and then FOO
    // leaves one message, spelled as first asked. Another missing name, Bar below, warns anew.
    EXPECT_EQ(manager->getSkin(std::wstring(L"Foo")), fallback);
    EXPECT_EQ(manager->getSkin(std::wstring(L"Foo")), fallback);
    EXPECT_EQ(manager->getSkin(std::wstring(L"FOO")), fallback);
    ASSERT_EQ(recorder.messages.size(), 1u);
    EXPECT_EQ(recorder.messages[0].text, L"Can't find skin 'Foo'. Using default");
    EXPECT_EQ(recorder.messages[0].caption, L"");
    EXPECT_EQ(recorder.messages[0].style, 48);

    EXPECT_EQ(manager->getSkin(std::wstring(L"Bar")), fallback);
    ASSERT_EQ(recorder.messages.size(), 2u);
    EXPECT_EQ(recorder.messages[1].text, L"Can't find skin 'Bar'. Using default");

    EXPECT_EQ(manager->getSkin(0)->name(), L"global");
    // Positions outside the list, one past the end or negative, give the default skin and not
    // null.
    EXPECT_EQ(manager->getSkin(manager->skinCount()), fallback);
    EXPECT_EQ(manager->getSkin(-1), fallback);
}

TEST_F(SkinFolders, WithoutADefaultSkinTheFallbackIsGlobal)
{
    fs::create_directories(skins / "Red");
    // The factory folder does not exist, so no default skin arrives. Red is present but is not
    // picked as a substitute; the built-in global is, and the message names it.
    auto manager = make(root / "no-factory");
    EXPECT_EQ(manager->getSkin(std::wstring(L"Foo"))->name(), L"global");
    ASSERT_EQ(recorder.messages.size(), 1u);
    EXPECT_EQ(recorder.messages[0].text, L"Can't find skin 'Foo'. Using global");
}

TEST_F(SkinFolders, UnloadedSkinsAreGone)
{
    auto manager = make();
    // Once unloaded, even the fallback is gone, so lookups that otherwise always find something
    // return null. EditSkin has to accept that null.
    manager->UnloadSkins();
    EXPECT_EQ(manager->skinCount(), 0);
    EXPECT_EQ(manager->getSkin(std::wstring(L"default")), nullptr);
    EXPECT_EQ(manager->getSkin(0), nullptr);
    manager->EditSkin(nullptr);
}

TEST_F(SkinFolders, AProjectsFolderThatCannotBeMadeIsReportedOnceAndEndsNothing)
{
    // A file where the folder should be: creating it fails even for root.
    writeFile(projects, "in the way");
    std::unique_ptr<SkinMgr> manager;
    ASSERT_NO_THROW(manager = make());
    // With no folder to scan, the built-in global entry is all that remains.
    EXPECT_EQ(manager->skinCount(), 1);
    ASSERT_EQ(recorder.messages.size(), 1u);
    EXPECT_EQ(recorder.messages[0].style, 48);
    // The message names the skins folder, although it is the parent path that the file blocks.
    EXPECT_NE(recorder.messages[0].text.find(Utf8ToWstring(skins.string())), std::wstring::npos);
    EXPECT_EQ(contentOf(projects), "in the way");
}

TEST_F(SkinFolders, TheProgramTakesItsFactorySkinsFromBesideItself)
{
    EXPECT_EQ(fs::path(WStringToUtf8(GetHomeDir())), fs::path(MORVALENT_TEST_PROGRAM_FOLDER));

    // The default constructor is given no factory folder, so the Blue skin found below can only
    // match if it was taken from the folder checked above.
    SkinMgr manager;
    EXPECT_EQ(manager.SkinFolder(), Utf8ToWstring((skins / "").string()));
    EXPECT_EQ(contentOf(skins / "Blue" / "global.txt"),
              contentOf(fs::path(MORVALENT_TEST_FACTORY_SKINS) / "Blue" / "global.txt"));
    EXPECT_EQ(contentOf(marker), "167");

    // Built once, in whichever sandbox asks first.
    SkinMgr* shared = SkinMgr::Instance();
    EXPECT_EQ(shared, SkinMgr::Instance());
    EXPECT_TRUE(shared->SkinFolder().ends_with(L"/Morvalent Projects/skins/"));
}
} // namespace
