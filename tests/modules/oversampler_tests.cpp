// A container run at a multiple of the outer rate: its contents see the raised rate,
// audio and values cross its boundary through the boundary filters with their
// latency, its parameter set is the one around it, and the modules that need the
// driver's rate refuse to run inside it.

#include "engine/DspPatchManagerProxy.h"
#include "engine/MessageIds.h"
#include "engine/MvAudioMaster.h"
#include "engine/harness/EngineHarness.h"
#include "engine/harness/TestModules.h"
#include "engine/ug_container.h"
#include "engine/ug_oversampler.h"
#include "engine/ug_oversampler_io.h"
#include "engine/CUGLookupList.h"
#include "engine/UPlug.h"
#include "modules/MidiInGui.h"
#include "sdk/ug_plugin3.h"
#include "modules/module_test_support.h"
#include "registry/HostControls.h"
#include "registry/ModuleAnchors.h"
#include "registry/UgDatabase.h"
#include "sdk/InstallSdkServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

using namespace engine_test;
namespace p = engine_test::patch;

namespace
{
constexpr int containerId = 10;
constexpr int ioId = 11;
constexpr int innerId = 12;
constexpr int outerId = 20;
constexpr int firstPatchPin = 0; // the container's first patch-defined pin

// Called first in each test, because a patch names its modules by kind and the kinds must be
// registered before a build. Tests that need further kinds add their own init calls after it.
void linkModules()
{
    mv_static_library_init_ug_io_mod();
    mv_static_library_init_ug_default_setter();
    mv_static_library_init_DAWSampleRate();
    mv_static_library_init_ug_system_modules();
    modules_test::registerModuleKinds();
    installSdkServices();
}

// A tie from the IO module's pin to the container's pin `index`.
std::string tiedPin(int direction, int datatype, int index)
{
    // For index 0 the attributes read TiedTo="10" TiedToPinIdx="0". The container's id is fixed
    // here, so a container with another id has to spell its tie out.
    return p::dynamicPin(direction, datatype,
                         "TiedTo=\"" + std::to_string(containerId) + "\" TiedToPinIdx=\"" + std::to_string(index) + "\"");
}

// Root with a parameter set asking container 10 for `factor` (and a filter setting); the
// container holds `inner` (id 12) wired through the IO module to the container pin 4, which
// is wired to pin `outerPin` of `outer` (id 20).
std::string oversampledPatch(int factor, int filter, const std::string& inner, int innerPin, bool innerIsSource,
                             const std::string& outer, int outerPin, int datatype)
{
    // Direction 1 is an output and 0 an input. The tied pin on the IO module gets the opposite of
    // the container's pin, since a signal leaving the container enters the IO module from inside.
    const int direction = innerIsSource ? 1 : 0;
    const std::string container = p::module(
        "Container", containerId,
        p::plugs(p::dynamicPin(direction, datatype)) +
            p::modules(p::module("IO Mod", ioId, p::plugs(tiedPin(1 - direction, datatype, firstPatchPin))) +
                       p::module(inner, innerId)) +
            p::lines(innerIsSource ? p::line(innerId, innerPin, ioId, 0) : p::line(ioId, 0, innerId, innerPin)));
    // The set sits in the root and names container 10 as the one to oversample, so the container
    // has no set of its own. Polyphony names no container, and the proxy test looks it up through
    // both sets.
    const std::string parameters = p::patchManager(
        p::hostControlParameter(HC_OVERSAMPLING_RATE, 21, std::to_string(factor), containerId) +
        p::hostControlParameter(HC_OVERSAMPLING_FILTER, 21, std::to_string(filter), containerId) +
        p::hostControlParameter(HC_POLYPHONY, 24, "6"));
    return p::document(parameters + p::modules(container + p::module(outer, outerId)) +
                       p::lines(innerIsSource ? p::line(containerId, firstPatchPin, outerId, outerPin)
                                              : p::line(outerId, outerPin, containerId, firstPatchPin)));
}

// A module inside an oversampled container has the oversampler as its audio master. Null therefore
// means either that the handle is unknown or that the module runs at the outer rate, and a test
// expecting null should check the module by other means too.
ug_oversampler* oversamplerOf(EngineHarness& engine, int innerHandle)
{
    ug_base* module = engine.module(innerHandle);
    return module ? dynamic_cast<ug_oversampler*>(module->AudioMaster()) : nullptr;
}
} // namespace

TEST(Oversampler, InnerModulesRunAtTheRaisedRateAndTheSignalLeavesFiltered)
{
    linkModules();
    struct Case
    {
        int factor, filter;
    };
    // Covers three factors, each with another filter setting.
    for (const Case& c : {Case{4, 7}, Case{2, 13}, Case{8, 3}})
    {
        SCOPED_TRACE(testing::Message() << c.factor << "x, filter " << c.filter);
        EngineHarness engine(44100.0f, 96);
        ASSERT_TRUE(engine.build(oversampledPatch(c.factor, c.filter, "Test Source", 0, true, "Test Recorder", 0, DT_AUDIO)));
        ug_oversampler* oversampler = oversamplerOf(engine, innerId);
        ASSERT_NE(oversampler, nullptr);
        EXPECT_EQ(oversampler->factor, c.factor);
        // At 4x the inner module sees 176,400 Hz while the recorder outside stays at 44,100.
        EXPECT_FLOAT_EQ(engine.module(innerId)->getSampleRate(), 44100.0f * c.factor);
        EXPECT_FLOAT_EQ(engine.module(outerId)->getSampleRate(), 44100.0f);
        engine.open();
        engine.process(96); // the level's default arrives
        // Set only after the first block, since the level's default arrives during it and would
        // overwrite an earlier value.
        engine.module<TestSource>(innerId)->level = 0.5f;
        for (int i = 1; i < 60; ++i)
            engine.process(96);
        // The inner clock counts raised-rate samples: 60 blocks of 96 at 4x make 23,040.
        EXPECT_EQ(oversampler->SampleClock(), 60 * 96 * c.factor);
        const std::vector<float>& samples = engine.module<TestRecorder>(outerId)->samples;
        ASSERT_GE(samples.size(), 60u * 96u);
        // The last sample is used because the step to 0.5 needs time to pass the down-sampler. The
        // tolerance allows for a filter gain that is not exactly 1.
        EXPECT_NEAR(samples.back(), 0.5f, 0.01f) << "the constant arrives through the down-sampler";
        EXPECT_NEAR(samples.front(), 0.0f, 1e-6f) << "the boundary filters start silent";
    }
}

