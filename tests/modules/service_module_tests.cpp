// The hidden modules of a container: the default setter and the IO module.

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/CUGLookupList.h"
#include "engine/IPinBufferRegistry.h"
#include "engine/UPlug.h"
#include "engine/Voice.h"
#include "engine/harness/EngineHarness.h"
#include "engine/ug_container.h"
#include "module_test_support.h"
#include "modules/ug_default_setter.h"
#include "modules/ug_io_mod.h"

using namespace engine_test;
namespace p = engine_test::patch;

namespace
{
// These handles are the module ids in the patch text. The lines refer to them, and engine.module()
// finds the built module by them.
constexpr int io = 3;
constexpr int recorder = 4;
constexpr int probe = 5;

/// The default setter the build made in the root container, or null.
ug_default_setter* rootDefaultSetter(EngineHarness& engine)
{
    // The search covers the first voice's module list and stops at the first setter it meets.
    for (ug_base* module : engine.root()->front()->UGList)
        if (auto* setter = dynamic_cast<ug_default_setter*>(module))
            return setter;
    return nullptr;
}

/// Whether the recorder saw a streaming start on the pin.
bool sawStreaming(const TestRecorder& module, int pin)
{
    // Pin and state must match in the same update, so a one-off report on the pin, or streaming on
    // another pin, does not count.
    return std::any_of(module.updates.begin(), module.updates.end(),
                       [pin](const TestRecorder::Update& u) { return u.pin == pin && u.state == ST_RUN; });
}

// Builds one recorder with nothing wired, so its inputs can be fed only by the default setter. The
// graph is built but not opened: tests can inspect or clone the setter first, and those that need
// samples call open themselves.
class DefaultSetter : public ::testing::Test
{
protected:
    DefaultSetter()
    {
        modules_test::registerModuleKinds();
        // EXPECT is used because gtest's fatal ASSERT macros return from the function, which a
        // constructor does not allow.
        EXPECT_TRUE(engine.build(p::document(p::modules(p::module(
            "Test Recorder", recorder, p::plugs(p::pinDefault(0, "5") + p::pinDefault(5, "hello")))))));
    }

    EngineHarness engine;
};
} // namespace

TEST_F(DefaultSetter, TheBuildMakesTheRealSetterWithItsFlags)
{
    // Finds the setter by walking the module list, so that the container's own pointer can be
    // compared with an independent result.
    ug_default_setter* setter = rootDefaultSetter(engine);
    ASSERT_NE(setter, nullptr);
    EXPECT_EQ(engine.root()->GetDefaultSetter(), setter);
    // The patch automator's inputs, upstream of the parameter set, add the upstream mark.
    EXPECT_EQ(setter->flags & ~UgFlags::UPSTREAM_MARK, 0x400041u);
    // One output per unconnected input of the recorder but its MIDI input, each wired to its input
    // (the automator's own unconnected inputs are fed too).
    size_t toRecorder = 0;
    // The size check is fatal because the lines after it read connections.front().
    for (UPlug* output : setter->plugs)
    {
        EXPECT_EQ(output->Direction, DR_OUT);
        ASSERT_EQ(output->connections.size(), 1u);
        EXPECT_FALSE(output->connections.front()->HasNonDefaultConnection());
        if (output->connections.front()->UG() == engine.module(recorder))
            ++toRecorder;
    }
    EXPECT_EQ(toRecorder, 6u);
}

TEST_F(DefaultSetter, UnconnectedInputsGetTheirDefaultsAtTheFirstSampleThenTheSetterSleeps)
{
    // The audio default "5" is in volts and arrives as the sample value 0.5, a tenth of it. All 96
    // samples must hold it, so the value is there from sample 0 on and not after a ramp or a
    // block's delay.
    engine.open();
    engine.process(96);
    auto* module = engine.module<TestRecorder>(recorder);
    ASSERT_EQ(module->samples.size(), 96u);
    EXPECT_TRUE(std::all_of(module->samples.begin(), module->samples.end(), [](float s) { return s == 0.5f; }));
    EXPECT_EQ(module->textIn, L"hello");
    for (int pin : {0, 5})
    {
        // Takes the pin's first update. It must be a one-off at time 0, which tells the recorder
        // that the value has changed once and then stays put.
        const auto update = std::find_if(module->updates.begin(), module->updates.end(),
                                         [pin](const TestRecorder::Update& u) { return u.pin == pin; });
        ASSERT_NE(update, module->updates.end()) << "pin " << pin;
        EXPECT_EQ(update->time, 0);
        EXPECT_EQ(update->state, ST_ONE_OFF);
    }
    EXPECT_FALSE(sawStreaming(*module, 0));

    // The setter is checked for sleep after the second block. A third block then runs with it
    // asleep: the update count must not grow, while the samples still read 0.5 from the pin's
    // buffer.
    engine.process(96);
    EXPECT_TRUE(rootDefaultSetter(engine)->sleeping);
    const size_t updates = module->updates.size();
    engine.process(96);
    EXPECT_EQ(module->updates.size(), updates); // each value is sent once
    EXPECT_EQ(module->samples.back(), 0.5f);
}

