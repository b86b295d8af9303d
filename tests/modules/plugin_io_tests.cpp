// "VST Input" and "VST Output": the host's channels, its MIDI ring and the fade.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/DspPatchManager.h"
#include "engine/MidiBuffer3.h"
#include "engine/dsp_patch_parameter_base.h"
#include "engine/UPlug.h"
#include "engine/harness/EngineHarness.h"
#include "module_test_support.h"
#include "modules/midi_2_0/MidiConverter2.h"
#include "modules/ug_vst_in.h"
#include "modules/ug_vst_out.h"

using namespace engine_test;
namespace p = engine_test::patch;

namespace
{
// Module ids in the patches below. The sources that feed the output take 10 + k, the recorder
// takes 5 and the container 20, so the ids do not collide.
constexpr int vstOut = 3;
constexpr int vstIn = 4;
// Lies outside the levels the tests send (-0.75 to 0.5), so a sample that still reads 9 was not
// written by a module.
constexpr float untouched = 9.0f;

/// `count` copies of the auto-duplicating "Audio" pin (description 1).
std::string autoPins(int count)
{
    // Numbering of the audio pins starts at 1, because pin 0 of both modules is the MIDI pin.
    std::string pins;
    for (int i = 0; i < count; ++i)
        pins += "<Plug AutoCopy=\"1\"/>";
    return p::plugs(pins);
}

/// Host channels prefilled with a value no module writes.
struct Channels
{
    Channels(int count, int frames, float fill = untouched)
        : samples(static_cast<size_t>(count), std::vector<float>(static_cast<size_t>(frames), fill))
    {
    }
    // The pointers lead into `samples` and hold only while those vectors are neither resized nor
    // destroyed. Callers keep both the list and the channels alive until the block has been
    // processed.
    std::vector<float*> pointers()
    {
        std::vector<float*> list;
        for (auto& channel : samples)
            list.push_back(channel.data());
        return list;
    }
    std::vector<std::vector<float>> samples;
};

/// A "VST Output" with `pins` audio pins, pin k fed by a source at level k / 8.
std::string outputPatch(int pins)
{
    std::string modules = p::module("VST Output", vstOut, autoPins(pins));
    std::string wires;
    // Pin 1 gets 0.125, pin 2 0.25 and pin 3 0.375. Eighths are exact in binary and in the six
    // decimals of std::to_string, so the tests can compare levels with EXPECT_EQ.
    for (int k = 1; k <= pins; ++k)
    {
        const int id = 10 + k;
        modules += p::module("Test Source", id, p::plugs(p::pinDefault(1, std::to_string(k / 8.0))));
        wires += p::line(id, 0, vstOut, k);
    }
    return p::document(p::modules(modules) + p::lines(wires));
}

class VstOutput : public ::testing::Test
{
protected:
    // Module kinds have to be registered before a patch that names them is built.
    VstOutput() { modules_test::registerModuleKinds(); }

    ug_vst_out* build(int pins)
    {
        // An ASSERT would not compile in a function that returns a value, so callers check the
        // returned pointer where it matters.
        EXPECT_TRUE(engine.build(outputPatch(pins)));
        engine.open();
        return engine.module<ug_vst_out>(vstOut);
    }
    /// One host callback into these channels.
    void callback(ug_vst_out* out, Channels& channels, int frames = 96)
    {
        // The buffers are handed over before the block runs, and `list` stays in scope until
        // process() has returned.
        std::vector<float*> list = channels.pointers();
        out->setIoBuffers(list.data(), static_cast<int>(list.size()));
        engine.process(frames);
    }

    EngineHarness engine{48000.0f, 96};
};
} // namespace

TEST_F(VstOutput, AudioPinsFeedTheHostChannelsTheyHave)
{
    const struct
    {
        const char* what;
        int pins;
        int channels;
        std::vector<float> heard; ///< per host channel, the last sample
    } cases[] = {
        {"three pins, two channels: the third is not heard", 3, 2, {0.125f, 0.25f}},
        {"two pins, four channels: the rest is the host's", 2, 4, {0.125f, 0.25f, untouched, untouched}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case has a different pin count and so gets an engine of its own; the fixture's
        // stays unbuilt here.
        EngineHarness run(48000.0f, 96);
        ASSERT_TRUE(run.build(outputPatch(c.pins)));
        run.open();
        auto* out = run.module<ug_vst_out>(vstOut);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->getAudioOutputCount(), c.pins);
        Channels channels(c.channels, 96);
        for (int i = 0; i < 2; ++i)
        {
            std::vector<float*> list = channels.pointers();
            out->setIoBuffers(list.data(), c.channels);
            run.process(96);
        }
        // Only the channels listed in `heard` are compared. With four channels and two pins,
        // channels 2 and 3 must still hold 9 after both blocks.
        for (size_t ch = 0; ch < c.heard.size(); ++ch)
            EXPECT_EQ(channels.samples[ch].back(), c.heard[ch]) << "channel " << ch;
    }
}

