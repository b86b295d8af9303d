// The engine halves of the panel controls ("List Entry", "Slider", "Text
// Entry") fed by their parameters, and the fixed-value sources.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/IO_None.h"
#include "engine/MessageIds.h"
#include "engine/SynthRuntime_editor.h"
#include "engine/harness/EngineHarness.h"
#include "engine/runtime/RuntimeTestSupport.h"
#include "enum_probe.h"
#include "module_test_support.h"
#include "signal_run.h"
#include "modules/ug_slider.h"

namespace
{
namespace p = engine_test::patch;
using engine_test::EngineHarness;
using engine_test::TestRecorder;
using modules_test::EnumProbe;

// Handles within the test patches. The control's handle also appears in the parameter's Module
// attribute, which is how a parameter finds its control; changes are then addressed to
// parameterHandle and not to the control.
constexpr int control = 2;
constexpr int probe = 3;
constexpr int recorder = 4;
constexpr int parameterHandle = 30;
constexpr int block = 96;

/// A parameter of the control (handle 2) holding `value`, of parameter class `dataType`.
std::string controlParameter(int dataType, const std::string& value)
{
    // The value is written as text, whatever the class; a later change sent to the engine is
    // binary and must match the class, as bytesOf and textRecord produce it.
    return p::patchManager("<Parameter DataType=\"" + std::to_string(dataType) + "\" Handle=\"" +
                           std::to_string(parameterHandle) + "\" Module=\"" + std::to_string(control) +
                           "\" ModuleParamId=\"0\"><patch-list><s>" + value + "</s></patch-list></Parameter>");
}

// Copies the object's memory as it stands, in the machine's byte order, so T must be trivially
// copyable.
template <class T>
std::vector<uint8_t> bytesOf(const T& value)
{
    std::vector<uint8_t> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

/// A text value as a "ppc" record carries it: its byte count, then its 32-bit characters.
std::vector<uint8_t> textRecord(const std::wstring& text)
{
    // The leading number counts bytes, not characters: "new text" has 8 characters, so it says 32
    // and the whole record is 36 bytes. Casting character by character keeps that size also where
    // wchar_t has 16 bits.
    std::vector<uint8_t> bytes = bytesOf(static_cast<int32_t>(text.size() * sizeof(int32_t)));
    for (wchar_t c : text)
    {
        const auto more = bytesOf(static_cast<int32_t>(c));
        bytes.insert(bytes.end(), more.begin(), more.end());
    }
    return bytes;
}

// Run before a patch is built, as the kinds must be known by then. The probe's values are shared
// by all tests in the process, so those of an earlier test are dropped here.
void registerKinds()
{
    modules_test::registerModuleKinds();
    EnumProbe::registerKind();
    EnumProbe::clear();
}
} // namespace

// ---------------------------------------------------------------------------
// List Entry

TEST(ListEntry, SendsItsChoiceOnlyWhenThePatchValueArrivesAtThatTime)
{
    registerKinds();
    EngineHarness engine(44100.0f, block);
    ASSERT_TRUE(engine.build(p::document(
        p::modules(p::module("List Entry", control) + p::module("Modules Test Enum Probe", probe)) +
        p::lines(p::line(control, 6, probe, 0)) + controlParameter(21, "2"))));
    engine.open();
    // Several blocks with no change show that the choice is not sent again while the parameter
    // rests.
    for (int i = 0; i < 3; ++i)
        engine.process(block);
    auto values = EnumProbe::values();
    ASSERT_EQ(values.size(), 1u) << "the parameter's first value, and nothing more while it rests";
    EXPECT_EQ(values[0].time, 0);
    EXPECT_EQ(values[0].value, 2);

    engine.sendToEngine(parameterHandle, engine_messages::parameterChange, bytesOf(int32_t{5}));
    engine.process(block);
    values = EnumProbe::values();
    ASSERT_EQ(values.size(), 2u);
    // Three blocks have run, so the change lands on sample 3 * 96 = 288, the first of the fourth
    // block.
    EXPECT_EQ(values[1].time, 3 * block) << "at the start of the block after the change";
    EXPECT_EQ(values[1].value, 5);
}

TEST(ListEntry, APpcRecordFromTheGuiReachesTheChoiceInARuntimeRun)
{
    registerKinds();
    runtime_test::registerRuntimeTestModules();
    runtime_test::resetProbes();
    runtime_test::FakeApplication application;
    IO_None driver;
    driver.MakeDriverList();
    driver.setSampleRate(48000);
    driver.setRealTime(false);
    SynthRuntime_editor runtime(&application);
    application.setRuntime(&runtime);

    const std::string xml = p::document(
        p::modules(p::module("List Entry", control) + p::module("Modules Test Enum Probe", probe) +
                   p::module("Test Probe", 5, p::plugs(p::pinDefault(1, "48000")))) +
        p::lines(p::line(control, 6, probe, 0)) + controlParameter(21, "1"));
    ASSERT_TRUE(runtime_test::preparePatch(runtime, driver, xml));

    // The record waits in the ring before the first block, as one sent by the editor's timer would.
    auto& queue = runtime.MessageQueToDsp();
    const int32_t value = 3;
    // A record is the target handle, the message id and the payload's byte count, followed by the
    // payload. All parts are pushed before the one Send, so the reader gets a complete record.
    const int32_t header[3] = {parameterHandle, engine_messages::parameterChange, static_cast<int32_t>(sizeof value)};
    queue.pushString(sizeof header, header);
    queue.pushString(sizeof value, &value);
    queue.Send();

    runtime.StartBackgroundProcessing();
    ASSERT_TRUE(runtime_test::tickUntil(application, [&] { return application.count(engine_messages::done) > 0; }));

    const auto values = EnumProbe::values();
    // The patch's own value 1 must come out first although the change to 3 was already waiting:
    // the record does not replace the starting value.
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0].time, 0);
    EXPECT_EQ(values[0].value, 1);
    EXPECT_EQ(values[1].value, 3);
    // The top container's patch automator reads the ring every 8 blocks at 48 kHz, first at sample 768,
    // and the parameter sends from the start of the next block.
    EXPECT_EQ(values[1].time, 768 + IO_None::blockSize);
    // A record that was passed over would be counted here, so 0 confirms that the ring was read in
    // step with its byte counts.
    EXPECT_EQ(runtime.skippedGuiRecords(), 0);
}

