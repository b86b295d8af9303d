// New, close, save as and the messages about modules, in the application as the
// programs start it.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app_fixture.h"
#include "document/CContainer.h"
#include "foundation/PathText.h"
#include "resources/VornResourceManager.h"

namespace fs = std::filesystem;

namespace
{
// The tests share one pattern: open or save through app, then read what reached the resource
// manager, the window's host or the disk.
class DocumentLifecycle : public AppTest
{
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        start();
    }
    // Yields null when the document does not open, so callers check the result before they touch
    // app->Document().
    MorvalentDoc* openWide(const fs::path& file) { return app->OpenDocumentFile(pathText(file).c_str()); }
    // Collects the texts in the order the boxes were asked for. Requests pile up until
    // stockRequests is cleared, so a count covers everything since the start or the last clear.
    std::vector<std::string> boxTexts() const
    {
        std::vector<std::string> texts;
        for (const auto& request : window.host.stockRequests)
            texts.push_back(request.text);
        return texts;
    }
};

std::string withDescriptions(const std::string& plugins)
{
    return "<PluginList>" + plugins + "</PluginList>";
}
} // namespace

TEST_F(DocumentLifecycle, NewForgetsTheProjectBeforeItAndTellsTheWindow)
{
    ASSERT_NE(openWide(writeDocument("Song A.morvalent", oscillator(8))), nullptr);
    VornResourceManager* resources = VornResourceManager::Instance();
    EXPECT_EQ(resources->projectResourcesFolder(), root / "songs" / "Song A.resources");
    // Without an entry registered here, the check that the uris are empty after New would pass
    // even if New cleared nothing.
    resources->RegisterResourceUri(8, "file:///somewhere/knob.png");
    ASSERT_FALSE(resources->resourceUris.empty());

    CodeLog log;
    // The log listens during OnFileNew2 alone, so codes from opening Song A are not in it. It is a
    // local object and has to be taken off before it goes out of scope.
    app->RegisterObserver(&log);
    app->OnFileNew2();
    app->UnRegisterObserver(&log);
    EXPECT_TRUE(resources->projectResourcesFolder().empty()) << "a relative name no longer resolves into A's folder";
    EXPECT_TRUE(resources->projectSkinFolder().empty());
    EXPECT_TRUE(resources->resourceUris.empty());
    for (int code : {11, 15, 13, 14})
        EXPECT_NE(std::find(log.codes.begin(), log.codes.end(), code), log.codes.end()) << code;
    // The old root goes only after the window was told, and the new document is announced last.
    const auto going = std::find(log.codes.begin(), log.codes.end(), 15);
    // Searching only up to the first 15 gives back the end of that range, going, when no 11 comes
    // before it.
    EXPECT_NE(std::find(log.codes.begin(), going, 11), going);
    // Reverse iterators count from the back, so the smaller one is later in the log. For 11, 15,
    // 13, 14 the 14 is at distance 0 and the 15 at distance 2, and 0 < 2 holds.
    EXPECT_EQ(std::find(log.codes.rbegin(), log.codes.rend(), 14) < std::find(log.codes.rbegin(), log.codes.rend(), 15),
              true);
    ASSERT_NE(app->Document(), nullptr);
    EXPECT_FALSE(app->Document()->IsModified());
    EXPECT_TRUE(app->Document()->pathName().empty());
}

