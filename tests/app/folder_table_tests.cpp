/*
 * Checks the table that links file extensions to folders, and the copying of factory prefabs into
 * a user's projects folder. The table tests use a small application with fixed settings, and
 * refreshFolderLocations must run before the seven standard rows exist. Lookups then either find a
 * row by extension or append one. The prefab tests build a factory tree in the sandbox and look at
 * which files arrive.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/ApplicationBase.h"
#include "app/FolderTable.h"
#include "foundation/home_sandbox.h"
#include "resources/HomeDir.h"

namespace fs = std::filesystem;

namespace
{
// Answers fixed folders for three keys, so the expected rows do not depend on the machine. Other
// keys get an empty string.
struct TableApplication : ApplicationBase
{
    std::string getVendor4charCode() override { return "TEST"; }
    std::wstring getSettingString(const wchar_t* key) override
    {
        const std::wstring k = key;
        if (k == L"AudioPath")
            return L"/music/audio";
        if (k == L"MidiPath")
            return L"/music/midi";
        if (k == L"ModulePath")
            return L"/music/modules";
        return {};
    }
};

class FolderTable : public HomeSandbox
{
protected:
    void SetUp() override
    {
        HomeSandbox::SetUp();
        app.refreshFolderLocations();
    }
    TableApplication app;
};
} // namespace

TEST_F(FolderTable, SevenRowsInOrderEachStartingInItsFolder)
{
    const wchar_t* descriptions[] = {L"All Files",   L"Audio Files", L"MIDI Files", L"SoundFont Files",
                                     L"Image Files", L"Prefabs",     L"Modules"};
    ASSERT_EQ(app.folderTable.size(), 7u);
    for (size_t i = 0; i < 7; ++i)
    {
        EXPECT_EQ(app.folderTable[i]->description, descriptions[i]);
        // A file dialog has not been used yet, so the last folder of a row starts as its default
        // folder.
        EXPECT_EQ(app.folderTable[i]->lastFolder, app.folderTable[i]->folder);
    }
    EXPECT_EQ(app.folderTable[0]->folder, (root / "home").wstring());
    // SoundFont files have no setting of their own and share the audio folder.
    EXPECT_EQ(app.folderTable[3]->folder, L"/music/audio");
    EXPECT_EQ(app.folderTable[4]->folder, GetHomeDir());
    EXPECT_EQ(app.folderTable[5]->folder, (root / "home" / "Morvalent Projects" / "Prefabs").wstring());
}

TEST_F(FolderTable, DefaultPathByExtensionInAnyCase)
{
    EXPECT_EQ(app.getDefaultPath(L"WAV"), L"/music/audio");
    EXPECT_EQ(app.getDefaultPath(L"sf2"), L"/music/audio");
    EXPECT_EQ(app.getDefaultPath(L"mid"), L"/music/midi");
    // An extension without a row falls back to the home folder. Asking for a path adds no row,
    // unlike getFolderInfo, so the size stays 7.
    EXPECT_EQ(app.getDefaultPath(L"txt"), GetHomeDir());
    EXPECT_EQ(app.folderTable.size(), 7u);
}

TEST_F(FolderTable, LookupFindsOrAddsOneRow)
{
    EXPECT_EQ(app.getFolderInfo(L"MID"), app.folderTable[2].get());
    EXPECT_EQ(app.folderTable.size(), 7u);

    // A distinct value in the "All Files" row shows where a new row takes both of its folders
    // from.
    app.folderTable[0]->lastFolder = L"/last/used";
    folder_info* preset = app.getFolderInfo(L"xmlpreset");
    ASSERT_EQ(app.folderTable.size(), 8u);
    EXPECT_EQ(preset->description, L"xmlpreset Files");
    EXPECT_EQ(preset->folder, L"/last/used");
    EXPECT_EQ(preset->lastFolder, L"/last/used");
    // The search ignores case, so the second request finds the row just added and does not make a
    // ninth.
    EXPECT_EQ(app.getFolderInfo(L"XMLPRESET"), preset);

    // The image row knows bmp and png only.
    EXPECT_NE(app.getFolderInfo(L"svg"), app.folderTable[4].get());
    EXPECT_EQ(app.folderTable.size(), 9u);
}

TEST(FolderTableEmpty, LookupBeforeTheTableIsBuiltGivesEmptyFolders)
{
    // No refresh here, so there is no "All Files" row to take folders from. The row is still made:
    // its extension is lowered to "wav", while the description keeps "Wav" as asked.
    TableApplication app;
    folder_info* row = app.getFolderInfo(L"Wav");
    EXPECT_EQ(row->extensions, std::vector<std::wstring>{L"wav"});
    EXPECT_EQ(row->description, L"Wav Files");
    EXPECT_TRUE(row->folder.empty());
    EXPECT_TRUE(row->lastFolder.empty());
}

TEST(FolderTableBase, BaseSettingIsTheDocumentsFolderForEveryKey)
{
    // Leaves getSettingString as the base class has it, which must answer alike for a known and an
    // unknown key.
    struct Bare : ApplicationBase
    {
        std::string getVendor4charCode() override { return {}; }
    } app;
    EXPECT_EQ(app.getSettingString(L"AudioPath"), app.getSettingString(L"anything"));
}

class PrefabCopy : public HomeSandbox
{
protected:
    void SetUp() override
    {
        HomeSandbox::SetUp();
        factory = root / "factory";
        projects = root / "projects";
        writeFile(factory / "Controls" / "Detuner.morvalentprefab", "factory detuner");
        writeFile(factory / "Filters" / "Lowpass.morvalentprefab", "factory lowpass");
    }
    fs::path factory, projects;
};

TEST_F(PrefabCopy, CopiesMissingPrefabsAndKeepsTheUsersEdits)
{
    // The same version file stands in the next test as well, so it is the prefabs present that
    // make the difference between the two.
    writeFile(projects / ".resource_version", "167");
    // The user's own text under a factory name must survive, while the missing Detuner is filled
    // in beside it.
    writeFile(projects / "Prefabs" / "Filters" / "Lowpass.morvalentprefab", "my lowpass");
    CopyInitialPrefabs(factory, projects);
    EXPECT_EQ(readFile(projects / "Prefabs" / "Controls" / "Detuner.morvalentprefab"), "factory detuner");
    EXPECT_EQ(readFile(projects / "Prefabs" / "Filters" / "Lowpass.morvalentprefab"), "my lowpass");
}

TEST_F(PrefabCopy, InstalledPrefabsAreLeftAlone)
{
    writeFile(projects / ".resource_version", "167");
    // Detuner is present and Filters is not, yet nothing is copied: the prefabs count as installed
    // as a whole, so a folder the user removed does not come back.
    writeFile(projects / "Prefabs" / "Controls" / "Detuner.morvalentprefab", "mine");
    CopyInitialPrefabs(factory, projects);
    EXPECT_FALSE(fs::exists(projects / "Prefabs" / "Filters"));
}

TEST_F(PrefabCopy, MissingFactoryFolderCopiesNothing)
{
    CopyInitialPrefabs(root / "nowhere", projects);
    // Not even an empty Prefabs folder is left behind.
    EXPECT_FALSE(fs::exists(projects / "Prefabs"));
}