TEST(Oversampler, NoOversamplerWhereTheRaisedRateWouldBeTooHigh)
{
    linkModules();
    EngineHarness engine(96000.0f, 96);
    // At 96 kHz the requested factor is halved. A request for 2 becomes 1, which needs no
    // oversampler, so the inner module stays at 96,000 Hz.
    ASSERT_TRUE(engine.build(oversampledPatch(2, 7, "Test Source", 0, true, "Test Recorder", 0, DT_AUDIO)));
    EXPECT_EQ(oversamplerOf(engine, innerId), nullptr);
    EXPECT_FLOAT_EQ(engine.module(innerId)->getSampleRate(), 96000.0f);

    EngineHarness halved(96000.0f, 96);
    // A request for 4 becomes 2 by the same halving, so the contents run at 192 kHz. The limit
    // thus works on the request, not as a ban on that rate.
    ASSERT_TRUE(halved.build(oversampledPatch(4, 7, "Test Source", 0, true, "Test Recorder", 0, DT_AUDIO)));
    ASSERT_NE(oversamplerOf(halved, innerId), nullptr);
    EXPECT_EQ(oversamplerOf(halved, innerId)->factor, 2);
}

TEST(Oversampler, AValueEnteringAtOuterTimeTReachesTheInsideAtFourTPlusTheUpsamplerLatency)
{
    linkModules();
    EngineHarness engine(44100.0f, 96);
    // The outer source's "Float" output into a float container input, read by an inner recorder.
    ASSERT_TRUE(engine.build(oversampledPatch(4, 7, "Test Recorder", 1, false, "Test Source", 2, DT_FLOAT)));
    ug_oversampler* oversampler = oversamplerOf(engine, innerId);
    ASSERT_NE(oversampler, nullptr);
    engine.open();
    engine.process(96);
    auto* source = engine.module<TestSource>(outerId);
    const float value = 0.75f;
    // Sent with an explicit time of 40 instead of the current clock, so that the expected inner
    // time can be worked out from a known number.
    source->GetPlug(2)->Transmit(40, sizeof value, &value);
    for (int i = 0; i < 4; ++i)
        engine.process(96);
    auto* recorder = engine.module<TestRecorder>(innerId);
    EXPECT_FLOAT_EQ(recorder->floatIn, value);
    // The up-sampler delays by 13 outer samples, which is 13 * 4 = 52 inner ones. Time 40 is 4 *
    // 40 = 160 past the clock offset inside, so the value is due 212 past it. Delaying the value
    // like this keeps it in step with audio crossing the same boundary.
    const int64_t expected = oversampler->toInner(40) + 13 * 4;
    bool seen = false;
    // The recorder may hold other updates, such as the pin's initial value, so the list is
    // searched for one that matches both pin and time.
    for (const TestRecorder::Update& update : recorder->updates)
        seen = seen || (update.pin == 1 && update.time == expected);
    EXPECT_TRUE(seen) << "at inner time " << expected;

    // Times back out round toward zero: offset + 4k + 3 is outer time k.
    EXPECT_EQ(oversampler->toOuter(oversampler->timeOffset + 4 * 25 + 3), 25);
}

TEST(Oversampler, DawSampleRateInsideReportsTheOuterRate)
{
    linkModules();
    EngineHarness engine(44100.0f, 96);
    // The recorder takes the figure on its pin 1, the float input, and the value has to leave
    // through the down-sampler like any other output.
    ASSERT_TRUE(engine.build(oversampledPatch(4, 7, "MV DAW Sample Rate", 0, true, "Test Recorder", 1, DT_FLOAT)));
    ASSERT_NE(oversamplerOf(engine, innerId), nullptr);
    engine.open();
    for (int i = 0; i < 4; ++i)
        engine.process(96);
    // The module's own master runs at 176,400 Hz, so 44,100 shows that it asks beyond the
    // oversampler.
    EXPECT_FLOAT_EQ(engine.module<TestRecorder>(outerId)->floatIn, 44100.0f);
}

TEST(Oversampler, TheContainerWithoutParametersUsesTheOuterSetThroughTheProxy)
{
    linkModules();
    EngineHarness engine(44100.0f, 96);
    ASSERT_TRUE(engine.build(oversampledPatch(4, 7, "Test Source", 0, true, "Test Recorder", 0, DT_AUDIO)));
    ug_oversampler* oversampler = oversamplerOf(engine, innerId);
    ASSERT_NE(oversampler, nullptr);
    IDspPatchManager* inner = oversampler->containedContainer()->get_patch_manager();
    ASSERT_NE(dynamic_cast<DspPatchManagerProxy*>(inner), nullptr);
    IDspPatchManager* outer = engine.root()->get_patch_manager();
    ASSERT_NE(outer->GetHostControl(HC_POLYPHONY, -1), nullptr);
    // The same pointer, not just an equal value: a host control changed outside is seen inside
    // with nothing to keep in step.
    EXPECT_EQ(inner->GetHostControl(HC_POLYPHONY, -1), outer->GetHostControl(HC_POLYPHONY, -1));
    // The proxy only looks parameters up. It creates none, belongs to no container and reports
    // MIDI channel 0, so code that holds an IDspPatchManager inside must be ready for the nulls.
    EXPECT_EQ(inner->createPatchParameter(22), nullptr);
    EXPECT_EQ(inner->Container(), nullptr);
    EXPECT_EQ(inner->getMidiChannel(), 0);
}

