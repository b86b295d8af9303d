// "MV MIDI to CV 2": a note start's gate, trigger pulse and velocity, glide in
// constant-rate and constant-time mode, key pressure taking over from channel
// pressure, and the hold pedal keeping the gate up.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "modules/MidiToCv2.h"
#include "sdk/sdk_test_support.h"

namespace
{
// Pin numbers of the module. The outputs trigger to aftertouch must stay consecutive, because
// out() turns a pin into a buffer index by subtracting trigger.
enum Pin
{
    trigger = 2,
    gate = 3,
    pitch = 4,
    velocity = 5,
    aftertouch = 6,
    voiceActive = 7,
    voiceGate = 8,
    voiceTrigger = 9,
    velocityKeyOn = 10,
    voicePitch = 11,
    holdPedal = 14,
    voiceBender = 22,
    glideStartPitch = 16,
    allocationMode = 17,
    portamento = 18,
    voiceAftertouch = 20,
    channelPressure = 21,
};

struct Noting : MidiToCv2
{
    std::vector<std::string>* log = nullptr;
};

class MidiToCv2Run
{
public:
    /// Started with every host control 0 but the mode word and portamento given.
    explicit MidiToCv2Run(int32_t mode = 0, float portamentoValue = 0.0f)
    {
        // The order of this list decides which buffer belongs to which output and has to match the
        // order in Pin: pitch, for example, is read from buffer 4 - 2 = 2.
        driven.open({trigger, gate, pitch, velocity, aftertouch});
        sdk_test::Events start;
        start.graphStart(0).valueOf(0, allocationMode, mode).valueOf(0, portamento, portamentoValue);
        // The start events use up a block of their own, so event times in the tests count from the
        // start of a later block.
        driven.block(start);
    }
    // Reads sample i of the block processed last; earlier blocks have to be examined before the
    // next call of block().
    float out(Pin p, int i) { return driven.buffers[static_cast<size_t>(p - trigger)][static_cast<size_t>(i)]; }
    void block(sdk_test::Events& events) { driven.block(events); }
    void block() { driven.block(); }
    /// A note start at `time`: voice active, trigger, gate, velocity 0.8, pitch from `from` to `to` volts.
    sdk_test::Events noteStart(int time, float from, float to)
    {
        sdk_test::Events e;
        e.valueOf(time, voiceActive, 1.0f)
            .valueOf(time, voiceTrigger, 1.0f)
            .valueOf(time, velocityKeyOn, 8.0f)
            .valueOf(time, glideStartPitch, from)
            .valueOf(time, voicePitch, to)
            .valueOf(time, voiceGate, 10.0f);
        return e;
    }
    int blockSize() const { return driven.host.blockSize; }

