// "Midi to CV" behind its redirect: MIDI from "MIDI In" reaches the voices of
// the container and comes out as gate, pitch and bend at the right samples.

#include <gtest/gtest.h>

#include <vector>

#include "engine/Voice.h"
#include "engine/harness/EngineHarness.h"
#include "engine/harness/TestModules.h"
#include "engine/ug_container.h"
#include "module_test_support.h"
#include "modules/MidiInGui.h"
#include "modules/midi_message_size.h"
#include "modules/ug_midi_to_cv.h"
#include "modules/ug_midi_to_cv_redirect.h"
#include "modules/ug_notesource.h"
#include "sdk/InstallSdkServices.h"
#include "sdk/ug_plugin3.h"

using namespace engine_test;
namespace p = engine_test::patch;
using Bytes = std::vector<uint8_t>;

namespace
{
// These numbers are the module handles in the patch document, used both to wire the lines and to
// look the modules up afterwards, so they must stay distinct.
constexpr int midiIn = 2;
constexpr int noteSource = 3;
constexpr int gateRecorder = 4;
constexpr int pitchRecorder = 5;
constexpr int block = 96;

// Wires MIDI In to Midi to CV and records the gate and pitch outputs. Each test queues messages
// with send, which does not advance time, then calls run to play them and reads the recordings.
struct NoteRun
{
    // A failed build returns early with built false and source null. Since send dereferences
    // source, tests assert built before they send anything.
    explicit NoteRun(const std::string& sourcePlugs = "") : engine(44100.0f, block)
    {
        modules_test::registerModuleKinds();
        installSdkServices();
        built = engine.build(p::document(
            p::modules(p::module("MIDI In", midiIn) + p::module("Midi to CV", noteSource, sourcePlugs) +
                       p::module("Test Recorder", gateRecorder) + p::module("Test Recorder", pitchRecorder)) +
            p::lines(p::line(midiIn, 0, noteSource, ug_midi_to_cv::PN_MIDI_IN) +
                     p::line(noteSource, ug_midi_to_cv::PN_GATE, gateRecorder, 0) +
                     p::line(noteSource, ug_midi_to_cv::PN_PITCH, pitchRecorder, 0))));
        if (!built)
            return;
        engine.open();
        // The MIDI input is a plugin inside a host module, so it takes two casts to reach the
        // object that owns the input buffer. Either cast yields null if the module is of another
        // kind.
        auto* host = dynamic_cast<ug_plugin3Base*>(engine.module(midiIn));
        source = host ? dynamic_cast<MidiIn*>(host->GetVornPlugin()) : nullptr;
        // One block runs before any message, so the recordings start with the resting values that
        // the tests compare against.
        run(1);
    }
    // The offset counts from the start of the next block to run. Straight after construction
    // blocksRun is 1, so offset 10 becomes sample 1 * 96 + 10 = 106.
    void send(const Bytes& message, int64_t offset)
    {
        source->midiInputBuffer()->Add(blocksRun * block + offset, message.data(), static_cast<int32_t>(message.size()));
    }
    // Advances blocksRun along with the engine. Calling engine.process directly would leave the
    // count behind and give later messages times that have already passed.
    void run(int blocks)
    {
        for (int i = 0; i < blocks; ++i, ++blocksRun)
            engine.process(block);
    }
    // The recordings grow with every run and are not cleared, so an index counts from the start of
    // the recording, not from the last run.
    const std::vector<float>& gate() { return engine.module<TestRecorder>(gateRecorder)->samples; }
    const std::vector<float>& pitch() { return engine.module<TestRecorder>(pitchRecorder)->samples; }
    /// The first sample from `from` on where `samples` differs from `value`; -1 for none.
    static int firstOff(const std::vector<float>& samples, float value, size_t from = 0)
    {
        // The comparison is exact, so even the smallest step of a glide counts as a change.
        for (size_t j = from; j < samples.size(); ++j)
            if (samples[j] != value)
                return static_cast<int>(j);
        return -1;
    }

    EngineHarness engine;
    MidiIn* source = nullptr;
    int64_t blocksRun = 0;
    bool built = false;
};
} // namespace