TEST(Oversampler, AnEmptyPieceChangesNothing)
{
    linkModules();
    EngineHarness engine(44100.0f, 96);
    ASSERT_TRUE(engine.build(oversampledPatch(4, 13, "Test Source", 0, true, "Test Recorder", 0, DT_AUDIO)));
    ug_oversampler* oversampler = oversamplerOf(engine, innerId);
    ASSERT_NE(oversampler, nullptr);
    engine.open();
    engine.process(96);
    // Two clocks on one object: SampleClock() counts inner samples and is what the contents see,
    // while the member sampleClock is the oversampler's own time as an outer module.
    const int64_t inner = oversampler->SampleClock();
    const int64_t outer = oversampler->sampleClock;
    // A piece of zero samples must leave both clocks where they were, or the fixed ratio between
    // inner and outer time would be lost.
    oversampler->DoProcess(0, 0);
    EXPECT_EQ(oversampler->SampleClock(), inner);
    EXPECT_EQ(oversampler->sampleClock, outer);
}

TEST(Oversampler, LiveInputAndOutputModulesRefuseToRunInside)
{
    linkModules();
    // These kinds are needed here only, so they are registered on top of the common ones.
    mv_static_library_init_ug_soundcard_out();
    mv_static_library_init_ug_soundcard_in();
    mv_static_library_init_ug_midi_out();
    mv_static_library_init_MidiInGui();
    struct Case
    {
        const char* id;
        bool source;
        int datatype;
    };
    for (const Case& c : {Case{"Sound Out", false, DT_AUDIO}, Case{"Sound In", true, DT_AUDIO},
                          Case{"MIDI Out", false, DT_MIDI}, Case{"MIDI In", true, DT_MIDI}})
    {
        SCOPED_TRACE(c.id);
        EngineHarness engine(44100.0f, 96);
        const std::string outer = c.source ? "Test Recorder" : "Test Source";
        // The other end of the wire depends on the data type: the recorder takes MIDI on pin 3 and
        // audio on pin 0, and the source sends from pin 0.
        const int outerPin = c.source ? (c.datatype == DT_MIDI ? 3 : 0) : 0;
        ASSERT_TRUE(engine.build(oversampledPatch(2, 7, c.id, 0, c.source, outer, outerPin, c.datatype)));
        // The container is still oversampled, so the refusal comes from the module and not from
        // the build.
        ASSERT_NE(oversamplerOf(engine, innerId), nullptr);
        engine.open();
        engine.process(96);
        EXPECT_TRUE(engine.shell().ioModules.empty()) << "nothing registers with the outer master";
        // Read after opening and one block, so a message raised in either is included. Exactly one
        // is expected, so a module that complained repeatedly would fail.
        const std::vector<std::wstring> texts = modules_test::messageBoxTexts(engine.shell().takeGuiRecords());
        ASSERT_EQ(texts.size(), 1u);
        // Only the ending is compared, which leaves the text before it free to vary with the
        // module.
        EXPECT_TRUE(texts[0].ends_with(L"This module can't be oversampled. Please move it out of oversampler Container."));
    }
}

namespace
{
// Outer source 20 → container input 0 → straight through inside → container output 1 → outer recorder 21.
std::string passThroughPatch(int factor, int filter)
{
    // The IO module mirrors both container pins and a single line joins its two pins inside. The
    // signal therefore meets only the two boundary filters, and what the outer recorder hears is
    // their work alone.
    const std::string container = p::module(
        "Container", containerId,
        p::plugs(p::dynamicPin(0, DT_AUDIO) + p::dynamicPin(1, DT_AUDIO)) +
            p::modules(p::module("IO Mod", ioId, p::plugs(tiedPin(1, DT_AUDIO, 0) + tiedPin(0, DT_AUDIO, 1)))) +
            p::lines(p::line(ioId, 0, ioId, 1)));
    const std::string parameters =
        p::patchManager(p::hostControlParameter(HC_OVERSAMPLING_RATE, 21, std::to_string(factor), containerId) +
                        p::hostControlParameter(HC_OVERSAMPLING_FILTER, 21, std::to_string(filter), containerId));
    return p::document(parameters +
                       p::modules(p::module("Test Source", outerId) + container + p::module("Test Recorder", 21)) +
                       p::lines(p::line(outerId, 0, containerId, 0) + p::line(containerId, 1, 21, 0)));
}
} // namespace

TEST(Oversampler, ReportsItsLatencyInWholeOuterSamples)
{
    linkModules();
    struct Case
    {
        int factor, filter, latency;
    };
    // 2x IIR: (26 + 2 + 1) / 2; 4x FIR-Low: (52 + 132) / 4.
    for (const Case& c : {Case{2, 7, 14}, Case{4, 13, 46}})
    {
        // Asks the harness for full latency handling, which the other tests leave at its default.
        EngineHarness engine(44100.0f, 96, LatencyFull);
        ASSERT_TRUE(engine.build(passThroughPatch(c.factor, c.filter)));
        // The container itself is looked up here, as this patch has no module inside except the IO
        // module. The container's audio master is the oversampler too.
        ug_oversampler* oversampler = oversamplerOf(engine, containerId);
        ASSERT_NE(oversampler, nullptr);
        oversampler->reportedLatency = -1;
        // Division drops the fraction: 29 / 2 is 14.5 and is reported as 14, while 184 / 4 is
        // exactly 46. The field is set to -1 first, so a figure left from the build cannot pass
        // for the result.
        EXPECT_EQ(oversampler->calcReportedLatency(), c.latency) << c.factor << "x, filter " << c.filter;
    }
}

