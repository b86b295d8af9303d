// The adder family: summing static and streaming inputs, wires into adders, and
// following the newest voice.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "engine/UPlug.h"
#include "engine/Voice.h"
#include "engine/fake_audio_master.h"
#include "engine/harness/EngineHarness.h"
#include "engine/ug_container.h"
#include "module_test_support.h"
#include "modules/ug_adder2.h"
#include "registry/UgDatabase.h"

using namespace engine_test;
namespace p = engine_test::patch;

namespace
{
constexpr int statics = 2; ///< an IO module whose audio outputs hold constant values
constexpr int adder = 3;
constexpr int recorder = 4;

/// The recorder's updates of its first pin.
std::vector<TestRecorder::Update> outputReports(const TestRecorder& module)
{
    std::vector<TestRecorder::Update> reports;
    for (const auto& update : module.updates)
        if (update.pin == 0)
            reports.push_back(update);
    return reports;
}

// Compares exactly, so expected values must be what float arithmetic gives. No samples count as a
// failure, because all_of alone would accept an empty list.
bool allEqual(const std::vector<float>& samples, float value)
{
    return !samples.empty() && std::all_of(samples.begin(), samples.end(), [value](float s) { return s == value; });
}

/// A "Float Adder2" fed by constant outputs (volts texts) and by sources at the given levels, all wired to its
/// first input pin, its output wired to a recorder.
class AdderRun
{
public:
    // Puts the patch together as text, builds it, then sets the constants on the pins of the built
    // module. A failed build leaves `built` false, so tests check it before they touch a module,
    // and they open the engine themselves afterwards.
    AdderRun(const std::vector<const char*>& constantVolts, const std::vector<const char*>& sourceLevels)
    {
        modules_test::registerModuleKinds();
        std::string constantPins;
        for (size_t i = 0; i < constantVolts.size(); ++i)
            constantPins += p::dynamicPin(1, DT_AUDIO);
        std::string modules = p::module("IO Mod", statics, p::plugs(constantPins)) + p::module("Float Adder2", adder) +
                              p::module("Test Recorder", recorder);
        std::string wires = p::line(adder, 0, recorder, 0);
        for (size_t i = 0; i < sourceLevels.size(); ++i)
        {
            // Handles from 10 up stay clear of the fixed handles 2 to 4.
            const int id = 10 + static_cast<int>(i);
            modules += p::module("Test Source", id, p::plugs(p::pinDefault(1, sourceLevels[i])));
            // Every wire names pin 1, however many there are; the build spreads them over pins of
            // their own, which EveryWireGetsAnInputPinOfItsOwn checks.
            wires += p::line(id, 0, adder, 1);
        }
        for (size_t i = 0; i < constantVolts.size(); ++i)
            wires += p::line(statics, static_cast<int>(i), adder, 1);
        built = engine.build(p::document(p::modules(modules) + p::lines(wires)));
        // The texts are volts and a sample is a tenth of them: "1" is heard as 0.1. The pins are
        // looked up only when the build succeeded.
        for (size_t i = 0; built && i < constantVolts.size(); ++i)
            engine.pin(statics, static_cast<int>(i))->SetDefault(constantVolts[i]);
    }

    ug_adder2* module() { return engine.module<ug_adder2>(adder); }
    TestRecorder* heard() { return engine.module<TestRecorder>(recorder); }
    /// The samples of the last callback.
    std::vector<float> callback()
    {
        // The recorder keeps adding to one list, so the length before the run marks where this
        // callback's samples begin.
        const size_t before = heard()->samples.size();
        engine.process(96);
        return {heard()->samples.begin() + static_cast<std::ptrdiff_t>(before), heard()->samples.end()};
    }

    EngineHarness engine;
    bool built = false;
};

// The engine keeps its current routine as a pointer to a member of ug_base; the cast brings the
// adder's own routines to that type so the two can be compared.
ug_base::process_func_ptr routine(void (ug_adder2::*function)(int, int) noexcept)
{
    return static_cast<ug_base::process_func_ptr>(function);
}
} // namespace