TEST(MidiToCv, PitchIsSetAtTheTriggerAndTheGateRisesThreeSamplesLater)
{
    NoteRun run;
    ASSERT_TRUE(run.built);
    ASSERT_NE(run.source, nullptr);
    run.send({0x90, 81, 100}, 10); // A one octave above 440 Hz: 6 V
    run.run(2);
    // Pitch rests at 0.5 (5 V, note 69) before the first note, so the first other value marks the
    // trigger. The test note must therefore differ from 69.
    const int trigger = NoteRun::firstOff(run.pitch(), 0.5f);
    // Being above 0 rules out both -1, no change found, and a pitch that was already off its
    // resting value at the first sample.
    ASSERT_GT(trigger, 0);
    EXPECT_FLOAT_EQ(run.pitch()[static_cast<size_t>(trigger)], 0.6f);
    EXPECT_EQ(NoteRun::firstOff(run.gate(), 0.0f), trigger + ug_midi_to_cv::gateDelay);
    EXPECT_EQ(run.gate()[static_cast<size_t>(trigger + 3)], 1.0f);

    // A release drops the gate three samples after the note-off.
    run.send({0x80, 81, 0}, 20);
    run.run(2);
    const int high = trigger + 3;
    // The search starts where the gate is known to be high; from index 0 it would stop at the low
    // samples before the note.
    const int fall = NoteRun::firstOff(run.gate(), 1.0f, static_cast<size_t>(high));
    ASSERT_GT(fall, high);
    EXPECT_EQ(run.gate().back(), 0.0f);
}

TEST(MidiToCv, ANoteOnAndOffInOneSampleStillGiveAHighSample)
{
    NoteRun run;
    ASSERT_TRUE(run.built);
    // Both messages carry the same time, so the gate has no span between them in which to be high;
    // the test requires at least one full sample at 1.0 and a low gate at the end.
    run.send({0x90, 60, 100}, 5);
    run.send({0x80, 60, 0}, 5);
    run.run(3);
    const int rise = NoteRun::firstOff(run.gate(), 0.0f);
    ASSERT_GT(rise, 0);
    EXPECT_EQ(run.gate()[static_cast<size_t>(rise)], 1.0f);
    EXPECT_EQ(run.gate().back(), 0.0f);
}

TEST(MidiToCv, ABendOfOneAtRangeTwoAddsAWholeToneWithinASixtiethOfASecond)
{
    NoteRun run;
    ASSERT_TRUE(run.built);
    run.send({0x90, 69, 100}, 0);
    run.run(2);
    // The length of the recording so far is the index at which the next block begins, which is
    // also where the bend is sent.
    const size_t bendAt = run.pitch().size();
    // Data bytes 0x7F 0x7F form the 14-bit value 16383, the top of the bend range.
    run.send({0xE0, 0x7F, 0x7F}, 0);
    run.run(12); // 1/60 s is 735 samples
    const std::vector<float>& pitch = run.pitch();
    // One volt is 0.1 in the signal and spans 12 semitones, so two semitones are 2 / 120. Note 69
    // at 0.5 should end near 0.5167.
    EXPECT_NEAR(pitch.back(), 0.5f + 2.0f / 120.0f, 2e-4f);
    // Finds the first sample not yet at the final pitch. It must lie within one block of the bend,
    // so the movement may not start late.
    const int settled = NoteRun::firstOff(pitch, pitch.back(), bendAt);
    EXPECT_LT(settled, static_cast<int>(bendAt) + block);
    size_t reached = bendAt;
    // Counts up to the first sample that equals the final value exactly; the size check ends the
    // loop at the end of the recording.
    while (reached < pitch.size() && pitch[reached] != pitch.back())
        ++reached;
    // 44100 / 60 is 735 samples, and two blocks of slack raise the limit to 927.
    EXPECT_LE(reached - bendAt, 735u + 2u * block);
}

TEST(MidiToCv, TheGlideTimeDoublesEachVolt)
{
    // 0.1 in the argument is one volt, so going from 0.5 to 1.0 doubles the time five times:
    // 0.0787 * 32 is about 2.52 seconds.
    EXPECT_NEAR(ug_midi_to_cv::GlideSeconds(0.5f), 0.0787f, 1e-4f);
    EXPECT_NEAR(ug_midi_to_cv::GlideSeconds(1.0f), 2.52f, 1e-2f);
    EXPECT_NEAR(ug_midi_to_cv::GlideSeconds(0.6f) / ug_midi_to_cv::GlideSeconds(0.5f), 2.0f, 1e-4f);
}