TEST(Oversampler, AStoppedStreamEndsIdleAfterItsTailsAndIsStaticOutside)
{
    linkModules();
    // Runs with a FIR setting (13) and an IIR one (7), because the two kinds of filter end their
    // tails differently.
    for (int filter : {13, 7})
    {
        SCOPED_TRACE(filter);
        EngineHarness engine(44100.0f, 96);
        ASSERT_TRUE(engine.build(passThroughPatch(4, filter)));
        ug_oversampler* oversampler = oversamplerOf(engine, containerId);
        ASSERT_NE(oversampler, nullptr);
        engine.open();
        engine.process(96);
        auto* source = engine.module<TestSource>(outerId);
        // Four blocks at a steady 0.25 bring the up-sampler to Streaming, so the later Idle is a
        // real change of state.
        source->level = 0.25f;
        for (int i = 0; i < 4; ++i)
            engine.process(96);
        EXPECT_EQ(oversampler->upsampler->states[0], ug_oversampler_io::Streaming);
        // Declares the output static from the current clock on, while its level stays at 0.25. The
        // cast keeps the argument an int, since a bare 0 could also convert to a pointer
        // parameter.
        source->GetPlug(static_cast<int>(0))->TransmitState(source->sampleClock, ST_ONE_OFF);
        // 30 blocks, 2,880 outer samples, leave the filters time to run out.
        for (int i = 0; i < 30; ++i)
            engine.process(96);
        EXPECT_EQ(oversampler->upsampler->states[0], ug_oversampler_io::Idle);
        EXPECT_EQ(oversampler->downsampler->states[0], ug_oversampler_io::Idle);
        auto* recorder = engine.module<TestRecorder>(21);
        // Idle must not mean silent: the output holds the level at which the stream stopped.
        EXPECT_NEAR(recorder->samples.back(), 0.25f, 0.005f);
        const TestRecorder::Update* last = nullptr;
        for (const TestRecorder::Update& update : recorder->updates)
            if (update.pin == 0)
                last = &update;
        // Only updates on pin 0, the audio input, count. The last one has to carry ST_ONE_OFF,
        // which tells modules outside that the signal no longer changes.
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->state, ST_ONE_OFF);
    }
}

TEST(Oversampler, ANestedOversamplerIsLimitedAtTheRaisedRate)
{
    linkModules();
    constexpr int nestedId = 30, nestedSource = 31;
    // The outer container runs at 88,200 Hz, and the inner request is halved there as it is at 96
    // kHz. A request for 2 leaves the inner container at 88,200, and a request for 4 gives 2x of
    // that, 176,400.
    for (const auto& [requested, rate] : {std::pair{2, 88200.0f}, std::pair{4, 176400.0f}})
    {
        const std::string nested =
            p::module("Container", nestedId, p::modules(p::module("Test Source", nestedSource)));
        const std::string container = p::module("Container", containerId, p::modules(nested));
        const std::string parameters = p::patchManager(
            p::hostControlParameter(HC_OVERSAMPLING_RATE, 21, "2", containerId) +
            p::hostControlParameter(HC_OVERSAMPLING_RATE, 21, std::to_string(requested), nestedId));
        EngineHarness engine(44100.0f, 96);
        ASSERT_TRUE(engine.build(p::document(parameters + p::modules(container))));
        EXPECT_FLOAT_EQ(engine.module(nestedSource)->getSampleRate(), rate) << requested << "x inside 2x";
        engine.open();
        for (int i = 0; i < 3; ++i)
            engine.process(96);
        // Three blocks are 288 outer samples, so the innermost clock shows 288 * 2 = 576 in the
        // first case and 288 * 4 = 1,152 in the second.
        EXPECT_EQ(engine.module(nestedSource)->sampleClock, static_cast<int64_t>(3 * 96 * rate / 44100.0f));
    }
}

TEST(Oversampler, EachVoiceGetsItsOwnOversamplerWithItsOwnContents)
{
    linkModules();
    mv_static_library_init_ug_midi_to_cv();
    // The note source's pitch (pin 4) into the oversampled container, recorded inside.
    const std::string container = p::module(
        "Container", containerId,
        p::plugs(p::dynamicPin(0, DT_AUDIO)) +
            p::modules(p::module("IO Mod", ioId, p::plugs(tiedPin(1, DT_AUDIO, 0))) +
                       p::module("Test Recorder", innerId)) +
            p::lines(p::line(ioId, 0, innerId, 0)));
    const std::string parameters =
        p::patchManager(p::hostControlParameter(HC_OVERSAMPLING_RATE, 21, "2", containerId));
    EngineHarness engine(44100.0f, 96);
    ASSERT_TRUE(engine.build(p::document(
        parameters + p::modules(p::module("Midi to CV", 3, p::plugs(p::pinDefault(13, "0"))) + container) +
        p::lines(p::line(3, 4, containerId, 0)))));
    ug_oversampler* prototype = oversamplerOf(engine, innerId);
    ASSERT_NE(prototype, nullptr);
    std::vector<ug_oversampler*> voices;
    // The copies hang off the prototype in a linked list, the prototype itself first. The cast
    // skips any entry that is not an oversampler.
    for (ug_base* each = prototype; each; each = each->m_next_clone)
        if (auto* oversampler = dynamic_cast<ug_oversampler*>(each))
            voices.push_back(oversampler);
    // Must hold before the loop below means anything: with one voice there would be no copy to
    // compare.
    ASSERT_GT(voices.size(), 1u) << "the oversampler follows the voice signal";
    for (ug_oversampler* voice : voices)
    {
        ASSERT_NE(voice->containedContainer(), nullptr);
        ASSERT_NE(voice->upsampler, nullptr);
        // Each copy needs boundary modules that point back to itself. If the owner or master were
        // still the prototype, one voice's signal would run on another voice's clock.
        EXPECT_EQ(voice->upsampler->owner, voice);
        EXPECT_EQ(voice->downsampler->owner, voice);
        EXPECT_EQ(voice->upsampler->AudioMaster(), voice);
        // Each up-sampler pin has its partner outside, including in the copies.
        EXPECT_EQ(voice->upsampler->outerPins.size(), voice->upsampler->plugs.size());
        if (voice != prototype)
        {
            EXPECT_NE(voice->upsampler, prototype->upsampler);
        }
    }
    engine.open();
    for (int i = 0; i < 4; ++i)
        engine.process(96);
    // At 2x an outer sample is two inner ones, so a whole number of outer samples leaves the clock
    // even. A voice that never ran stays at 0, which passes as well.
    for (ug_oversampler* voice : voices)
        EXPECT_EQ(voice->SampleClock() % 2, 0);
}