// The sum held in registers across inputs, against the input-by-input sum into the output it replaced:
// bit for bit over random inputs of mixed magnitudes (where the order of additions shows), counts and
// offsets, with the first input or another input being the output buffer itself.
TEST(AdderSum, SumsWhatAddingEachInputIntoTheOutputSummed)
{
    // The fixed seed repeats the same inputs on each run, so a trial number in a failure message
    // can be looked into again.
    std::mt19937 random(81);
    std::uniform_real_distribution<float> mantissa(-1.0f, 1.0f);
    std::uniform_int_distribution<int> exponent(-30, 30);
    // A float holds 24 significant bits while the exponents here span 60, so adding in another
    // order rounds differently and shows in the result.
    const auto sample = [&] { return std::ldexp(mantissa(random), exponent(random)); };
    constexpr int length = 230;
    for (int trial = 0; trial < 600; ++trial)
    {
        const int inputs = 1 + trial % 70;
        const int offset = trial % 4;
        // Offset plus count is at most 226 of the 230 samples, so at least four at the end must
        // stay untouched. Trial 7 has offset 3 and count 259 % 224 = 35; trial 0 has count 0,
        // which must change nothing.
        const int count = (trial * 37) % (length - offset - 3);
        const bool firstIsOutput = trial % 5 == 1;
        // Zero means no later input shares the output buffer; otherwise the index is between 1 and
        // inputs - 1. The check for more than one input also prevents a modulo by zero. Trial 3
        // has 4 inputs and picks input 1; in trial 31 both this and firstIsOutput hold.
        const int inputIsOutput = trial % 7 == 3 && inputs > 1 ? 1 + trial % (inputs - 1) : 0;

        std::vector<std::vector<float>> buffers(static_cast<size_t>(inputs), std::vector<float>(length));
        for (auto& buffer : buffers)
            for (float& s : buffer)
                s = sample();
        std::vector<float> start(length);
        for (float& s : start)
            s = sample();

        // The output buffer of each run starts the same; it stands in for the first or another input.
        const auto run = [&](bool expected) {
            std::vector<float> output = start;
            std::vector<float*> pointers;
            for (auto& buffer : buffers)
                pointers.push_back(buffer.data());
            if (firstIsOutput)
                pointers[0] = output.data();
            if (inputIsOutput > 0)
                pointers[static_cast<size_t>(inputIsOutput)] = output.data();
            float* out = output.data() + offset;
            const float* first = pointers[0] + offset;
            // Index of the last input, not a count: input 0 is passed separately as `first`, and
            // with a single input this is 0 and nothing is added to it.
            const auto last = static_cast<int32_t>(inputs - 1);
            if (!expected)
            {
                sumRunningInputs(out, first, pointers.data(), last, offset, count);
                return output;
            }
            // When the first input is the output buffer, the sum already starts from it.
            if (first != out)
                std::copy_n(first, count, out);
            // The order is part of the expected result: from the last input down to input 1, each
            // over the whole block. An input that is the output buffer adds the sum reached so
            // far, doubling it, and not the buffer's starting values. In trial 3 that is (first +
            // input 3 + input 2) times two.
            for (int32_t k = last; k > 0; --k)
                for (int j = 0; j < count; ++j)
                    out[j] += pointers[static_cast<size_t>(k)][offset + j];
            return output;
        };
        const std::vector<float> expected = run(true);
        const std::vector<float> summed = run(false);
        // Compares the full length, so a write before the offset or past the count fails as well.
        for (int j = 0; j < length; ++j)
            ASSERT_EQ(std::bit_cast<uint32_t>(summed[static_cast<size_t>(j)]),
                      std::bit_cast<uint32_t>(expected[static_cast<size_t>(j)]))
                << "trial " << trial << " sample " << j;
    }
}

