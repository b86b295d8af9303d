// Connecting pins with the real helper modules: converters between datatypes,
// adders for a second wire into an audio input, MIDI fan-in; and that the block
// loop of a patch using them allocates nothing.

#include <gtest/gtest.h>

#include <vector>

#include "engine/UPlug.h"
#include "engine/harness/EngineHarness.h"
#include "engine/ug_container.h"
#include "support/allocation_counter.h"
#include "module_test_support.h"
#include "modules/ug_adder2.h"
#include "modules/ug_feedback_delays.h"
#include "modules/ug_float_to_volts.h"
#include "modules/ug_system_modules.h"
#include "registry/UgDatabase.h"

using namespace engine_test;
namespace p = engine_test::patch;

namespace
{
// Handles of the modules in the test patches.
constexpr int source = 2;
constexpr int recorder = 4;
constexpr int probe = 5;
constexpr int probe2 = 6;

/// Pins: 0 enum in, 1 audio in, 2 MIDI in, 3 MIDI out.
class ConnectionProbe : public ug_base
{
public:
    ug_base* Create() override { return new ConnectionProbe; }
    // The order of these calls sets the pin numbers that the tests use. Only the enum pin has a
    // variable behind it; the others pass null, because the tests look at their wiring and not at
    // their values.
    void ListInterface2(std::vector<InterfaceObject*>& pins) override
    {
        ListPin(pins, &choice, L"Choice", DR_IN, DT_ENUM, L"0", L"a,b,c");
        ListPin(pins, nullptr, L"Audio", DR_IN, DT_AUDIO, L"0");
        ListPin(pins, nullptr, L"MIDI In", DR_IN, DT_MIDI, L"");
        ListPin(pins, nullptr, L"MIDI Out", DR_OUT, DT_MIDI, L"");
    }
    int16_t choice = 0;
};

void linkModules()
{
    modules_test::registerModuleKinds();
    // A static local is initialised once per process, so the probe is registered a single time
    // however many tests call this function.
    static const bool registered = [] {
        ModuleFactory_RegisterModule(L"Test Connection Probe", L"Connection Probe", L"Test", nullptr,
                                     []() -> ug_base* { return new ConnectionProbe; }, 0);
        return true;
    }();
    (void)registered;
}
} // namespace

TEST(PinConnection, AFloatOutputIntoAudioInputsGoesThroughOneSharedFloatToVolts)
{
    linkModules();
    EngineHarness engine;
    // Recorder pins 0 and 6 are audio inputs fed from the same float output, source pin 2.
    ASSERT_TRUE(engine.build(p::document(
        p::modules(p::module("Test Source", source) + p::module("Test Recorder", recorder)) +
        p::lines(p::line(source, 2, recorder, 0) + p::line(source, 2, recorder, 6)))));
    const auto converters = engine.modulesOf<ug_float_to_volts>();
    ASSERT_EQ(converters.size(), 1u);
    ug_float_to_volts* converter = converters.front();
    EXPECT_LT(converter->Handle(), -19) << "an inserted module has a temporary handle";
    for (int input : {0, 6})
    {
        UPlug* pin = engine.pin(recorder, input);
        ASSERT_EQ(pin->connections.size(), 1u);
        EXPECT_EQ(pin->connections.front(), converter->plugs[2]) << input;
    }
    // The converter takes its input on plug 1 and gives its output on plug 2. With one wire into
    // it and two out, the source's value is converted once for both inputs.
    ASSERT_EQ(converter->plugs[1]->connections.size(), 1u);
    EXPECT_EQ(converter->plugs[1]->connections.front(), engine.pin(source, 2));
}

TEST(PinConnection, IntOrAudioIntoAnEnumInputStaysUnconnected)
{
    linkModules();
    EngineHarness engine;
    // Source pin 3 is an int output and pin 0 an audio output. Each goes to a probe of its own, so
    // neither refusal can hide the other, and the build still succeeds.
    ASSERT_TRUE(engine.build(p::document(
        p::modules(p::module("Test Source", source) + p::module("Test Connection Probe", probe) +
                   p::module("Test Connection Probe", probe2)) +
        p::lines(p::line(source, 3, probe, 0) + p::line(source, 0, probe2, 0)))));
    EXPECT_TRUE(engine.pin(source, 3)->connections.empty());
    EXPECT_TRUE(engine.pin(source, 0)->connections.empty());
    for (int handle : {probe, probe2})
    {
        UPlug* choice = engine.pin(handle, 0);
        ASSERT_EQ(choice->connections.size(), 1u) << "only its default";
        // The input is not left bare: its single connection comes from the module that supplies
        // its default value.
        EXPECT_TRUE(choice->connections.front()->UG()->flags & UgFlags::DEFAULT_SETTER);
    }
}

