// "MV Random Voltage" driven through its module-SDK base with a host of our own,
// as the engine's wrapper will drive it.

#include <gtest/gtest.h>

#include <cstring>

#include "engine/harness/EngineHarness.h"
#include "foundation/conversion.h"
#include "modules/RandomFloat.h"
#include "module_test_support.h"
#include "modules/osc_test_support.h"
#include "registry/UgDatabase.h"
#include "sdk/InstallSdkServices.h"
#include "sdk/sdk_test_support.h"

namespace
{
/// The module with what the test driver expects of it.
class TestedRandom : public RandomFloat
{
public:
    std::vector<std::string>* log = nullptr;
    float value() const { return output.getValue(); }
};

using DrivenRandom = sdk_test::Driven<TestedRandom>;

constexpr int renderModePin = 0;
constexpr int triggerPin = 1;
constexpr int outputPin = 2;

/// Values the module sent on its output, in order.
std::vector<float> sentOutputs(const sdk_test::FakeHost& host)
{
    std::vector<float> values;
    for (const auto& sent : host.values)
    {
        if (sent.pin != outputPin || sent.bytes.size() != sizeof(float))
            continue;
        float value;
        std::memcpy(&value, sent.bytes.data(), sizeof value);
        values.push_back(value);
    }
    return values;
}

/// One block with the render mode set at time 0 and a true trigger at each of `draws` times.
std::vector<float> run(int32_t renderMode, int draws)
{
    DrivenRandom driven;
    driven.open();
    sdk_test::Events events;
    events.valueOf(0, renderModePin, renderMode).valueOf(0, triggerPin, true);
    for (int t = 1; t < draws; ++t)
        events.valueOf(t, triggerPin, true);
    driven.block(events);
    return sentOutputs(driven.host);
}
} // namespace

TEST(RandomVoltageSdk, IsRegisteredFromItsDescription)
{
    osc_test::linkModules();
    Module_Info* info = CModuleFactory::Instance()->GetById(L"MV Random Voltage");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->name, L"Random Voltage2");
    ASSERT_NE(info->getPinDescriptionByPosition(2), nullptr);
    EXPECT_EQ(info->getPinDescriptionByPosition(0)->GetName(), L"RenderMode");
    EXPECT_EQ(info->getPinDescriptionByPosition(1)->GetName(), L"Trigger in");
    EXPECT_EQ(info->getPinDescriptionByPosition(2)->GetName(), L"Output");
    EXPECT_EQ(info->getPinDescriptionByPosition(2)->GetDirection(), DR_OUT);
    vorn::IMpUnknown* made = info->Build(0, true);
    ASSERT_NE(made, nullptr);
    made->release();
}

TEST(RandomVoltageSdk, OfflineRenderModeRepeatsTheMinimalStandardSequenceFromTheHandle)
{
    const std::vector<float> first = run(2, 8);
    ASSERT_EQ(first.size(), 8u);
    EXPECT_EQ(run(2, 8), first);

    // The fake host's handle is 7.
    int64_t state = 7;
    for (size_t i = 0; i < first.size(); ++i)
    {
        state = state * 16807 % 2147483647;
        const float expected = 10.0f * (static_cast<float>(state - 1) * (1.0f / 2147483648.0f));
        EXPECT_EQ(first[i], expected) << i;
        EXPECT_GE(first[i], 0.0f);
        EXPECT_LT(first[i], 10.0f);
    }
}

TEST(RandomVoltageSdk, OtherRenderModesSeedDifferentlyEachRun)
{
    const std::vector<float> a = run(0, 4);
    const std::vector<float> b = run(0, 4);
    ASSERT_EQ(a.size(), 4u);
    ASSERT_EQ(b.size(), 4u);
    EXPECT_NE(a, b);
    for (const float v : a)
    {
        EXPECT_GE(v, 0.0f);
        EXPECT_LT(v, 10.0f);
    }
}

TEST(RandomVoltageSdk, EveryBatchWithTheTriggerTrueDrawsAndAFalseTriggerDrawsNothing)
{
    DrivenRandom driven;
    driven.open();
    sdk_test::Events start;
    start.valueOf(0, renderModePin, int32_t{2}).valueOf(0, triggerPin, false);
    driven.block(start);
    EXPECT_TRUE(sentOutputs(driven.host).empty());
    EXPECT_EQ(driven.module->generatorState(), 7);

    sdk_test::Events triggered;
    triggered.valueOf(3, triggerPin, true);
    driven.block(triggered);
    EXPECT_EQ(sentOutputs(driven.host).size(), 1u);

    // A batch that changes only the render mode re-seeds from the handle and, the trigger being
    // true, draws: the first value of the sequence again, equal to the one held, so nothing is sent.
    sdk_test::Events modeOnly;
    modeOnly.valueOf(5, renderModePin, int32_t{2});
    driven.block(modeOnly);
    EXPECT_EQ(driven.module->generatorState(), 7 * 16807);
    EXPECT_EQ(sentOutputs(driven.host).size(), 1u);

    sdk_test::Events again;
    again.valueOf(9, triggerPin, true);
    driven.block(again);
    const std::vector<float> sent = sentOutputs(driven.host);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_NE(sent[1], sent[0]);
    EXPECT_EQ(driven.module->value(), sent[1]);
}

TEST(RandomVoltageSdk, RunsInAPatchThroughTheOlderInterfaceWrapper)
{
    osc_test::linkModules();
    modules_test::registerModuleKinds();
    installSdkServices();
    namespace p = engine_test::patch;
    engine_test::EngineHarness engine(44100.0f, 96);
    ASSERT_TRUE(engine.build(p::document(
        p::modules(p::module("MV Random Voltage", 2) + p::module(WStringToUtf8(modules_test::floatProbeId), 3)) +
        p::lines(p::line(2, outputPin, 3, 0)))));
    engine.open();
    engine.process(96);

    const auto& values = engine.module<modules_test::FloatProbe>(3)->values;
    ASSERT_FALSE(values.empty()) << "the held-true trigger draws at the first block";
    EXPECT_GE(values.front().value, 0.0f);
    EXPECT_LE(values.front().value, 10.0f);
}