TEST_F(VstOutput, FadeOutAtFortyEightKilohertzIsSilentAfterTwentyFourHundredSamplesThenReported)
{
    ug_vst_out* out = build(1);
    ASSERT_NE(out, nullptr);
    Channels steady(1, 96);
    // One block before the fade proves that the source arrives at full gain, so the fall measured
    // below belongs to the fade alone.
    callback(out, steady);
    ASSERT_EQ(steady.samples[0].back(), 0.125f);

    out->startFade(true);
    std::vector<float> heard;
    int calls = 0;
    // The limit of 40 calls ends the loop with a failed assertion instead of a hang if the end of
    // the fade is never reported.
    while (engine.shell().fadeOutsCompleted == 0 && calls < 40)
    {
        // Fresh channels filled with 9 on every call: a sample the module left out would rise
        // above its predecessor and break the sort check below.
        Channels channels(1, 96);
        callback(out, channels);
        heard.insert(heard.end(), channels.samples[0].begin(), channels.samples[0].end());
        ++calls;
    }
    ASSERT_EQ(engine.shell().fadeOutsCompleted, 1);
    EXPECT_EQ(heard[0], 0.125f);
    // Ascending when read backwards means that the level never rises during the fade.
    EXPECT_TRUE(std::is_sorted(heard.rbegin(), heard.rend()));
    const auto silent = std::find(heard.begin(), heard.end(), 0.0f) - heard.begin();
    // The fade lasts 0.05 s, which is 2,400 samples at 48 kHz; two samples either way are
    // accepted.
    EXPECT_GE(silent, 2398);
    EXPECT_LE(silent, 2402);
    EXPECT_EQ(calls, 25); // 2,400 samples end in the 25th call

    Channels after(1, 96);
    callback(out, after);
    // Once faded out, the module keeps writing zeros; it does not leave the host's buffer as it
    // was.
    EXPECT_TRUE(std::all_of(after.samples[0].begin(), after.samples[0].end(), [](float s) { return s == 0.0f; }));
    // The block after the end reports again, so a receiver has to cope with more than one report
    // for a single fade.
    EXPECT_EQ(engine.shell().fadeOutsCompleted, 2);

    // A fade-in ramps back to full gain and then copies plainly.
    out->startFade(false);
    // 26 blocks are 2,496 samples, one block more than the fade-out needed.
    for (int i = 0; i < 26; ++i)
        callback(out, after);
    EXPECT_EQ(after.samples[0].back(), 0.125f);
    // The sample value alone could not tell a plain copy from a ramp resting at full gain; the
    // process function can.
    EXPECT_EQ(out->process_function,
              static_cast<ug_base::process_func_ptr>(&ug_vst_out::subProcessTemplate<0>));
}

TEST_F(VstOutput, FadeOutEndsAlsoWithoutHostChannels)
{
    ug_vst_out* out = build(1);
    out->startFade(true);
    for (int i = 0; i < 26; ++i)
    {
        // Without channels there is nothing to scale, yet the fade has to go on counting samples,
        // or its end would never be reported.
        out->setIoBuffers(nullptr, 0);
        engine.process(96);
    }
    // Blocks past the end may report again, hence at least one and not exactly one.
    EXPECT_GE(engine.shell().fadeOutsCompleted, 1);
}

