// Feedback delay pairs: their entries, the pass that removes pairs closing no
// loop, the one-block delay on a loop, the delay time, static values and
// cancellation mode, and the typed pairs.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/UPlug.h"
#include "engine/harness/EngineHarness.h"
#include "engine/ug_container.h"
#include "module_test_support.h"
#include "modules/ug_adder2.h"
#include "modules/ug_feedback_delays.h"
#include "registry/UgDatabase.h"

using namespace engine_test;
namespace p = engine_test::patch;

namespace
{
// Handles given to the modules in the patches. The same number names a module in `p::module`, in
// the lines between modules and in the lookups after the build, so changing one here keeps all
// three in step.
constexpr int pattern = 2;
constexpr int adder = 3;
constexpr int recorder = 4;
constexpr int delay = 5;
constexpr int counter = 6;
constexpr int probe = 7;

/// Float in, float out: answers every value v with v + 1 (a loop through a typed pair counts blocks).
class PlusOne : public ug_base
{
public:
    ug_base* Create() override { return new PlusOne; }
    void ListInterface2(std::vector<InterfaceObject*>& pins) override
    {
        // The listing order fixes the pin numbers: In becomes pin 0 and Out pin 1. `onSetPin`
        // sends through `GetPlug(1)` and the patches below wire pins 0 and 1, so swapping these
        // lines would break both.
        ListPin(pins, &in, L"In", DR_IN, DT_FLOAT, L"");
        ListPin(pins, &out, L"Out", DR_OUT, DT_FLOAT, L"");
    }
    void onSetPin(int64_t time, UPlug* /*pin*/, state_type /*state*/) noexcept override
    {
        // The answer leaves with the timestamp of the value that caused it, so this module adds no
        // time of its own. All the delay seen around a loop through it therefore comes from the
        // feedback pair.
        out = in + 1.0f;
        SendPinsCurrentValue(time, GetPlug(1));
    }
    float in = 0.0f;
    float out = 0.0f;
};

void linkModules()
{
    modules_test::registerModuleKinds();
    // The function-local static makes the registration run once per process, although every test
    // may call `linkModules`. The lambda returns a value just so that there is something to
    // initialise.
    static const bool registered = [] {
        ModuleFactory_RegisterModule(L"Test Plus One", L"Plus One", L"Test", nullptr,
                                     []() -> ug_base* { return new PlusOne; }, 0);
        return true;
    }();
    (void)registered;
}

/// A pattern source summed with the pair's output in an adder whose output feeds the pair:
/// out(t) = adder(t - block). The recorder hears the pair's output, the probe its delay time.
class AudioLoop
{
public:
    // Builds the patch, finds both halves of the pair and opens the engine. Tests must check
    // `built` before using anything else, because a failed build returns early with null halves
    // and an engine that was not opened.
    explicit AudioLoop(float sampleRate = 44100.0f, bool cancellation = false) : engine(sampleRate, 96)
    {
        linkModules();
        // Both the pattern source and the pair's output go to adder pin 1, where they are summed.
        // The adder's output on pin 0 goes into the pair, which closes the loop.
        built = engine.build(p::document(
            p::modules(p::module("Test Pattern Source", pattern) + p::module("Float Adder2", adder) +
                       p::module("Feedback Delay", delay) + p::module("Test Recorder", recorder) +
                       p::module("Modules Test Float Probe", probe)) +
            p::lines(p::line(pattern, 0, adder, 1) + p::line(delay, 1, adder, 1) + p::line(adder, 0, delay, 0) +
                     p::line(delay, 1, recorder, 0) + p::line(delay, 2, probe, 0))));
        if (!built)
            return;
        // Cancellation mode is switched on between the build and `open`, so it is already in force
        // when the modules start.
        if (cancellation)
            engine.master().snapshotTime = 0;
        // The handle in the patch leads to the in half. The out half has no handle of its own here
        // and is reached through its partner.
        inHalf = engine.module<ug_feedback_delay>(delay);
        outHalf = inHalf ? inHalf->partnerModule() : nullptr;
        // Ten zeros and then a 1 make a step at sample 10. The source holds the last entry after
        // the list ends, which is why the loop keeps adding 1 on each pass.
        engine.module<modules_test::PatternSource>(pattern)->pattern = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                                                     0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
        engine.open();
    }

    const std::vector<float>& heard() { return engine.module<TestRecorder>(recorder)->samples; }

