// A first start of the real application in an empty home: the factory skins
// beside this program reach the user's skins folder, containers find their skin
// "default3" without a missing-skin box, module GUIs read its own font
// categories, an export carries it, and the user's edits survive the next start.
//
// The skin manager is built once per process, at the first start, so the cases
// share one home and one started application.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/MorvalentApp.h"
#include "app/started_app.h"
#include "document/CContainer.h"
#include "document/MorvalentDoc.h"
#include "export/ExportAsPlugin.h"
#include "export/ExportPreparation.h"
#include "export/InstallProgramServices.h"
#include "foundation/BundleInfo.h"
#include "foundation/PathText.h"
#include "foundation/conversion.h"
#include "foundation/home_sandbox.h"
#include "foundation/vorn_file_api.h"
#include "resources/HomeDir.h"
#include "resources/SkinMgr.h"
#include "resources/VornResourceManager.h"

namespace
{
namespace fs = std::filesystem;

/// The categories the factory skins give module GUIs.
const wchar_t* const kCategories[] = {L"normal", L"heading", L"small"};

/// Headless, keeping the text of every box it is asked to show.
class BoxKeepingApp : public MorvalentApp
{
public:
    using MorvalentApp::MvMessageBox;
    int MvMessageBox(const wchar_t* text, const wchar_t* caption, int flags) override
    {
        boxes.emplace_back(text ? text : L"");
        return MorvalentApp::MvMessageBox(text, caption, flags);
    }
    void DeferredMessageBox(const wchar_t* text, int flags) override
    {
        boxes.emplace_back(text ? text : L"");
        MorvalentApp::DeferredMessageBox(text, flags);
    }

    /// The boxes that name a missing skin.
    std::vector<std::wstring> missingSkinBoxes() const
    {
        std::vector<std::wstring> found;
        for (const std::wstring& text : boxes)
            if (text.find(L"Can't find skin") != std::wstring::npos)
                found.push_back(text);
        return found;
    }

    std::vector<std::wstring> boxes;
};

using Home = OwnedHomeSandbox;

class FirstStart : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        home = std::make_unique<Home>();
        home->SetUp();
        // The export refuses without a Vorn template; a stand-in will do, nothing loads it.
        templateFile = BundleInfo::instance().getBundleContentsFolder() / "Resources" / "templates" / "mv_vorn_64.dat";
        Home::writeFile(templateFile, "stand-in runtime");
        installProgramServices();
        app = std::make_unique<BoxKeepingApp>();
        startApplication(*app, window);
    }
    static void TearDownTestSuite()
    {
        stopApplication(*app);
        app.reset();
        std::error_code ignored;
        fs::remove(templateFile, ignored);
        home->TearDown();
        home.reset();
    }
    static fs::path userSkins() { return home->root / "home" / "Morvalent Projects" / "skins"; }
    static fs::path besideProgram() { return widePath(GetHomeDir()) / "Resources" / "skins"; }

    /// A copy of the tone document (a container "Tone" of skin "default3" in the root), opened; null when it does not open.
    static MorvalentDoc* openTone()
    {
        const fs::path copy = home->root / "songs" / "tone_out.morvalent";
        Home::writeFile(copy, Home::readFile(fs::path(MORVALENT_SOURCE_TREE) / "tests/frontend-juce/program/tone_out.morvalent"));
        return app->OpenDocumentFile(copy.wstring().c_str());
    }

    static inline std::unique_ptr<Home> home;
    static inline std::unique_ptr<BoxKeepingApp> app;
    static inline QuietWindow window;
    static inline fs::path templateFile;
};

TEST_F(FirstStart, TheUsersSkinsFolderGetsBothFactorySkinsAndTheMarker)
{
    EXPECT_EQ(SkinMgr::Instance()->SkinFolder(), Utf8ToWstring((userSkins() / "").string()));
    EXPECT_EQ(VornResourceManager::Instance()->resourceFolders[VornResourceType::Image],
              SkinMgr::Instance()->SkinFolder());
    for (const char* skin : {"default", "default3"})
    {
        const std::string tree = Home::readFile(fs::path(MORVALENT_FACTORY_SKINS) / skin / "global.txt");
        ASSERT_FALSE(tree.empty()) << skin;
        EXPECT_EQ(Home::readFile(besideProgram() / skin / "global.txt"), tree) << skin << " beside the program";
        EXPECT_EQ(Home::readFile(userSkins() / skin / "global.txt"), tree) << skin << " in the user's folder";
    }
    EXPECT_EQ(Home::readFile(home->root / "home" / "Morvalent Projects" / ".resource_version"), "167");
}