TEST(Adder, StaticInputsGiveAConstantReportedOnceAndTheAdderNeverSleeps)
{
    AdderRun run({"1", "2", "-0.5"}, {});
    ASSERT_TRUE(run.built);
    ASSERT_NE(run.module(), nullptr);
    // The output and one input pin for each of the three constants.
    EXPECT_EQ(run.module()->plugs.size(), 4u);
    run.engine.open();
    for (int i = 0; i < 4; ++i)
    {
        const std::vector<float> samples = run.callback();
        // 0.1 + 0.2 - 0.05 is 0.25, but tenths are not exact in a float, hence the tolerance.
        EXPECT_TRUE(std::all_of(samples.begin(), samples.end(), [](float s) { return std::abs(s - 0.25f) < 1e-7f; }))
            << "callback " << i << ": " << samples.front();
    }
    const auto reports = outputReports(*run.heard());
    // Four callbacks have run, yet the recorder was told of the constant just once, at time 0.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].time, 0);
    EXPECT_EQ(reports[0].state, ST_ONE_OFF);
    EXPECT_FALSE(run.module()->sleeping);
    EXPECT_EQ(run.module()->process_function, routine(&ug_adder2::sub_process_static));
}

TEST(Adder, AnUnchangedStaticSumReportsNothingAndAChangedOneReportsAgain)
{
    AdderRun run({"1", "2"}, {});
    ASSERT_TRUE(run.built);
    run.engine.open();
    run.callback();
    ASSERT_EQ(outputReports(*run.heard()).size(), 1u);

    // Pin 0 already holds 1 volt, so the sum stays the same and the report count must stay at one.
    run.engine.sendToEngine(statics, id_to_long("setd"), modules_test::pinDefaultPayload(0, L"1"));
    run.callback();
    EXPECT_EQ(outputReports(*run.heard()).size(), 1u);

    run.engine.sendToEngine(statics, id_to_long("setd"), modules_test::pinDefaultPayload(0, L"3"));
    const std::vector<float> samples = run.callback();
    const auto reports = outputReports(*run.heard());
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1].state, ST_ONE_OFF);
    // Two callbacks of 96 samples came before, so the new value starts with the third, at sample
    // 192. The sum is then 3 + 2 volts, heard as 0.5.
    EXPECT_EQ(reports[1].time, 192);
    EXPECT_FLOAT_EQ(samples.back(), 0.5f);
}