    EngineHarness engine;
    bool built = false;
    // Both pointers are borrowed from the engine and must not outlive it. They stay null when the
    // build fails.
    ug_feedback_delay* inHalf = nullptr;
    ug_feedback_delay_out* outHalf = nullptr;
};

} // namespace

TEST(FeedbackDelay, TheFamilyIsRegisteredAsFeedbackModules)
{
    linkModules();
    // The id that a patch uses, paired with the name shown for it. The audio and MIDI kinds have
    // ids without the MV prefix that the others carry.
    const std::pair<const wchar_t*, const wchar_t*> kinds[] = {
        {L"Feedback Delay", L"Feedback - Volts"},           {L"Feedback Delay - MIDI", L"Feedback - MIDI"},
        {L"MV Feedback Delay - Float", L"Feedback - Float"}, {L"MV Feedback Delay - Int", L"Feedback - Int"},
        {L"MV Feedback Delay - Text", L"Feedback - Text"},   {L"MV Feedback Delay - Double", L"Feedback - Double"},
        {L"MV Feedback Delay - Bool", L"Feedback - Bool"},   {L"MV Feedback Delay - Int64", L"Feedback - Int64"},
        {L"MV Feedback Delay - Blob", L"Feedback - Blob"},
    };
    for (const auto& [id, name] : kinds)
    {
        Module_Info* info = CModuleFactory::Instance()->GetById(id);
        ASSERT_NE(info, nullptr) << id;
        EXPECT_EQ(info->name, name);
        EXPECT_EQ(info->group, L"Special/Feedback");
        // Comparing with the whole mask demands both bits, 0x20000 and 0x100. A plain non-zero
        // test would pass with just one of them set.
        EXPECT_EQ(info->flags & 0x20100, 0x20100) << id;
    }
    // These ids must stay unknown to the factory. MIDI in particular has its own id, checked
    // above, and must not also turn up under the typed naming scheme.
    for (const wchar_t* none : {L"MV Feedback Delay - MIDI", L"MV Feedback Delay - Enum", L"MV Feedback Delay - Text8"})
        EXPECT_EQ(CModuleFactory::Instance()->GetById(none), nullptr) << none;

    Module_Info* audio = CModuleFactory::Instance()->GetById(L"Feedback Delay");
    // The last position is checked for presence first, then the pins are read by position. Patches
    // wire by these numbers, so their order is part of what is tested.
    ASSERT_NE(audio->getPinDescriptionByPosition(3), nullptr);
    EXPECT_EQ(audio->getPinDescriptionByPosition(0)->GetName(), L"Audio In");
    EXPECT_EQ(audio->getPinDescriptionByPosition(1)->GetDefaultVal(), L"5");
    EXPECT_EQ(audio->getPinDescriptionByPosition(2)->GetName(), L"Delay Time Out");
    EXPECT_EQ(audio->getPinDescriptionByPosition(3)->GetDatatype(), DT_MIDI);
}

TEST(FeedbackDelay, APairOutsideAnyLoopIsRemovedAndItsEndsWiredDirectly)
{
    linkModules();
    EngineHarness engine;
    ASSERT_TRUE(engine.build(p::document(
        p::modules(p::module("Test Source", pattern, p::plugs(p::pinDefault(1, "0.25"))) +
                   p::module("Feedback Delay", delay) + p::module("Test Recorder", recorder) +
                   p::module("Modules Test Float Probe", probe)) +
        p::lines(p::line(pattern, 0, delay, 0) + p::line(delay, 1, recorder, 0) + p::line(delay, 2, probe, 0)))));

    // The engine has not been opened yet, so the removal must already be complete when `build`
    // returns. Both halves have to go, not just the one that carries the handle.
    EXPECT_TRUE(engine.modulesOf<ug_feedback_delay>().empty());
    EXPECT_TRUE(engine.modulesOf<ug_feedback_delay_out>().empty());
    EXPECT_EQ(engine.module(delay), nullptr) << "its handle is given up";
    UPlug* input = engine.pin(recorder, 0);
    // The size is asserted before `front()` is used, and exactly one connection also shows that
    // the old link to the pair was replaced, not joined by a second one.
    ASSERT_EQ(input->connections.size(), 1u);
    EXPECT_EQ(input->connections.front(), engine.pin(pattern, 0));

    // The probe listened to the delay-time output, which has no equivalent once the pair is gone.
    // It must not be left unconnected, so its single connection now comes from a default setter.
    UPlug* listener = engine.pin(probe, 0);
    ASSERT_EQ(listener->connections.size(), 1u);
    EXPECT_TRUE(listener->connections.front()->UG()->flags & UgFlags::DEFAULT_SETTER);

    engine.open();
    engine.process(96);
    engine.process(96);
    const auto& heard = engine.module<TestRecorder>(recorder)->samples;
    ASSERT_EQ(heard.size(), 192u);
    // The very first sample is already 0.25. With a pair still in the path, the source's value
    // would first be heard at sample 96.
    EXPECT_EQ(heard.front(), 0.25f) << "no delay";
    const auto& values = engine.module<modules_test::FloatProbe>(probe)->values;
    ASSERT_FALSE(values.empty());
    EXPECT_EQ(values.back().value, 0.0f) << "the delay-time listener reads the default 0";
}