TEST_F(VstOutput, MidiGoesUnchangedIntoTheHostRing)
{
    ug_vst_out* out = build(1);
    Channels channels(1, 96);
    // Moves the engine's clock to 96, so the times 96 + 10 and 96 + 20 fall into the next block.
    callback(out, channels);
    // A three-byte MIDI 1.0 note-on and an eight-byte MIDI 2.0 packet; both have to come out byte
    // for byte, without conversion.
    const uint8_t note[] = {0x95, 60, 100};
    const uint8_t packet[] = {0x40, 0x90, 60, 0, 0xC9, 0x92, 0, 0};
    out->SetPinValue(96 + 10, 0, DT_MIDI, note, sizeof note);
    out->SetPinValue(96 + 20, 0, DT_MIDI, packet, sizeof packet);
    callback(out, channels);

    MidiBuffer3* ring = static_cast<MidiBuffer3*>(out->getMidiOutputBuffer());
    ASSERT_NE(ring, nullptr);
    MidiBuffer3::Record record;
    ASSERT_TRUE(ring->Peek(record));
    // The ring carries the engine's running time, not the offset in the block: 106, not 10.
    EXPECT_EQ(record.time, 106);
    EXPECT_EQ(std::vector<uint8_t>(record.bytes, record.bytes + record.size), std::vector<uint8_t>(note, note + 3));
    // Peek leaves the record in place, so Pop is needed to reach the next one.
    ring->Pop();
    ASSERT_TRUE(ring->Peek(record));
    EXPECT_EQ(record.time, 116);
    EXPECT_EQ(std::vector<uint8_t>(record.bytes, record.bytes + record.size),
              std::vector<uint8_t>(packet, packet + 8));
    ring->Pop();
    EXPECT_FALSE(ring->Peek(record));
    // False even though two messages have just reached the ring: they were set on pin 0 directly,
    // and the patch has no line to that pin.
    EXPECT_FALSE(out->sendsMidi());
}

TEST_F(VstOutput, SilenceFlagsFollowTheInputStatesAndReportsClearThem)
{
    ug_vst_out* out = build(2);
    ASSERT_EQ(out->silentFlags.size(), 2u);
    EXPECT_EQ(out->getSilenceFlags(0, 2), 0u);
    EXPECT_FALSE(out->changedFlags[0]);
    // Pin 1 is the first audio pin and belongs to index 0 of the flags.
    UPlug* first = out->GetPlug(1);
    out->onSetPin(0, first, ST_RUN);
    EXPECT_FALSE(out->silentFlags[0]);
    EXPECT_TRUE(out->changedFlags[0]);
    EXPECT_EQ(out->getSilenceFlags(0, 5), 0u); // outputs that do not exist are passed over
    EXPECT_FALSE(out->changedFlags[0]);
}

// ---------------------------------------------------------------------------

namespace
{
class VstInput : public ::testing::Test
{
protected:
    VstInput() { modules_test::registerModuleKinds(); }

    /// A "VST Input" with two audio pins, into the recorder's two audio inputs.
    ug_vst_in* build()
    {
        // Audio leaves on pins 1 and 2. Pin 0, the MIDI output, stays unconnected here; the MIDI
        // test builds its own patch for it.
        EXPECT_TRUE(engine.build(p::document(
            p::modules(p::module("VST Input", vstIn, autoPins(2)) + p::module("Test Recorder", 5)) +
            p::lines(p::line(vstIn, 1, 5, 0) + p::line(vstIn, 2, 5, 6)))));
        engine.open();
        return engine.module<ug_vst_in>(vstIn);
    }
    std::vector<float> pin(int index)
    {
        const float* samples = engine.audio(vstIn, index);
        // A missing buffer gives an empty vector, which fails a comparison with 96 samples instead
        // of reading through null.
        return samples ? std::vector<float>(samples, samples + 96) : std::vector<float>{};
    }

    EngineHarness engine{48000.0f, 96};
};
} // namespace

TEST_F(VstInput, WithoutHostChannelsThePinsAreSilent)
{
    ug_vst_in* in = build();
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->getAudioInputCount(), 2);
    EXPECT_EQ(in->GetPlug(1)->state, ST_RUN);

    engine.process(96); // before the first setIoBuffers
    EXPECT_EQ(pin(1), std::vector<float>(96, 0.0f));
    EXPECT_EQ(pin(2), std::vector<float>(96, 0.0f));

    Channels host(1, 96, 0.5f);
    std::vector<float*> list = host.pointers();
    in->setIoBuffers(list.data(), 1);
    // The second call withdraws the channel before a block has run. Any 0.5 on the pin would show
    // that the old pointer was still read.
    in->setIoBuffers(list.data(), 0); // a later callback without channels
    engine.process(96);
    EXPECT_EQ(pin(1), std::vector<float>(96, 0.0f));
}

TEST_F(VstInput, PinsBeyondTheHostChannelsCarryTheFirst)
{
    ug_vst_in* in = build();
    Channels host(1, 96, 0.5f);
    std::vector<float*> list = host.pointers();
    in->setIoBuffers(list.data(), 1);
    engine.process(96);
    EXPECT_EQ(pin(1), std::vector<float>(96, 0.5f));
    EXPECT_EQ(pin(2), std::vector<float>(96, 0.5f));

    // With a second channel, pin 2 stops copying the first: the mapping follows the latest
    // setIoBuffers call and is not fixed by the earlier one.
    Channels two(2, 96);
    two.samples[0].assign(96, 0.25f);
    two.samples[1].assign(96, -0.75f);
    list = two.pointers();
    in->setIoBuffers(list.data(), 2);
    engine.process(96);
    EXPECT_EQ(pin(1), std::vector<float>(96, 0.25f));
    EXPECT_EQ(pin(2), std::vector<float>(96, -0.75f));
}

