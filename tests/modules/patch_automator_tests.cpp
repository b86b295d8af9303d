/*
 * Builds small patches in the engine, feeds them host time, presets or editor messages, and checks
 * what reaches the modules and on which sample. Most tests drive an engine harness by hand, block
 * by block: a patch parameter tied to a host control feeds a listener module's pin, and the
 * listener logs the value with its timestamp. Tests take the sample clock before handing over new
 * host time, run enough blocks, then compare the log with that start. The last test starts a
 * complete runtime with a driver instead, so its listener passes values back through an atomic and
 * the test polls for them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/DawPreset.h"
#include "engine/DspPatchManager.h"
#include "engine/UPlug.h"
#include "engine/dsp_patch_parameter_base.h"
#include "engine/IO_None.h"
#include "engine/SynthRuntime_editor.h"
#include "engine/harness/EngineHarness.h"
#include "engine/runtime/RuntimeTestSupport.h"
#include "foundation/message_queues.h"
#include "engine/my_VstTimeInfo.h"
#include "module_test_support.h"
#include "modules/ug_patch_automator.h"
#include "registry/HostControls.h"
#include "registry/UgDatabase.h"
#include "sdk/InstallSdkServices.h"

using namespace engine_test;
namespace p = engine_test::patch;

namespace
{
/// Records every value its "Time/..." pins are sent, with the sample it arrives on.
class TimeListener : public ug_base
{
public:
    // Pin order matters here: updates are stored by pin index, so songPin, bpmPin and playingPin
    // below must follow the order of these Pin elements.
    static constexpr const char* xml = R"(<PluginList><Plugin id="Test Time Listener" name="Time Listener" category="Test">
      <Audio>
        <Pin name="SongPosition" datatype="float" hostConnect="Time/SongPosition" />
        <Pin name="BPM" datatype="float" hostConnect="Time/BPM" />
        <Pin name="Playing" datatype="float" hostConnect="Time/TransportPlaying" />
      </Audio></Plugin></PluginList>)";

    // One pin change: the engine's timestamp, the pin's index and the value it held at that
    // moment.
    struct Update
    {
        int64_t time;
        int pin;
        float value;
    };

    ug_base* Create() override { return new TimeListener; }
    void SetupDynamicPlugs() override { SetupDynamicPlugs2(); }
    // Reads the pin's value as it changes, because a later change overwrites it. Pins without a
    // value variable are skipped, since there is nothing to read through.
    void onSetPin(int64_t time, UPlug* pin, state_type) noexcept override
    {
        if (pin->valueVariable)
            updates.push_back({time, pin->PlugIndex, *pin->Value<float>()});
    }
    // Filters the log by pin and keeps arrival order, so tests can index the result as first,
    // second and so on. The result is a copy, unaffected by later blocks.
    std::vector<Update> of(int pin) const
    {
        std::vector<Update> found;
        for (const Update& u : updates)
            if (u.pin == pin)
                found.push_back(u);
        return found;
    }

    // A plain vector is enough because the harness tests call the engine and read the log from the
    // same thread, between blocks.
    std::vector<Update> updates;
};

// Can be called repeatedly, as each TimedPatch does: the function-local static registers the
// plug-in once per process and keeps the outcome. It returns void because ASSERT_TRUE needs that,
// so a failure here ends this function but not its caller.
void registerTimeListener()
{
    modules_test::registerModuleKinds();
    installSdkServices();
    static const bool registered =
        internalSdk::RegisterPlugin([]() -> ug_base* { return new TimeListener; }, TimeListener::xml) != 0;
    ASSERT_TRUE(registered);
}

/// A parameter on a host control; `controllerId` < 0 leaves it without a timing controller.
std::string timeParameter(int handle, int hostControl, int32_t controllerId, const char* value = "0")
{
    // Appended, not added: GCC 12 at -O3 sees a bound error in a sum that starts with a literal.
    std::string text = "<Parameter DataType=\"22\" Handle=\"";
    text.append(std::to_string(handle)).append("\" HostControl=\"").append(std::to_string(hostControl));
    text.append("\" Module=\"-1\"");
    // Zero and above write the MIDI attribute; a negative id omits it altogether, which is how the
    // tests get a parameter on the same host control that receives no timing.
    if (controllerId >= 0)
        text.append(" MIDI=\"").append(std::to_string(controllerId)).append("\"");
    return text.append("><patch-list><s>").append(value).append("</s></patch-list></Parameter>");
}

my_VstTimeInfo hostTime(double tempo, double position, bool playing)
{
    my_VstTimeInfo info;
    info.flags = my_VstTimeInfo::tempoValid | my_VstTimeInfo::timeSignatureValid |
                 (playing ? my_VstTimeInfo::transportPlaying : 0);
    info.tempo = tempo;
    info.ppqPos = position;
    info.timeSigNumerator = 4;
    info.timeSigDenominator = 4;
    return info;
}

// Handle given to the listener module in the patch, and used to find it again in the built engine.
constexpr int listener = 5;
constexpr int songPin = 0;
constexpr int bpmPin = 1;
constexpr int playingPin = 2;

// An engine with one listener and the given parameters, already open and past its first block, so
// the log holds only what the test itself causes. The constructor uses EXPECT because gtest's
// ASSERT macros cannot be used in constructors.
struct TimedPatch
{
    explicit TimedPatch(const std::string& parameters, float rate = 48000.0f) : engine(rate, 96)
    {
        registerTimeListener();
        EXPECT_TRUE(engine.build(
            p::document(p::modules(p::module("Test Time Listener", listener)) + p::patchManager(parameters))));
        engine.open();
        module = engine.module<TimeListener>(listener);
        EXPECT_NE(module, nullptr);
        engine.process(96); // the initial values arrive in the first block
        if (module)
            module->updates.clear();
    }
    // Rounds up to whole blocks of 96: run(100) processes 192 samples. Tests add a block or two to
    // their sample counts so that an event due exactly at the end still falls inside a processed
    // block.
    void run(int samples)
    {
        for (int done = 0; done < samples; done += 96)
            engine.process(96);
    }

    EngineHarness engine;
    // Points at the module inside engine, so it must not be used after engine is gone.
    TimeListener* module = nullptr;
};

TEST(PatchAutomator, ServicePeriodIsWholeBlocksAboutSixtyTimesASecond)
{
    const struct
    {
        float rate;
        int32_t block;
        // The period is a sixtieth of a second rounded down to whole blocks, but at least one
        // block. At 44100 Hz that is 735 samples, or 7 blocks of 96, giving 672; with blocks of
        // 4096 none fits, so one block is used. A rate of 0 also yields one block rather than a
        // period of 0.
        int32_t period;
    } cases[] = {{44100.0f, 96, 672}, {48000.0f, 96, 768}, {44100.0f, 4096, 4096}, {0.0f, 96, 96}};
    for (const auto& c : cases)
        EXPECT_EQ(ug_patch_automator::servicePeriod(c.rate, c.block), c.period) << c.rate << " Hz, " << c.block;
}

TEST(PatchAutomator, TopLevelAutomatorServicesTheGuiRingOnItsPeriod)
{
    modules_test::registerModuleKinds();
    // A nested container with a parameter set of its own has an automator too, which must not service.
    const std::string patches[] = {
        p::document(p::modules(p::module("Test Recorder", 4))),
        p::document(p::modules(p::module("Container", 20, p::patchManager()))),
    };
    for (const std::string& patch : patches)
    {
        EngineHarness engine(44100.0f, 96);
        ASSERT_TRUE(engine.build(patch));
        engine.open();
        for (int block = 0; block < 40; ++block)
            engine.process(96);
        // 40 blocks are 3840 samples, room for services at 672, 1344, 2016, 2688 and 3360. If the
        // nested container's automator serviced as well, the extra entries would break the even
        // spacing checked below.
        const std::vector<int64_t>& times = engine.shell().serviceTimes;
        ASSERT_GE(times.size(), 4u);
        EXPECT_EQ(times.front(), 672);
        for (size_t i = 1; i < times.size(); ++i)
            EXPECT_EQ(times[i] - times[i - 1], 672) << "service " << i;
    }
}

TEST(PatchAutomator, SongPositionAnnouncedOnTheSampleEachBeatIsReached)
{
    TimedPatch patch(timeParameter(30, HC_TIME_SONG_POSITION, 0x0A000000));
    my_VstTimeInfo info = hostTime(120.0, 0.0, true);
    const int64_t start = patch.engine.master().SampleClock(); // position 0
    patch.engine.master().UpdateTempo(&info);
    patch.run(3 * 24000 + 96);
    // At 120 beats per minute and 48000 Hz a beat lasts 24000 samples. The starting position 0
    // brings no update, so the first entry is beat 1; beat 3, at 72000, opens the last of the 751
    // blocks.
    const auto positions = patch.module->of(songPin);
    ASSERT_EQ(positions.size(), 3u);
    for (int beat = 1; beat <= 3; ++beat)
    {
        EXPECT_EQ(positions[beat - 1].time, start + beat * 24000) << beat;
        EXPECT_FLOAT_EQ(positions[beat - 1].value, static_cast<float>(beat));
    }
}

TEST(PatchAutomator, CycleWrapsToItsStartPlusTheOvershoot)
{
    TimedPatch patch(timeParameter(30, HC_TIME_SONG_POSITION, 0x0A000000));
    my_VstTimeInfo info = hostTime(120.0, 7.5, true);
    info.flags |= 0x4 | 0x1000;
    info.cycleStartPos = 4.0;
    info.cycleEndPos = 8.0;
    const int64_t start = patch.engine.master().SampleClock();
    patch.engine.master().UpdateTempo(&info);
    patch.run(12000 + 24000 + 192);
    const auto positions = patch.module->of(songPin);
    ASSERT_GE(positions.size(), 3u);
    EXPECT_FLOAT_EQ(positions[0].value, 7.5f); // the host's jump, announced at once
    // The jump to 7.5 is off the beat, yet it is expected on the very sample where the new time
    // was given, not at the next beat.
    EXPECT_EQ(positions[0].time, start);
    // 0.5 quarter notes are 12000 samples; rounding may put the wrap on the sample after.
    const double perSample = 120.0 / (48000.0 * 60.0);
    EXPECT_NEAR(static_cast<double>(positions[1].time), static_cast<double>(start + 12000), 1.0);
    EXPECT_GE(positions[1].value, 4.0f);
    // One sample advances the position by 120 / 2880000, about 0.0000417 quarter notes. The extra
    // one percent leaves room for rounding to float.
    EXPECT_LT(positions[1].value, 4.0f + perSample * 1.01) << "4 plus the overshoot of less than a sample";
    EXPECT_NEAR(static_cast<double>(positions[2].time), static_cast<double>(start + 12000 + 24000), 1.0);
    EXPECT_NEAR(positions[2].value, 5.0f, perSample * 1.01) << "the running position continues from the wrap";
}

TEST(PatchAutomator, TempoAndTransportNeedATimingParameter)
{
    const struct
    {
        const char* what;
        int32_t bpmController;
        size_t bpmUpdates;
        size_t playingUpdates;
    } cases[] = {
        {"timing parameter: the first call announces tempo and transport", 0x08000000, 1, 1},
        {"no timing parameter: nothing is sent", -1, 0, 0},
    };
    for (const auto& c : cases)
    {
        // Both parameters gain or lose their controller together. The playing slot starts at 1
        // while the host reports stopped.
        TimedPatch patch(timeParameter(30, HC_TIME_BPM, c.bpmController) +
                         timeParameter(31, HC_TIME_TRANSPORT_PLAYING, c.bpmController < 0 ? -1 : 0x09000000, "1"));
        my_VstTimeInfo info = hostTime(90.0, 0.0, false);
        patch.engine.master().UpdateTempo(&info);
        patch.run(96);
        const auto bpm = patch.module->of(bpmPin);
        const auto playing = patch.module->of(playingPin);
        EXPECT_EQ(bpm.size(), c.bpmUpdates) << c.what;
        EXPECT_EQ(playing.size(), c.playingUpdates) << c.what;
        if (!bpm.empty())
        {
            EXPECT_FLOAT_EQ(bpm.front().value, 90.0f);
        }
        if (!playing.empty())
        {
            EXPECT_FLOAT_EQ(playing.front().value, 0.0f) << "stopped, announced although the slot held 1";
        }
    }
}

TEST(PatchAutomator, TempoOfZeroMarkedValidCountsAsOneTwenty)
{
    TimedPatch patch(timeParameter(30, HC_TIME_BPM, 0x08000000) + timeParameter(31, HC_TIME_SONG_POSITION, 0x0A000000));
    my_VstTimeInfo info = hostTime(0.0, 0.0, true);
    const int64_t start = patch.engine.master().SampleClock();
    // Keeps anything written to stderr during the call out of the test output. The capture must be
    // ended by the matching Get call, whose text is discarded.
    testing::internal::CaptureStderr();
    patch.engine.master().UpdateTempo(&info);
    testing::internal::GetCapturedStderr();
    patch.run(24000 + 96);
    const auto bpm = patch.module->of(bpmPin);
    ASSERT_EQ(bpm.size(), 1u);
    EXPECT_FLOAT_EQ(bpm.front().value, 120.0f);
    const auto positions = patch.module->of(songPin);
    ASSERT_EQ(positions.size(), 1u);
    // The beat landing after 24000 samples shows that 120 also drives the running position, and is
    // not merely the value announced.
    EXPECT_EQ(positions.front().time, start + 24000);
}

TEST(AudioMasterPreset, PluginTakesTheHostPresetAtTheNextCallback)
{
    // Copies the float's bytes in native order, the raw form in which the preset holds its values
    // and from which the test later reads them back with memcpy.
    const auto raw = [](float value) { return std::string(reinterpret_cast<const char*>(&value), sizeof value); };
    const auto presetOf = [&](float value) {
        auto preset = std::make_unique<DawPreset>();
        // Handle 77 has no parameter in these patches, so the preset also carries an entry with
        // nowhere to go; handle 30 must still be applied.
        preset->params = {{30, {raw(value)}}, {77, {raw(1.0f)}}};
        return preset;
    };
    const std::string parameter = "<Parameter DataType=\"22\" Handle=\"30\" RangeMaximum=\"1\"/>";
    {
        EngineHarness engine;
        engine.shell().setEditor(false);
        // The plug-in's parameters belong to the container inside the root.
        ASSERT_TRUE(engine.build(p::document(p::modules(p::module("Container", 20, p::patchManager(parameter))))));
        engine.open();
        auto* manager = dynamic_cast<DspPatchManager*>(engine.master().rootParameterSet());
        ASSERT_NE(manager, nullptr);
        EXPECT_TRUE(engine.master().SetPresetUnsafe(presetOf(0.25f)));
        EXPECT_TRUE(engine.master().SetPresetUnsafe(presetOf(0.75f))); // supersedes the one not yet taken
        float value = 0.0f;
        std::memcpy(&value, manager->GetParameter(30)->GetValueRaw2(0, 0).data(), sizeof value);
        EXPECT_EQ(value, 0.0f) << "nothing before the callback";
        engine.process(96);
        std::memcpy(&value, manager->GetParameter(30)->GetValueRaw2(0, 0).data(), sizeof value);
        EXPECT_EQ(value, 0.75f);
    }
    {
        EngineHarness editor;
        ASSERT_TRUE(editor.build(p::document(p::patchManager(parameter))));
        editor.open();
        // With the shell left in its default editor mode the host's preset is refused, and the
        // call reports that by returning false.
        EXPECT_FALSE(editor.master().SetPresetUnsafe(presetOf(0.5f)));
    }
}
} // namespace

namespace
{
// Written by the listener inside the running engine and polled by the test, hence atomic. The
// start value of -1 matches neither 0.5 nor 0.25, so a wait cannot succeed before a value really
// arrives.
std::atomic<float> heardPortamento{-1.0f};

/// Publishes its "Portamento" host-control value to the test thread.
class PortamentoListener : public ug_base
{
public:
    static constexpr const char* xml = R"(<PluginList><Plugin id="Test Portamento Listener" name="Portamento Listener" category="Test">
      <Audio><Pin name="Portamento" datatype="float" hostConnect="Portamento" /></Audio></Plugin></PluginList>)";
    ug_base* Create() override { return new PortamentoListener; }
    void SetupDynamicPlugs() override { SetupDynamicPlugs2(); }
    void onSetPin(int64_t, UPlug* pin, state_type) noexcept override
    {
        if (pin->valueVariable)
            heardPortamento = *pin->Value<float>();
    }
};

TEST(PatchAutomator, ServicesTheRealGuiRingInARun)
{
    using namespace runtime_test;
    registerTimeListener();
    registerRuntimeTestModules();
    static const bool registered = internalSdk::RegisterPlugin([]() -> ug_base* { return new PortamentoListener; },
                                                               PortamentoListener::xml) != 0;
    ASSERT_TRUE(registered);
    heardPortamento = -1.0f;

    FakeApplication application;
    IO_None driver;
    driver.MakeDriverList();
    driver.setSampleRate(44100);
    driver.setRealTime(false);
    SynthRuntime_editor runtime(&application);
    application.setRuntime(&runtime);
    resetProbes();
    const std::string patch =
        p::document(p::modules(p::module("Test Source", 2) + p::module("Test Sound Out", 3) +
                               p::module("Test Probe", 4) + p::module("Test Portamento Listener", 5)) +
                    p::lines(p::line(2, 0, 3, 0)) +
                    p::patchManager(timeParameter(30, HC_PORTAMENTO, -1, "0.5")));
    ASSERT_TRUE(startPatch(runtime, driver, patch));
    // Waiting for the patch's own 0.5 first proves that the parameter reaches the pin, so the
    // later 0.25 can only come from the queue.
    ASSERT_TRUE(tickUntil(application, [] { return heardPortamento.load() == 0.5f; }));

    // The editor's records: a bad "ppc" (too short) dropped whole, then a good one behind it.
    auto& queue = runtime.MessageQueToDsp();
    // A record is three 32-bit integers, namely parameter handle, message id and payload size in
    // bytes, followed by the payload. Send comes after both parts have been pushed.
    const auto push = [&](const std::vector<uint8_t>& payload) {
        const int32_t header[3] = {30, id_to_long("ppc"), static_cast<int32_t>(payload.size())};
        queue.pushString(sizeof header, header);
        if (!payload.empty())
            queue.pushString(static_cast<int32_t>(payload.size()), payload.data());
        queue.Send();
    };
    const float value = 0.25f;
    std::vector<uint8_t> good(sizeof value);
    std::memcpy(good.data(), &value, sizeof value);
    // Two bytes cannot hold a float, though the header states the size correctly. A reader that
    // took four bytes anyway would eat into the next header and lose its place, so hearing 0.25
    // shows that exactly this record was skipped.
    push({0x01, 0x02});
    push(good);
    EXPECT_TRUE(tickUntil(application, [] { return heardPortamento.load() == 0.25f; }));
    EXPECT_EQ(probe(4).samples > 0, true);
    runtime.Stop();
}
} // namespace