TEST(MidiToCv, TheOverrideWordFollowsPolyphonyAndMonoSettings)
{
    // In the mono rows the priority sits in the second byte and the low byte is 4, plus 1 with
    // retrigger: priority 3 with retrigger gives 0x305, priority 1 without it 0x104. The first and
    // last rows expect the mode alone, although priority and retrigger are set.
    const struct
    {
        int16_t polyphonyMode, mono, retrigger, priority;
        int32_t word;
    } cases[] = {
        {-1, 1, 1, 3, -1},   // overridden: the container's own mode
        {0, 1, 1, 3, 0x305}, // mono, retrigger, last-note priority
        {0, 1, 0, 1, 0x104},
        {2, 0, 1, 3, 2}, // overlap
    };
    for (const auto& c : cases)
        EXPECT_EQ(ug_notesource::allocationWord(c.polyphonyMode, c.mono, c.retrigger, c.priority), c.word)
            << c.polyphonyMode << " " << c.mono << " " << c.retrigger;

    // Retrigger and priority are left at their pin defaults, so the expected 0x305 also fixes
    // those defaults at retrigger on and priority 3.
    NoteRun run(p::plugs(p::pinDefault(ug_midi_to_cv::PN_POLYPHONY_MODE, "0") +
                         p::pinDefault(ug_midi_to_cv::PN_MONO_MODE, "1")));
    ASSERT_TRUE(run.built);
    EXPECT_EQ(run.engine.module<ug_midi_to_cv>(noteSource)->getVoiceAllocationMode(), 0x305);
}

TEST(MidiCvRedirect, TakesTheChannelOfEachFormAndDropsShortMessages)
{
    // An eight-byte MIDI 2.0 note-on: the channel is the low nibble of the second byte, here 3. In
    // the three-byte form below it is the low nibble of the first byte.
    const Bytes packet = {0x40, 0x93, 60, 0, 0x80, 0, 0, 0};
    EXPECT_EQ(ug_midi_to_cv_redirect::messageChannel(packet.data(), 8), 3);
    const Bytes noteOn = {0x94, 60, 100};
    EXPECT_EQ(ug_midi_to_cv_redirect::messageChannel(noteOn.data(), 3), 4);

    // The length needed depends on the first byte: three for a note, two for a program change, one
    // for a clock, eight for a packet starting with 0x40. A lone data byte such as 0x3C has no
    // status and is incomplete.
    const struct
    {
        Bytes message;
        bool complete;
    } cases[] = {
        {{0x90, 60, 100}, true}, {{0x90, 60}, false}, {{}, false},         {{0xC0}, false},
        {{0xC0, 5}, true},       {{0xF8}, true},      {{0x40, 0x90, 60, 0}, false}, {packet, true},
        {{0x3C}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(midi_message_size::complete(c.message.data(), static_cast<int32_t>(c.message.size())), c.complete)
            << c.message.size();

    // A truncated note-on changes nothing that plays.
    NoteRun run;
    ASSERT_TRUE(run.built);
    run.send({0x90, 64, 100}, 0);
    run.run(2);
    const float before = run.pitch().back();
    run.send({0x90, 70}, 0);
    // A note-off without its key must not release the held note; the final gate check would see it
    // drop.
    run.send({0x80}, 1);
    run.run(2);
    EXPECT_EQ(run.pitch().back(), before);
    EXPECT_EQ(run.gate().back(), 1.0f);
}

TEST(MidiToCv, ADefaultNoteSourceInAContainerWithoutItsOwnModePlaysEachKeyOnItsOwnVoice)
{
    NoteRun run;
    ASSERT_TRUE(run.built);
    EXPECT_EQ(run.engine.module<ug_midi_to_cv>(noteSource)->getVoiceAllocationMode(), 0);
    run.send({0x90, 60, 100}, 0);
    run.send({0x90, 64, 100}, 10);
    run.run(2);
    // Voices are looked up by key number. Had the second note reused the first voice, key 60 would
    // no longer find one.
    Voice* first = run.engine.root()->GetVoice(60);
    Voice* second = run.engine.root()->GetVoice(64);
    ASSERT_NE(first, nullptr) << "the second key took the first key's voice: mono";
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_TRUE(first->isHeld());
    EXPECT_TRUE(second->isHeld());
}