TEST_F(VstInput, SilentInputsGoStaticAndMpeModeSetsTheZones)
{
    ug_vst_in* in = build();
    // Inputs count from 0 and pins from 1, so input 1 is pin 2.
    in->setInputSilent(1, true);
    EXPECT_EQ(in->GetPlug(2)->state, ST_STATIC);
    EXPECT_EQ(in->GetPlug(1)->state, ST_RUN);
    in->setInputSilent(1, false);
    EXPECT_EQ(in->GetPlug(2)->state, ST_RUN);
    in->setInputSilent(7, true); // no such input
    in->setInputSilent(-1, true);

    // A reference, so the checks below see each change that setMpeMode makes. A master of -1 goes
    // with a zone of no channels.
    const auto& zones = in->mpeConverter;
    EXPECT_EQ(std::vector<int>({zones.lowerMaster, zones.upperMaster, zones.lowerZoneChannels, zones.upperZoneChannels}),
              std::vector<int>({-1, -1, 0, 0}));
    // Mode 2 sets up the lower zone alone: master on channel index 0 and the other 15 channels as
    // members.
    in->setMpeMode(2);
    EXPECT_EQ(std::vector<int>({zones.lowerMaster, zones.upperMaster, zones.lowerZoneChannels, zones.upperZoneChannels}),
              std::vector<int>({0, -1, 15, 0}));
    in->setMpeMode(3);
    EXPECT_EQ(zones.lowerZoneChannels, 15);
    in->setMpeMode(1);
    EXPECT_EQ(std::vector<int>({zones.lowerMaster, zones.upperMaster, zones.lowerZoneChannels, zones.upperZoneChannels}),
              std::vector<int>({-1, -1, 0, 0}));
}

// ---------------------------------------------------------------------------

TEST_F(VstInput, HostMidiLeavesAsMidiTwoPacketsAtItsTime)
{
    // Does not use the fixture's build(), because here MIDI pin 0 has to lead into the recorder's
    // input 3.
    ASSERT_TRUE(engine.build(p::document(
        p::modules(p::module("VST Input", vstIn, autoPins(1)) + p::module("Test Recorder", 5)) +
        p::lines(p::line(vstIn, 0, 5, 3)))));
    engine.open();
    ug_vst_in* in = engine.module<ug_vst_in>(vstIn);
    ASSERT_TRUE(in->wantsMidi());
    auto* sink = engine.module<TestRecorder>(5);

    const uint8_t noteOn[] = {0x40, 0x92, 60, 0, 0xC9, 0x92, 0, 0};
    const uint8_t midiOne[] = {0x92, 60, 100};
    in->sendMidi(40, noteOn, sizeof noteOn);
    in->sendMidi(41, midiOne, sizeof midiOne); // MIDI 1.0 from the host becomes MIDI 2.0
    // A length of zero and a null pointer are both dropped: the recorder must hold two messages,
    // not four.
    in->sendMidi(42, noteOn, 0);
    in->sendMidi(43, nullptr, 8);
    engine.process(96);
    std::vector<uint8_t> converted;
    // The expected bytes come from a converter of the test's own, so the module is held to the
    // same conversion and not to bytes written out here.
    vorn::midi_2_0::MidiConverter2().processMidi(
        vorn::midi::message_view(midiOne, sizeof midiOne), 0,
        [&](const vorn::midi::message_view& packet, int32_t) { converted.assign(packet.data, packet.data + packet.size); });
    ASSERT_EQ(converted.size(), 8u);
    ASSERT_EQ(sink->midi.size(), 2u);
    EXPECT_EQ(sink->midi[0].time, 40);
    EXPECT_EQ(sink->midi[0].bytes, std::vector<uint8_t>(noteOn, noteOn + 8));
    EXPECT_EQ(sink->midi[1].time, 41);
    EXPECT_EQ(sink->midi[1].bytes, converted);
    EXPECT_EQ(converted[1], 0x92) << "a note-on on channel 3";

    // With MPE on, a member channel's note gets a note id of its own on channel 1.
    sink->midi.clear();
    in->setMpeMode(2);
    // The clock stands at 96 after the first block, so time 100 lies in the second.
    in->sendMidi(100, noteOn, sizeof noteOn);
    engine.process(96);
    ASSERT_FALSE(sink->midi.empty());
    // Only the last message is compared, which lets the converter send others ahead of the note.
    const std::vector<uint8_t>& last = sink->midi.back().bytes;
    ASSERT_EQ(last.size(), 8u);
    EXPECT_EQ(last[0], 0x40);
    // The note came in as 0x92, channel 3, and leaves as 0x90, channel 1.
    EXPECT_EQ(last[1], 0x90);
    EXPECT_EQ(sink->midi.back().time, 100);
}

