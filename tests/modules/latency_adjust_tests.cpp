// The latency adjusters and the DAW sample rate module: their entries, the
// audio delay driven as the engine's wrapper drives it, the event adjuster as
// the latency pass inserts it, and the rate outside every oversampler.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/CUGLookupList.h"
#include "engine/IMvAudioMaster.h"
#include "engine/MvAudioMaster.h"
#include "engine/UPlug.h"
#include "engine/audio_master_stub.h"
#include "engine/harness/EngineHarness.h"
#include "engine/ug_container.h"
#include "module_test_support.h"
#include "modules/DAWSampleRate.h"
#include "modules/ug_system_modules.h"
#include "registry/UgDatabase.h"
#include "sdk/sdk_test_support.h"

using namespace engine_test;
namespace p = engine_test::patch;

namespace
{
/// What the SDK test driver expects of a module.
class TestedLatencyAdjust : public LatencyAdjust
{
public:
    std::vector<std::string>* log = nullptr;
    // Opens the base class's sleep counter to the test, which needs it to see how much of the
    // delayed signal is still to be played out.
    int countdown() const { return sleepCountdown; }
};

class TestedDawSampleRate : public DawSampleRate
{
public:
    std::vector<std::string>* log = nullptr;
};

// Looks for a whole entry, not a part of one, so the pin, the time and the on or off state in the
// text must all match.
bool logged(const std::vector<std::string>& log, const std::string& line)
{
    for (const std::string& entry : log)
        if (entry == line)
            return true;
    return false;
}
} // namespace

TEST(LatencyAdjusters, AreRegisteredUnderTheirIds)
{
    modules_test::registerModuleKinds();
    Module_Info* audio = CModuleFactory::Instance()->GetById(L"MV LatencyAdjust");
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->name, L"LA");
    EXPECT_EQ(audio->group, L"Debug");
    ASSERT_NE(audio->getPinDescriptionByPosition(1), nullptr);
    EXPECT_EQ(audio->getPinDescriptionByPosition(0)->GetName(), L"In");
    EXPECT_EQ(audio->getPinDescriptionByPosition(0)->GetDatatype(), DT_AUDIO);
    EXPECT_EQ(audio->getPinDescriptionByPosition(1)->GetName(), L"Out");
    EXPECT_EQ(audio->getPinDescriptionByPosition(1)->GetDirection(), DR_OUT);
    // `Build` hands over a reference that the caller must give back, so the instance is released
    // as soon as it is known to exist.
    vorn::IMpUnknown* made = audio->Build(0, true);
    ASSERT_NE(made, nullptr);
    made->release();

    Module_Info* unused = CModuleFactory::Instance()->GetById(L"MV LatencyAdjust-eventbased");
    ASSERT_NE(unused, nullptr);
    // The id is known to the factory although building it yields null, so finding an entry does
    // not by itself mean that an instance can be made.
    EXPECT_EQ(unused->Build(0, true), nullptr) << "nothing creates the first event adjuster";

    Module_Info* events = CModuleFactory::Instance()->GetById(L"MV LatencyAdjust-eventbased2");
    ASSERT_NE(events, nullptr);
    EXPECT_EQ(events->legacyNameNumber, 474);
    EXPECT_EQ(events->legacyGroupNumber, 32829);
    EXPECT_TRUE(events->flags & 0x100);
    // The entry lists no pins. What kind of signal an instance carries is set on it later through
    // `setLatencyAdjustment`.
    EXPECT_TRUE(events->dspPins.empty());

    Module_Info* rate = CModuleFactory::Instance()->GetById(L"MV DAW Sample Rate");
    ASSERT_NE(rate, nullptr);
    EXPECT_EQ(rate->name, L"DAW Sample Rate");
    EXPECT_EQ(rate->group, L"Diagnostic");
    ASSERT_NE(rate->getPinDescriptionByPosition(0), nullptr);
    EXPECT_EQ(rate->getPinDescriptionByPosition(0)->GetName(), L"DAW Sample Rate");
    EXPECT_EQ(rate->getPinDescriptionByPosition(0)->GetDatatype(), DT_FLOAT);
}

