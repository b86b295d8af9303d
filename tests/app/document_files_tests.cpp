#include <gtest/gtest.h>

#include <filesystem>

#include "app_fixture.h"

namespace
{
class DocumentFiles : public AppTest
{
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        start();
    }
};
} // namespace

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
    const std::wstring spelled = (root / "songs" / "." / "Demo.morvalent").wstring();
    CodeLog log;
    app->RegisterObserver(&log);
    ASSERT_NE(app->OpenDocumentFile(spelled.c_str()), nullptr);
    ASSERT_NE(app->OpenDocumentFile(file.wstring().c_str()), nullptr);
    EXPECT_EQ(app->settings.RecentFiles, std::vector<std::wstring>{file.wstring()});
    EXPECT_EQ(app->Document()->pathName(), file.wstring());
    EXPECT_EQ(std::count(log.codes.begin(), log.codes.end(), 5), 2);
    EXPECT_NE(HomeSandbox::readFile(root / "data" / "Morvalent" / "Morvalent16.settings.xml").find("Demo.morvalent"),
              std::string::npos);
    app->UnRegisterObserver(&log);
}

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
    app->OnFileNew2();
    const std::vector<std::wstring> recent = app->settings.RecentFiles;
    const std::filesystem::path broken = root / "songs" / "broken.morvalent";
    writeFile(broken, "<Document><master_container");
    const std::filesystem::path text = root / "songs" / "demo.txt";
    writeFile(text, "hello");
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
    std::filesystem::create_directories(root / "a" / "b");
    app->SaveDocumentAs((root / "a" / "." / "b" / "x.morvalent").wstring());
    const std::wstring saved = (root / "a" / "b" / "x.morvalent").wstring();
    EXPECT_TRUE(std::filesystem::exists(saved));
    EXPECT_EQ(app->settings.RecentFiles.back(), saved);
    EXPECT_EQ(app->Document()->pathName(), saved);

    app->CloseDoc();
    const size_t before = app->settings.RecentFiles.size();
    app->SaveDocumentAs(saved); // nothing to save
    EXPECT_EQ(app->settings.RecentFiles.size(), before);
}