TEST(Adder, StreamingInputsAreSummedAndAStaticSumOfZeroAddsNothing)
{
    struct Case
    {
        const char* what;
        std::vector<const char*> constants;
        ug_base::process_func_ptr routine;
        float heard;
    };
    // The static sum decides the routine: 0.1 - 0.1 is 0 and leaves only streaming work, while 0.1
    // + 0.05 needs the mixed routine. The brackets in the second expected value matter because the
    // comparison is exact: the statics are summed first and then added to the stream.
    const Case cases[] = {
        {"statics cancel to 0", {"1", "-1"}, routine(&ug_adder2::sub_process), 0.375f},
        {"statics sum to 0.15", {"1", "0.5"}, routine(&ug_adder2::sub_process_mixed), 0.375f + (0.1f + 0.05f)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        AdderRun run(c.constants, {"0.375"});
        ASSERT_TRUE(run.built);
        run.engine.open();
        run.callback();
        const std::vector<float> samples = run.callback();
        EXPECT_EQ(run.module()->process_function, c.routine);
        EXPECT_TRUE(allEqual(samples, c.heard)) << samples.front();
        const auto reports = outputReports(*run.heard());
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ(reports.back().state, ST_RUN);
    }
}

TEST(Adder, EveryWireGetsAnInputPinOfItsOwn)
{
    AdderRun run({}, {"0.125", "0.25", "0.375", "0.5"});
    ASSERT_TRUE(run.built);
    ug_adder2* module = run.module();
    // The output and four inputs, with no spare input left over.
    ASSERT_EQ(module->plugs.size(), 5u);
    std::vector<const ug_base*> sources;
    for (size_t i = 1; i < module->plugs.size(); ++i)
    {
        ASSERT_EQ(module->plugs[i]->connections.size(), 1u) << "pin " << i;
        EXPECT_TRUE(module->plugs[i]->IsAdder());
        sources.push_back(module->plugs[i]->connections.front()->UG());
    }
    std::sort(sources.begin(), sources.end());
    // Sorting puts equal pointers side by side, so unique finds a repeat if one source feeds two
    // pins.
    EXPECT_EQ(std::unique(sources.begin(), sources.end()), sources.end());

    run.engine.open();
    run.callback();
    // These levels are sums of powers of two, so 1.25 is exact in any order of adding.
    EXPECT_TRUE(allEqual(run.callback(), 1.25f));
}

TEST(Adder, ASecondWireIntoAPlainAudioInputGoesThroughAnAdder)
{
    modules_test::registerModuleKinds();
    EngineHarness engine;
    // Both wires end at the recorder's pin 0 and the patch itself names no adder.
    ASSERT_TRUE(engine.build(p::document(
        p::modules(p::module("Test Source", 10, p::plugs(p::pinDefault(1, "0.125"))) +
                   p::module("Test Source", 11, p::plugs(p::pinDefault(1, "0.25"))) +
                   p::module("Test Recorder", recorder)) +
        p::lines(p::line(10, 0, recorder, 0) + p::line(11, 0, recorder, 0)))));
    ug_adder2* inserted = nullptr;
    // The inserted adder has no handle known to the test, so it is found by its type among the
    // container's modules.
    for (ug_base* module : engine.root()->front()->UGList)
        if (auto* found = dynamic_cast<ug_adder2*>(module))
            inserted = found;
    ASSERT_NE(inserted, nullptr);
    EXPECT_EQ(inserted->plugs.size(), 3u);
    UPlug* input = engine.pin(recorder, 0);
    ASSERT_EQ(input->connections.size(), 1u);
    // The recorder's one remaining connection must be the adder's output, pin 0; the two sources
    // now end at the adder's other pins.
    EXPECT_EQ(input->connections.front(), inserted->plugs[0]);

    engine.open();
    engine.process(96);
    engine.process(96);
    EXPECT_EQ(engine.module<TestRecorder>(recorder)->samples.back(), 0.375f);
}

// ---------------------------------------------------------------------------

namespace
{
/// A "MV Poly to Mono" of three voices whose inputs hold 0.1, 0.2 and 0.3, with the per-voice helpers'
/// MIDI connections standing in as plain pins.
class PolyToMono : public ::testing::Test
{
protected:
    static constexpr int voices = 3;

    // Sets up the module by hand, without the harness. If the kind is unknown or of another type,
    // `module` stays null and the constructor returns early, so each test checks the pointer
    // first.
    PolyToMono()
    {
        modules_test::registerModuleKinds();
        Module_Info* description = CModuleFactory::Instance()->GetById(L"MV Poly to Mono");
        module.reset(dynamic_cast<ug_poly_to_monoB*>(description ? description->BuildSynthOb() : nullptr));
        if (!module)
            return;
        module->audioMaster = &master;
        module->AddFixedPlugs();
        // Pin 1 takes the MIDI and the voices' audio starts at pin 2, so three voices need five
        // pins; the added ones are modelled on pin 2.
        while (module->plugs.size() < 2 + voices)
            module->AddPlug(new UPlug(module.get(), module->plugs[2]));
        module->SetupDynamicPlugs();
        for (int v = 0; v < voices; ++v)
        {
            inputs[v].assign(96, 0.1f * static_cast<float>(v + 1));
            // The pin reads straight from this vector, so the vector must not be resized or
            // replaced while the module lives.
            module->plugs[static_cast<size_t>(2 + v)]->storage.buffer = inputs[v].data();
            helpers[v] = std::make_unique<UPlug>(&owner, DR_OUT, DT_MIDI);
            // A connection is entered at both ends, the helper's and the module's.
            helpers[v]->connections.push_back(module->plugs[1]);
            module->plugs[1]->connections.push_back(helpers[v].get());
        }
        master.AssignPinBuffers();
        // Opened last, once the pins, their connections and the buffers are in place.
        module->Open();
    }

    /// The helper's message for a voice: 0xF0, the voice, the start flag.
    void voice(int number, bool start, int64_t time)
    {
        const uint8_t bytes[3] = {0xF0, static_cast<uint8_t>(number), static_cast<uint8_t>(start ? 1 : 0)};
        module->SetPinValue(time, 1, DT_MIDI, bytes, 3);
    }
    /// Runs whole blocks up to and including the one holding `time`.
    void runTo(int64_t time)
    {
        // Starting at clock 0 with time 100, one block brings the clock to 96, which is not yet
        // past 100, so a second runs and it ends at 192.
        while (master.SampleClock() <= time)
            master.RunBlocks(1);
    }
    // The last sample of a 96-sample block, so it shows the state after a change anywhere in that
    // block.
    float lastOutput() const { return module->outputBuffer[95]; }

    // Members are destroyed in reverse order: the module goes first, before the buffers, helpers
    // and master it points at, and the shell outlives the master that was given its address.
    StandInShell shell;
    enginetest::FakeAudioMaster master{&shell, 96, 44100.0f};
    TestRecorder owner;
    std::unique_ptr<UPlug> helpers[voices];
    std::vector<float> inputs[voices];
    std::unique_ptr<ug_poly_to_monoB> module;
};
} // namespace

TEST_F(PolyToMono, FollowsTheNewestVoiceAndFallsSilentWhenTheLastOneStops)
{
    ASSERT_NE(module, nullptr);
    ASSERT_EQ(module->voiceStartTimes.size(), 3u);
    EXPECT_NE(module->flags & (UgFlags::POLYPHONIC_AGGREGATOR | UgFlags::VOICE_MONITOR_IGNORE), 0u);
    runTo(0);
    EXPECT_EQ(module->selectedVoice, -1);
    EXPECT_EQ(lastOutput(), 0.0f);

    struct Step
    {
        int voice;
        bool start;
        int64_t time;
        int selected;
        float heard;
    };
    // Each time lies in the block about to run. When voice 2 stops at 400, voice 1 (started at
    // 200) wins over voice 0 (started at 100). Voice 0 stopping at 500 changes nothing because it
    // is not the selected one, and the stop at 600 leaves no voice, so the selection is -1 and the
    // output silent.
    const Step steps[] = {
        {0, true, 100, 0, 0.1f},    {1, true, 200, 1, 0.2f},    {2, true, 300, 2, 0.3f},
        {2, false, 400, 1, 0.2f},   {0, false, 500, 1, 0.2f},   {1, false, 600, -1, 0.0f},
    };
    for (const Step& step : steps)
    {
        voice(step.voice, step.start, step.time);
        runTo(step.time);
        EXPECT_EQ(module->selectedVoice, step.selected) << "at " << step.time;
        EXPECT_EQ(lastOutput(), step.heard) << "at " << step.time;
    }
}

TEST_F(PolyToMono, AVoiceByteThatIsNoDataByteOrHasNoSlotIsDropped)
{
    ASSERT_NE(module, nullptr);
    voice(1, true, 100);
    runTo(100);
    ASSERT_EQ(module->selectedVoice, 1);
    // 0x81 has its top bit set, so it is no data byte; 3 is the first number past slots 0 to 2,
    // and 127 is the largest data byte. Voice 1 is already playing, so a message wrongly accepted
    // for another voice would move the selection.
    for (int number : {0x81, 3, 127})
    {
        voice(number, true, master.SampleClock() + 10);
        runTo(master.SampleClock() + 10);
        EXPECT_EQ(module->selectedVoice, 1) << number;
    }
    // Names voice 0 but ends before the start flag.
    const uint8_t tooShort[2] = {0xF0, 0};
    module->SetPinValue(master.SampleClock() + 10, 1, DT_MIDI, tooShort, 2);
    runTo(master.SampleClock() + 10);
    EXPECT_EQ(module->selectedVoice, 1);
    // A start noted for voice 0 would show here even if the selection had not moved.
    EXPECT_EQ(module->voiceStartTimes[0], 0);
}
