// MIDI Filter, Trigger to MIDI and Controllers: which messages pass the filter's rules and
// which are excluded, and the notes a gate turns into.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/harness/EngineHarness.h"
#include "engine/harness/TestModules.h"
#include "module_test_support.h"
#include "modules/ug_cv_midi.h"
#include "modules/ug_midi_controllers.h"
#include "modules/ug_midi_filter.h"
#include "modules/ug_midi_keyboard.h"
#include "engine/MessageIds.h"
#include "signal_run.h"

using namespace engine_test;
namespace p = engine_test::patch;
using Bytes = std::vector<uint8_t>;

namespace
{
// Module handles shared by the tests below; they tie the lines of a patch to its modules and must
// differ within one patch.
constexpr int module = 2;
constexpr int passed = 3;
constexpr int excluded = 4;
constexpr int gate = 5;
constexpr int block = 96;

/// A MIDI Filter with its two outputs recorded.
struct FilterRun
{
    explicit FilterRun(const std::string& plugs) : engine(44100.0f, block)
    {
        modules_test::registerModuleKinds();
        // Both outputs go to input 3 of a recorder, the one that fills its midi list, so counting
        // the entries of the two lists shows which way a message went.
        built = engine.build(p::document(
            p::modules(p::module("MIDI Filter", module, plugs) + p::module("Test Recorder", passed) +
                       p::module("Test Recorder", excluded)) +
            p::lines(p::line(module, ug_midi_filter::PN_MIDI_OUT, passed, 3) +
                     p::line(module, ug_midi_filter::PN_MIDI_EXCLUDED, excluded, 3))));
        if (built)
            engine.open();
        engine.process(block);
    }
    /// Where one message went: 1 passed, 0 excluded, -1 nowhere.
    int route(const Bytes& message)
    {
        // Routing is judged by which list grew, so the counts are taken before the message is
        // sent. With neither list longer afterwards, the message was dropped.
        const size_t before = passedCount() + excludedCount();
        const size_t wasPassed = passedCount();
        // The message is put straight on the input pin, timed at the start of the next block, so
        // the single block processed below handles it.
        engine.module(module)->SetPinValue(engine.master().NextGlobalStartClock(), ug_midi_filter::PN_MIDI_IN, DT_MIDI,
                                           message.data(), static_cast<int>(message.size()));
        engine.process(block);
        if (passedCount() + excludedCount() == before)
            return -1;
        return passedCount() > wasPassed ? 1 : 0;
    }
    size_t passedCount() { return engine.module<TestRecorder>(passed)->midi.size(); }
    size_t excludedCount() { return engine.module<TestRecorder>(excluded)->midi.size(); }

    EngineHarness engine;
    bool built = false;
};
} // namespace

// Each row gives the pins of one filter and the messages sent through it in order, with the route
// expected for each. Channels in the pins count from 1 while the status nibble counts from 0, so
// 0x91 is channel 2.
TEST(MidiFilter, ChannelNoteVelocityAndProgramRulesRouteEachMessage)
{
    struct Case
    {
        const char* what;
        Bytes message;
        int route;
    };
    // Some rows show where a rule stops: a note-off with velocity 0 passes a filter that starts at
    // velocity 100, and controller 1 passes a note range of 60-64. Sysex has no channel, yet a
    // channel range excludes it. Incomplete messages reach neither output.
    const struct
    {
        const char* name;
        std::string plugs;
        std::vector<Case> cases;
    } settings[] = {
        {"channels 2-3",
         p::plugs(p::pinDefault(ug_midi_filter::PN_CHANNEL_LO, "2") + p::pinDefault(ug_midi_filter::PN_CHANNEL_HI, "3")),
         {{"channel 1", {0x90, 60, 100}, 0},
          {"channel 2", {0x91, 60, 100}, 1},
          {"channel 3", {0xB2, 7, 100}, 1},
          {"channel 4", {0x93, 60, 100}, 0},
          {"sysex", {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}, 0},
          {"short note on", {0x91, 60}, -1},
          {"empty status", {0x40}, -1}}},
        {"velocity from 100",
         p::plugs(p::pinDefault(ug_midi_filter::PN_VELOCITY_LO, "100")),
         {{"velocity 99", {0x90, 60, 99}, 0}, {"its note off", {0x80, 60, 0}, 1}, {"velocity 100", {0x90, 61, 100}, 1}}},
        {"notes 60-64, no program change",
         p::plugs(p::pinDefault(ug_midi_filter::PN_NOTE_LO, "60") + p::pinDefault(ug_midi_filter::PN_NOTE_HI, "64") +
                  p::pinDefault(ug_midi_filter::PN_PROGRAM_CHANGE, "0")),
         {{"note 59", {0x90, 59, 100}, 0},
          {"note 64", {0x90, 64, 100}, 1},
          {"program change", {0xC0, 5}, 0},
          {"control change", {0xB0, 1, 5}, 1}}},
    };
    for (const auto& setting : settings)
    {
        // Every setting gets a new engine, so notes held or refused under one setting cannot
        // affect the next.
        FilterRun run(setting.plugs);
        ASSERT_TRUE(run.built);
        for (const Case& c : setting.cases)
            EXPECT_EQ(run.route(c.message), c.route) << setting.name << ": " << c.what;
    }
}