TEST_F(DefaultSetter, AVoiceCloneCarriesTheSameValues)
{
    ug_default_setter* setter = rootDefaultSetter(engine);
    ASSERT_NE(setter, nullptr);
    CUGLookupList list;
    // The clone is made before open, so the test sees the values it was copied with and not ones
    // it has already sent.
    ug_base* clone = setter->Clone(list);
    ASSERT_NE(clone, nullptr);
    engine.root()->AddUG(clone); // the container owns it from here on
    // Equal pin counts make the indices 0 and 1 below valid for both modules.
    ASSERT_EQ(clone->plugs.size(), setter->plugs.size());

    auto& buffers = static_cast<IPinBufferRegistry&>(engine.master());
    // Reads the constant through the master's buffer registry, since the graph is not open yet.
    // The sample pointer is checked after open.
    EXPECT_EQ(buffers.getConstantPinVal(clone->plugs[0]), 0.5f);
    // The defaults of the patch come first: the audio input's, then the text input's.
    UPlug* text = clone->plugs[1];
    ASSERT_EQ(text->DataType, DT_TEXT);
    ASSERT_NE(text->Value<std::wstring>(), nullptr);
    EXPECT_EQ(*text->Value<std::wstring>(), L"hello");
    // The texts are equal but must lie in separate storage, so that changing or freeing one
    // module's string leaves the other's intact.
    EXPECT_NE(text->Value<std::wstring>(), setter->plugs[1]->Value<std::wstring>());
    // The value must still be marked unsent, as nothing has run yet.
    EXPECT_NE(clone->plugs[0]->flags & PF::VALUE_UNSENT, 0);

    engine.open();
    ASSERT_NE(clone->plugs[0]->GetSamplePtr(), nullptr);
    EXPECT_EQ(clone->plugs[0]->GetSamplePtr()[0], 0.5f);
}

// ---------------------------------------------------------------------------

TEST(IoMod, SleepsAndSendsItsPendingOutputsOnceWhenTheGraphStarts)
{
    modules_test::registerModuleKinds();
    EngineHarness engine;
    // The IO module has two outputs: the float goes to the probe and the audio to the recorder. No
    // container pin is tied to them, so whatever arrives must come from values set on the pins
    // themselves.
    ASSERT_TRUE(engine.build(p::document(
        p::modules(p::module("IO Mod", io, p::plugs(p::dynamicPin(1, DT_FLOAT) + p::dynamicPin(1, DT_AUDIO))) +
                   p::module("Modules Test Float Probe", probe) + p::module("Test Recorder", recorder)) +
        p::lines(p::line(io, 0, probe, 0) + p::line(io, 1, recorder, 0)))));
    auto* module = engine.module<ug_io_mod>(io);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->flags, 0x41u);
    // Values set on its outputs while the graph is built, as the engine sets them on the pins it adds.
    module->plugs[0]->CreateBuffer();
    // The float pin keeps 3.5 as it is, while the audio pin turns 2 V into the sample value 0.2.
    // Both are set before open, because the test expects them to be sent at time 0.
    module->plugs[0]->SetDefault("3.5");
    module->plugs[1]->SetDefault("2");
    engine.open();
    for (int i = 0; i < 3; ++i)
        engine.process(96);

    EXPECT_TRUE(module->sleeping);
    auto* values = engine.module<modules_test::FloatProbe>(probe);
    // Three blocks ran, yet exactly one value may have arrived: a repeated send would make the
    // list longer.
    ASSERT_EQ(values->values.size(), 1u);
    EXPECT_EQ(values->values[0].time, 0);
    EXPECT_EQ(values->values[0].value, 3.5f);
    auto* audio = engine.module<TestRecorder>(recorder);
    ASSERT_FALSE(audio->samples.empty());
    EXPECT_TRUE(std::all_of(audio->samples.begin(), audio->samples.end(), [](float s) { return s == 0.2f; }));
    ASSERT_FALSE(audio->updates.empty());
    EXPECT_EQ(audio->updates.front().state, ST_ONE_OFF);
    EXPECT_FALSE(sawStreaming(*audio, 0));
}

TEST(IoMod, SignalsPassBetweenAContainersOutsideAndInsideUnchanged)
{
    modules_test::registerModuleKinds();
    EngineHarness engine;
    // Inside container 10, the IO module's output 0 is tied to the container's pin 0 and output 1
    // to its pin 1. The recorder therefore hears what reaches the container from outside.
    const std::string inside =
        p::modules(p::module("IO Mod", 11,
                             p::plugs(p::dynamicPin(1, DT_AUDIO, "TiedTo=\"10\" TiedToPinIdx=\"0\"") +
                                      p::dynamicPin(1, DT_FLOAT, "TiedTo=\"10\" TiedToPinIdx=\"1\""))) +
                   p::module("Test Recorder", 12)) +
        p::lines(p::line(11, 0, 12, 0) + p::line(11, 1, 12, 1));
    // Audio takes the path source 2, container pin 0, IO module, recorder 12. The container's
    // float pin has no wire, so its default of 7 has to make the same crossing.
    ASSERT_TRUE(engine.build(p::document(
        p::modules(p::module("Test Source", 2, p::plugs(p::pinDefault(1, "0.25"))) +
                   p::module("Container", 10,
                             p::plugs(p::dynamicPin(0, DT_AUDIO) + p::dynamicPin(0, DT_FLOAT, "Default=\"7\"")) + inside,
                             "ExpandInline=\"0\"")) +
        p::lines(p::line(2, 0, 10, 0)))));
    engine.open();
    for (int i = 0; i < 3; ++i)
        engine.process(96);

    auto* container = engine.module<ug_container>(10);
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(container->front()->findIoMod(), engine.module(11));
    // The IO module sleeps although a signal streams across it, so the samples reach the inner
    // recorder without its processing them.
    EXPECT_TRUE(engine.module(11)->sleeping);
    auto* inner = engine.module<TestRecorder>(12);
    // All 288 samples must be there and equal to the source's level, so the crossing adds neither
    // a delay nor a silent first block.
    ASSERT_EQ(inner->samples.size(), 3u * 96u);
    EXPECT_TRUE(std::all_of(inner->samples.begin(), inner->samples.end(), [](float s) { return s == 0.25f; }));
    EXPECT_EQ(inner->floatIn, 7.0f);
}
