/*
 * Opens, saves and inserts real files in the sandbox and checks the name the document ends up
 * with, the recent-files list and the messages shown. An open that fails altogether is reported
 * through the window's deferred box; a file that loads with parts left out is reported through the
 * dialog host instead. The tests therefore look at different records of the same window.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app_fixture.h"
#include "document/CLine2.h"
#include "foundation/conversion.h"

namespace
{
class DocumentFiles : public AppTest
{
protected:
    // The base comes first because it creates the application that start() initialises.
    void SetUp() override
    {
        AppTest::SetUp();
        start();
    }
};
} // namespace

// The project extension is recognised in any case and left as spelled, and a prefab's is swapped
// for it. The dot in the folder /songs.old is not taken for an extension, so "Pad" in it gets one
// appended.
TEST_F(DocumentFiles, DocumentNames)
{
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"/songs/Demo.MORVALENT", L"/songs/Demo.MORVALENT"},
        {L"/songs/Pad.morvalentprefab", L"/songs/Pad.morvalent"},
        {L"/songs.old/Pad.morvalentprefab", L"/songs.old/Pad.morvalent"},
        {L"/songs.old/Pad", L"/songs.old/Pad.morvalent"},
    };
    for (const auto& [path, name] : cases)
        EXPECT_EQ(MorvalentApp::documentNameFor(path), name) << path;
}

TEST_F(DocumentFiles, OpeningRecordsTheNormalisedNameOnceAndWritesTheSettings)
{
    const std::filesystem::path file = writeDocument("Demo.morvalent", oscillator(8));
    // The extra "." makes a different string for the same file. Without normalising, the two opens
    // would leave two recent entries.
    const std::wstring spelled = (root / "songs" / "." / "Demo.morvalent").wstring();
    CodeLog log;
    app->RegisterObserver(&log);
    ASSERT_NE(app->OpenDocumentFile(spelled.c_str()), nullptr);
    ASSERT_NE(app->OpenDocumentFile(file.wstring().c_str()), nullptr);
    EXPECT_EQ(app->settings.RecentFiles, std::vector<std::wstring>{file.wstring()});
    EXPECT_EQ(app->Document()->pathName(), file.wstring());
    // Code 5 is sent once for each open, also when the recent list gains nothing new.
    EXPECT_EQ(std::count(log.codes.begin(), log.codes.end(), 5), 2);
    // The settings are on disk straight after opening; the test has not called ExitInstance.
    EXPECT_NE(HomeSandbox::readFile(root / "data" / "Morvalent" / "Morvalent16.settings.xml").find("Demo.morvalent"),
              std::string::npos);
    app->UnRegisterObserver(&log);
}

// The document and the recent list both carry the .morvalent name, although only the prefab exists
// on disk.
TEST_F(DocumentFiles, APrefabOpensUnderItsProjectName)
{
    const std::filesystem::path prefab = writeDocument("Pad.morvalentprefab", oscillator(8));
    ASSERT_NE(open(prefab), nullptr);
    const std::wstring name = (root / "songs" / "Pad.morvalent").wstring();
    EXPECT_EQ(app->Document()->pathName(), name);
    EXPECT_EQ(app->settings.RecentFiles.back(), name);
}

TEST_F(DocumentFiles, AFailedOpenLeavesNoDocumentAndOneDeferredBox)
{
    // An open document beforehand makes the null check meaningful: a failed open also drops the
    // document that was there.
    app->OnFileNew2();
    const std::vector<std::wstring> recent = app->settings.RecentFiles;
    const std::filesystem::path broken = root / "songs" / "broken.morvalent";
    writeFile(broken, "<Document><master_container");
    const std::filesystem::path text = root / "songs" / "demo.txt";
    writeFile(text, "hello");
    // Three ways to fail: XML cut off in the middle, a file that is no XML, and a path with
    // nothing behind it. Each gives the same single message with the full path.
    for (const std::filesystem::path& file : {broken, text, root / "songs" / "missing.morvalent"})
    {
        window.deferred.clear();
        EXPECT_EQ(open(file), nullptr);
        EXPECT_EQ(app->Document(), nullptr);
        EXPECT_EQ(window.deferred, std::vector<std::wstring>{L"Failed to open document: " + file.wstring()});
    }
    EXPECT_EQ(app->settings.RecentFiles, recent);
}

TEST_F(DocumentFiles, SaveAsWritesAndRecordsTheNormalisedPath)
{
    open(writeDocument("Demo.morvalent", oscillator(8)));
    // The target folder has to exist before the save writes into it.
    std::filesystem::create_directories(root / "a" / "b");
    app->SaveDocumentAs((root / "a" / "." / "b" / "x.morvalent").wstring());
    const std::wstring saved = (root / "a" / "b" / "x.morvalent").wstring();
    EXPECT_TRUE(std::filesystem::exists(saved));
    EXPECT_EQ(app->settings.RecentFiles.back(), saved);
    EXPECT_EQ(app->Document()->pathName(), saved);

    app->CloseDoc();
    // Counted after closing, so the second SaveDocumentAs is measured alone: without a document it
    // must not add to the recent list.
    const size_t before = app->settings.RecentFiles.size();
    app->SaveDocumentAs(saved); // nothing to save
    EXPECT_EQ(app->settings.RecentFiles.size(), before);
}

// The unknown module stands between two oscillators joined by a wire. Handles 8 and 10 must still
// resolve after 9 is left out, so two modules and one wire remain.
TEST_F(DocumentFiles, AModuleOfAKindNobodyHasIsNamedAndTheRestOpens)
{
    const std::filesystem::path file = writeDocument(
        "Unknown.morvalent", oscillator(8) + "<module type=\"No Such Kind\" handle=\"9\"/>" + oscillator(10), wire(20, 8, 10));
    ASSERT_NE(open(file), nullptr);
    ASSERT_EQ(window.host.stockRequests.size(), 1u);
    EXPECT_EQ(window.host.stockRequests[0].text,
              "Sorry, don't have some required MVM Modules for this project.\n"
              "These modules will be inactive. They may be available from the internet:\nNo Such Kind");
    int modules = 0, wires = 0;
    // The child list mixes modules and wires, so each child is tested for both types.
    for (CDocOb* child : app->Document()->root()->childList())
    {
        wires += dynamic_cast<CLine2*>(child) ? 1 : 0;
        modules += dynamic_cast<CUG*>(child) ? 1 : 0;
    }
    EXPECT_EQ(modules, 2);
    EXPECT_EQ(wires, 1);
}

TEST_F(DocumentFiles, AnInsertedPrefabWhoseWiresNameNoModuleBindsThemToNothing)
{
    // Wires without module handles once bound to the paste's own container, in a loop.
    const std::filesystem::path prefab = root / "prefabs" / "loop.morvalentprefab";
    writeFile(prefab, HomeSandbox::readFile(std::filesystem::path(MORVALENT_APP_FIXTURES) / "wire_loop_prefab.xml"));
    app->OnFileNew2();
    CContainer* main = app->Document()->root();
    // The three dropped wires are gathered into one box, a line for each, instead of one box per
    // wire. Module 0 in the text is what a wire without a module handle shows.
    main->LoadPrefab(kStructureView, prefab.wstring(), {-1, -1});

    const std::string source = WStringToUtf8(prefab.wstring());
    const std::string dropped = source + ": dropped the wire from module 0 pin ";
    const std::string why = ", which names a module that is not in its container";
    ASSERT_EQ(window.host.stockRequests.size(), 1u);
    EXPECT_EQ(window.host.stockRequests[0].text, dropped + "4 to module 0 pin 0" + why + "\n" + dropped +
                                                     "0 to module 0 pin 4" + why + "\n" + dropped +
                                                     "4 to module 0 pin 0" + why);
    // Nothing of the prefab may stay behind: a wire left in the container would be bound to no
    // module.
    EXPECT_TRUE(main->childList().empty());
}
