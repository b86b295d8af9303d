// The two-input arithmetic modules, the normalised multiplier with its
// short-cuts, and the whole-volt "Ceil" and "Floor".

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "logic_run.h"
#include "modules/ug_math_base.h"
#include "modules/ug_math_ceil.h"
#include "modules/ug_math_floor.h"
#include "modules/ug_multiplier.h"

using modules_test::ModuleUnderTest;
namespace p = engine_test::patch;

namespace
{
// The pin numbers come from the shared base class, so one set serves each two-input module in the
// tables below, whatever its registered name.
constexpr int in1 = ug_math_base::PN_INPUT1;
constexpr int in2 = ug_math_base::PN_INPUT2;
constexpr int out = ug_math_base::PN_OUTPUT;

/// The output of a module whose inputs all hold static defaults (volts texts), after one block.
float staticOutput(const char* type, const std::string& defaults, int outputPin)
{
    // The empty list means that no input streams. The last sample of the block is read, so the
    // value after the module has settled counts. If nothing was recorded, the odd number -12345 is
    // returned, which makes the caller's comparison fail instead of reading from an empty vector.
    ModuleUnderTest run(type, defaults, {}, {outputPin});
    EXPECT_TRUE(run.built());
    run.blocks(1);
    return run.samples(0).empty() ? -12345.0f : run.samples(0).back();
}
} // namespace

TEST(Math, TwoInputModulesWorkInVolts)
{
    const float infinity = std::numeric_limits<float>::infinity();
    // Volts are ten times the sample value, so "8" reaches the module as 0.8. Multiply works on
    // volts: 0.8 * 10 * 0.8 = 6.4, while Ring Modulator and Level Adj multiply the samples: 0.8 *
    // 0.8 = 0.64. Divide gives volts, so 8 V / 8 V is 1 V, or 0.1. A divisor of 0 gives an
    // infinity with the sign of the dividend.
    const struct
    {
        const char* type;
        const char* volts1;
        const char* volts2;
        float output;
    } cases[] = {
        {"Subtract", "8", "8", 0.0f},         {"Multiply", "8", "8", 6.4f},      {"Divide", "8", "8", 0.1f},
        {"Ring Modulator", "8", "8", 0.64f},  {"Level Adj", "8", "8", 0.64f},    {"Subtract", "3", "5", -0.2f},
        {"Multiply", "5", "2", 1.0f},         {"Divide", "10", "2", 0.5f},       {"Ring Modulator", "5", "2", 0.1f},
        {"Divide", "5", "0", infinity},       {"Divide", "-5", "0", -infinity},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.type) + " " + c.volts1 + " V, " + c.volts2 + " V");
        EXPECT_FLOAT_EQ(staticOutput(c.type, p::pinDefault(in1, c.volts1) + p::pinDefault(in2, c.volts2), out),
                        c.output);
    }
    // 0 / 0 stands outside the table because not-a-number compares unequal even to itself, so
    // EXPECT_FLOAT_EQ could not check it.
    EXPECT_TRUE(std::isnan(staticOutput("Divide", p::pinDefault(in1, "0") + p::pinDefault(in2, "0"), out)));
}

TEST(Math, AStreamingInputMeetsTheOtherInputsValueOnTheRightSide)
{
    const std::vector<float> signal = {0.2f, -0.5f, 0.25f};
    const struct
    {
        const char* type;
        int streaming;
        const char* otherVolts;
        // The streamed sample is passed first, whichever input it feeds. Rows that stream into the
        // second input therefore name their parameters b, a, so that each formula still reads as
        // input 1 against input 2. Swapped operands would show in Subtract and Divide.
        float (*expected)(float streamed, float other);
    } cases[] = {
        {"Subtract", in1, "2", [](float a, float b) { return a - b; }},
        {"Subtract", in2, "2", [](float b, float a) { return a - b; }},
        {"Divide", in1, "4", [](float a, float b) { return 0.1f * a / b; }},
        {"Divide", in2, "4", [](float b, float a) { return 0.1f * a / b; }},
        {"Multiply", in2, "3", [](float b, float a) { return a * 10.0f * b; }},
        {"Ring Modulator", in1, "3", [](float a, float b) { return a * b; }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.type) + ", input " + std::to_string(c.streaming + 1) + " streaming");
        const int other = c.streaming == in1 ? in2 : in1;
        ModuleUnderTest run(c.type, p::pinDefault(other, c.otherVolts), {{c.streaming, signal}}, {out});
        ASSERT_TRUE(run.built());
        run.blocks(1);
        // The default text is in volts but the formulas take samples, so "4" becomes 0.4. The
        // first sample of Divide is then 0.1 * 0.2 / 0.4 = 0.05 when input 1 streams, and 0.1 *
        // 0.4 / 0.2 = 0.2 when input 2 does.
        const float otherValue = std::stof(c.otherVolts) / 10.0f;
        for (size_t s = 0; s < signal.size(); ++s)
            EXPECT_FLOAT_EQ(run.samples(0)[s], c.expected(signal[s], otherValue)) << "sample " << s;
        EXPECT_EQ(run.reports(0).back().state, ST_RUN);
    }
}