TEST(Oversampler, KernelsAreSharedByNameAndControlVoltagesUseTheGaussianOnes)
{
    linkModules();
    constexpr int secondId = 40, secondIo = 41, secondInner = 42;
    // A container with one audio input that ends in a recorder. The ids are arguments because two
    // of them live in one patch, and pinAttributes marks the outer pin as a control voltage or
    // leaves it plain.
    auto container = [](int id, int io, int inner, const std::string& pinAttributes) {
        const std::string tie = p::dynamicPin(1, DT_AUDIO, "TiedTo=\"" + std::to_string(id) + "\" TiedToPinIdx=\"0\"");
        return p::module("Container", id,
                         p::plugs(p::dynamicPin(0, DT_AUDIO, pinAttributes)) +
                             p::modules(p::module("IO Mod", io, p::plugs(tie)) + p::module("Test Recorder", inner)) +
                             p::lines(p::line(io, 0, inner, 0)));
    };
    std::string parameters;
    // Both containers get the same factor and filter setting, so the CV mark on the pin is the
    // only reason for their kernels to differ.
    for (int id : {containerId, secondId})
        parameters += p::hostControlParameter(HC_OVERSAMPLING_RATE, 21, "2", id) +
                      p::hostControlParameter(HC_OVERSAMPLING_FILTER, 21, "13", id);
    EngineHarness engine(44100.0f, 96);
    ASSERT_TRUE(engine.build(p::document(
        p::patchManager(parameters) +
        p::modules(p::module("Test Source", outerId) + container(containerId, ioId, innerId, "CV=\"1\"") +
                   container(secondId, secondIo, secondInner, "")) +
        p::lines(p::line(outerId, 0, containerId, 0) + p::line(outerId, 0, secondId, 0)))));
    ug_oversampler* cv = oversamplerOf(engine, innerId);
    ug_oversampler* plain = oversamplerOf(engine, secondInner);
    ASSERT_NE(cv, nullptr);
    ASSERT_NE(plain, nullptr);
    engine.open();

    // Fetches an existing block of shared memory by name. A result of 0 with fresh still 0 means
    // that the block was found, not made by this call. It must run after open(), when the filters
    // have made their kernels.
    auto shared = [&](const wchar_t* name) {
        void* memory = nullptr;
        int fresh = 0;
        EXPECT_EQ(plain->upsampler->allocateSharedMemory(name, &memory, -1.0f, -1, fresh, 1), 0) << name;
        EXPECT_EQ(fresh, 0);
        return static_cast<const float*>(memory);
    };
    const float* sinc = shared(L"OversamplerIn-SINC 16 fac x2");
    const float* gaussian = shared(L"OversamplerIn-GAUS 16 fac x2");
    ASSERT_NE(sinc, nullptr);
    // The pointers are compared, so this proves that the pin reads the shared block itself and not
    // an equal copy.
    EXPECT_EQ(plain->upsampler->pinKernel(0), sinc);
    EXPECT_EQ(cv->upsampler->pinKernel(0), gaussian);
    // The kernel is laid out in rows of 16 taps, one row for each position between two input
    // samples. Row 0 falls on an input sample, and its centre tap, index 7, passes that sample at
    // full weight.
    EXPECT_FLOAT_EQ(sinc[7], 1.0f);
    // Row 1 is the halfway point at 2x. A plain sinc half a sample from its peak is 2 / pi =
    // 0.6366, and the slightly lower 0.630263 is the value expected of the shaped kernel.
    EXPECT_NEAR(sinc[16 + 7], 0.630263f, 1e-5f);
    EXPECT_NE(shared(L"Oversampler-SINC 128 taps x2"), nullptr) << "FIR-Low at 2x: 64 x 2 taps";
}

TEST(Oversampler, AnOversampledTopContainerIsThePluginsBody)
{
    linkModules();
    EngineHarness engine(48000.0f, 96);
    // Run without an editor, as a plug-in would be, so the top container's pins become the host's
    // inputs and outputs.
    engine.shell().setEditor(false);
    const std::string parameters =
        p::patchManager(p::hostControlParameter(HC_OVERSAMPLING_RATE, 21, "2", containerId));
    // The parameter set is placed inside the container instead of beside it in the root. The
    // oversampling request must therefore be found in the container's own set, although it decides
    // what is built around that container.
    const std::string container = p::module(
        "Container", containerId,
        p::plugs(p::dynamicPin(0, DT_AUDIO) + p::dynamicPin(1, DT_AUDIO)) + parameters +
            p::modules(p::module("IO Mod", ioId, p::plugs(tiedPin(1, DT_AUDIO, 0) + tiedPin(0, DT_AUDIO, 1)))) +
            p::lines(p::line(ioId, 0, ioId, 1)),
        "ExpandInline=\"0\"");
    ASSERT_TRUE(engine.build(p::document(p::modules(container))));
    ASSERT_NE(dynamic_cast<ug_oversampler*>(engine.module(containerId)->AudioMaster()), nullptr);
    engine.open();
    // The counts come from the container's two audio pins, so the oversampler placed around it
    // must not hide them or add its own.
    EXPECT_EQ(engine.master().getNumInputs(), 1);
    EXPECT_EQ(engine.master().getNumOutputs(), 1);
    std::vector<float> in(96, 0.5f), out(96, 0.0f);
    const float* inputs[1] = {in.data()};
    float* outputs[1] = {out.data()};
    // 20 blocks of a constant 0.5 give both boundary filters time to settle. Only the last block's
    // final sample is checked, as out is overwritten each time.
    for (int i = 0; i < 20; ++i)
        engine.master().DoProcess_plugin(96, inputs, outputs, 1, 1);
    EXPECT_NEAR(out.back(), 0.5f, 0.01f) << "the host's input, through both boundary filters";
}