TEST(LatencyAdjust, AStepComesOutExactlyTheLatencyLaterAfterRepeatingTheStartValue)
{
    sdk_test::Driven<TestedLatencyAdjust> driven;
    // The latency is set before the module is opened, in the order that the engine uses as well.
    // The test below leaves this call out to show the other case.
    driven.module->setLatencyAdjustment(DT_AUDIO, 10);
    driven.open({0, 1});
    std::vector<float>& input = driven.buffers[0];
    std::vector<float>& output = driven.buffers[1];
    // The step at sample 20 must come out at 20 + 10 = 30. Outputs 0 to 9 have no delayed input
    // yet and repeat the first value, so no dip to zero is heard at the start.
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = i < 20 ? 0.3f : 0.8f;

    sdk_test::Events start;
    start.graphStart(0).streaming(0, 0, true);
    driven.block(start);
    for (size_t i = 0; i < 30; ++i)
        ASSERT_EQ(output[i], 0.3f) << i;
    for (size_t i = 30; i < output.size(); ++i)
        ASSERT_EQ(output[i], 0.8f) << i;
    EXPECT_TRUE(logged(driven.host.log, "streaming 1 @0 off")) << "static until the input's state arrives";
    // The output's state is delayed like the samples: the input starts streaming at 0, so the
    // output does at 10.
    EXPECT_TRUE(logged(driven.host.log, "streaming 1 @10 on"));

    // The input settles at 50: the output settles at 60, and the module runs one block and the
    // latency past the change before it sleeps.
    driven.host.take();
    sdk_test::Events stop;
    stop.streaming(50, 0, false);
    driven.block(stop);
    EXPECT_TRUE(logged(driven.host.log, "streaming 1 @60 off"));
    EXPECT_EQ(driven.host.sleeps, 0);
    // The counter starts at one block plus the latency, 96 + 10 = 106. The change at 50 leaves 46
    // samples of that block to run, so 60 remain at its end.
    EXPECT_EQ(driven.module->countdown(), 96 + 10 - 46);
    // This block's 96 samples use up the remaining 60, so the module goes to sleep now and not
    // earlier, when delayed input was still on its way out.
    driven.block();
    EXPECT_EQ(driven.host.sleeps, 1);
}

TEST(LatencyAdjust, WithoutALatencyFromTheEngineOrAClonePrototypeItPassesTheInputThrough)
{
    sdk_test::Driven<TestedLatencyAdjust> driven;
    driven.open({0, 1});
    EXPECT_EQ(driven.module->latencySamples(), 0u);
    // A ramp gives every sample a different value, so a shift by even one sample would show in the
    // comparison of the whole buffers.
    for (size_t i = 0; i < driven.buffers[0].size(); ++i)
        driven.buffers[0][i] = static_cast<float>(i);
    sdk_test::Events start;
    start.graphStart(0).streaming(0, 0, true);
    driven.block(start);
    EXPECT_EQ(driven.buffers[1], driven.buffers[0]);
}

TEST(EventLatencyAdjust, MovesValuesByItsLatencyButLeavesStartingValuesAtZero)
{
    modules_test::registerModuleKinds();
    EngineHarness engine(44100.0f, 96, LatencyConstrained);
    // Module 2 is given a latency of 64 samples before the build, because the latency pass runs
    // there. Module 3 has none, so its path to the shared recorder has to be held back by the same
    // 64.
    engine.shell().latencies[2] = 64;
    ASSERT_TRUE(engine.build(p::document(
        p::modules(p::module("Test Source", 2) + p::module("Test Source", 3) + p::module("Test Recorder", 4)) +
        p::lines(p::line(2, 0, 4, 0) + p::line(3, 2, 4, 1)))));
    UPlug* floatIn = engine.pin(4, 1);
    ASSERT_EQ(floatIn->connections.size(), 1u);
    // The recorder's float input was wired to module 3, but its one connection now comes from an
    // adjuster placed in between. The cast returns null if the source is still wired directly.
    auto* adjuster = dynamic_cast<LatencyAdjustEventBased2*>(floatIn->connections.front()->UG());
    ASSERT_NE(adjuster, nullptr);
    EXPECT_EQ(adjuster->datatype, DT_FLOAT);
    EXPECT_EQ(adjuster->getReportedSelfLatency(), 64);

    engine.open();
    auto* source = engine.module<TestSource>(3);
    source->floatOut = 1.5f;
    source->SendPinsCurrentValue(0, source->GetPlug(2));
    engine.process(96);
    source->floatOut = 2.5f;
    // Time 100 lies in the second block, which covers 96 to 191, and the value is due at 100 + 64
    // = 164 in that same block.
    source->SendPinsCurrentValue(100, source->GetPlug(2));
    engine.process(96);
    engine.process(96);

    std::vector<int64_t> times;
    for (const auto& update : engine.module<TestRecorder>(4)->updates)
        if (update.pin == 1)
            times.push_back(update.time);
    // The value sent at time 0 stays at 0 and is not moved to 64, so the receiver has a value from
    // its first sample. The later one is moved by the full latency.
    EXPECT_EQ(times, (std::vector<int64_t>{0, 164}));
    EXPECT_EQ(engine.module<TestRecorder>(4)->floatIn, 2.5f);
    EXPECT_TRUE(adjuster->sleeping) << "it wakes only for events";
}

