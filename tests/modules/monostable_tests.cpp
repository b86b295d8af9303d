// The monostable: pulse lengths in samples, pulses that are not retriggered, and
// long pulses that end on time although the module slept through them.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "logic_run.h"
#include "modules/ug_monostable.h"

using modules_test::held;
using modules_test::ModuleUnderTest;

namespace
{
constexpr int blockSize = modules_test::SignalRun::blockSize;

struct Pulse
{
    // The -1 is a start no found pulse can have, since sample indices begin at 0.
    int64_t start = -1;
    int64_t length = 0;
};

/// The pulses (runs of 0.5) of an output; every other sample must be 0.
std::vector<Pulse> pulsesOf(const std::vector<float>& out)
{
    std::vector<Pulse> pulses;
    for (size_t s = 0; s < out.size(); ++s)
    {
        EXPECT_TRUE(out[s] == 0.0f || out[s] == 0.5f) << "sample " << s << " is " << out[s];
        if (out[s] != 0.5f)
            continue;
        // A high sample extends the last pulse only when it sits exactly at that pulse's end. With
        // samples 10 and 11 high the pulse is {10, 2}, so a high sample 12 extends it, while a
        // high sample 13 opens a new one.
        if (pulses.empty() || pulses.back().start + pulses.back().length != static_cast<int64_t>(s))
            pulses.push_back({static_cast<int64_t>(s), 0});
        // A new pulse is pushed with length 0 because this line also counts its first sample.
        ++pulses.back().length;
    }
    return pulses;
}

std::string pulseLength(const std::string& volts)
{
    return engine_test::patch::pinDefault(ug_monostable::PN_PULSE_LENGTH, volts);
}
} // namespace

TEST(Monostable, APulseLengthIsTruncatedToWholeSamplesAndNotANumberOrHugeLengthsAreHeld)
{
    const float notANumber = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    // The length is in seconds: 0.001 x 44100 = 44.1 gives 44. Zero, negative lengths,
    // not-a-number and minus infinity all end at the minimum of one sample, so a trigger is never
    // lost; lengths too large end at longestPulse.
    const struct
    {
        float length;
        int64_t samples;
    } cases[] = {
        {1.0f, 44100}, {0.001f, 44}, {0.0f, 1}, {-1.0f, 1}, {notANumber, 1}, {-infinity, 1},
        {1e9f, ug_monostable::longestPulse}, {infinity, ug_monostable::longestPulse},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ug_monostable::pulseSamples(c.length, 44100.0f), c.samples) << "length " << c.length;
}

TEST(Monostable, ARisingEdgeStartsOnePulseOfTheSetLengthAtItsSample)
{
    // Ten volts on the pin are 1.0 inside the engine, so "0.01" arrives as 0.001 and gives 44
    // samples, as above.
    const struct
    {
        const char* volts;
        int64_t samples;
    } cases[] = {{"10", 44100}, {"0.01", 44}, {"0", 1}, {"-5", 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string("pulse length ") + c.volts + " V");
        // The input goes high at sample 10 and stays high: one pulse only.
        ModuleUnderTest mono("Monostable", pulseLength(c.volts), {{ug_monostable::PN_SIGNAL_IN, held(10, 0.0f, {0.5f})}},
                             {ug_monostable::PN_SIGNAL_OUT});
        ASSERT_TRUE(mono.built());
        // The division rounds down, so the extra blocks make sure that the falling edge lies
        // inside the recording.
        mono.blocks(static_cast<int>((10 + c.samples) / blockSize) + 2);
        const auto pulses = pulsesOf(mono.samples(0));
        ASSERT_EQ(pulses.size(), 1u);
        EXPECT_EQ(pulses[0].start, 10);
        EXPECT_EQ(pulses[0].length, c.samples);

        std::vector<int64_t> times;
        for (const auto& report : mono.reports(0))
            times.push_back(report.time);
        // The output reports its state at sample 0, at the rising edge and at the first sample
        // after the pulse. For 44 samples that is 0, 10 and 54.
        EXPECT_EQ(times, (std::vector<int64_t>{0, 10, 10 + c.samples}));
    }
}

TEST(Monostable, EdgesDuringAPulseNeitherRestartNorShortenIt)
{
    // Rises at 10, falls at 20, rises again at 30 during the pulse, falls at 40, rises at 300.
    std::vector<float> input = held(10, 0.0f, held(10, 0.5f, held(10, 0.0f, held(10, 0.5f, held(260, 0.0f, {0.5f})))));
    // 0.0227 V is 0.00227 s, and x 44100 = 100.1 truncates to 100 samples. The first pulse covers
    // 10 to 109, so the rise at 30 falls inside it and the one at 300 well after it.
    ModuleUnderTest mono("Monostable", pulseLength("0.0227"), {{ug_monostable::PN_SIGNAL_IN, input}},
                         {ug_monostable::PN_SIGNAL_OUT});
    ASSERT_TRUE(mono.built());
    mono.blocks(5);
    const auto pulses = pulsesOf(mono.samples(0));
    ASSERT_EQ(pulses.size(), 2u);
    EXPECT_EQ(pulses[0].start, 10);
    EXPECT_EQ(pulses[0].length, 100);
    EXPECT_EQ(pulses[1].start, 300);
    EXPECT_EQ(pulses[1].length, 100);
}

TEST(Monostable, APulseOfAStaticInputEndsOnTimeAfterTheModuleSleptThroughIt)
{
    // 0.021769 V gives 96.001, truncated to exactly one block; the others lie well above and below
    // a block.
    const struct
    {
        const char* volts;
        int64_t samples;
    } cases[] = {{"0.5", 2205}, {"0.021769", blockSize}, {"0.01", 44}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string("pulse length ") + c.volts + " V");
        ModuleUnderTest mono("Monostable", pulseLength(c.volts), {}, {ug_monostable::PN_SIGNAL_OUT});
        ASSERT_TRUE(mono.built());
        // These two blocks with a low input fix the start of the pulse at 2 * blockSize.
        mono.blocks(2);
        mono.setStatic(ug_monostable::PN_SIGNAL_IN, L"5");
        const int blocks = static_cast<int>(c.samples / blockSize) + 4;
        // The pending end keeps the module on the run list, but it stops rendering during a long pulse.
        const auto sleep = static_cast<ug_base::process_func_ptr>(&ug_base::process_sleep);
        bool sleptDuringThePulse = false;
        for (int b = 0; b < blocks; ++b)
        {
            // One block at a time, because the process function can only be looked at between
            // blocks.
            mono.blocks(1);
            // The last sample must still be high, or the sleep that follows the pulse would count
            // as well.
            sleptDuringThePulse |=
                mono.module<ug_monostable>()->process_function == sleep && mono.samples(0).back() == 0.5f;
        }
        // A pulse shorter than a block ends in the block it began in, so no block ends with it
        // high.
        EXPECT_EQ(sleptDuringThePulse, c.samples >= blockSize);
        const auto pulses = pulsesOf(mono.samples(0));
        ASSERT_EQ(pulses.size(), 1u);
        EXPECT_EQ(pulses[0].start, 2 * blockSize);
        EXPECT_EQ(pulses[0].length, c.samples);
        EXPECT_TRUE(mono.module<ug_monostable>()->sleeping);
    }
}