// ---------------------------------------------------------------------------
// Slider

namespace
{
/// A slider (2) fed by its float parameter, recorded sample by sample (4).
struct SliderRun
{
    explicit SliderRun(const std::string& first = "0", const std::string& appearance = "1") : engine(44100.0f, block)
    {
        registerKinds();
        // The result is stored for the test to check, since GoogleTest's ASSERT macros return from
        // the function and cannot be used in a constructor.
        built = engine.build(p::document(
            p::modules(p::module("Slider", control, p::plugs(p::pinDefault(9, appearance))) +
                       p::module("Test Recorder", recorder)) +
            p::lines(p::line(control, 6, recorder, 0)) + controlParameter(22, first)));
        engine.open();
        engine.process(block);
    }
    /// Sends a new patch value (volts) and runs `blocks` blocks. Returns the index of the first sample of the change.
    size_t change(float volts, int blocks = 2)
    {
        // The recorder's length before the change is the index of the next sample to be recorded,
        // which is where the change can first show.
        const size_t start = samples().size();
        engine.sendToEngine(parameterHandle, engine_messages::parameterChange, bytesOf(volts));
        for (int i = 0; i < blocks; ++i)
            engine.process(block);
        return start;
    }
    /// Samples from `start` up to and including the first equal to `target`; 0 when it is never reached.
    int samplesToReach(size_t start, float target)
    {
        const auto& all = samples();
        for (size_t i = start; i < all.size(); ++i)
        {
            // Exact comparison is intended: a glide has to land on its target and not merely come
            // near it. The count starts at 1, which leaves 0 free to mean that the target was not
            // reached.
            if (all[i] == target)
                return static_cast<int>(i - start + 1);
        }
        return 0;
    }
    // Refers to the recorder's own vector, so a reference kept by a test also sees the samples of
    // later blocks.
    const std::vector<float>& samples() { return engine.module<TestRecorder>(recorder)->samples; }

