// Sound In and Sound Out: the driver's channels, the fades and the refusals.

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <vector>

#include "engine/UPlug.h"
#include "engine/fake_audio_master.h"
#include "engine/harness/EngineHarness.h"
#include "module_test_support.h"
#include "modules/oversampling_check.h"
#include "modules/ug_soundcard_in.h"
#include "modules/ug_soundcard_out.h"
#include "registry/UgDatabase.h"

using namespace engine_test;
namespace p = engine_test::patch;

namespace
{
// Handles of the modules in the patches below. The numbers from 10 up are left to the sources that
// soundOutPatch creates.
constexpr int source = 2;
constexpr int soundOut = 3;
constexpr int soundIn = 4;
constexpr int recorder = 5;

/// `count` pins of the auto-duplicated kind.
std::string autoPins(int count)
{
    // Callers usually ask for one pin more than they wire, so the tests also show that an unwired
    // last pin is not counted as a channel.
    std::string pins;
    for (int i = 0; i < count; ++i)
        pins += "<Plug AutoCopy=\"0\"/>";
    return p::plugs(pins);
}

/// Driver output channels, prefilled with a value no module writes.
struct DriverOutputs
{
    // It differs from every level used here and from silence, so a channel that was skipped can be
    // told from one that was written with zeros.
    static constexpr float untouched = 9.0f;

    DriverOutputs(int channels, int frames)
        : samples(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(frames), untouched))
    {
    }
    // The pointers lead into samples and stay valid as long as its vectors are not resized.
    // reset() refills them in place, so a list taken earlier would still hold.
    std::vector<float*> pointers()
    {
        std::vector<float*> list;
        for (auto& channel : samples)
            list.push_back(channel.data());
        return list;
    }
    // Called between callbacks so that samples left from the previous one cannot pass for new
    // output.
    void reset()
    {
        for (auto& channel : samples)
            std::fill(channel.begin(), channel.end(), untouched);
    }

    std::vector<std::vector<float>> samples;
};

/// Levels of the sources 10, 11, ...: exact in binary.
constexpr float levels[] = {0.125f, 0.25f, 0.375f, 0.5f};
// Must match levels entry by entry: the text goes into the patch and the number into the
// expectation. With four entries, soundOutPatch can wire at most four inputs.
constexpr const char* levelTexts[] = {"0.125", "0.25", "0.375", "0.5"};

/// Sources 10, 11, ... at `levels` wired to the given inputs of a Sound Out with `pins` pins. A source's
/// level is its "Level" default: the default setter delivers it at the first sample.
std::string soundOutPatch(int pins, const std::vector<int>& wiredInputs)
{
    // For example, 4 pins and inputs {0, 2} give source 10 at 0.125 on input 0 and source 11 at
    // 0.25 on input 2, leaving inputs 1 and 3 open.
    std::string modules = p::module("Sound Out", soundOut, autoPins(pins));
    std::string wires;
    for (size_t i = 0; i < wiredInputs.size(); ++i)
    {
        const int id = 10 + static_cast<int>(i);
        modules += p::module("Test Source", id, p::plugs(p::pinDefault(1, levelTexts[i])));
        wires += p::line(id, 0, soundOut, wiredInputs[i]);
    }
    return p::document(p::modules(modules) + p::lines(wires));
}

// Registers the module kinds but builds nothing, so each test chooses its own patch. One harness
// serves one patch, and the test that loops over several cases makes its own.
class SoundOut : public ::testing::Test
{
protected:
    SoundOut() { modules_test::registerModuleKinds(); }

    /// Builds a Sound Out with one source at 0.125 on its first pin and opens it, at 48 kHz with 96-sample blocks.
    void buildSingle()
    {
        ASSERT_TRUE(engine.build(soundOutPatch(2, {0})));
        engine.open();
    }
    /// One callback of 96 frames on one driver channel; its samples.
    std::vector<float> callback()
    {
        // The buffer is new for each callback, so a channel the module does not write comes back
        // as 9.
        DriverOutputs outputs(1, 96);
        engine.process(96, outputs.pointers());
        return outputs.samples[0];
    }

