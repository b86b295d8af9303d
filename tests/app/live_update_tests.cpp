/*
 * Checks that a module file built anew replaces the loaded one while the application runs. The
 * fixture starts the application with a one-pin module and opens a document that uses it. Each
 * test then puts files in the staging folder, calls install, and looks at the files, the registry
 * and the module in the document.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app_fixture.h"
#include "document/CUG.h"
#include "registry/UgDatabase.h"

namespace fs = std::filesystem;

namespace
{
constexpr const wchar_t* kLiveId = L"Live Update Test";

class LiveUpdate : public AppTest
{
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        app->headless = true;
        modules = root / "data" / "Morvalent" / "modules";
        fs::create_directories(modules);
        // The module must lie in the modules folder before start, because the registry is expected
        // to know it right afterwards.
        fs::copy_file(build(1), modules / "live.mvm");
        start();
        ASSERT_NE(CModuleFactory::Instance()->GetById(kLiveId), nullptr) << startOutput;
        open(writeDocument("live.morvalent", "<module type=\"Live Update Test\" handle=\"8\"/>" + oscillator(9, 100)));
        ASSERT_NE(liveModule(), nullptr);
        staging = CMorvalentAppBase::getLiveModuleUpdateStagingFolder();
        fs::create_directories(staging);
    }

    // The number in the file name is the number of DSP pins, so live_1 and live_2 are builds of
    // one module with different pins.
    static fs::path build(int pins) { return fs::path(MORVALENT_LIVE_FIXTURES) / ("live_" + std::to_string(pins) + ".mvm"); }

    // Looks the handle up each time and keeps no pointer, since an upgrade may put another object
    // behind handle 8. Null if that object is not a CUG.
    CUG* liveModule() { return dynamic_cast<CUG*>(app->Document()->handleOwner()->HandleToObjectWithNull(8)); }

    // Asks for the update and then gives the application one timer tick by hand, so a test need
    // not wait for a real timer.
    void install()
    {
        app->OnLiveModuleUpdate();
        app->OnTimer();
    }

    fs::path modules;
    fs::path staging;
};
} // namespace

TEST_F(LiveUpdate, ANewBuildReplacesTheLoadedFileAndOnlyExactExtensionsCount)
{
    fs::copy_file(build(2), staging / "live.mvm");
    writeFile(staging / "other.MVM", "upper case");
    writeFile(staging / "notes.txt", "not a module");
    // The synth runs before the update so that the last check can tell whether it was started
    // again.
    app->OnRunPlay();
    // Drops the calls made while opening and starting, so the views found closed and reloaded
    // below belong to the update.
    window.calls.clear();

    install();
    EXPECT_FALSE(fs::exists(staging / "live.mvm"));
    EXPECT_EQ(readFile(modules / "live.mvm"), readFile(build(2)));
    EXPECT_TRUE(fs::exists(staging / "other.MVM"));
    EXPECT_TRUE(fs::exists(staging / "notes.txt"));
    Module_Info* current = CModuleFactory::Instance()->GetById(kLiveId);
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(current->dspPins.size(), 2u);
    // Its pins changed: the module was upgraded to the new build, keeping its handle.
    ASSERT_NE(liveModule(), nullptr);
    EXPECT_EQ(liveModule()->moduleType, current);
    EXPECT_NE(std::find(window.calls.begin(), window.calls.end(), "CloseAllViews"), window.calls.end());
    EXPECT_NE(std::find(window.calls.begin(), window.calls.end(), "ReloadAllViews"), window.calls.end());
    EXPECT_TRUE(app->SynthRunning()); // it ran before, so it runs again
}

TEST_F(LiveUpdate, AnIdenticalBuildRePointsTheModules)
{
    fs::copy_file(build(1), staging / "live.mvm");
    install();
    // Even with equal pins the module must point at the entry now in the registry, not at the one
    // it was created with.
    EXPECT_EQ(liveModule()->moduleType, CModuleFactory::Instance()->GetById(kLiveId));
    EXPECT_FALSE(liveModule()->moduleType->incompatibleDescription);
    EXPECT_FALSE(app->SynthRunning()); // it did not run before
}

TEST_F(LiveUpdate, AFailedCopyStaysStagedForTheNextUpdate)
{
    // Never loaded, so it goes to the module folder, which is gone.
    fs::copy_file(build(1), staging / "fresh.vorn");
    // The target folder does not exist, so the copy fails and the staged file must not be deleted;
    // once the path is good, the next update installs it.
    app->settings.ModulePath = (root / "gone").wstring();
    install();
    EXPECT_TRUE(fs::exists(staging / "fresh.vorn"));

    app->settings.ModulePath = modules.wstring();
    install();
    EXPECT_FALSE(fs::exists(staging / "fresh.vorn"));
    EXPECT_TRUE(fs::exists(modules / "fresh.vorn"));
}

TEST_F(LiveUpdate, NothingIsInstalledDuringACancellationAnalysis)
{
    fs::copy_file(build(2), staging / "live.mvm");
    // In this mode the update must leave both the staged file and the loaded one as they are.
    app->engineRuntime().SetCancellationMode();
    install();
    EXPECT_TRUE(fs::exists(staging / "live.mvm"));
    EXPECT_EQ(readFile(modules / "live.mvm"), readFile(build(1)));
}