    EngineHarness engine;
    bool built = false;
};
} // namespace

TEST(Slider, TheFirstValueJumpsAndSmallChangesInARowGlideFasterDownToOneMillisecond)
{
    SliderRun run("3");
    ASSERT_TRUE(run.built);
    ASSERT_FALSE(run.samples().empty());
    // Outputs are a tenth of the voltage, so 3 V reads 0.3. The very first sample must already
    // have it, without a glide up from 0.
    EXPECT_EQ(run.samples().front(), 0.3f) << "no glide from nothing";

    // 15 ms / 1.05, then 5% faster each time, never faster than 1 ms (44.1 samples).
    int previous = static_cast<int>(std::ceil(0.015 * 44100.0));
    float volts = 3.0f;
    int fastest = 0;
    for (int i = 0; i < 70; ++i)
    {
        volts = volts == 3.0f ? 4.0f : 3.0f;
        // Eight blocks are 768 samples, enough for the slowest glide of about 630, so each change
        // settles before the next is sent.
        const size_t start = run.change(volts, 8);
        const int took = run.samplesToReach(start, 0.1f * volts);
        ASSERT_GT(took, 0) << "change " << i;
        if (i == 0)
        {
            // 661.5 / 1.05 = 630 samples: the first small change is already one step faster than
            // 15 ms.
            EXPECT_NEAR(took, 0.015 * 44100.0 / 1.05, 1.0);
        }
        // Near the cap glides stop getting shorter, so the strict comparison ends there. Going
        // from 15 ms to 1 ms takes about 56 steps of 5%, which the 70 changes cover.
        if (previous > 45)
        {
            EXPECT_LT(took, previous) << "change " << i;
        }
        EXPECT_GE(took, 44) << "change " << i;
        previous = took;
        fastest = took;
    }
    EXPECT_LE(fastest, 45) << "the rate reached its cap";
}

// The parameter setter is made for the first control that needs it and opens after it; later
// controls open after the setter. Either way a control starts with its parameter's value, also in
// a container with a parameter set of its own listed before the outer controls.
TEST(Slider, EachControlStartsWithItsParametersValueWhateverOpensFirst)
{
    registerKinds();
    auto parameter = [](int handle, int module, const char* volts) {
        return "<Parameter DataType=\"22\" Handle=\"" + std::to_string(handle) + "\" Module=\"" +
               std::to_string(module) + "\" ModuleParamId=\"0\"><patch-list><s>" + volts + "</s></patch-list></Parameter>";
    };
    auto slider = [](int handle) { return p::module("Slider", handle); };
    // This container brings its own parameter set, which serves the slider inside it. It is put
    // first in the outer module list below, so that its contents come before the outer sliders.
    const std::string inner = p::module(
        "Container", 20,
        p::patchManager(parameter(32, 21, "5")) +
            p::modules(slider(21) + p::module("Test Recorder", 22)) + p::lines(p::line(21, 6, 22, 0)),
        "ExpandInline=\"0\"");
    EngineHarness engine(44100.0f, block);
    ASSERT_TRUE(engine.build(p::document(
        p::modules(inner + slider(2) + p::module("Test Recorder", 4) + slider(6) + p::module("Test Recorder", 7)) +
        p::lines(p::line(2, 6, 4, 0) + p::line(6, 6, 7, 0)) +
        p::patchManager(parameter(30, 2, "3") + parameter(31, 6, "4")))));
    engine.open();
    engine.process(block);
    // The three parameters hold 3, 4 and 5 V, so a slider that started with another one's value
    // would show up as well as one that started at 0.
    const struct
    {
        int recorder;
        float value;
    } cases[] = {{4, 0.3f}, {7, 0.4f}, {22, 0.5f}};
    for (const auto& c : cases)
    {
        auto* recorded = engine.module<TestRecorder>(c.recorder);
        ASSERT_NE(recorded, nullptr) << c.recorder;
        ASSERT_FALSE(recorded->samples.empty()) << c.recorder;
        EXPECT_EQ(recorded->samples.front(), c.value) << "recorder " << c.recorder << ": no glide from nothing";
    }
}