TEST(PluginForm, TheTopContainerIsTiedToTheHostThroughTheIoModules)
{
    modules_test::registerModuleKinds();
    EngineHarness engine(48000.0f, 96);
    engine.shell().setEditor(false);
    const std::string pins = p::plugs(p::dynamicPin(0, DT_AUDIO) + p::dynamicPin(1, DT_AUDIO) +
                                      p::dynamicPin(0, DT_MIDI) + p::dynamicPin(1, DT_MIDI));
    const std::string mpeMode = p::hostControlParameter(53, 24, "2");
    ASSERT_TRUE(engine.build(p::document(p::modules(
        p::module("Container", 20, pins + p::patchManager(mpeMode), "ExpandInline=\"0\"") + p::module("Test Recorder", 5)))));
    // The patch names no "VST Input"; building it for a plug-in adds one, so it is looked up by
    // type and not by id.
    auto inputs = engine.modulesOf<ug_vst_in>();
    ASSERT_EQ(inputs.size(), 1u);
    ug_vst_in* in = inputs.front();
    // Wired by hand between build and open, since the document has no id for this module.
    engine.root()->connect(in->plugs.front(), engine.pin(5, 3));
    engine.open();
    EXPECT_EQ(in->mpeConverter.lowerZoneChannels, 15) << "the container's MpeMode reached the plug-in input";
    auto* parameters = dynamic_cast<DspPatchManager*>(engine.master().rootParameterSet());
    ASSERT_NE(parameters, nullptr);
    dsp_patch_parameter_base* mode = parameters->GetParameter(engine.module<ug_container>(20), 53);
    ASSERT_NE(mode, nullptr);
    // Mode 1 turns the zones off. The value is stored first and then announced, and the converter
    // is read only after both.
    mode->SetValueFromXml("1", 0, 0);
    mode->OnValueChangedFromGUI(0, false);
    EXPECT_EQ(in->mpeConverter.lowerZoneChannels, 0) << "and so does a change of it";
    EXPECT_EQ(in->mpeConverter.lowerMaster, -1);

    const uint8_t packet[] = {0x40, 0x90, 64, 0, 0x80, 0, 0, 0};
    engine.master().MidiIn(7, packet, sizeof packet);
    std::vector<float> host(96, untouched);
    float* out[1] = {host.data()};
    // One output channel and no inputs, although the container has an audio input; the null input
    // list goes with a count of 0.
    engine.master().DoProcess_plugin(96, nullptr, out, 0, 1);
    const auto& midi = engine.module<TestRecorder>(5)->midi;
    ASSERT_FALSE(midi.empty());
    EXPECT_EQ(midi.front().time, 7);
    EXPECT_EQ(engine.master().getNumInputs(), 1);
    EXPECT_EQ(engine.master().getNumOutputs(), 1);
    EXPECT_TRUE(engine.master().wantsMidi());
    EXPECT_TRUE(engine.master().sendsMidi());
    EXPECT_NE(engine.master().getMidiOutputBuffer(), nullptr);

    // No host inputs: silence in, whatever the host passes.
    std::vector<float> left(96, untouched);
    float* outputs[1] = {left.data()};
    engine.master().DoProcess_plugin(96, nullptr, outputs, 0, 1);
    // Nothing inside the container feeds its output, so the 9s must have been overwritten with
    // zeros.
    EXPECT_TRUE(std::all_of(left.begin(), left.end(), [](float s) { return s == 0.0f; }));

    // Shutdown runs the same fade-out as startFade(true) above: 2,400 samples in blocks of 96 make
    // 25 calls.
    engine.master().TriggerShutdown();
    int calls = 0;
    while (engine.shell().fadeOutsCompleted == 0 && calls < 40)
    {
        engine.master().DoProcess_plugin(96, nullptr, outputs, 0, 1);
        ++calls;
    }
    EXPECT_EQ(engine.shell().fadeOutsCompleted, 1);
    EXPECT_EQ(calls, 25);
}