namespace
{
/// Pins: 0 "patchValue" float parameter input, 1 "Out" audio output holding the value.
class StepParameter : public ug_base
{
public:
    ug_base* Create() override { return new StepParameter; }
    void ListInterface2(std::vector<InterfaceObject*>& pins) override
    {
        // Binds the member to the pin, so the engine writes new values straight into it and
        // process() needs no lookup.
        ListPin(pins, &value, L"patchValue", DR_IN, DT_FLOAT, L"0", L"", 0x10100);
        ListPin(pins, nullptr, L"Out", DR_OUT, DT_AUDIO, L"", L"", 0, L"", &out);
    }
    void Open() override
    {
        ug_base::Open();
        SetProcessFunction(&StepParameter::process);
        // Marks the output as running from the start, since the value can change at any sample.
        GetPlug(1)->TransmitState(sampleClock, ST_RUN);
    }
    // Fills the whole piece with one value. A change can therefore land on its exact sample only
    // if the engine ends a piece there, which is what the host-change test relies on.
    void process(int bufferOffset, int sampleFrames) noexcept { std::fill_n(out + bufferOffset, sampleFrames, value); }
    float value = 0.0f;
    float* out = nullptr;
};

/// The index of the first recorded sample equal to `value`, or -1.
int64_t firstAt(const std::vector<float>& samples, float value)
{
    // Exact comparison is sound for the levels searched, 0.5 and 0.25, which a float holds without
    // rounding and which the step module writes unfiltered.
    for (size_t i = 0; i < samples.size(); ++i)
        if (samples[i] == value)
            return static_cast<int64_t>(i);
    return -1;
}
} // namespace

TEST(Oversampler, AHostChangeToAnOversampledTopContainerLandsOnItsSampleAsInItsTwin)
{
    linkModules();
    // A static local, so the kind is registered once even if the test is repeated within one
    // process.
    static const bool registered = ModuleFactory_RegisterModule(L"Test Step Parameter", L"Step", L"Test", nullptr,
                                                                []() -> ug_base* { return new StepParameter; }, 0) != 0;
    ASSERT_TRUE(registered);
    // Host index 0 drives the step module inside the plug-in's top container, recorded there.
    auto design = [](int factor) {
        // The parameter can be reached in two ways, by Index 0 and by Handle 30, and the test uses
        // one of each. Its range of 0 to 1 makes the normalized value and the plain value the
        // same.
        const std::string parameters = p::patchManager(
            p::hostControlParameter(HC_OVERSAMPLING_RATE, 21, std::to_string(factor), containerId) +
            "<Parameter DataType=\"22\" Handle=\"30\" Index=\"0\" Module=\"" + std::to_string(innerId) +
            "\" ModuleParamId=\"0\" RangeMinimum=\"0\" RangeMaximum=\"1\"/>");
        const std::string container =
            p::module("Container", containerId,
                      parameters + p::modules(p::module("Test Step Parameter", innerId) + p::module("Test Recorder", 13)) +
                          p::lines(p::line(innerId, 1, 13, 0)),
                      "ExpandInline=\"0\"");
        return p::document(p::modules(container));
    };
    for (int factor : {0, 2})
    {
        SCOPED_TRACE(factor == 0 ? "the twin" : "oversampled");
        EngineHarness engine(48000.0f, 96);
        engine.shell().setEditor(false);
        ASSERT_TRUE(engine.build(design(factor)));
        // A factor of 0 asks for no oversampling, so the twin is the same design running at the
        // outer rate.
        ASSERT_EQ(oversamplerOf(engine, innerId) != nullptr, factor == 2);
        engine.open();
        for (int i = 0; i < 3; ++i)
            engine.process(96);
        // 40 is the offset into the coming block. After three blocks that is outer sample 3 * 96 +
        // 40 = 328, which is inner sample 656 at 2x.
        engine.master().setParameterNormalizedDsp(40, 0, 0.5f, 1);
        engine.process(96);
        // The same parameter by its handle, at offset 10 of the fifth block: outer sample 394,
        // inner sample 788.
        engine.master().setParameterNormalizedDaw(10, 30, 0.25f, 1);
        engine.process(96);
        const auto& samples = engine.module<TestRecorder>(13)->samples;
        // The twin's factor of 0 cannot serve as a multiplier, so its rate is taken as 1.
        const int64_t rate = factor == 0 ? 1 : factor;
        // No latency is added to the expected sample. A parameter change does not pass the
        // boundary filters, unlike a value that enters through a container pin.
        EXPECT_EQ(firstAt(samples, 0.5f), (3 * 96 + 40) * rate);
        EXPECT_EQ(firstAt(samples, 0.25f), (4 * 96 + 10) * rate);
    }
}

TEST(Oversampler, TheHoverScopeOfAnInnerPinFollowsTheInnerSamples)
{
    linkModules();
    const std::string container =
        p::module("Container", containerId, p::modules(p::module("Test Pattern Source", innerId)));
    const std::string parameters =
        p::patchManager(p::hostControlParameter(HC_OVERSAMPLING_RATE, 21, "2", containerId));
    EngineHarness engine(48000.0f, 96);
    ASSERT_TRUE(engine.build(p::document(parameters + p::modules(container))));
    ASSERT_NE(oversamplerOf(engine, innerId), nullptr);
    // A ramp over the first 4,000 inner samples.
    std::vector<float> ramp(4000);
    // Each sample is larger than the one before, so the minimum and maximum of a window identify
    // its first and last sample.
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<float>(i) / 4000.0f;
    engine.module<modules_test::PatternSource>(innerId)->pattern = ramp;
    engine.open();
    // Three 32-bit numbers: the module's handle, then 31, which comes back as the handle of each
    // reply, then 0.
    std::vector<uint8_t> request(12);
    const int32_t values[3] = {innerId, 31, 0};
    std::memcpy(request.data(), values, sizeof values);
    engine.sendToEngine(-4, engine_messages::hoverScope, request);

    // 96 kHz inside: a point every 1,000 inner samples, four in 2,016 outer samples.
    for (int i = 0; i < 21; ++i)
        engine.process(96);
    std::vector<std::pair<float, float>> points;
    for (const CapturedRecord& record : engine.shell().takeGuiRecords())
    {
        // The shell collects other records too, so anything but the scope's replies is passed
        // over.
        if (record.id != engine_messages::hoverWave)
            continue;
        EXPECT_EQ(record.handle, 31);
        ASSERT_EQ(record.payload.size(), 12u);
        float minimum = 0, maximum = 0;
        // The minimum starts at byte 4 of the payload and the maximum at byte 8. The first four
        // bytes are not looked at here.
        std::memcpy(&minimum, record.payload.data() + 4, 4);
        std::memcpy(&maximum, record.payload.data() + 8, 4);
        points.emplace_back(minimum, maximum);
    }
    ASSERT_EQ(points.size(), 4u);
    for (size_t k = 0; k < points.size(); ++k)
    {
        // Window k covers inner samples 1000k to 1000k + 999. For k = 2 the minimum is ramp[2000]
        // = 0.5 and the maximum ramp[2999] = 0.74975. Windows counted in outer samples would cover
        // twice as much of the ramp.
        EXPECT_FLOAT_EQ(points[k].first, ramp[k * 1000]) << k;
        EXPECT_FLOAT_EQ(points[k].second, ramp[k * 1000 + 999]) << k;
    }
}