TEST(FeedbackDelay, OnALoopThePairDelaysExactlyOneBlockAndReportsItsDelayTime)
{
    AudioLoop loop;
    ASSERT_TRUE(loop.built) << "a loop through a pair is legal";
    ASSERT_NE(loop.outHalf, nullptr);
    EXPECT_TRUE(loop.outHalf->GetPlug(static_cast<int>(0))->connections.empty()) << "the sort cut the link into the out half";
    // Pin 3 of the in half is the other end of the link that was cut, so the connection must be
    // gone from both sides.
    EXPECT_TRUE(loop.inHalf->GetPlug(3)->connections.empty());
    // The out half stands ahead of the in half in the sort order. In any block it therefore puts
    // out what the in half took in one block before, and that is the whole delay.
    EXPECT_LT(loop.outHalf->sortOrder, loop.inHalf->sortOrder);

    for (int i = 0; i < 4; ++i)
        loop.engine.process(96);
    const std::vector<float>& heard = loop.heard();
    ASSERT_EQ(heard.size(), 384u);
    // The step at sample 10 reaches the output one block later, and again one block after that.
    EXPECT_EQ(heard[105], 0.0f);
    // Traced with out(t) = pattern(t - 96) + out(t - 96): out(106) is 1 + out(10) = 1, out(201) is
    // 1 + out(105) = 1, and out(202) is 1 + out(106) = 2. Checking the samples on both sides of
    // each step pins the delay to exactly 96.
    EXPECT_EQ(heard[106], 1.0f);
    EXPECT_EQ(heard[201], 1.0f);
    EXPECT_EQ(heard[202], 2.0f);
    EXPECT_EQ(loop.inHalf->latency, 96);

    const auto& values = loop.engine.module<modules_test::FloatProbe>(probe)->values;
    ASSERT_FALSE(values.empty());
    // One block of 96 samples at 44100 Hz lasts 96 / 44100 s, which is 2.1768708 ms.
    EXPECT_FLOAT_EQ(values.back().value, 2.1768708f);
}

TEST(FeedbackDelay, TheDelayTimeIsOneBlockInMillisecondsAtTheRunsRate)
{
    AudioLoop loop(48000.0f);
    ASSERT_TRUE(loop.built);
    loop.engine.process(96);
    const auto& values = loop.engine.module<modules_test::FloatProbe>(probe)->values;
    ASSERT_FALSE(values.empty());
    // The same 96 samples at 48000 Hz last 96 / 48000 s = 2 ms, so the reported time has to follow
    // the engine's rate and not a fixed one.
    EXPECT_FLOAT_EQ(values.back().value, 2.0f);
}

TEST(FeedbackDelay, AnUnchangedStaticValueIsNotForwardedButANaNAlwaysIs)
{
    AudioLoop loop;
    ASSERT_TRUE(loop.built);
    loop.engine.process(96);
    ug_feedback_delay* in = loop.inHalf;
    ug_feedback_delay_out* out = loop.outHalf;
    UPlug* input = in->GetPlug(static_cast<int>(0));

    // Hooks called as the block loop would, at a position inside the current block.
    const int64_t saved = in->sampleClock;
    // The clock is set 5 samples into the block to match `inputBuffer[5]`, which the helper below
    // fills. The two must agree, since the hook finds its sample from the position in the block.
    in->sampleClock = loop.engine.master().BlockStartClock() + 5;
    // Presents one static value to the in half and returns how many updates now wait in the out
    // half. No block runs between calls, so the count can grow but nothing drains it.
    auto setStatic = [&](float value) {
        in->inputBuffer[5] = value;
        in->onSetPin(in->sampleClock, input, ST_ONE_OFF);
        return out->pendingCount();
    };
    // The block already processed may have left updates waiting, so the expectations count from
    // this baseline and not from zero.
    const size_t before = out->pendingCount();
    EXPECT_EQ(setStatic(0.25f), before + 1) << "leaving streaming always forwards";
    EXPECT_EQ(setStatic(0.25f), before + 1) << "the same static value again: nothing";
    EXPECT_EQ(setStatic(0.5f), before + 2);
    // NaN compares unequal even to itself, so a test against the last value finds a change every
    // time and the count rises on both calls.
    EXPECT_EQ(setStatic(std::nanf("")), before + 3);
    EXPECT_EQ(setStatic(std::nanf("")), before + 4) << "a NaN never equals the last value";

    // Puts the remembered state and value in place by hand. An input equal to the remembered value
    // then counts as unchanged, and the count stays at four above the baseline.
    in->lastInputState = ST_STATIC;
    in->lastStaticValue = -123456.0f;
    EXPECT_EQ(setStatic(-123456.0f), before + 4) << "only the marker value itself passes unseen";
    EXPECT_EQ(setStatic(1.0f), before + 5);
    // The one-off inputs must also have moved the in half from its streaming routine to the static
    // one.
    EXPECT_EQ(in->process_function, static_cast<ug_base::process_func_ptr>(&ug_feedback_delay::sub_process_static));
    in->sampleClock = saved;
}