TEST_F(FirstStart, ContainersFindDefault3WithoutABoxAndModulesReadItsOwnCategories)
{
    MorvalentDoc* document = openTone();
    ASSERT_NE(document, nullptr);
    CContainer* tone = document->GetFirstContainer();
    ASSERT_NE(tone, nullptr);
    for (CContainer* container : {document->root(), tone})
    {
        ASSERT_NE(container->getSkin(), nullptr);
        EXPECT_EQ(container->getSkin()->name(), L"default3");
    }
    SkinInfo* skin = SkinMgr::Instance()->getSkin(std::wstring(L"default3"));
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(skin->name(), L"default3");
    EXPECT_EQ(app->missingSkinBoxes(), std::vector<std::wstring>{});

    const SkinFontInfo* shared = skin->getFontDescription(L"no such category");
    for (const wchar_t* category : kCategories)
    {
        const SkinFontInfo* font = skin->getFontDescription(category);
        EXPECT_NE(font, shared) << WStringToUtf8(category) << " is the shared default description";
        // The default white would not show on the panel's light grey canvas.
        EXPECT_NE(font->color & 0xFFFFFFu, 0xFFFFFFu) << WStringToUtf8(category);
    }

    // What a module GUI gets when it opens the skin's font file.
    const std::string uri = (userSkins() / "default3" / "global.txt").string();
    vorn::IProtectedFile2* file = nullptr;
    ASSERT_EQ(VornResourceManager::Instance()->OpenUri(uri.c_str(), &file), 0);
    ASSERT_NE(file, nullptr);
    std::int64_t size = 0;
    file->getSize(&size);
    std::string text(static_cast<size_t>(size), '\0');
    std::int64_t read = 0;
    file->read(text.data(), size, &read);
    file->release();
    for (const wchar_t* category : kCategories)
        EXPECT_NE(text.find("FONT_CATEGORY \"" + WStringToUtf8(category) + "\"\n"), std::string::npos)
            << WStringToUtf8(category) << " missing from:\n" << text;
}

TEST_F(FirstStart, AnExportCarriesTheContainersSkinAndShowsNoMissingSkinBox)
{
    MorvalentDoc* document = openTone();
    ASSERT_NE(document, nullptr);
    preExport(document);
    ASSERT_TRUE(ExportAsPlugin(document, 6, L""));
    EXPECT_EQ(app->missingSkinBoxes(), std::vector<std::wstring>{});

    const fs::path resources =
        home->root / "home" / "Morvalent Projects" / "Vorn Export" / "Tone.vorn" / "Contents" / "Resources";
    const std::string shipped = Home::readFile(resources / "default3__global.txt");
    EXPECT_EQ(shipped, SkinMgr::Instance()->getEffectiveFontInfo(L"default3"));
    EXPECT_NE(shipped.find("FONT_CATEGORY \"normal\"\n"), std::string::npos) << shipped;
}

TEST_F(FirstStart, AUsersEditOfTheirSkinSurvivesTheNextStart)
{
    const fs::path file = userSkins() / "default3" / "global.txt";
    const std::string factory = Home::readFile(file);
    const std::string edited = "FONT_CATEGORY normal\nfont-size 20\n";
    Home::writeFile(file, edited);

    SkinMgr next; // as the next start builds it
    EXPECT_EQ(Home::readFile(file), edited);
    ASSERT_NE(next.getSkin(std::wstring(L"default3")), nullptr);
    EXPECT_EQ(next.getSkin(std::wstring(L"default3"))->getFontDescription(L"normal")->size, 20);
    EXPECT_EQ(app->missingSkinBoxes(), std::vector<std::wstring>{});

    Home::writeFile(file, factory);
}
} // namespace