TEST(Math, AStaticZeroMakesTheProductAStaticZeroThatSleeps)
{
    const struct
    {
        const char* type;
        int zero;
    } cases[] = {{"Multiply", in1}, {"Multiply", in2}, {"Ring Modulator", in2}, {"Level Adj", in1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.type) + ", input " + std::to_string(c.zero + 1) + " at 0 V");
        const int streaming = c.zero == in1 ? in2 : in1;
        ModuleUnderTest run(c.type, p::pinDefault(c.zero, "0"), {{streaming, {0.3f, -0.7f, 0.9f}}}, {out});
        ASSERT_TRUE(run.built());
        // Running on past the first block shows that the output stays at zero and lets the module
        // reach its sleeping state, although the other input goes on streaming non-zero samples.
        run.blocks(3);
        for (float sample : run.samples(0))
            ASSERT_EQ(sample, 0.0f);
        EXPECT_EQ(run.reports(0).back().state, ST_ONE_OFF);
        EXPECT_TRUE(run.module<ug_math_base>()->sleeping);
    }
}

TEST(Math, AStaticTenVoltsOnTheNormalisedMultiplierCopiesTheOtherInput)
{
    const std::vector<float> signal = {0.3f, -0.7f, 0.1234567f};
    for (int unity : {in1, in2})
    {
        SCOPED_TRACE("input " + std::to_string(unity + 1) + " at 10 V");
        const int streaming = unity == in1 ? in2 : in1;
        ModuleUnderTest run("Level Adj", p::pinDefault(unity, "10"), {{streaming, signal}}, {out});
        ASSERT_TRUE(run.built());
        run.blocks(1);
        for (size_t s = 0; s < signal.size(); ++s)
            EXPECT_EQ(run.samples(0)[s], signal[s]) << "sample " << s;
        // 10 V is the sample value 1.0, and multiplying by that would give the same samples. The
        // comparison of the process function is therefore what proves that the short-cut was
        // chosen. The cast turns the derived member pointer into the base type so the two can be
        // compared.
        EXPECT_EQ(run.module<ug_multiplier>()->process_function,
                  static_cast<ug_base::process_func_ptr>(&ug_multiplier::process_bypass));
    }
}

TEST(Math, CeilAndFloorGiveWholeVolts)
{
    // Floor leaves a whole voltage alone, and takes 1.9999999 V as 2 V. Ceil goes to the next
    // whole volt even from a whole one: 2 V gives 0.3, which is 3 V, and -1 V gives 0.
    const struct
    {
        const char* type;
        const char* volts;
        float output;
    } cases[] = {
        {"Floor", "-0.5", -0.1f},     {"Floor", "1.9999999", 0.2f}, {"Floor", "2.5", 0.2f},  {"Floor", "-2", -0.2f},
        {"Ceil", "2.5", 0.3f},        {"Ceil", "2", 0.3f},          {"Ceil", "0", 0.1f},     {"Ceil", "-2", -0.1f},
        {"Floor", "0", 0.0f},         {"Floor", "-1", -0.1f},       {"Floor", "-16", -1.6f}, {"Floor", "-30", -3.0f},
        {"Floor", "-30.5", -3.1f},    {"Floor", "-17", -1.7f},      {"Ceil", "-1", 0.0f},    {"Ceil", "-16", -1.5f},
        {"Ceil", "-17", -1.6f},       {"Ceil", "-30", -2.9f},       {"Ceil", "-30.5", -3.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.type) + " of " + c.volts + " V");
        EXPECT_FLOAT_EQ(staticOutput(c.type, p::pinDefault(0, c.volts), 1), c.output);
    }
}

TEST(Math, CeilAndFloorBeyondTheIntegerRangeHoldAtItsEndsAndPassNotANumber)
{
    // A sample of 1e12 is 1e13 V, far outside 32 bits. 2147483520 is the largest float below 2^31,
    // hence the upper end. The literals -2147483649 and -2147483648 round to the same float, so
    // both lower ends compare against one value.
    const float huge = 1e12f;
    EXPECT_FLOAT_EQ(ug_math_floor::convert(huge), 2147483520.0f * 0.1f);
    EXPECT_FLOAT_EQ(ug_math_ceil::convert(huge), 2147483520.0f * 0.1f);
    EXPECT_FLOAT_EQ(ug_math_floor::convert(-huge), -2147483649.0f * 0.1f);
    EXPECT_FLOAT_EQ(ug_math_ceil::convert(-huge), -2147483648.0f * 0.1f);
    const float infinity = std::numeric_limits<float>::infinity();
    EXPECT_TRUE(std::isfinite(ug_math_floor::convert(infinity)));
    EXPECT_TRUE(std::isfinite(ug_math_ceil::convert(-infinity)));
    EXPECT_TRUE(std::isnan(ug_math_floor::convert(std::numeric_limits<float>::quiet_NaN())));
    EXPECT_TRUE(std::isnan(ug_math_ceil::convert(std::numeric_limits<float>::quiet_NaN())));
}