TEST(Slider, ChangesOverFourAndAHalfVoltsTakeOneMillisecondAndNeverOvershoot)
{
    SliderRun run("0");
    // Written as the same float product that samplesToReach is compared against elsewhere; the
    // nearest literal might differ in the last bit and fail the exact match.
    const float high = 0.1f * 9.0f;
    const size_t start = run.change(9.0f);
    const auto& samples = run.samples();
    // 1 ms is 44.1 samples at 44.1 kHz, so the target is met on the 45th.
    EXPECT_EQ(run.samplesToReach(start, high), 45);
    // Runs to the end of the recording and so past the arrival, which would also reveal an
    // overshoot after the target was first hit.
    for (size_t i = start; i < samples.size(); ++i)
    {
        EXPECT_GE(samples[i], 0.0f);
        EXPECT_LE(samples[i], high) << i;
    }
    const float low = 0.1f * -1.0f;
    // From 9 V down to -1 V is a 10 V change, again above the limit, so falling takes the same 45
    // samples as rising. The samples reference taken above now covers these new blocks too.
    const size_t down = run.change(-1.0f);
    EXPECT_EQ(run.samplesToReach(down, low), 45);
    for (size_t i = down; i < samples.size(); ++i)
        EXPECT_GE(samples[i], low) << i;
}

TEST(Slider, ButtonAppearancesMoveInFourSamples)
{
    struct Case
    {
        const char* appearance;
        bool fourSamples;
    };
    // Appearances that must not be quick are included, so the test would also fail if all of them
    // moved in four samples.
    for (const Case c : {Case{"4", true}, Case{"5", true}, Case{"6", true}, Case{"8", true}, Case{"9", false},
                         Case{"1", false}})
    {
        SCOPED_TRACE(c.appearance);
        SliderRun run("0", c.appearance);
        // Eight blocks let the ordinary glide of about 630 samples finish too; with fewer, the
        // slow cases would yield 0 and fail the check that the value arrives.
        const size_t start = run.change(1.0f, 8);
        const int took = run.samplesToReach(start, 0.1f * 1.0f);
        EXPECT_GT(took, 0);
        EXPECT_EQ(took == 4, c.fourSamples) << took;
    }
}