// Each voice plays through a whole copy of the oversampled container: the container nested in it with
// its own modules, and the container's own parameter set.
TEST(Oversampler, EachVoiceCopiesTheNestedContainerWholeAndSharesTheContainersOwnParameters)
{
    linkModules();
    mv_static_library_init_ug_midi_to_cv();
    static const bool registered = ModuleFactory_RegisterModule(L"Test Step Parameter", L"Step", L"Test", nullptr,
                                                                []() -> ug_base* { return new StepParameter; }, 0) != 0;
    ASSERT_TRUE(registered);
    constexpr int nestedId = 14, nestedIo = 15, nestedRecorder = 16, stepId = 17;
    // Pitch → container 10 (oversampled, own parameters) → its IO → nested container 14 → its IO → recorder.
    const std::string nested = p::module(
        "Container", nestedId,
        p::plugs(p::dynamicPin(0, DT_AUDIO)) +
            p::modules(p::module("IO Mod", nestedIo,
                                 p::plugs(p::dynamicPin(1, DT_AUDIO, "TiedTo=\"" + std::to_string(nestedId) +
                                                                          "\" TiedToPinIdx=\"0\""))) +
                       p::module("Test Recorder", nestedRecorder)) +
            p::lines(p::line(nestedIo, 0, nestedRecorder, 0)),
        "ExpandInline=\"0\"");
    // Placed inside container 10, so the voices share this set. It also stores 0.75 for the step
    // module, a value unlike that module's default of 0, so its arrival can be recognised.
    const std::string parameters = p::patchManager(
        p::hostControlParameter(HC_OVERSAMPLING_RATE, 21, "2", containerId) +
        "<Parameter DataType=\"22\" Handle=\"30\" Module=\"" + std::to_string(stepId) +
        "\" ModuleParamId=\"0\"><patch-list><s>0.75</s></patch-list></Parameter>");
    const std::string container = p::module(
        "Container", containerId,
        p::plugs(p::dynamicPin(0, DT_AUDIO)) + parameters +
            p::modules(p::module("IO Mod", ioId, p::plugs(tiedPin(1, DT_AUDIO, 0))) + nested +
                       p::module("Test Step Parameter", stepId)) +
            p::lines(p::line(ioId, 0, nestedId, 0)));
    EngineHarness engine(44100.0f, 96);
    ASSERT_TRUE(engine.build(p::document(
        p::modules(p::module("MIDI In", 2) + p::module("Midi to CV", 3, p::plugs(p::pinDefault(13, "0"))) + container) +
        p::lines(p::line(2, 0, 3, 0) + p::line(3, 4, containerId, 0)))));
    // The nested container asks for no oversampling, so the audio master of its IO module is the
    // oversampler around container 10.
    ug_oversampler* prototype = oversamplerOf(engine, nestedIo);
    ASSERT_NE(prototype, nullptr);
    IDspPatchManager* own = prototype->containedContainer()->get_patch_manager();
    ASSERT_NE(own, nullptr);
    // With a parameter set of its own the container must not get the proxy that a container
    // without one is given.
    ASSERT_EQ(dynamic_cast<DspPatchManagerProxy*>(own), nullptr);

    struct VoiceParts
    {
        ug_oversampler* oversampler;
        TestRecorder* recorder;
        StepParameter* step;
    };
    std::vector<VoiceParts> voices;
    // Walks the copies before the engine opens and checks each for one nested container, one
    // recorder inside it and one step module. A copy that took over the container but not its
    // contents would fail here.
    for (ug_base* each = prototype; each; each = each->m_next_clone)
    {
        auto* oversampler = dynamic_cast<ug_oversampler*>(each);
        if (!oversampler)
            continue;
        ug_container* inside = oversampler->containedContainer();
        ASSERT_NE(inside, nullptr);
        EXPECT_EQ(inside->get_patch_manager(), own) << "the container's own set, not a proxy to the outer one";
        const auto nestedCopies = modulesOf<ug_container>(*inside);
        ASSERT_EQ(nestedCopies.size(), 1u);
        const auto recorders = modulesOf<TestRecorder>(*nestedCopies.front());
        ASSERT_EQ(recorders.size(), 1u) << "the nested container is copied with its modules";
        const auto steps = modulesOf<StepParameter>(*inside);
        ASSERT_EQ(steps.size(), 1u);
        voices.push_back({oversampler, recorders.front(), steps.front()});
    }
    // Two notes are played, so two copies beside the prototype must be available.
    ASSERT_GE(voices.size(), 3u);

    engine.open();
    // The MIDI In module sits behind a plug-in wrapper, so the plug-in is fetched from it. A
    // failed cast at either step ends as a null that the assertion catches.
    auto* host = dynamic_cast<ug_plugin3Base*>(engine.module(2));
    auto* midi = host ? dynamic_cast<MidiIn*>(host->GetVornPlugin()) : nullptr;
    ASSERT_NE(midi, nullptr);
    engine.process(96);
    // MIDI note-on messages on the first channel, keys 60 and 72 at velocity 100. An octave apart,
    // their pitches differ by 1 V and cannot be mistaken for each other.
    const uint8_t first[] = {0x90, 60, 100};
    const uint8_t second[] = {0x90, 72, 100};
    // One block has run, so times 96 and 100 fall at samples 0 and 4 of the next one.
    midi->midiInputBuffer()->Add(96, first, 3);
    midi->midiInputBuffer()->Add(100, second, 3);
    for (int i = 0; i < 40; ++i)
        engine.process(96);

    // Key k's pitch is k / 12 − 0.75 V: each sounding voice's own copy records its own key.
    std::vector<float> heard;
    for (const VoiceParts& voice : voices)
    {
        EXPECT_EQ(voice.step->value, 0.75f) << "the parameter reaches every voice's copy";
        // A voice that was never played may have recorded nothing, and back() on an empty vector
        // is undefined.
        if (!voice.recorder->samples.empty())
            heard.push_back(voice.recorder->samples.back());
    }
    // Converts volts to a level and counts the voices close to it. Key 60 gives 4.25 V or 0.425,
    // and key 72 gives 5.25 V or 0.525. The tolerance of 0.002 is well below a semitone, which is
    // about 0.0083.
    auto near = [&](float volts) {
        return std::count_if(heard.begin(), heard.end(), [&](float v) { return std::fabs(v - volts / 10) < 0.002f; });
    };
    // Exactly one voice for each key: none would mean a lost note, and two would mean copies
    // sharing one input.
    EXPECT_EQ(near(60.0f / 12 - 0.75f), 1);
    EXPECT_EQ(near(72.0f / 12 - 0.75f), 1);
}