    // At 48 kHz the 240-sample fade lasts 5 ms and spans two and a half blocks.
    EngineHarness engine{48000.0f, 96};
};
} // namespace

TEST_F(SoundOut, FadesInOverTwoHundredFortySamplesFromOneStepAboveSilence)
{
    buildSingle();
    auto* out = engine.module<ug_soundcard_out>(soundOut);
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(engine.shell().ioModules.size(), 1u);
    EXPECT_EQ(dynamic_cast<ug_soundcard_out*>(engine.shell().ioModules[0]), out);
    // The patch gives the module two pins, but one of them is wired, and the count follows the
    // wiring.
    EXPECT_EQ(out->getAudioOutputCount(), 1);

    std::vector<float> heard;
    // Three callbacks give 288 samples, enough to hold the whole fade of 240 and some steady
    // signal after it.
    for (int i = 0; i < 3; ++i)
    {
        const std::vector<float> block = callback();
        heard.insert(heard.end(), block.begin(), block.end());
    }
    // The gain is stepped before it is applied: the first sample already has a gain of 1/240,
    // about 0.00052 at this level.
    EXPECT_FLOAT_EQ(heard[0], 0.125f / 240.0f);
    // The source is constant, so the output follows the gain, and sorted samples mean a ramp
    // without dips.
    EXPECT_TRUE(std::is_sorted(heard.begin(), heard.end()));
    // Counting from a gain of 1/240 at index 0, full level is due at index 239. The bounds leave
    // room for rounding in the ramp.
    const auto full = std::find(heard.begin(), heard.end(), 0.125f) - heard.begin();
    EXPECT_GE(full, 238);
    EXPECT_LE(full, 241);
    EXPECT_TRUE(std::all_of(heard.begin() + full, heard.end(), [](float s) { return s == 0.125f; }));

    // From the call in which the gain reached 1 on: a plain copy.
    EXPECT_EQ(out->process_function, static_cast<ug_base::process_func_ptr>(&ug_soundcard_out::sub_process<false>));
    // The level is changed directly in the source. The next callback must carry the new value from
    // its first sample, with no fade left to scale it.
    engine.module<TestSource>(10)->level = -0.3f;
    const std::vector<float> steady = callback();
    EXPECT_TRUE(std::all_of(steady.begin(), steady.end(), [](float s) { return s == -0.3f; }));
}

TEST_F(SoundOut, AStopFadesOutFromOneStepBelowFullAndReportsCompletionAtEveryCallFromZeroOn)
{
    buildSingle();
    // Four callbacks are 384 samples, well past the fade-in. The fifth confirms full level, so
    // that the fade-out starts from a known gain.
    for (int i = 0; i < 4; ++i)
        callback();
    ASSERT_EQ(callback().back(), 0.125f);

    engine.master().TriggerShutdown();
    std::vector<float> heard;
    int callbacksUntilDone = 0;
    // The limit of ten callbacks ends the loop if completion is not reported, and the assertion
    // after it then fails instead of the test hanging.
    while (engine.shell().fadeOutsCompleted == 0 && callbacksUntilDone < 10)
    {
        const std::vector<float> block = callback();
        heard.insert(heard.end(), block.begin(), block.end());
        ++callbacksUntilDone;
    }
    ASSERT_EQ(engine.shell().fadeOutsCompleted, 1);
    // The first sample after the stop already has a gain of 239/240.
    EXPECT_FLOAT_EQ(heard[0], 0.125f * (1.0f - 1.0f / 240.0f));
    // Sorted when read backwards means that the level falls or holds, without rising again.
    EXPECT_TRUE(std::is_sorted(heard.rbegin(), heard.rend()));
    // Gain 0 is due at index 239, which lies in the third block (192 to 287). This is why three
    // callbacks are expected below.
    const auto silent = std::find(heard.begin(), heard.end(), 0.0f) - heard.begin();
    EXPECT_GE(silent, 238);
    EXPECT_LE(silent, 241);
    EXPECT_EQ(callbacksUntilDone, 3); // the level reaches 0 in the third call

    // The count starts at 2 because the fade's own end was the first report. Each further silent
    // callback adds one more, so the shell must expect repeated reports.
    for (int i = 2; i <= 4; ++i)
    {
        const std::vector<float> block = callback();
        EXPECT_TRUE(std::all_of(block.begin(), block.end(), [](float s) { return s == 0.0f; }));
        EXPECT_EQ(engine.shell().fadeOutsCompleted, i);
    }
}

