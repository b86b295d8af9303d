// The counters and the shift register: what they count at each clock edge, to
// the sample, the run's first sample, resets, and instances without steps.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logic_run.h"
#include "modules/ug_logic_Bin_Count.h"
#include "modules/ug_logic_counter.h"
#include "modules/ug_logic_shift.h"

using modules_test::clock;
using modules_test::held;
using modules_test::ModuleUnderTest;

namespace
{
constexpr int period = 4; ///< clock edges at 0, 4, 8 ...

std::vector<int> pins(int first, int count)
{
    std::vector<int> all;
    for (int i = 0; i < count; ++i)
        all.push_back(first + i);
    return all;
}

/// The outputs at sample `s` as a bit word, bit j for output j at 0.5; -1 for a value that is no logic level.
int word(ModuleUnderTest& run, size_t outputs, size_t s)
{
    int bits = 0;
    for (size_t j = 0; j < outputs; ++j)
    {
        const float v = run.samples(j).at(s);
        if (v == 0.5f)
            bits |= 1 << j;
        else if (v != 0.0f)
            return -1;
    }
    return bits;
}

std::string outPins(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "<Plug AutoCopy=\"2\"/>";
    return text;
}
} // namespace

TEST(BinaryCounter, CountsEveryRisingClockButOneAtTheFirstSampleAndWrapsAfter255)
{
    ModuleUnderTest counter("Binary Counter", "", {{ug_logic_Bin_Count::PN_CLOCK, clock(period, 300)}},
                            pins(ug_logic_Bin_Count::PN_B0, 8));
    ASSERT_TRUE(counter.built());
    counter.blocks(13); // 1248 samples, several edges in every block
    for (size_t s = 0; s < 1200; ++s)
    {
        const int expected = static_cast<int>(s / period) % 256; // the edge at sample 0 is not counted
        ASSERT_EQ(word(counter, 8, s), expected) << "sample " << s;
    }
    EXPECT_EQ(word(counter, 8, 32), 0x08); // the 8th edge: B3 only
    EXPECT_EQ(word(counter, 8, 1024), 0);  // the 256th
    // Every output announced at sample 0 and at each change of its own bit only.
    const auto b7 = counter.reports(7);
    ASSERT_EQ(b7.size(), 3u);
    EXPECT_EQ(b7[0].time, 0);
    EXPECT_EQ(b7[1].time, 128 * period);
    EXPECT_EQ(b7[2].time, 256 * period);
}

TEST(StepCounter, StepsOneOutputAtATimeAndOnlyStepCounterCountsTheFirstSample)
{
    struct Case
    {
        const char* type;
        std::string pins;
        int steps;
        int firstStep; ///< the step at sample 0
    };
    const Case cases[] = {
        {"Step Counter2", outPins(4), 4, 0},
        {"Step Counter", outPins(4), 4, 1},
        {"Decade Counter", "", 10, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        ModuleUnderTest counter(c.type, c.pins, {{ug_logic_counter::PN_CLOCK, clock(period, 60)}},
                                pins(ug_logic_counter::PN_FIRST_OUT, c.steps));
        ASSERT_TRUE(counter.built());
        counter.blocks(2);
        for (size_t s = 0; s < 192; ++s)
        {
            const int step = (c.firstStep + static_cast<int>(s / period)) % c.steps;
            ASSERT_EQ(word(counter, static_cast<size_t>(c.steps), s), 1 << step) << "sample " << s;
        }
    }
}

TEST(StepCounter, ResetHeldHighIgnoresClocksAndWinsOverAClockAtTheSameSample)
{
    // Clock edges at 0, 4, 8 ...; reset rises at 8 with a clock edge and stays high until 20.
    std::vector<float> reset = held(8, 0.0f, held(12, 0.5f, {0.0f}));
    struct Case
    {
        const char* type;
        std::string pins;
        int outputs;
        int firstOutput;
        std::vector<int> words; ///< at samples 4, 8, 16, 24
    };
    const Case cases[] = {
        {"Step Counter2", outPins(4), 4, ug_logic_counter::PN_FIRST_OUT, {0x2, 0x1, 0x1, 0x4}},
        {"Binary Counter", "", 8, ug_logic_Bin_Count::PN_B0, {1, 0, 0, 2}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        ModuleUnderTest counter(c.type, c.pins,
                                {{ug_logic_counter::PN_CLOCK, clock(period, 20)}, {ug_logic_counter::PN_RESET, reset}},
                                pins(c.firstOutput, c.outputs));
        ASSERT_TRUE(counter.built());
        counter.blocks(1);
        const size_t at[] = {4, 8, 16, 24};
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ(word(counter, static_cast<size_t>(c.outputs), at[i]), c.words[i]) << "sample " << at[i];
    }
}

TEST(StepCounter, WithoutStepsItCountsNothingAndRuns)
{
    ModuleUnderTest counter("Step Counter2", "", {{ug_logic_counter::PN_CLOCK, clock(period, 40)}}, {});
    ASSERT_TRUE(counter.built());
    counter.blocks(2);
    EXPECT_EQ(counter.module<ug_logic_counter>()->position, 0);
}

TEST(StepCounter, StaticClockValuesCountAtTheirEventsAndTheCounterSleepsBetween)
{
    ModuleUnderTest counter("Step Counter2", outPins(3), {}, pins(ug_logic_counter::PN_FIRST_OUT, 3));
    ASSERT_TRUE(counter.built());
    counter.blocks(4);
    auto* module = counter.module<ug_logic_counter>();
    EXPECT_TRUE(module->sleeping);
    for (int step = 1; step <= 3; ++step)
    {
        counter.setStatic(ug_logic_counter::PN_CLOCK, L"5");
        counter.blocks(1);
        EXPECT_EQ(word(counter, 3, counter.samples(0).size() - 1), 1 << (step % 3)) << "edge " << step;
        counter.setStatic(ug_logic_counter::PN_CLOCK, L"0");
        counter.blocks(3);
        EXPECT_TRUE(module->sleeping) << "edge " << step;
    }
}

TEST(ShiftRegister, ShiftsTheInputInAtEachClockAndAResetWithAClockClearsThenShifts)
{
    // Clock edges at 2, 6, 10 ...; Input high but for samples 14 and 15; Reset rises with the edge at 18.
    std::vector<float> clockIn = held(2, 0.0f, clock(period, 10));
    std::vector<float> input = held(14, 0.5f, held(2, 0.0f, {0.5f}));
    std::vector<float> reset = held(18, 0.0f, {0.5f});
    ModuleUnderTest shift("Shift Register", "",
                          {{ug_logic_shift::PN_CLOCK, clockIn},
                           {ug_logic_shift::PN_INPUT, input},
                           {ug_logic_shift::PN_RESET, reset}},
                          pins(ug_logic_shift::PN_B0, 10));
    ASSERT_TRUE(shift.built());
    shift.blocks(1);
    const struct
    {
        size_t sample;
        int word;
    } expected[] = {{1, 0}, {2, 0b1}, {10, 0b111}, {13, 0b111}, {14, 0b1110}, {17, 0b1110},
                    {18, 0b1} /* cleared, then the high bit shifted in */, {22, 0b11} /* reset high shifts on */};
    for (const auto& e : expected)
        EXPECT_EQ(word(shift, 10, e.sample), e.word) << "sample " << e.sample;
}