TEST(FeedbackDelay, InCancellationModeTheAudioPairOutputsZerosButStillPassesStates)
{
    AudioLoop loop(44100.0f, true);
    ASSERT_TRUE(loop.built);
    for (int i = 0; i < 4; ++i)
        loop.engine.process(96);
    const std::vector<float>& heard = loop.heard();
    ASSERT_EQ(heard.size(), 384u);
    for (float sample : heard)
        ASSERT_EQ(sample, 0.0f);
    bool streamingReported = false;
    // The stream starts at sample 0 and the pair passes its state one block late, so the recorder
    // must see pin 0 running at time 96 although the samples themselves stay zero.
    for (const auto& update : loop.engine.module<TestRecorder>(recorder)->updates)
        streamingReported = streamingReported || (update.pin == 0 && update.state == ST_RUN && update.time == 96);
    EXPECT_TRUE(streamingReported);
}

TEST(FeedbackDelay, ATypedPairOnALoopPassesEachValueOneBlockLate)
{
    for (const bool cancellation : {false, true})
    {
        linkModules();
        EngineHarness engine;
        ASSERT_TRUE(engine.build(p::document(
            p::modules(p::module("Test Plus One", counter) + p::module("MV Feedback Delay - Float", delay) +
                       p::module("Modules Test Float Probe", probe)) +
            p::lines(p::line(counter, 1, delay, 0) + p::line(delay, 1, counter, 0) + p::line(delay, 1, probe, 0)))));
        // As in `AudioLoop`, the mode has to be set before `open`, here because the out half's
        // first value is sent from the start on.
        if (cancellation)
            engine.master().snapshotTime = 0;
        engine.open();
        for (int i = 0; i < 4; ++i)
            engine.process(96);

        const auto& values = engine.module<modules_test::FloatProbe>(probe)->values;
        if (cancellation)
        {
            // Only the out half's starting zero: the in half passes nothing on.
            ASSERT_EQ(values.size(), 1u);
            EXPECT_EQ(values.front().value, 0.0f);
            continue;
        }
        ASSERT_GE(values.size(), 4u);
        // The starting 0 reaches the counter at time 0, its answer 1 comes out of the pair at 96,
        // the answer to that, 2, at 192, and 3 at 288. Update i therefore has time 96 * i and
        // value i.
        for (size_t i = 0; i < 4; ++i)
        {
            EXPECT_EQ(values[i].time, static_cast<int64_t>(96 * i)) << i;
            EXPECT_EQ(values[i].value, static_cast<float>(i)) << i;
        }
    }
}

TEST(FeedbackDelay, ATypedPairOutsideALoopIsRemovedLikeTheAudioOne)
{
    linkModules();
    EngineHarness engine;
    ASSERT_TRUE(engine.build(p::document(
        p::modules(p::module("Test Plus One", counter) + p::module("MV Feedback Delay - Float", delay) +
                   p::module("Modules Test Float Probe", probe)) +
        p::lines(p::line(counter, 1, delay, 0) + p::line(delay, 1, probe, 0)))));
    // The counter's input is left unwired, so no path leads back to it and the pair closes no
    // loop. The engine is not opened, because the rewiring belongs to the build.
    EXPECT_EQ(engine.module(delay), nullptr);
    EXPECT_EQ(engine.pin(probe, 0)->connections.front(), engine.pin(counter, 1));
}
