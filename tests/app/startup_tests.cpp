/*
 * Starts the application in a sandboxed home and checks what start-up, closing a document and exit
 * leave behind: the module scan and its cache, the folder table, the applied settings, observer
 * codes and printed message boxes. Tests that need stored settings or a broken cache write those
 * files before start(), because they are read during start-up. RateAndBufferRanges calls static
 * functions and starts nothing.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app_fixture.h"
#include "foundation/SafeMessagebox.h"
#include "registry/ModuleFactory_Editor.h"

namespace
{
using StartUp = AppTest;

std::filesystem::path settingsFile(const std::filesystem::path& root)
{
    return root / "data" / "Morvalent" / "Morvalent16.settings.xml";
}
} // namespace

TEST_F(StartUp, FirstStartRescansAndTheNextReadsTheCache)
{
    start();
    const std::string home = (root / "data" / "Morvalent" / "modules").string();
    const std::string expected = "RESCAN: start...\nScanning for 3rd-party MVMs in: " + home +
                                 "\nScanning for factory MVMs in: ";
    // rfind from position 0 tests for a prefix. The expected text stops before the factory folder,
    // whose path is not checked.
    EXPECT_EQ(startOutput.rfind(expected, 0), 0u) << startOutput;
    EXPECT_NE(startOutput.find("\nRESCAN: end.\n"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(moduleCacheFilePath()));
    app->ExitInstance();
    // The first application is destroyed before the second is made, since both would share the
    // global theApp. The files stay, so the second start finds the cache.
    app.reset();

    app = std::make_unique<TestApp>();
    start();
    EXPECT_EQ(startOutput.find("RESCAN"), std::string::npos) << startOutput;
}

TEST_F(StartUp, AFirstStartGivesTheFolderTableTheDefaultFolders)
{
    ASSERT_FALSE(std::filesystem::exists(settingsFile(root)));
    start();
    const std::wstring documents = (root / "home").wstring();
    EXPECT_EQ(app->getFolderInfo(L"wav")->folder, documents);
    // Audio defaults to the documents folder itself, MIDI to a folder below it.
    EXPECT_EQ(app->getFolderInfo(L"mid")->folder, documents + L"/midi");
    EXPECT_EQ(app->getFolderInfo(L"mvm")->folder, app->settings.ModulePath);
    EXPECT_EQ(app->ResolveFilename(L"Wavefile", L"wav"), documents + L"/Wavefile.wav");
}

TEST_F(StartUp, BrokenModuleCacheLeadsToARescan)
{
    writeFile(moduleCacheFilePath(), "<PluginCache");
    start();
    EXPECT_NE(startOutput.find("RESCAN: start..."), std::string::npos);
    // The rescan must also replace the broken file, or every later start would scan again.
    EXPECT_NE(HomeSandbox::readFile(moduleCacheFilePath()), "<PluginCache");
}

TEST_F(StartUp, StoredFoldersAndSwitchesAreApplied)
{
    writeFile(settingsFile(root), "<ApplicationSettings MidiPath=\"/stored/midi\" ModulePath=\"/mods\"/>");
    start();
    const std::wstring documents = (root / "home").wstring();
    // MidiPath is stored without an AudioPath, and both end up at their defaults, while the stored
    // ModulePath is kept.
    EXPECT_EQ(app->settings.AudioPath, documents);
    EXPECT_EQ(app->settings.MidiPath, documents + L"/midi");
    EXPECT_EQ(app->getFolderInfo(L"mid")->folder, documents + L"/midi");
    EXPECT_EQ(app->getFolderInfo(L"mvm")->folder, L"/mods");
    // Read as false: the attribute is missing; the history is not touched for it.
    EXPECT_FALSE(app->commandMgr.undoEnabled());
    EXPECT_EQ(app->historyCleared, 0);
}

TEST_F(StartUp, UnusableStoredRateAndBufferFallBackWithoutChangingTheRecord)
{
    writeFile(settingsFile(root), "<ApplicationSettings SampleRate=\"0\" AudioDriverBufferSizeMs=\"0\"/>");
    start();
    // The stored zeros stay in the record; the usable values are substituted where they are
    // needed, as the engine build below shows.
    EXPECT_EQ(app->settings.SampleRate, 0.0f);
    EXPECT_EQ(app->settings.AudioDriverBufferSizeMs, 0);

    open(writeDocument("one.morvalent", oscillator(8)));
    ASSERT_TRUE(app->BuildSynth());
    EXPECT_EQ(none->getSampleRate(), 44100);
    // The scale is proportional to the rate, so using the stored 0 would make it 0.
    EXPECT_FLOAT_EQ(app->cpuLoadScale(), static_cast<float>(44100.0 / (IO_None::blockSize * 1e6)));
}

TEST_F(StartUp, RateAndBufferRanges)
{
    // A value out of range takes the default and is not clamped to the nearest limit: 200000 gives
    // 44100, and a buffer of 201 gives 100, not 200.
    const std::pair<float, float> rates[] = {{0, 44100}, {11025, 11025}, {192000, 192000}, {200000, 44100}, {-1, 44100}};
    for (const auto& [stored, used] : rates)
        EXPECT_EQ(CMorvalentAppBase::usableSampleRate(stored), used) << stored;
    const std::pair<int, int> buffers[] = {{0, 100}, {5, 5}, {200, 200}, {201, 100}, {4, 100}};
    for (const auto& [stored, used] : buffers)
        EXPECT_EQ(CMorvalentAppBase::usableBufferMs(stored), used) << stored;
}

TEST_F(StartUp, ClosingTwiceNotifiesBothTimes)
{
    start();
    app->OnFileNew2();
    CodeLog log;
    app->RegisterObserver(&log);
    EXPECT_FALSE(app->CloseDoc());
    // No document is left by now, yet 11 and 13 are still sent. They are the last two codes below;
    // the five before them come from the first close.
    EXPECT_FALSE(app->CloseDoc());
    // The first close also clears the document: 11, 15 before its root goes, and its title (13).
    EXPECT_EQ(log.codes, (std::vector<int>{11, 11, 15, 13, 13, 11, 13}));
    EXPECT_EQ(app->Document(), nullptr);
    // The log is a local object and the application outlives it, so it must be unregistered before
    // the test returns.
    app->UnRegisterObserver(&log);
}

TEST_F(StartUp, ExitWritesTheSettingsAndAMessageBoxSinkOnlyLivesWithTheApplication)
{
    start();
    app->settings.Vendor4charCode = "ABCD";
    app->ExitInstance();
    // ExitInstance has already run, so the fixture's flag is cleared to match.
    started = false;
    EXPECT_NE(HomeSandbox::readFile(settingsFile(root)).find("Vendor4charCode=\"ABCD\""), std::string::npos);

    app->headless = true;
    testing::internal::CaptureStdout();
    SafeMessagebox(nullptr, L"through the application");
    app.reset();
    // With the application gone there is nothing to print this, so the captured output holds the
    // first message alone.
    SafeMessagebox(nullptr, L"dropped");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "through the application\n");
    EXPECT_EQ(theApp, nullptr);
}
