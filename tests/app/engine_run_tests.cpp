/*
 * Exercises the application around its engine: a document is built into a patch and run on a
 * driver, and messages an engine would send are handed in through deliver. Work the application
 * puts off, such as rebuilding after an edit, is done by OnTimer, which the tests call themselves.
 * Where a run has to be observed they watch samplesRendered: a count that goes on means the stream
 * was kept, and one that falls back means a new run. The watchdog and the text messages are fed
 * with hand-built payloads and need no running engine.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include <tinyxml.h>

#include "app_fixture.h"
#include "document/CUG.h"
#include "engine/MessageIds.h"
#include "engine/cpu_accumulator.h"
#include "engine/harness/EngineHarness.h"
#include "foundation/conversion.h"
#include "foundation/my_streams.h"
#include "parameters/CPatchManager.h"
#include "parameters/PatchParameter_base.h"
#include "parameters/ui_msg_target.h"
#include "registry/ModuleFactory_Editor.h"

namespace
{
/// A sound-card driver that offers one device and never runs.
class DeviceDriver : public IO_base
{
public:
    void MakeDriverList() override
    {
        // The list may be asked for more than once; the check keeps the one device from being
        // added again.
        if (descriptions_.empty())
            AddDriverDescription(new IO_output_info(L"Test device", L"Test:device", this));
    }
    int getSampleRate() override { return sampleRateSetting(); }
    int getBufferSize() override { return 64; }
    int getLatency_ms() override { return 0; }
    void Render() override {}
};

class EngineRun : public AppTest
{
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        auto driver = std::make_unique<DeviceDriver>();
        // addAudioDriver takes over the ownership, so the plain pointer is read off before the
        // move.
        device = driver.get();
        app->addAudioDriver(std::move(driver));
        app->headless = true;
        // Comes after the driver is added and headless is set, so that start-up already finds both
        // in place.
        start();
        // Recordings land in the sandbox (a first start leaves the folder empty).
        std::filesystem::create_directories(root / "home");
        app->getFolderInfo(L"wav")->folder = (root / "home").wstring();
    }

    /// Ticks (as the 16 ms pump would) until the condition holds; false after `ms`.
    bool tickUntil(const std::function<bool()>& done, int ms = 5000)
    {
        // The condition is tested before the clock and before the first tick, so one that already
        // holds returns true at once. The steady clock keeps a change of the system time from
        // moving the deadline.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            app->OnTimer();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    // A failed ASSERT_NE leaves only this helper, not the calling test. invalidateDsp marks the
    // engine graph stale; the rebuild itself waits for the next OnTimer.
    void addModule(const wchar_t* id)
    {
        CDocOb* made = ModuleFactory_Editor::Instance().CreateDocObject(id);
        ASSERT_NE(made, nullptr);
        app->Document()->root()->addToContainer(made);
        app->invalidateDsp();
    }

    /// One engine message to the application, with a payload.
    bool deliver(int32_t handle, int32_t id, const std::vector<uint8_t>& payload = {})
    {
        // The result tells whether the message was taken; when the handle names nothing that can
        // receive it, it is false.
        vorn::hosting::memory_input_stream stream(payload);
        return app->onQueMessageReady(handle, id, stream);
    }

    // One report is 16 samples of 2 bytes, 32 bytes in all, here with the same value in each.
    static std::vector<uint8_t> cpuPayload(uint16_t sample)
    {
        std::vector<uint8_t> bytes(32);
        for (int i = 0; i < 16; ++i)
            std::memcpy(bytes.data() + 2 * i, &sample, 2);
        return bytes;
    }

    // The layout is 4 bytes of count, 4 for each character and 4 of flags, so "Hello" makes 4 + 20
    // + 4 = 28. The count is an argument of its own so that a test can send one that disagrees
    // with the text. Copying text.size() * 4 bytes relies on a wchar_t of four bytes.
    static std::vector<uint8_t> messageBoxPayload(int32_t count, const std::wstring& text, int32_t flags)
    {
        std::vector<uint8_t> bytes(4 + text.size() * 4 + 4);
        std::memcpy(bytes.data(), &count, 4);
        std::memcpy(bytes.data() + 4, text.data(), text.size() * 4);
        std::memcpy(bytes.data() + 4 + text.size() * 4, &flags, 4);
        return bytes;
    }

    // The setting is expected as a single raw byte; -1 stands for any other size and so matches
    // neither 0 nor 1.
    static int offlineValue(PatchParameter_base* parameter)
    {
        const RawView raw = parameter->GetValueImpl(0);
        return raw.size() == 1 ? *static_cast<const uint8_t*>(raw.data()) : -1;
    }

    // Owned by the application, so it is usable only while app lives.
    DeviceDriver* device = nullptr;
};
} // namespace

TEST_F(EngineRun, ThePatchIsADspDocumentAndTheExportFlagsEndAtZero)
{
    open(writeDocument("one.morvalent", oscillator(8) + oscillator(9, 100), wire(20, 8, 9)));
    // Written under the live-engine flags, a wire to a muted module is left out.
    dynamic_cast<CUG*>(app->Document()->handleOwner()->HandleToObjectWithNull(9))->SetMute(true);
    // The build has to clear the stale mark and put the static export flags back to 0, or a later
    // export would start with flags left over from this one.
    ASSERT_TRUE(app->BuildSynth());
    EXPECT_EQ(CDocOb::exportFlags, 0);
    EXPECT_FALSE(app->dspInvalid);

    // The elements below point into this document, so patch has to stay alive while they are used.
    std::unique_ptr<TiXmlDocument> patch = app->exportEnginePatch();
    ASSERT_NE(patch->FirstChild()->ToDeclaration(), nullptr);
    EXPECT_STREQ(patch->FirstChild()->ToDeclaration()->Version(), "1.0");
    TiXmlElement* dsp = patch->FirstChildElement("Document")->FirstChildElement("DSP");
    ASSERT_NE(dsp, nullptr);
    TiXmlElement* main = dsp->FirstChildElement("Module");
    ASSERT_NE(main, nullptr);
    // Module 9 is muted, so the wire from 8 to 9, the only one in the document, is missing and
    // Lines is empty.
    EXPECT_EQ(main->FirstChildElement("Lines")->FirstChildElement(), nullptr);
    EXPECT_EQ(CDocOb::exportFlags, 0);
}

TEST_F(EngineRun, TheDriverIsTheStoredDevicesOnlyForSoundInOrOut)
{
    struct Case
    {
        const char* modules;
        const wchar_t* device;
        bool onDevice;
        bool realTime;
    };
    const std::string recorder = "<module type=\"Wave Recorder\" handle=\"10\"><plugs><plug idx=\"4\" default=\"0.1\"/>"
                                 "</plugs></module>";
    const Case cases[] = {
        {"", L"Test:device", false, true},                          // no sound module: the null driver, paced
        {"recorder", L"Test:device", false, false},                 // a recorder renders as fast as it can
        {"<module type=\"Sound Out\" handle=\"10\"/>", L"Gone", false, true}, // nobody offers the device
        {"<module type=\"Sound Out\" handle=\"10\"/>", L"test:device", false, true}, // ids match exactly
    };
    for (const Case& c : cases)
    {
        // The word "recorder" is swapped for the module text built above; the other values are
        // module text already.
        const std::string modules = std::string(c.modules) == "recorder" ? recorder : c.modules;
        open(writeDocument("drivers.morvalent", oscillator(8) + modules));
        app->SetAudioOutput(c.device);
        // Both rates start at -1, so a 44100 afterwards comes from this build and shows that it
        // ran on the null driver.
        none->setSampleRate(-1);
        device->setSampleRate(-1);
        app->BuildSynth();
        EXPECT_EQ(none->getSampleRate() == 44100, !c.onDevice) << c.modules;
        EXPECT_EQ(none->isRealTime(), c.realTime) << c.modules;
        app->OnRunStop();
    }
    // The exact spelling does find the device, which shows that the last case fell back over its
    // letter case alone.
    app->SetAudioOutput(L"Test:device");
    EXPECT_EQ(app->GetAudioDriver(), device);
}

TEST_F(EngineRun, AFailedBuildIsPrintedAndNoDocumentOnlyTellsTheWindow)
{
    TestApp bare; // no driver to run on
    bare.setWindow(&window);
    bare.createNewDocument();
    bare.Document()->OnNewDocument();
    testing::internal::CaptureStdout();
    bare.OnRunPlay();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Run(): Failed to BuildSynth()\n");
    EXPECT_FALSE(bare.SynthRunning());

    // The other application reported to the same window, so its notices are dropped first; exactly
    // one, from the call below, must then be there.
    window.properties.clear();
    app->OnRunPlay();
    EXPECT_EQ(window.properties, std::vector<std::wstring>{L"EngineRunning"});
    EXPECT_FALSE(app->SynthRunning());
}

TEST_F(EngineRun, AnEditHotSwapsUnlessTheTimingChanges)
{
    open(writeDocument("run.morvalent", oscillator(8) + oscillator(9, 100)));
    app->OnRunPlay();
    ASSERT_TRUE(app->SynthRunning());
    // Enough samples have to pass that a count restarted from 0 would be clearly lower; a small
    // count could not tell a new stream from a kept one.
    ASSERT_TRUE(tickUntil([&] { return none->samplesRendered() > 8000; }));

    // Same timing: the engine rebuilds without a new stream, so the count goes on.
    int64_t before = none->samplesRendered();
    app->invalidateDsp();
    // This single tick has to do the whole swap, as the stale mark is checked straight after it.
    app->OnTimer();
    EXPECT_TRUE(app->SynthRunning());
    EXPECT_FALSE(app->dspInvalid);
    ASSERT_TRUE(tickUntil([&] { return none->samplesRendered() > before + 2000; }));

    EXPECT_TRUE(none->isRealTime());

    // A sound output came: a new run on a new stream, which counts from 0 again.
    before = none->samplesRendered();
    addModule(L"Sound Out");
    app->OnTimer();
    // A kept stream could only count upwards, so a value under before proves a new one.
    EXPECT_TRUE(tickUntil([&] { return none->samplesRendered() < before; }));
    EXPECT_TRUE(app->SynthRunning());
}

TEST_F(EngineRun, ANestedTickOnlyInstallsModuleUpdates)
{
    open(writeDocument("nested.morvalent", oscillator(8)));
    // The content does not matter, as the test only follows the file from the staging folder to
    // the module folder.
    const std::filesystem::path staged = CMorvalentAppBase::getLiveModuleUpdateStagingFolder() / "new.vorn";
    writeFile(staged, "not a module");
    app->settings.ModulePath = (root / "modules").wstring();
    std::filesystem::create_directories(root / "modules");

    // Set by hand to stand for a tick that arrives while another is being handled. dspInvalid is
    // set as well, so a rebuild by the nested tick would show as a cleared flag.
    app->inTimer = true;
    app->dspInvalid = true;
    app->OnLiveModuleUpdate();
    // Read before the tick, because an ordinary tick brings the watchdog closer to its limit and a
    // nested one must not.
    const int countdown = app->watchdogCountdown;
    app->OnTimer();
    EXPECT_FALSE(std::filesystem::exists(staged));
    EXPECT_TRUE(std::filesystem::exists(root / "modules" / "new.vorn"));
    EXPECT_TRUE(app->dspInvalid);
    EXPECT_EQ(app->watchdogCountdown, countdown);
    app->inTimer = false;
}

TEST_F(EngineRun, WatchdogSwitchesOfflineOnceAndBackOnceAtTheNextMessage)
{
    open(writeDocument("dog.morvalent", oscillator(8)));
    CContainer* main = app->Document()->root();
    PatchParameter_base* offline = main->get_patch_manager()->GetHostGeneratedParameter(HC_PROCESSOR_OFFLINE, false, main, L"");
    ASSERT_NE(offline, nullptr);
    EXPECT_EQ(offlineValue(offline), 1); // a new document starts offline
    EXPECT_TRUE(app->engineOffline());

    std::vector<bool> switched;
    // The handler already installed is kept and called after the recording, so the application
    // still reacts to each switch.
    const auto forward = app->onWatchdog;
    app->onWatchdog = [&](bool value) {
        switched.push_back(value);
        forward(value);
    };
    // This first message ends the offline state and sets the countdown. The second one finds the
    // engine already online and must not add another switch.
    deliver(-4, engine_messages::watchdog);
    EXPECT_EQ(switched, std::vector<bool>{false});
    EXPECT_EQ(app->watchdogCountdown, CMorvalentAppBase::kWatchdogTicks);
    deliver(-4, engine_messages::watchdog);
    // 40 ticks are not enough to trip the watchdog and 45 are, which puts the limit between the
    // 41st and the 45th tick after a message. These numbers have to follow any change of
    // kWatchdogTicks.
    for (int tick = 0; tick < 40; ++tick)
        app->OnTimer();
    EXPECT_EQ(switched.size(), 1u);
    for (int tick = 0; tick < 5; ++tick)
        app->OnTimer();
    EXPECT_EQ(switched, (std::vector<bool>{false, true}));
    EXPECT_EQ(offlineValue(offline), 1);
    // Any message, for any handle, is a sign of life.
    deliver(12345, engine_messages::cpuHistory, cpuPayload(0));
    EXPECT_EQ(switched, (std::vector<bool>{false, true, false}));
    EXPECT_EQ(offlineValue(offline), 0);
}

/// Counts the engine messages that reach it.
class CountingTarget : public ui_msg_target
{
public:
    void OnDspMsg(int32_t, vorn::hosting::my_input_stream&) override { ++received; }
    int received = 0;
};

TEST_F(EngineRun, MessagesForAHandleReachWhicheverObjectItNamesAtTheTime)
{
    constexpr int32_t handle = 777001;
    constexpr int32_t id = 1234;
    open(writeDocument("targets.morvalent", oscillator(8)));
    ASSERT_NE(app->Document(), nullptr);
    UniqueSnowflakeOwner& registry = *app->Document()->handleOwner();
    // Both targets use the same handle, one after the other. They and takesNone are locals while
    // the registry belongs to the open document, so each is unregistered before the test ends.
    CountingTarget first, second;
    UniqueSnowflake takesNone;
    first.setHandle(handle);
    registry.Register(&first);
    EXPECT_TRUE(deliver(handle, id));
    EXPECT_TRUE(deliver(handle, id));
    registry.Unregister(&first);
    // Between the two registrations the handle names nothing, so this message is refused and does
    // not appear in the counts at the end.
    EXPECT_FALSE(deliver(handle, id));
    second.setHandle(handle);
    registry.Register(&second);
    EXPECT_TRUE(deliver(handle, id));
    registry.Unregister(&second);
    takesNone.setHandle(handle);
    registry.Register(&takesNone);
    // The handle is found this time, but its object is no ui_msg_target, so the message still
    // counts as not taken.
    EXPECT_FALSE(deliver(handle, id));
    registry.Unregister(&takesNone);
    EXPECT_EQ(first.received, 2);
    EXPECT_EQ(second.received, 1);
}

TEST_F(EngineRun, CpuReportsFollowTheAverageMedianAndAPeakThatRestartsWhenRead)
{
    // With this scale a sample of 500 reads as 0.5 and one of 100 as 0.1.
    app->cpuScale = 0.001f;
    deliver(-4, engine_messages::cpuHistory, cpuPayload(500));
    float average = 0, median = 0;
    // Each sample moves the average a tenth of the way to 0.5: 0.05 after the first, 0.095 after
    // the second. The median stays below the samples throughout, so it only rises, by 0.005 of the
    // average each time.
    for (int i = 0; i < 16; ++i)
    {
        average += 0.1f * (0.5f - average);
        median += 0.005f * average;
    }
    EXPECT_FLOAT_EQ(app->cpuLoadAverage(), average);
    EXPECT_FLOAT_EQ(app->cpuLoadMedian(), median);

    deliver(-4, engine_messages::cpuHistory, cpuPayload(100));
    EXPECT_FLOAT_EQ(app->GetCpuLoad().first, 0.5f); // the peak holds until read
    EXPECT_FLOAT_EQ(app->GetCpuLoad().first, 0.5f); // read again before a new report
    // Reading only marks the peak for a restart; this report carries it out, and 0.5 gives way to
    // 0.1.
    deliver(-4, engine_messages::cpuHistory, cpuPayload(100));
    EXPECT_FLOAT_EQ(app->GetCpuLoad().first, 0.1f);
}

/// The statistics as the reports arrive, one at a time, for comparing bit for bit.
struct CpuStatistics
{
    float scale = 0.0f, average = 0.0f, median = 0.0f, peak = 0.0f;
    bool peakReset = false;

    void add(const uint16_t (&samples)[16])
    {
        float x[16];
        // The restart is put off until a report arrives, so two reads in a row give the same peak.
        peak = peakReset ? 0.0f : peak;
        peakReset = false;
        for (int k = 0; k < 16; ++k)
        {
            x[k] = samples[k] * scale;
            peak = std::max(peak, x[k]);
        }
        float steps[16];
        // Samples go in pairs, and the second average is written out from the old one: 0.9 * (0.9a
        // + 0.1x) + 0.1y = 0.81a + 0.09x + 0.1y. From 0 with two samples of 1 that gives 0.1, then
        // 0.19. Regrouping the terms can change the rounding and break the bit-for-bit match.
        for (int k = 0; k < 16; k += 2)
        {
            const float first = 0.9f * average + 0.1f * x[k];
            average = 0.81f * average + (0.09f * x[k] + 0.1f * x[k + 1]);
            steps[k] = 0.005f * first;
            steps[k + 1] = 0.005f * average;
        }
        // Each sample moves the median by the step made from the average at that same sample. A
        // sample equal to the median moves it up.
        for (int k = 0; k < 16; ++k)
            median = x[k] >= median ? median + steps[k] : median - steps[k];
    }
    std::pair<float, float> read()
    {
        peakReset = true;
        return {peak, median};
    }
};

TEST_F(EngineRun, CpuStatisticsTakenInBatchesMatchReportByReportBitForBit)
{
    CpuStatistics expected;
    expected.scale = app->cpuScale = 0.00173f;
    // A fixed seed gives the same samples on every run, so a mismatch can be repeated.
    uint32_t seed = 12345;
    const auto report = [&](uint16_t ceiling) {
        uint16_t samples[16];
        std::vector<uint8_t> payload(sizeof samples);
        for (uint16_t& sample : samples)
        {
            seed = seed * 1664525u + 1013904223u;
            // Drops the low 8 bits and takes the remainder, which gives samples from 0 up to and
            // including ceiling; for 65535 the divisor is 65536.
            sample = static_cast<uint16_t>((seed >> 8) % (uint32_t{ceiling} + 1));
        }
        std::memcpy(payload.data(), samples, sizeof samples);
        expected.add(samples);
        deliver(-4, engine_messages::cpuHistory, payload);
    };
    // Compares the floats exactly; EXPECT_FLOAT_EQ would let a different order of rounding pass.
    const auto same = [&](std::pair<float, float> shown, std::pair<float, float> wanted, int step) {
        EXPECT_EQ(shown.first, wanted.first) << "peak, step " << step;
        EXPECT_EQ(shown.second, wanted.second) << "median, step " << step;
        EXPECT_EQ(app->cpuLoadAverage(), expected.average) << "average, step " << step;
    };
    // Runs shorter and longer than a batch, the peak read (and so restarted) in between, a quiet
    // stretch after a busy one, and a tick in the middle.
    int step = 0;
    for (int run : {1, 3, CMorvalentAppBase::kCpuReportBatch, 2 * CMorvalentAppBase::kCpuReportBatch + 5, 17})
    {
        // Steps 1 and 3 draw from the full range, while steps 0, 2 and 4 stay at 2000 or below, so
        // the peak has to fall again after each busy run.
        for (int i = 0; i < run; ++i)
            report(step % 2 ? 65535 : 2000);
        if (step == 3)
            app->OnTimer();
        same(app->GetCpuLoad(), expected.read(), step++);
    }

    // Reports held when a build changes the scale count under the scale they came with.
    for (int i = 0; i < 10; ++i)
        report(3000);
    open(writeDocument("scale.morvalent", oscillator(8)));
    ASSERT_TRUE(app->BuildSynth());
    // If the build left the scale as it was, the rest of the test would prove nothing.
    ASSERT_NE(app->cpuScale, expected.scale);
    // Changed only now, because the ten reports above were added to expected under the old scale
    // as they came.
    expected.scale = app->cpuScale;
    report(3000);
    same(app->GetCpuLoad(), expected.read(), step);
}

TEST_F(EngineRun, AModuleTheClockSaysTookHalfOfEachBlockShowsHalfInTheEngineAndModuleMeters)
{
    // The application's scale and the engine's conversions come from a build for the null driver.
    open(writeDocument("busy.morvalent", oscillator(8)));
    ASSERT_TRUE(app->BuildSynth());
    CUG* shown = dynamic_cast<CUG*>(app->Document()->handleOwner()->HandleToObjectWithNull(8));
    ASSERT_NE(shown, nullptr);
    // Attaching gives the module the cpuAccumulator that the moduleCpu messages below feed.
    shown->AttachDebugger();
    ASSERT_NE(shown->cpuAccumulator, nullptr);

    engine_test::ControlledCpuClock clock;
    namespace p = engine_test::patch;
    engine_test::EngineHarness engine(44100.0f, IO_None::blockSize);
    ASSERT_TRUE(engine.build(p::document(p::modules(p::module("Test Busy", 2, {}, "Debugger=\"1\"")))));
    engine.open();
    for (int i = 0; i < 64; ++i)
        engine.process(IO_None::blockSize);
    // Overwritten by each module record, so the last one of the run is kept. The engine-wide
    // reports go to the application as they come.
    std::vector<uint8_t> moduleReport;
    for (const engine_test::CapturedRecord& record : engine.shell().takeGuiRecords())
    {
        if (record.id == engine_messages::cpuHistory)
            deliver(record.handle, record.id, record.payload);
        else if (record.id == engine_messages::moduleCpu)
            moduleReport = record.payload;
    }
    EXPECT_NEAR(app->GetCpuLoad().first, 0.5f, 0.001f);

    ASSERT_FALSE(moduleReport.empty());
    // The engine measured the Test Busy module of its own patch, and its report is delivered to
    // handle 8, the module being watched. The followers close in on the value step by step, so the
    // same report is repeated until both settle near 0.5.
    for (int i = 0; i < 1000; ++i)
        deliver(8, engine_messages::moduleCpu, moduleReport);
    // The box's meter draws these followers.
    EXPECT_NEAR(shown->cpuAccumulator->displayed, 0.5f, 0.001f);
    EXPECT_NEAR(shown->cpuAccumulator->slow, 0.5f, 0.001f);
}

TEST_F(EngineRun, TheEnginesRefreshFinishesTheEngineOnlyOnceItsRunHasEnded)
{
    open(writeDocument("refresh.morvalent", oscillator(8)));
    ASSERT_TRUE(app->BuildSynth());
    SynthRuntime_editor& runtime = app->engineRuntime();
    MvAudioMaster* master = runtime.audioMaster();
    ASSERT_NE(master, nullptr);
    // No render-host thread was started: the test stands in for the audio thread.
    master->UpdateUI();
    app->OnTimer();
    EXPECT_TRUE(runtime.SynthBuilt()) << "a running engine stays";

    // Ending the fade and processing an empty block completes the run. A tick alone must still
    // leave the engine built.
    master->onFadeOutComplete();
    runtime.process(0, nullptr, nullptr, 0, 0);
    ASSERT_TRUE(runtime.ProcessingCompleted());
    app->OnTimer();
    ASSERT_TRUE(runtime.SynthBuilt()) << "only the refresh finishes it";
    // This refresh and the tick after it finish the engine, so master is not to be used beyond
    // this point.
    master->UpdateUI();
    app->OnTimer();
    EXPECT_FALSE(runtime.SynthBuilt());
    EXPECT_EQ(runtime.audioMaster(), nullptr);
}

TEST_F(EngineRun, DoneRunsTheEngineAgainWhenARestartWasAsked)
{
    open(writeDocument("restart.morvalent", oscillator(8)));
    // Set by hand, as no render runs here. The first done message comes without a restart request,
    // so it must clear the flag and start nothing.
    app->renderRunning = true;
    deliver(-4, engine_messages::done);
    EXPECT_FALSE(app->renderRunning);
    EXPECT_FALSE(app->SynthRunning());

    app->DoImmediateRestartAsync();
    deliver(-4, engine_messages::done);
    EXPECT_TRUE(app->SynthRunning());
}

TEST_F(EngineRun, DoneRestartsEvenAfterAFailedBuild)
{
    // The wires from 8 to 9 and from 9 to 8 close a loop, which makes the build fail.
    open(writeDocument("loop.morvalent", oscillator(8) + oscillator(9, 100), wire(20, 8, 9) + wire(21, 9, 8)));
    testing::internal::CaptureStdout();
    app->OnRunPlay();
    app->DoImmediateRestartAsync();
    deliver(-4, engine_messages::done);
    const std::string out = testing::internal::GetCapturedStdout();
    // One failure comes from OnRunPlay and one from the restart that done sets off, so a failed
    // build must not swallow the request.
    size_t failures = 0;
    for (size_t at = out.find("Run(): Failed"); at != std::string::npos; at = out.find("Run(): Failed", at + 1))
        ++failures;
    EXPECT_EQ(failures, 2u) << out;
}

TEST_F(EngineRun, MessageBoxesFromTheEngineAreCheckedBeforeTheyShow)
{
    testing::internal::CaptureStdout();
    // Only this count fits its text. In the next two, -1 is no length and 4000 is more than the 4
    // characters sent, so both are dropped without output.
    deliver(-4, engine_messages::messageBox, messageBoxPayload(5, L"Hello", 0));
    deliver(-4, engine_messages::messageBox, messageBoxPayload(-1, L"Neg", 0));
    deliver(-4, engine_messages::messageBox, messageBoxPayload(4000, L"Long", 0));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Hello\n");
    // An unknown handle, or none without a document, is skipped.
    EXPECT_FALSE(deliver(777, engine_messages::messageBox));
}
TEST_F(EngineRun, ConsoleLinesFromTheEngineArePrintedOnTheirStream)
{
    // Lays out stream, count and text in that order, with 4 bytes for each number and character:
    // "recorded" makes 8 + 32 = 40 bytes.
    const auto line = [](int32_t stream, int32_t count, const std::wstring& text) {
        std::vector<uint8_t> bytes(8 + text.size() * 4);
        std::memcpy(bytes.data(), &stream, 4);
        std::memcpy(bytes.data() + 4, &count, 4);
        std::memcpy(bytes.data() + 8, text.data(), text.size() * 4);
        return bytes;
    };
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // The count of 7 takes in the line break but not the x, and printing adds a line break of its
    // own, so two of them follow "played".
    deliver(-4, engine_messages::consoleLine, line(1, 7, L"played\nx"));
    deliver(-4, engine_messages::consoleLine, line(2, 8, L"recorded"));
    // Claims 40 characters but carries 9, so nothing of it is printed.
    deliver(-4, engine_messages::consoleLine, line(1, 40, L"cut short"));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "recorded\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "played\n\n");
}

TEST_F(EngineRun, AnEngineRunAgainStopsAgain)
{
    open(writeDocument("again.morvalent", oscillator(8)));
    // The second round shows that a stop leaves nothing behind that would keep the next run from
    // starting or ending.
    for (int run = 0; run < 2; ++run)
    {
        app->OnRunPlay();
        ASSERT_TRUE(tickUntil([&] { return none->samplesRendered() > 2000; }));
        testing::internal::CaptureStdout();
        app->OnRunStop();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << run; // no "not responding"
        EXPECT_FALSE(app->SynthRunning()) << run;
    }
}

TEST_F(EngineRun, AfterUndoOfTheDeleteOfTheSoundOutTheNextTickPlaysOnTheSoundCardAgain)
{
    // The sound card: paced like the null driver, but offering the stored device.
    class SoundCard : public IO_None
    {
    public:
        void MakeDriverList() override
        {
            if (descriptions().empty())
                AddDriverDescription(new IO_output_info(L"Test card", L"Test:card", this));
        }
    };
    auto owned = std::make_unique<SoundCard>();
    SoundCard* card = owned.get();
    app->addAudioDriver(std::move(owned));
    app->SetAudioOutput(L"Test:card");
    // Undo has to be on before the delete, or there would be nothing to restore later.
    app->SetUndoEnabled(true);
    open(writeDocument("tone.morvalent", oscillator(8) + "<module type=\"Sound Out\" handle=\"9\"/>",
                       "<line type=\"Line\" handle=\"20\" fMod=\"8\" fPlg=\"3\" tMod=\"9\"/>"));
    app->OnRunPlay();
    ASSERT_TRUE(tickUntil([&] { return card->samplesRendered() > 4000; })) << "the tone plays on the card";

    // OnEditDelete works on the selection, so the Sound Out is selected first.
    dynamic_cast<CDocOb*>(app->Document()->handleOwner()->HandleToObjectWithNull(9))->SetSelected(true, true);
    app->Document()->root()->OnEditDelete();
    ASSERT_EQ(app->Document()->handleOwner()->HandleToObjectWithNull(9), nullptr);
    ASSERT_TRUE(tickUntil([&] { return none->samplesRendered() > 4000; })) << "without an output the null driver runs";

    app->undoHistory()->Undo();
    ASSERT_NE(app->Document()->handleOwner()->HandleToObjectWithNull(9), nullptr);
    EXPECT_TRUE(app->dspInvalid) << "the restore marks the engine graph stale";
    // The new run is recognised by a count below this one. If it is 0, no lower count can exist,
    // and the wait below then accepts that case at once.
    const int64_t playedBefore = card->samplesRendered();
    app->OnTimer();
    EXPECT_TRUE(app->SynthRunning());
    // A new run on the card: its count starts again from 0 and grows.
    EXPECT_TRUE(tickUntil([&] { return card->samplesRendered() < playedBefore || playedBefore == 0; }));
    EXPECT_TRUE(tickUntil([&] { return card->samplesRendered() > 4000; })) << "the tone is back on the card";
}

TEST_F(EngineRun, ADocumentOpenedAndPlayedWithoutAnEditIsNotModified)
{
    // Its parameters have no export numbers yet: the engine's patch gives them some.
    const std::filesystem::path every =
        std::filesystem::path(MORVALENT_SOURCE_TREE) / "tests/fuzz/corpus/fuzz_project_file/every_module_kind.morvalent";
    ASSERT_NE(app->OpenDocumentFile(every.wstring().c_str()), nullptr);
    // Shows that opening alone leaves the document unmodified, so a mark found after the run can
    // only come from playing it.
    ASSERT_FALSE(app->Document()->IsModified());
    app->OnRunPlay();
    ASSERT_TRUE(tickUntil([&] { return none->samplesRendered() > 2000; }));
    EXPECT_FALSE(app->Document()->IsModified()) << "closing it must not ask to save";
}