TEST(TriggerToMidi, PitchAndVelocityGiveTheNoteAndItsVelocity)
{
    // Each 0.1 is an octave around 0.5, which is note 69: 0.5833 lies 9.996 semitones higher and
    // rounds to 79. Pitches far outside the range stop at notes 0 and 127.
    const struct
    {
        float pitch;
        int32_t note;
    } notes[] = {{0.5f, 69}, {0.5833f, 79}, {-3.0f, 0}, {20.0f, 127}};
    for (const auto& n : notes)
        EXPECT_EQ(ug_cv_midi::noteOf(n.pitch, 0), n.note) << n.pitch;
    // With 1 as the second argument the pitch is read as a frequency, 0.1 for each kHz, so 0.044
    // is 440 Hz, again note 69.
    EXPECT_EQ(ug_cv_midi::noteOf(0.044f, 1), 69); // 0.44 kHz
    // Zero input still gives 65535 / 127, about 516, rather than 0, which MIDI 1.0 would read as a
    // note-off. Input above full scale stops at 65535.
    EXPECT_EQ(ug_cv_midi::velocityOf(0.0f), 516);
    EXPECT_EQ(ug_cv_midi::velocityOf(2.0f), 65535);
}

TEST(TriggerToMidi, GateEdgesSendNotesAtTheirOwnSample)
{
    modules_test::SignalRun run(p::module("Trigger to MIDI", module, p::plugs(p::pinDefault(ug_cv_midi::PN_CHANNEL, "2"))) +
                                    p::module("Test Pattern Source", gate) + p::module("Test Recorder", passed),
                                p::line(gate, 0, module, ug_cv_midi::PN_GATE) +
                                    p::line(module, ug_cv_midi::PN_MIDI_OUT, passed, 3));
    ASSERT_TRUE(run.built);
    // The pattern ends low and the source repeats its last entry after the end, so the gate stays
    // closed for the rest of the run and no third message is expected.
    std::vector<float> pattern(200, 0.0f);
    // The high samples are 130 to 149. The end of the range is exclusive, so 150 is the first low
    // sample and the time of the note-off.
    std::fill(pattern.begin() + 130, pattern.begin() + 150, 1.0f);
    run.pattern(gate, pattern);
    run.open();
    run.blocks(3);
    const auto& midi = run.recorder(passed)->midi;
    ASSERT_EQ(midi.size(), 2u);
    EXPECT_EQ(midi[0].time, 130);
    // Channel value 2 appears unchanged as the low nibble of 0x92, unlike the filter's channel
    // pins, which count from 1. The velocity bytes 0x7F 0xFF are 32767, half of 65535.
    EXPECT_EQ(midi[0].bytes, (Bytes{0x40, 0x92, 69, 0, 0x7F, 0xFF, 0, 0})); // 5 V and half velocity
    EXPECT_EQ(midi[1].time, 150);
    // The note-off repeats the key and velocity of its note-on; just the status changes, from 0x92
    // to 0x82.
    EXPECT_EQ(midi[1].bytes, (Bytes{0x40, 0x82, 69, 0, 0x7F, 0xFF, 0, 0}));
}