TEST_F(DocumentLifecycle, SaveAsAPrefabNameWritesThePrefabFormWhichOpensAgain)
{
    ASSERT_NE(openWide(writeDocument("Demo.morvalent", oscillator(8) + oscillator(9, 100), wire(20, 8, 9))), nullptr);
    // The second name spells the extension in mixed case and must still pick the prefab form. Its
    // pass saves the document opened from the first prefab, so the form also has to survive a
    // second trip.
    for (const char* name : {"Pad ß.morvalentprefab", "Lead.MorvalentPrefab"})
    {
        SCOPED_TRACE(name);
        const fs::path prefab = root / "songs" / name;
        app->SaveDocumentAs(pathText(prefab));
        const std::string text = readFile(prefab);
        EXPECT_EQ(text.find("<master_container"), std::string::npos) << text;
        EXPECT_NE(text.find("<Document file_format=\"150000\">"), std::string::npos) << text;
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n') > 3, true);
        EXPECT_NE(text.find("<module type=\"Oscillator\" handle=\"9\""), std::string::npos) << text;
        EXPECT_NE(text.find("<line type=\"Line\""), std::string::npos) << "every object of the root counts" << text;
        EXPECT_NE(text.find("<PluginList>"), std::string::npos);
        EXPECT_FALSE(CDocOb::serialise_all_mode);

        ASSERT_NE(openWide(prefab), nullptr);
        int modules = 0;
        // Children that are not a CUG add 0, so only the two oscillators are counted.
        for (CDocOb* child : app->Document()->root()->childList())
            modules += dynamic_cast<CUG*>(child) ? 1 : 0;
        EXPECT_EQ(modules, 2);
    }
}

TEST_F(DocumentLifecycle, ModulesReplacedByTheLocalVersionAreListedAfterTheMissingOnes)
{
    // Oscillator is described with a single pin named Only, unlike the registered module, while
    // Nowhere Module has no registered counterpart. One file thus brings up both messages.
    const std::string file = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Document file_format=\"150000\">"
                             "<master_container type=\"Container\" handle=\"7\"><modules>" +
                             oscillator(8) +
                             "<module type=\"Nowhere Module\" handle=\"9\"/></modules><lines/></master_container>" +
                             withDescriptions("<Plugin id=\"Oscillator\" class=\"1\"><Audio><Pin name=\"Only\"/>"
                                              "</Audio></Plugin><Plugin id=\"Nowhere Module\" class=\"1\"/>") +
                             "</Document>\n";
    writeFile(root / "songs" / "old.morvalent", file);
    ASSERT_NE(openWide(root / "songs" / "old.morvalent"), nullptr);
    const std::vector<std::string> texts = boxTexts();
    ASSERT_EQ(texts.size(), 2u) << testing::PrintToString(texts);
    // rfind with position 0 can match only at the start, so a result of 0 means the text begins
    // with this sentence.
    EXPECT_EQ(texts[0].rfind("Sorry, don't have some required MVM Modules for this project.\n", 0), 0u);
    EXPECT_NE(texts[0].find("Nowhere Module"), std::string::npos);
    EXPECT_EQ(texts[1].rfind("Warning: This project was created with a different version of some modules.\n"
                             "These modules will be replaced with your local version:\n",
                             0),
              0u)
        << texts[1];
    EXPECT_NE(texts[1].find("Oscillator"), std::string::npos) << texts[1];
    EXPECT_TRUE(MorvalentDocStatics::upgradeLoadList.empty());

    // Cleared so that the next check covers the second open alone.
    window.host.stockRequests.clear();
    ASSERT_NE(openWide(writeDocument("plain.morvalent", oscillator(8))), nullptr);
    EXPECT_TRUE(boxTexts().empty()) << "the list was emptied";
}

TEST_F(DocumentLifecycle, AFailedSaveKeepsTheOldFileTheNameAndTheRecentFiles)
{
    const fs::path file = writeDocument("Demo ß.morvalent", oscillator(8));
    ASSERT_NE(openWide(file), nullptr);
    const std::vector<std::wstring> recent = app->settings.RecentFiles;
    // A folder already holds the target name, so no file can be written there. The second save
    // fails for another reason: its parent folder does not exist.
    fs::create_directories(root / "taken ß.morvalent");
    app->SaveDocumentAs(pathText(root / "taken ß.morvalent"));
    app->SaveDocumentAs(pathText(root / "missing folder" / "x.morvalent"));
    EXPECT_EQ(app->settings.RecentFiles, recent);
    EXPECT_EQ(app->Document()->pathName(), pathText(file));
    EXPECT_TRUE(fs::is_directory(root / "taken ß.morvalent"));
    // One box for each of the two failed saves.
    EXPECT_EQ(boxTexts().size(), 2u);
}