TEST_F(SoundOut, AStopDuringTheFadeInRestartsTheRampFromOneStepBelowFull)
{
    buildSingle();
    const std::vector<float> first = callback();
    // After 96 of 240 steps the gain is 0.4 and the level about 0.05, so the stop really falls in
    // the middle of the fade-in.
    ASSERT_LT(first.back(), 0.0625f);
    engine.master().TriggerShutdown();
    const std::vector<float> second = callback();
    // The fade-out does not continue from the gain reached: the level goes from about 0.05 to
    // 0.1245 and falls from there.
    EXPECT_FLOAT_EQ(second[0], 0.125f * (1.0f - 1.0f / 240.0f));
    EXPECT_LT(second.back(), second[0]);
}

TEST_F(SoundOut, DriverChannelsBeyondTheWiredInputsAreSilentAndInputsBeyondTheChannelsUnheard)
{
    struct Case
    {
        const char* what;
        int pins;
        std::vector<int> wired;  ///< input pins fed by the sources at `levels`
        int channels;
        std::vector<float> heard; ///< per driver channel once steady
    };
    // In the last case input 1 is open but lies below the last wired one, so its driver channel is
    // written with silence and the module counts three outputs.
    const Case cases[] = {
        {"four inputs, two channels", 5, {0, 1, 2, 3}, 2, {levels[0], levels[1]}},
        {"two inputs, eight channels", 3, {0, 1}, 8, {levels[0], levels[1], 0, 0, 0, 0, 0, 0}},
        {"inputs 0 and 2, input 1 unwired", 4, {0, 2}, 4, {levels[0], 0, levels[1], 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EngineHarness run(48000.0f, 96);
        ASSERT_TRUE(run.build(soundOutPatch(c.pins, c.wired)));
        run.open();
        // The count is the highest wired input plus one. Taking back() relies on the wired lists
        // being in ascending order.
        EXPECT_EQ(run.module<ug_soundcard_out>(soundOut)->getAudioOutputCount(), c.wired.back() + 1);

        DriverOutputs outputs(c.channels, 96);
        // Four callbacks outlast the fade-in. The buffers are reset each time, so the checks see
        // the last callback alone.
        for (int i = 0; i < 4; ++i)
        {
            outputs.reset();
            run.process(96, outputs.pointers());
        }
        for (int ch = 0; ch < c.channels; ++ch)
        {
            const auto& samples = outputs.samples[static_cast<size_t>(ch)];
            const float expected = c.heard[static_cast<size_t>(ch)];
            // A channel that was not written would hold 9 and fail here, even where silence is
            // expected.
            EXPECT_TRUE(std::all_of(samples.begin(), samples.end(), [&](float s) { return s == expected; }))
                << "channel " << ch << " holds " << samples.front();
        }
    }
}

TEST_F(SoundOut, WithoutAWiredInputItNeitherRegistersNorWritesAndAStopCompletesAtOnce)
{
    ASSERT_TRUE(engine.build(p::document(p::modules(p::module("Sound Out", soundOut, autoPins(2))))));
    engine.open();
    EXPECT_TRUE(engine.shell().ioModules.empty());
    EXPECT_EQ(engine.master().audioOutputModule(), nullptr);

    DriverOutputs outputs(2, 96);
    engine.process(96, outputs.pointers());
    // The module leaves the driver's buffer as it found it and does not write silence into it.
    EXPECT_EQ(outputs.samples[0].front(), DriverOutputs::untouched);
    // There is no output module whose fade could be waited for, so the first callback after the
    // stop already reports completion.
    engine.master().TriggerShutdown();
    engine.process(96, outputs.pointers());
    EXPECT_EQ(engine.shell().fadeOutsCompleted, 1);
}

TEST_F(SoundOut, EverySoundOutWithAWiredInputRegistersOnceSoTheHostSeesTheSecond)
{
    ASSERT_TRUE(engine.build(p::document(
        p::modules(p::module("Test Source", source) + p::module("Sound Out", soundOut, autoPins(2)) +
                   p::module("Sound Out", 6, autoPins(2)) + p::module("Sound Out", 7, autoPins(1))) +
        p::lines(p::line(source, 0, soundOut, 0) + p::line(source, 0, 6, 0)))));
    engine.open();
    // Modules 3 and 6 share one source and both register. Module 7 has no wire and stays out, so
    // the count is two, not three.
    ASSERT_EQ(engine.shell().ioModules.size(), 2u);
    auto* first = dynamic_cast<ug_soundcard_out*>(engine.shell().ioModules[0]);
    auto* second = dynamic_cast<ug_soundcard_out*>(engine.shell().ioModules[1]);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
}

TEST_F(SoundOut, ADriverChannelWithoutABufferIsSkippedAndAFadeOutStillEnds)
{
    buildSingle();
    DriverOutputs second(1, 96);
    // The wired input belongs to channel 0, whose pointer is null. Channel 1 has a buffer but no
    // input.
    std::vector<float*> outputs{nullptr, second.samples[0].data()};
    for (int i = 0; i < 4; ++i)
        engine.process(96, outputs);
    EXPECT_EQ(second.samples[0].back(), 0.0f); // the second channel has no input
    engine.master().TriggerShutdown();
    // Three callbacks cover the 240 steps. A single completion shows that the gain advances
    // although no samples are written for the wired channel.
    for (int i = 0; i < 3; ++i)
        engine.process(96, outputs);
    EXPECT_EQ(engine.shell().fadeOutsCompleted, 1);
}

// The module is queried after open. It sends no MIDI and accordingly returns no MIDI buffer, and
// it adds no latency of its own.
TEST_F(SoundOut, InterfaceAnswers)
{
    buildSingle();
    auto* out = engine.module<ug_soundcard_out>(soundOut);
    EXPECT_FALSE(out->sendsMidi());
    EXPECT_EQ(out->getMidiOutputBuffer(), nullptr);
    EXPECT_EQ(out->getSilenceFlags(0, 2), 0xFFFFFFFFu);
    EXPECT_EQ(out->getOverallPluginLatencySamples(), 0);
    EXPECT_NE(out->flags & UgFlags::POLYPHONIC_AGGREGATOR, 0u);
}

// ---------------------------------------------------------------------------

TEST(SoundIn, LoopedToSoundOutTheDriverInputComesBackUnchangedAcrossSplitCallbacks)
{
    modules_test::registerModuleKinds();
    EngineHarness engine(48000.0f, 96);
    ASSERT_TRUE(engine.build(p::document(
        p::modules(p::module("Sound In", soundIn, autoPins(2)) + p::module("Sound Out", soundOut, autoPins(2))) +
        p::lines(p::line(soundIn, 0, soundOut, 0)))));
    engine.open();
    auto* in = engine.module<ug_soundcard_in>(soundIn);
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->getAudioInputCount(), 1);
    EXPECT_EQ(engine.shell().ioModules.size(), 2u);

    // 150 frames per callback against 96-sample blocks: every callback is cut in two or three.
    std::vector<float> input(150);
    DriverOutputs outputs(1, 150);
    // The ramp runs on across callbacks, so no two samples are alike, and a dropped, repeated or
    // shifted piece would show in the comparison. The first callback is cut at 96, the second at
    // 192 and 288.
    float next = 0.001f;
    for (int callback = 0; callback < 8; ++callback)
    {
        for (float& s : input)
            s = (next += 0.001f);
        outputs.reset();
        engine.process(150, outputs.pointers(), {input.data()});
        // Two callbacks are 300 samples, past the 240 of Sound Out's fade-in. From then on the
        // whole buffer must match exactly.
        if (callback >= 2) // after the fade-in
        {
            EXPECT_EQ(outputs.samples[0], input) << "callback " << callback;
        }
    }
}

TEST(SoundIn, WiredPinsWithoutADriverChannelAreSilentAndPinsAboveTheLastWiredOneStatic)
{
    modules_test::registerModuleKinds();
    EngineHarness engine(44100.0f, 96);
    ASSERT_TRUE(engine.build(p::document(
        p::modules(p::module("Sound In", soundIn, autoPins(3)) + p::module("Test Recorder", recorder)) +
        p::lines(p::line(soundIn, 0, recorder, 0) + p::line(soundIn, 1, recorder, 6)))));
    engine.open();
    auto* in = engine.module<ug_soundcard_in>(soundIn);
    EXPECT_EQ(in->getAudioInputCount(), 2);
    // The states are read after open and before any callback. The two wired pins count as
    // streaming whether or not a driver channel will feed them.
    EXPECT_EQ(in->plugs[0]->state, ST_RUN);
    EXPECT_EQ(in->plugs[1]->state, ST_RUN);
    EXPECT_EQ(in->plugs[2]->state, ST_STATIC);
    EXPECT_FALSE(in->wantsMidi());

    std::vector<float> input(96, 0.75f);
    // No output channels and one input channel are passed, so the second wired pin has no source.
    engine.process(96, {}, {input.data()});
    const float* pin0 = engine.audio(soundIn, 0);
    const float* pin1 = engine.audio(soundIn, 1);
    ASSERT_NE(pin0, nullptr);
    ASSERT_NE(pin1, nullptr);
    EXPECT_TRUE(std::all_of(pin0, pin0 + 96, [](float s) { return s == 0.75f; }));
    EXPECT_TRUE(std::all_of(pin1, pin1 + 96, [](float s) { return s == 0.0f; }));
    // The recorder's samples match the input from the first one on: Sound In applies no fade and
    // no delay.
    EXPECT_EQ(engine.module<TestRecorder>(recorder)->samples, input);
}

TEST(SoundIn, RegistersAlsoWithNothingWired)
{
    modules_test::registerModuleKinds();
    EngineHarness engine;
    ASSERT_TRUE(engine.build(p::document(p::modules(p::module("Sound In", soundIn, autoPins(1))))));
    engine.open();
    // Sound Out stays unregistered without a wire, but Sound In is registered and known to the
    // master even then.
    ASSERT_EQ(engine.shell().ioModules.size(), 1u);
    EXPECT_NE(dynamic_cast<ug_soundcard_in*>(engine.shell().ioModules[0]), nullptr);
    EXPECT_EQ(engine.master().audioInputModule(), engine.module<ug_soundcard_in>(soundIn));
}

// ---------------------------------------------------------------------------

namespace
{
/// Stands in for an oversampler: a container module that is the master of the modules inside it.
class StandInOversampler : public ug_base, public enginetest::FakeAudioMaster
{
public:
    // It derives from both bases so that the master pointer handed to a module belongs to an
    // object that is itself a module. The shell collects the messages posted through it.
    explicit StandInOversampler(IMvShellDsp* shell) : FakeAudioMaster(shell) {}
    ug_base* Create() override { return nullptr; }
    // Keeps the caller in a list, so that the test can assert that nobody registered.
    int RegisterIoModule(ISpecialIoModule* module) override
    {
        registered.push_back(module);
        return 0;
    }

    std::vector<ISpecialIoModule*> registered;
};

/// A module from the database, inside the stand-in oversampler, with one audio pin wired to `partner`.
std::unique_ptr<ug_base> buildInside(const wchar_t* id, StandInOversampler& oversampler, UPlug& partner)
{
    std::unique_ptr<ug_base> module(CModuleFactory::Instance()->GetById(id)->BuildSynthOb());
    // The cast picks the master side of the object, which has two bases.
    module->audioMaster = static_cast<IMvAudioMaster*>(&oversampler);
    // The pin takes the direction opposite to its partner's: an output partner gives the module an
    // input. Both ends are then linked by hand, as no patch build does it here.
    auto* pin = new UPlug(module.get(), partner.Direction == DR_OUT ? DR_IN : DR_OUT, DT_AUDIO);
    module->AddPlug(pin);
    pin->connections.push_back(&partner);
    partner.connections.push_back(pin);
    return module;
}
} // namespace

TEST(SoundCardModules, InsideAnOversamplerPostTheRefusalStaySilentAndDoNotRegister)
{
    modules_test::registerModuleKinds();
    StandInShell shell;
    StandInOversampler oversampler(&shell);
    // The neighbour and its two pins are declared before the modules, so they outlive them when
    // the scope ends.
    TestRecorder neighbour;
    UPlug neighbourOut(&neighbour, DR_OUT, DT_AUDIO);
    UPlug destination(&neighbour, DR_IN, DT_AUDIO);

    std::unique_ptr<ug_base> out = buildInside(L"Sound Out", oversampler, neighbourOut);
    std::unique_ptr<ug_base> in = buildInside(L"Sound In", oversampler, destination);
    EXPECT_TRUE(insideOversampler(*out));
    out->Open();
    in->Open();

    EXPECT_TRUE(oversampler.registered.empty());
    // Both modules must fall back to the empty process function, and their channel counts stay 0
    // although each has a connected pin.
    EXPECT_EQ(out->process_function, static_cast<ug_base::process_func_ptr>(&ug_base::process_nothing));
    EXPECT_EQ(in->process_function, static_cast<ug_base::process_func_ptr>(&ug_base::process_nothing));
    EXPECT_EQ(dynamic_cast<ug_soundcard_out*>(out.get())->getAudioOutputCount(), 0);
    EXPECT_EQ(dynamic_cast<ug_soundcard_in*>(in.get())->getAudioInputCount(), 0);

    // Sound In's pins report static.
    const MorvalentEvent* state = neighbour.FirstEvent();
    // Opening Sound In sends the state of its pin to the connected module, so the neighbour's
    // first event must be the streaming stop.
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->eventType, MvEventType::PinStreamingStop);

    const std::vector<std::wstring> texts = modules_test::messageBoxTexts(shell.takeGuiRecords());
    // One message for each refused module. The text is compared from its end because what comes
    // before it may differ between the two.
    ASSERT_EQ(texts.size(), 2u);
    for (const std::wstring& text : texts)
        EXPECT_TRUE(text.ends_with(L" : This module can't be oversampled. Please move it out of oversampler Container."))
            << std::string(text.begin(), text.end());

    // The pins are the modules' own; the partners are on the stack.
    for (ug_base* module : {out.get(), in.get()})
        module->plugs.front()->connections.clear();
    // The partners' lists are cleared as well: the modules are destroyed first, and their pins
    // with them, which would leave these lists pointing at freed pins.
    neighbourOut.connections.clear();
    destination.connections.clear();
}

TEST(SoundCardModules, TheStandardMasterIsNoOversampler)
{
    modules_test::registerModuleKinds();
    EngineHarness engine;
    ASSERT_TRUE(engine.build(p::document(p::modules(p::module("Sound In", soundIn, autoPins(1))))));
    // The counterpart of the test above: a module under the harness's ordinary master must not be
    // refused.
    EXPECT_FALSE(insideOversampler(*engine.module(soundIn)));
}