TEST(Controllers, ModWheelGlidesOverASixtiethOfASecondAndBendCentresAtZero)
{
    modules_test::SignalRun run(p::module("Controllers", module), "");
    ASSERT_TRUE(run.built);
    run.open();
    run.blocks(1);
    ug_base* controllers = run.engine.module(module);
    // Writes a message to the MIDI input for the start of the next block. The three sends below
    // therefore share one time and are handled in the first block of the loop.
    auto send = [&](const Bytes& message) {
        controllers->SetPinValue(run.engine.master().NextGlobalStartClock(), ug_midi_controllers::PN_MIDI_IN, DT_MIDI,
                                 message.data(), static_cast<int>(message.size()));
    };
    send({0xB0, 1, 127});
    // The low seven bits come first, so 0x00 0x40 is 64 * 128 = 8192, the centre of the 14-bit
    // range, and the bender must read 0.
    send({0xE0, 0x00, 0x40});
    send({0xB0, 1}); // cut short: dropped
    // The output buffer is read after each block and appended here, because the glide is longer
    // than one block and has to be searched as a continuous signal.
    std::vector<float> wheel;
    for (int b = 0; b < 10; ++b)
    {
        run.blocks(1);
        const float* out = run.engine.audio(module, ug_midi_controllers::PN_CONTROLLER_1);
        wheel.insert(wheel.end(), out, out + modules_test::SignalRun::blockSize);
    }
    // 735 samples at 44.1 kHz; the summed steps may fall short of the target by a rounding, ending one later.
    const auto reached = std::find(wheel.begin(), wheel.end(), 1.0f) - wheel.begin();
    // Indices start at 0, so a glide of exactly 735 steps arrives at index 734.
    EXPECT_GE(reached, 734);
    EXPECT_LE(reached, 735);
    // A straight glide has covered 401 / 735, about 0.55, by this sample. An output that waited
    // and then jumped to 1 would pass the arrival checks but fail here.
    EXPECT_GT(wheel[400], 0.5f);
    EXPECT_EQ(run.at(module, ug_midi_controllers::PN_CONTROLLER_1 + 1), 0.0f); // Breath follows no wheel
    EXPECT_NEAR(run.at(module, ug_midi_controllers::PN_BENDER), 0.0f, 1e-6f);
}

TEST(KeyBoard, PanelNotesLeaveOnItsChannelAndMalformedRecordsAreDropped)
{
    // Builds a panel record: four bytes left at zero, the byte count as a 32-bit integer, then the
    // MIDI bytes. The count is passed separately from the bytes so that a test can make the two
    // disagree.
    auto record = [](int32_t count, const Bytes& bytes) {
        Bytes payload(8 + bytes.size(), 0);
        std::memcpy(payload.data() + 4, &count, 4);
        for (size_t i = 0; i < bytes.size(); ++i)
            payload[8 + i] = bytes[i];
        return payload;
    };
    modules_test::SignalRun run(p::module("KeyBoard", module, p::plugs(p::pinDefault(ug_midi_keyboard::PN_CHANNEL, "-1"))) +
                                    p::module("Test Recorder", passed),
                                p::line(module, ug_midi_keyboard::PN_MIDI_OUT, passed, 3));
    ASSERT_TRUE(run.built);
    run.open();
    run.blocks(1);
    // Of these five records two must come through. The second claims more bytes than it carries,
    // the third has a matching count but is too short for a note, and the fourth has a negative
    // count.
    run.engine.sendToEngine(module, engine_messages::sdk, record(3, {0x90, 60, 100}));
    run.engine.sendToEngine(module, engine_messages::sdk, record(5, {0x90, 61, 100}));  // shorter than its count
    run.engine.sendToEngine(module, engine_messages::sdk, record(2, {0x90, 62}));       // no whole note
    run.engine.sendToEngine(module, engine_messages::sdk, record(-1, {}));
    // The count matches the four bytes here; the note needs three, and the output must hold just
    // those.
    run.engine.sendToEngine(module, engine_messages::sdk, record(4, {0x80, 60, 0, 9})); // extra byte ignored
    run.blocks(2);
    const auto& midi = run.recorder(passed)->midi;
    ASSERT_EQ(midi.size(), 2u);
    EXPECT_EQ(midi[0].bytes, (Bytes{0x90, 60, 100})); // "All" sends on channel 1
    EXPECT_EQ(midi[1].bytes, (Bytes{0x80, 60, 0}));
}