    sdk_test::Driven<Noting> driven;
};

TEST(MidiToCv2, ANoteStartRaisesGateAtOnceWithATriggerPulseAndItsVelocity)
{
    MidiToCv2Run run;
    sdk_test::Events note = run.noteStart(10, 5.0f, 5.0f);
    run.block(note);
    EXPECT_EQ(run.out(gate, 9), 0.0f);
    EXPECT_EQ(run.out(gate, 10), 1.0f);
    EXPECT_EQ(run.out(trigger, 9), 0.0f);
    const int pulse = static_cast<int>(0.0005f * run.driven.host.sampleRate); // 24 samples at 48 kHz
    for (int i = 10; i < 10 + pulse; ++i)
        ASSERT_EQ(run.out(trigger, i), 1.0f) << i;
    // With 24 samples the pulse covers 10 to 33, and sample 34 is the first one low again.
    EXPECT_EQ(run.out(trigger, 10 + pulse), 0.0f);
    EXPECT_FLOAT_EQ(run.out(velocity, 10), 0.8f);
    EXPECT_FLOAT_EQ(run.out(pitch, 10), 0.5f);

    sdk_test::Events off;
    off.valueOf(20, voiceGate, 0.0f);
    run.block(off);
    EXPECT_EQ(run.out(gate, 19), 1.0f);
    EXPECT_EQ(run.out(gate, 20), 0.0f);
}

/// Samples from the start of the next block until "Pitch" reaches `target` from either side.
int samplesUntilPitch(MidiToCv2Run& run, sdk_test::Events& events, float target)
{
    run.block(events);
    // The first sample decides the direction: at or below the target the search waits for a rise
    // to it, otherwise for a fall.
    const float startValue = run.out(pitch, 0);
    for (int b = 0; b < 400; ++b)
    {
        if (b > 0)
            run.block();
        for (int i = 0; i < run.blockSize(); ++i)
        {
            const float v = run.out(pitch, i);
            // The result is a count and not an index, so a target met on the very first sample
            // gives 1.
            if (startValue <= target ? v >= target : v <= target)
                return b * run.blockSize() + i + 1;
        }
    }
    // The target was not reached within 400 blocks. No expected duration is negative, so the
    // callers' checks fail on it.
    return -1;
}

TEST(MidiToCv2, GlidesAtAConstantRateOrInAConstantTime)
{
    struct Case
    {
        int32_t mode;
        float to;
        double seconds;
    };
    // Mode 0 glides at a constant rate, so two volts take twice as long as one: 9600 samples
    // against 4800 at 48 kHz. With 0x40000 set, both distances take 4800.
    const Case cases[] = {
        {0, 6.0f, 0.1},
        {0, 7.0f, 0.2},
        {0x40000, 6.0f, 0.1},
        {0x40000, 7.0f, 0.1},
    };
    for (const Case& c : cases)
    {
        MidiToCv2Run run(c.mode, 5.0f);
        sdk_test::Events note = run.noteStart(0, 5.0f, c.to);
        const int reached = samplesUntilPitch(run, note, 0.1f * c.to);
        const double expected = c.seconds * run.driven.host.sampleRate;
        EXPECT_NEAR(reached, expected, 2.0) << "mode " << c.mode << " to " << c.to;
    }
}

TEST(MidiToCv2, BendSmoothingAdaptsToHowItMoves)
{
    struct Case
    {
        float from;
        float to;
        float moreTo; // a second change one block later, or the same
        double milliseconds;
    };
    // The durations follow from a rate per second. 15 ms is 66.7 per second; a tenth less gives
    // 60, or 800 samples at 48 kHz. A twentieth more than 60 gives 63, or about 762 samples. The
    // 2.0 in the last row is the block that passes before the second change.
    const Case cases[] = {
        {0.0f, 10.0f, 10.0f, 1.0},        // a jump of more than 0.45 moves in 1 ms
        {10.0f, 9.0f, 9.0f, 1000.0 / 60}, // after it settled: 15 ms lengthened by a tenth
        {10.0f, 9.0f, 8.0f, 2.0 + 1000.0 / 63}, // moving again within it: shortened by a twentieth
    };
    for (const Case& c : cases)
    {
        MidiToCv2Run run;
        sdk_test::Events note = run.noteStart(0, 5.0f, 5.0f);
        note.valueOf(0, voiceBender, 0.0f);
        run.block(note);
        // Brings the bend to its starting value before anything is timed. The extra block after
        // the target is reached lets the ramp settle, which the second and third rows depend on.
        if (c.from != 0.0f)
        {
            sdk_test::Events jump;
            jump.valueOf(0, voiceBender, c.from);
            // A bend input of 10 adds 0.5 to the pitch output, so each unit is worth 0.05 on top
            // of the note's 0.5.
            ASSERT_GT(samplesUntilPitch(run, jump, 0.5f + 0.05f * c.from), 0);
            run.block();
        }
        sdk_test::Events bend;
        bend.valueOf(0, voiceBender, c.to);
        int samples = 0;
        if (c.moreTo != c.to)
        {
            run.block(bend);
            // A fresh list keeps the first bend from being sent a second time. The block already
            // run is added to the count, since timing starts at the first change.
            bend = sdk_test::Events();
            bend.valueOf(0, voiceBender, c.moreTo);
            samples = run.blockSize();
        }
        samples += samplesUntilPitch(run, bend, 0.5f + 0.05f * c.moreTo);
        EXPECT_NEAR(samples, c.milliseconds * 48.0, 2.0) << c.from << " to " << c.to << " then " << c.moreTo;
        // Pin 4 is the pitch output. The whole log is searched, so the entry may come from any
        // bend of this case.
        EXPECT_TRUE(std::find(run.driven.host.log.begin(), run.driven.host.log.end(), "streaming 4 @0 on") !=
                    run.driven.host.log.end());
    }
}

TEST(MidiToCv2, KeyPressureReplacesChannelPressureForGood)
{
    MidiToCv2Run run;
    sdk_test::Events note = run.noteStart(0, 5.0f, 5.0f);
    run.block(note);
    // Sends one value, waits until the smoothing is over and returns the last sample of the
    // aftertouch output, so the checks see the final value and not the ramp.
    auto settle = [&](Pin p, float value) {
        sdk_test::Events e;
        e.valueOf(0, p, value);
        run.block(e);
        for (int b = 0; b < 40; ++b) // the adaptive ramp takes at most 50 ms
            run.block();
        return run.out(aftertouch, run.blockSize() - 1);
    };
    EXPECT_FLOAT_EQ(settle(channelPressure, 0.5f), 0.5f);
    // Key pressure is scaled by a tenth, 3.0 to 0.3, whereas channel pressure came through
    // unscaled above. From this first key pressure on, the channel value is ignored.
    EXPECT_FLOAT_EQ(settle(voiceAftertouch, 3.0f), 0.3f);
    EXPECT_FLOAT_EQ(settle(channelPressure, 0.9f), 0.3f) << "channel pressure no longer counts";
    EXPECT_FLOAT_EQ(settle(voiceAftertouch, 6.0f), 0.6f);
}

TEST(MidiToCv2, TheHoldPedalKeepsTheGateUpWhileTheVoicePlays)
{
    MidiToCv2Run run;
    sdk_test::Events note = run.noteStart(0, 5.0f, 5.0f);
    // The pedal goes down in the same block as the note start, so it is already held when the key
    // is released.
    note.valueOf(0, holdPedal, 10.0f);
    run.block(note);
    sdk_test::Events keyUp;
    keyUp.valueOf(5, voiceGate, 0.0f);
    run.block(keyUp);
    // The key was released at sample 5, yet the gate is still up 45 samples later.
    EXPECT_EQ(run.out(gate, 50), 1.0f);
    sdk_test::Events pedalUp;
    pedalUp.valueOf(30, holdPedal, 0.0f);
    run.block(pedalUp);
    EXPECT_EQ(run.out(gate, 29), 1.0f);
    // With the key already up, the gate falls on the exact sample at which the pedal is released.
    EXPECT_EQ(run.out(gate, 30), 0.0f);
}
} // namespace