TEST(EventLatencyAdjust, AVoiceCloneCarriesTheSameDatatypeAndLatency)
{
    modules_test::registerModuleKinds();
    Module_Info* description = CModuleFactory::Instance()->GetById(L"MV LatencyAdjust-eventbased2");
    ASSERT_NE(description, nullptr);
    std::unique_ptr<ug_base> made(description->BuildSynthOb());
    auto* adjuster = dynamic_cast<LatencyAdjustEventBased2*>(made.get());
    ASSERT_NE(adjuster, nullptr);
    // A type and latency are set that differ from the ones in the test above, and before the
    // cloning, so the copy can have them from nowhere but this instance.
    adjuster->setLatencyAdjustment(DT_INT, 5);
    CUGLookupList list;
    std::unique_ptr<ug_base> clone(adjuster->Clone(list));
    auto* copy = dynamic_cast<LatencyAdjustEventBased2*>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->datatype, DT_INT);
    EXPECT_EQ(copy->getReportedSelfLatency(), 5);
}

// ---------------------------------------------------------------------------
// DAW sample rate

namespace
{
/// An oversampler as modules see it: a module that is the master of its contents, at four times the rate.
class FourTimes : public ug_base, public engine_test::AudioMasterStub
{
public:
    // Keeps the outer master as its own, which forms the chain that the rate lookup follows
    // outwards from one oversampler to the next.
    explicit FourTimes(IMvAudioMaster* outer) { audioMaster = outer; }
    // The tests use these objects directly and do not clone them, so no copy is offered.
    ug_base* Create() override { return nullptr; }
    float SampleRate() override { return audioMaster->SampleRate() * 4.0f; }
    int BlockSize() override { return audioMaster->BlockSize() * 4; }
};
} // namespace

TEST(DawSampleRate, TheRateIsTakenOutsideEveryOversampler)
{
    // The module asks this of its wrapper's master; the oversampler itself comes later, so a stand-in
    // of the same shape (a module that is a master) sits around it here.
    StandInShell shell;
    MvAudioMaster host(44100.0f, &shell, LatencyNone);
    FourTimes oversampler(&host);
    FourTimes nested(&oversampler);
    // Two levels multiply the rate by 16: 44100 * 16 = 705600. This confirms that the nesting
    // works before the lookup is asked to see through it.
    ASSERT_EQ(nested.SampleRate(), 705600.0f);
    EXPECT_EQ(DawSampleRateOf(&oversampler), 44100.0f);
    EXPECT_EQ(DawSampleRateOf(&nested), 44100.0f);
    // The host master is not a module, so the search ends there at once and its own rate is the
    // answer. A null master gives 0 and is not followed.
    EXPECT_EQ(DawSampleRateOf(&host), 44100.0f);
    EXPECT_EQ(DawSampleRateOf(nullptr), 0.0f);
}

TEST(DawSampleRate, SendsTheRateOnceAtGraphStart)
{
    modules_test::registerModuleKinds();
    sdk_test::Driven<TestedDawSampleRate> driven;
    driven.host.sampleRate = 48000.0f; // a host that is no engine module gives its own rate
    driven.open();
    sdk_test::Events start;
    start.graphStart(0);
    driven.block(start);
    std::vector<float> sent;
    for (const auto& value : driven.host.values)
    {
        ASSERT_EQ(value.pin, 0);
        ASSERT_EQ(value.bytes.size(), sizeof(float));
        float rate = 0.0f;
        // The value arrives as raw bytes, so it is copied into a float instead of being read
        // through a cast pointer. The size is asserted first to keep the copy within the bytes
        // received.
        std::memcpy(&rate, value.bytes.data(), sizeof rate);
        sent.push_back(rate);
    }
    // The pin first reports its initial 0, and the real rate follows at graph start. Listeners
    // must therefore expect one zero before the rate.
    EXPECT_EQ(sent, (std::vector<float>{0.0f, 48000.0f}));
    driven.block();
    // Still two values after another block: the rate is not sent again, and the module can sleep
    // once it has reported it.
    EXPECT_EQ(driven.host.values.size(), 2u);
    EXPECT_GE(driven.host.sleeps, 1);
}
