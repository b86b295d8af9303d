/*
 * Checks two parts on their own, without an engine: the channel filter of the MIDI device module,
 * and the ramp that carries a buffer's value to its target. The filter is driven from a table of
 * messages. The ramp tests call moveTo and then write on plain vectors, and compare both the
 * samples and the state left behind.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "modules/OutputRamp.h"
#include "modules/ug_midi_device.h"

namespace
{
TEST(MidiDevice, ChannelFilter)
{
    // Channels count from 0, so 1 matches status 0x91 and not 0x90. The 64-bit packet passes
    // although its second byte, 0x90, names channel 0.
    const struct
    {
        const char* what;
        int32_t channel;
        std::vector<uint8_t> message;
        bool passes;
    } cases[] = {
        {"note on of the channel", 1, {0x91, 60, 100}, true},
        {"note on of another channel", 1, {0x90, 60, 100}, false},
        {"clock", 1, {0xF8}, true},
        {"system exclusive", 1, {0xF0, 0x7E, 0x01, 0xF7}, true},
        {"64-bit packet", 1, {0x40, 0x90, 60, 0, 0xFF, 0xFF, 0, 0}, true},
        {"any message on all channels", -1, {0x95, 60, 100}, true},
        {"empty", 1, {}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ug_midi_device::passesChannel(c.channel, c.message.data(), static_cast<int32_t>(c.message.size())),
                  c.passes)
            << c.what;
}

std::vector<float> rampWrites(int32_t curve, int32_t length, int32_t samples)
{
    // -1 lies outside the curves, so a sample that write skips shows up in the comparison.
    std::vector<float> buffer(static_cast<size_t>(samples), -1.0f);
    OutputRamp ramp;
    ramp.buffer = buffer.data();
    ramp.curve = curve;
    ramp.length = length;
    ramp.moveTo(1.0f, 0);
    ramp.write(0, 0, samples, 8);
    EXPECT_TRUE(ramp.settled);
    EXPECT_EQ(ramp.staticCountdown, 8);
    return buffer;
}

TEST(OutputRamp, CurvesReachTheTargetOnTheLastStep)
{
    // Smooth follows t * t * (3 - 2t): step 1 of 4 gives 0.0625 * 2.5 = 0.15625.
    EXPECT_EQ(rampWrites(OutputRamp::Smooth, 4, 6), (std::vector<float>{0.15625f, 0.5f, 0.84375f, 1.0f, 1.0f, 1.0f}));
    EXPECT_EQ(rampWrites(OutputRamp::Linear, 4, 5), (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f, 1.0f}));
    EXPECT_EQ(rampWrites(OutputRamp::Jump, 4, 2), (std::vector<float>{1.0f, 1.0f}));
}

TEST(OutputRamp, SettledRampWritesItsCountdownThenRests)
{
    std::vector<float> buffer(4, -1.0f);
    OutputRamp ramp;
    ramp.buffer = buffer.data();
    ramp.moveTo(0.5f, 0);
    ramp.write(0, 0, 1, 3);
    // The first write settles on its single sample; these three use up the countdown of 3, and
    // only then may the ramp rest.
    ramp.write(0, 1, 3, 3);
    EXPECT_EQ(buffer, (std::vector<float>{0.5f, 0.5f, 0.5f, 0.5f}));
    EXPECT_TRUE(ramp.mayRest());
    ramp.moveTo(0.5f, 10); // same target while settled: nothing to do
    EXPECT_TRUE(ramp.settled);
}
} // namespace