TEST(Oversampler, MirroredFixedPinsGetOuterPinsWithoutProxiesAndTheirClonesFollow)
{
    linkModules();
    EngineHarness engine(44100.0f, 96);
    ASSERT_TRUE(engine.build(p::document(p::modules(p::module("Test Source", 2)))));
    Module_Info* kind = CModuleFactory::Instance()->GetById(L"Container");
    ASSERT_NE(kind, nullptr);
    // Made by hand and not from a patch, because the test needs leading pins that the engine's
    // containers do not have.
    auto* nested = dynamic_cast<ug_container*>(kind->BuildSynthOb());
    ASSERT_NE(nested, nullptr);
    auto* oversampler = new ug_oversampler;
    engine.root()->AddUG(oversampler);
    // The masters are set as a build would leave them: the oversampler runs under the engine's
    // master, and the container runs under the oversampler, from which it takes its raised rate.
    oversampler->audioMaster = &engine.master();
    oversampler->setContainedContainer(nested);
    nested->audioMaster = oversampler;
    // Three pins of the container's own (the engine's containers declare none), then the patch's.
    constexpr int fixed = 3;
    // One output and two inputs, so both directions occur among the fixed pins. They must be added
    // first, since they are told apart from the patch's pins by position alone.
    for (int i = 0; i < fixed; ++i)
        nested->AddPlug(new UPlug(nested, i == 0 ? DR_OUT : DR_IN, DT_BOOL));
    nested->AddPlug(new UPlug(nested, DR_IN, DT_AUDIO));
    nested->AddPlug(new UPlug(nested, DR_OUT, DT_AUDIO));
    // Has to be set after the pins exist and before Setup1, which makes the outer pins and their
    // proxies.
    oversampler->fixedPins = fixed;
    oversampler->Setup1(2, 7, true);

    ASSERT_EQ(oversampler->plugs.size(), nested->plugs.size()) << "every container pin, the fixed ones too";
    // The proxy list runs parallel to the container's pins, so an index means the same pin in
    // plugs, proxyPins and the container. That is why a fixed pin keeps an empty slot instead of
    // being left out.
    ASSERT_EQ(oversampler->proxyPins.size(), nested->plugs.size());
    for (int i = 0; i < fixed; ++i)
    {
        EXPECT_EQ(oversampler->proxyPins[static_cast<size_t>(i)], nullptr) << i;
        // The outer pin still copies the data type, so a fixed pin is present outside although no
        // boundary filter carries it.
        EXPECT_EQ(oversampler->plugs[static_cast<size_t>(i)]->DataType, nested->plugs[static_cast<size_t>(i)]->DataType);
    }
    ASSERT_NE(oversampler->proxyPins[static_cast<size_t>(fixed)], nullptr);
    // Index 3 is the audio input, which enters through the up-sampler, and index 4 is the audio
    // output, which leaves through the down-sampler.
    EXPECT_EQ(oversampler->proxyPins[static_cast<size_t>(fixed)]->UG(), oversampler->upsampler);
    ASSERT_NE(oversampler->proxyPins[static_cast<size_t>(fixed) + 1], nullptr);
    EXPECT_EQ(oversampler->proxyPins[static_cast<size_t>(fixed) + 1]->UG(), oversampler->downsampler);

    CUGLookupList list;
    // Cloned before the engine opens, as voices are. The proxies cannot simply be copied as
    // pointers, because they belong to the original's boundary modules.
    auto* clone = dynamic_cast<ug_oversampler*>(oversampler->Clone(list));
    ASSERT_NE(clone, nullptr);
    ASSERT_EQ(clone->proxyPins.size(), oversampler->proxyPins.size());
    for (int i = 0; i < fixed; ++i)
        EXPECT_EQ(clone->proxyPins[static_cast<size_t>(i)], nullptr) << i;
    ASSERT_NE(clone->proxyPins[static_cast<size_t>(fixed)], nullptr);
    // The clone's proxy must sit on the clone's own up-sampler. If it still pointed at the
    // original's, the two would feed each other's contents.
    EXPECT_EQ(clone->proxyPins[static_cast<size_t>(fixed)]->UG(), clone->upsampler);
    EXPECT_NE(clone->upsampler, oversampler->upsampler);
    // Put into the root container as the original was. The test deletes neither of them itself.
    engine.root()->AddUG(clone);
}