TEST(PinConnection, WiresIntoOneAudioInputShareOneAdderTheThirdThroughTheInputsProxy)
{
    linkModules();
    EngineHarness engine;
    ASSERT_TRUE(engine.build(p::document(
        p::modules(p::module("Test Source", 10) + p::module("Test Source", 11) + p::module("Test Source", 12) +
                   p::module("Test Connection Probe", probe)) +
        p::lines(p::line(10, 0, probe, 1) + p::line(11, 0, probe, 1) + p::line(12, 0, probe, 1)))));
    const auto adders = engine.modulesOf<ug_adder2>();
    ASSERT_EQ(adders.size(), 1u);
    ug_adder2* adder = adders.front();
    UPlug* input = engine.pin(probe, 1);
    ASSERT_EQ(input->connections.size(), 1u);
    EXPECT_EQ(input->connections.front(), adder->plugs[0]);
    // Later wires meant for the input are sent to the adder through this proxy, which is how the
    // third source finds it without a second adder being made.
    EXPECT_EQ(input->GetProxy(), adder->plugs[1]);
    // The new wire first, then the one it displaced, then the third.
    ASSERT_EQ(adder->plugs.size(), 4u);
    // Source 10 is wired directly at first. Source 11 brings in the adder and takes its first
    // input, 10 moves to the second, and 12 is added as the third.
    const int expected[] = {11, 10, 12};
    for (size_t i = 0; i < 3; ++i)
    {
        ASSERT_EQ(adder->plugs[i + 1]->connections.size(), 1u);
        EXPECT_EQ(adder->plugs[i + 1]->connections.front()->UG()->Handle(), expected[i]);
    }
}

TEST(PinConnection, MidiOutputsIntoOneMidiInputAreWiredDirectly)
{
    linkModules();
    EngineHarness engine;
    ASSERT_TRUE(engine.build(p::document(
        p::modules(p::module("Test Connection Probe", probe) + p::module("Test Connection Probe", probe2) +
                   p::module("Test Recorder", recorder)) +
        p::lines(p::line(probe, 3, recorder, 3) + p::line(probe2, 3, recorder, 3)))));
    UPlug* midi = engine.pin(recorder, 3);
    // A MIDI input accepts several wires itself, unlike an audio input, so both outputs appear in
    // its list in the order of the lines.
    ASSERT_EQ(midi->connections.size(), 2u);
    EXPECT_EQ(midi->connections[0], engine.pin(probe, 3));
    EXPECT_EQ(midi->connections[1], engine.pin(probe2, 3));
    EXPECT_TRUE(engine.modulesOf<ug_adder2>().empty());
}

TEST(PinConnection, TheBlockLoopOfAPatchWithInsertedModulesAllocatesNothing)
{
    linkModules();
    EngineHarness engine(44100.0f, 96, LatencyConstrained);
    // The 64 samples of latency on one source make its path to the recorder longer than that of
    // module 3, so the event wire from module 3 needs an adjuster to stay in step.
    engine.shell().latencies[source] = 64;
    // A feedback loop through an adder, a converter, and an event adjuster on the shorter path.
    ASSERT_TRUE(engine.build(p::document(
        p::modules(p::module("Test Source", source, p::plugs(p::pinDefault(1, "0.5"))) +
                   p::module("Test Source", 3) + p::module("Float Adder2", 7) + p::module("Feedback Delay", 8) +
                   p::module("Test Recorder", recorder)) +
        p::lines(p::line(source, 0, 7, 1) + p::line(8, 1, 7, 1) + p::line(7, 0, 8, 0) + p::line(8, 1, recorder, 0) +
                 p::line(source, 2, recorder, 6) + p::line(3, 2, recorder, 1)))));
    // Without an adjuster in the patch, the count below would say nothing about that module's
    // block loop.
    ASSERT_FALSE(engine.modulesOf<LatencyAdjustEventBased2>().empty());
    engine.open();
    // These blocks run before counting starts, so work done only at the start, such as the arrival
    // of defaults, stays out of the result.
    for (int i = 0; i < 8; ++i)
        engine.process(96);

    auto* values = engine.module<TestSource>(3);
    const long before = allocationsSoFar();
    for (int i = 0; i < 40; ++i)
    {
        // The variable is set before the send, because the call passes on the value that the pin
        // holds at that moment.
        values->floatOut = static_cast<float>(i);
        // The event is stamped 3 samples into the coming block. Delayed by 64 it falls on sample
        // 67, still below 96, so each value arrives within the block that sent it.
        values->SendPinsCurrentValue(engine.master().SampleClock() + 3, values->GetPlug(2));
        engine.process(96);
    }
    // The count is a difference, since building the patch and the first blocks have allocated
    // already.
    EXPECT_EQ(allocationsSoFar() - before, 0);
    EXPECT_EQ(engine.module<TestRecorder>(recorder)->floatIn, 39.0f) << "the last value, 64 samples on, still lies in the last callback";
}