TEST(Slider, StreamsWhileGlidingThenSleepsStaticAndIgnoresValuesThatAreNoNumber)
{
    SliderRun run("0");
    // Twelve blocks are 1152 samples, leaving time after the glide for the output to settle and
    // report itself static.
    const size_t start = run.change(2.0f, 12);
    const auto reports = modules_test::reportsOf(*run.engine.module<TestRecorder>(recorder), 0);
    ASSERT_GE(reports.size(), 2u);
    // The last two reports are enough to see the order: running during the glide, then static.
    // What came before, such as the report at open, does not matter.
    EXPECT_EQ(reports[reports.size() - 2].state, ST_RUN);
    EXPECT_EQ(reports.back().state, ST_ONE_OFF);
    EXPECT_GT(reports.back().time, static_cast<int64_t>(start)) << "static once settled";

    // NaN spreads through arithmetic and equals nothing, itself included. If it entered the glide,
    // the output could not return to a number, so the old 0.2 must still stand.
    run.change(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(run.samples().back(), 0.1f * 2.0f);
    const size_t next = run.change(2.5f, 12);
    // A result of 0 would mean that the value is never reached and 1 that it jumped; anything
    // above 1 is a glide.
    EXPECT_GT(run.samplesToReach(next, 0.1f * 2.5f), 1) << "the glide goes on from where it was";
}

// ---------------------------------------------------------------------------
// Text Entry

TEST(TextEntry, PassesItsPatchTextOn)
{
    registerKinds();
    EngineHarness engine(44100.0f, block);
    ASSERT_TRUE(engine.build(p::document(
        p::modules(p::module("Text Entry", control) + p::module("Test Recorder", recorder)) +
        p::lines(p::line(control, 6, recorder, 5)) + controlParameter(30, "old"))));
    engine.open();
    engine.process(block);
    EXPECT_EQ(engine.module<TestRecorder>(recorder)->textIn, L"old");
    // Text needs the extra byte count inside its payload, which the numeric changes in the other
    // tests do not have.
    engine.sendToEngine(parameterHandle, engine_messages::parameterChange, textRecord(L"new text"));
    engine.process(block);
    EXPECT_EQ(engine.module<TestRecorder>(recorder)->textIn, L"new text");
}

// ---------------------------------------------------------------------------
// Fixed values

namespace
{
/// An output of a fixed-value module (duplicated from its one described pin) holding `value`.
std::string fixedOutput(int index, const std::string& value)
{
    // The first output carries no Idx, and the further ones name theirs. That is how one described
    // pin yields several outputs, each with its own value.
    std::string attributes = "AutoCopy=\"0\"";
    if (index != 0)
        attributes += " Idx=\"" + std::to_string(index) + "\"";
    return "<Plug " + attributes + " Default=\"" + value + "\"/>";
}
} // namespace

TEST(FixedValues, AudioOutputsHoldTheirVoltageAndReportItAtOpenEvenAtZero)
{
    registerKinds();
    EngineHarness engine(44100.0f, block);
    // Two outputs with different values go to separate recorder inputs, 0 and 6, so their reports
    // can be told apart.
    ASSERT_TRUE(engine.build(p::document(
        p::modules(p::module("Fixed Values", control, p::plugs(fixedOutput(0, "2.5") + fixedOutput(1, "0"))) +
                   p::module("Test Recorder", recorder)) +
        p::lines(p::line(control, 0, recorder, 0) + p::line(control, 1, recorder, 6)))));
    engine.open();
    engine.process(block);
    engine.process(block);
    auto* recorded = engine.module<TestRecorder>(recorder);
    ASSERT_FALSE(recorded->samples.empty());
    EXPECT_EQ(recorded->samples.back(), 0.25f);
    const auto zero = modules_test::reportsOf(*recorded, 6);
    // A constant 0 could be mistaken for no change and go unreported. Exactly one report in two
    // blocks, at time 0, shows it is announced at open and not repeated.
    ASSERT_EQ(zero.size(), 1u);
    EXPECT_EQ(zero[0].time, 0);
    EXPECT_EQ(zero[0].state, ST_ONE_OFF);
}

TEST(FixedValues, TypedVariantsSendTheirValuesOnceAtOpen)
{
    struct Case
    {
        const char* id;
        const char* value;
        int recorderPin;
    };
    // Each kind goes to the recorder input of its own data type; that pin number later also
    // selects which recorded value to check.
    for (const Case c : {Case{"MV:Fixed Values_Float", "1.5", 1}, Case{"MV:Fixed Values_Int", "7", 2},
                         Case{"MV:Fixed Values_Bool", "1", 4}, Case{"MV:Fixed Values_Text", "words", 5}})
    {
        SCOPED_TRACE(c.id);
        registerKinds();
        EngineHarness engine(44100.0f, block);
        ASSERT_TRUE(engine.build(p::document(
            p::modules(p::module(c.id, control, p::plugs(fixedOutput(0, c.value))) +
                       p::module("Test Recorder", recorder)) +
            p::lines(p::line(control, 0, recorder, c.recorderPin)))));
        engine.open();
        engine.process(block);
        // The second block gives a repeated send the chance to appear, so the count of one report
        // below means something.
        engine.process(block);
        auto* recorded = engine.module<TestRecorder>(recorder);
        EXPECT_EQ(modules_test::reportsOf(*recorded, c.recorderPin).size(), 1u);
        switch (c.recorderPin)
        {
        case 1: EXPECT_EQ(recorded->floatIn, 1.5f); break;
        case 2: EXPECT_EQ(recorded->intIn, 7); break;
        case 4: EXPECT_TRUE(recorded->boolIn); break;
        default: EXPECT_EQ(recorded->textIn, L"words"); break;
        }
    }
}
