// Clipper, comparator, quantiser, rectifier and the denormal modules, and how
// every small signal module settles and sleeps on static inputs.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "logic_run.h"
#include "modules/ug_clipper.h"
#include "modules/ug_comparator.h"
#include "modules/ug_quantiser.h"

using modules_test::ModuleUnderTest;
namespace p = engine_test::patch;

namespace
{
// A NaN compares unequal even to itself, so results are tested with std::isnan and not with
// EXPECT_EQ.
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

// One module with constant inputs. The defaults are plug XML in volts, while the expected output
// is a sample value, a tenth of the volts: "7" enters as 0.7.
struct StaticCase
{
    const char* type;
    std::string defaults;
    int outputPin;
    float output;
};
} // namespace

TEST(Shapers, EachGivesItsValueForStaticInputs)
{
    // With crossed limits, high 0.2 and low 0.5, an input of 0.3 gives 0.2 and 0.1 gives 0.5, so
    // the high limit is decided first. The quantiser rounds halves upwards: with a step of 0.1,
    // 0.25 becomes 0.3 but -0.25 becomes -0.2. For the denormal modules, "1e-37" is the sample
    // 1e-38, still below the smallest normal float of about 1.18e-38, while "2e-37" gives 2e-38,
    // which is normal and passes.
    const StaticCase cases[] = {
        {"Clipper", p::pinDefault(0, "7"), ug_clipper::PN_SIGNAL_OUT, 0.5f},
        {"Clipper", p::pinDefault(0, "-5"), ug_clipper::PN_SIGNAL_OUT, -0.2f},
        {"Clipper", p::pinDefault(0, "1"), ug_clipper::PN_SIGNAL_OUT, 0.1f},
        {"Clipper", p::pinDefault(0, "3") + p::pinDefault(1, "2") + p::pinDefault(2, "5"), ug_clipper::PN_SIGNAL_OUT,
         0.2f},
        {"Clipper", p::pinDefault(0, "1") + p::pinDefault(1, "2") + p::pinDefault(2, "5"), ug_clipper::PN_SIGNAL_OUT,
         0.5f},
        {"Comparator", "", ug_comparator::PN_OUTPUT, -0.5f},
        {"Comparator", p::pinDefault(0, "8.1"), ug_comparator::PN_OUTPUT, 0.5f},
        {"Comparator", p::pinDefault(0, "9") + p::pinDefault(3, "2"), ug_comparator::PN_OUTPUT, 0.2f},
        {"Quantiser", p::pinDefault(0, "2.49") + p::pinDefault(1, "1"), 2, 0.2f},
        {"Quantiser", p::pinDefault(0, "2.5") + p::pinDefault(1, "1"), 2, 0.3f},
        {"Quantiser", p::pinDefault(0, "-2.5") + p::pinDefault(1, "1"), 2, -0.2f},
        {"Quantiser", p::pinDefault(0, "-2.6") + p::pinDefault(1, "1"), 2, -0.3f},
        {"Rectifier", p::pinDefault(0, "-3"), 1, 0.3f},
        {"Denormal Detector", p::pinDefault(0, "1e-38"), 1, 5.0f},
        {"Denormal Detector", p::pinDefault(0, "1e-37"), 1, 5.0f},
        {"Denormal Detector", p::pinDefault(0, "2e-37"), 1, 0.0f},
        {"Denormal Detector", p::pinDefault(0, "0"), 1, 0.0f},
        {"Denormal Cleaner", p::pinDefault(0, "1e-38"), 1, 0.0f},
        {"Denormal Cleaner", p::pinDefault(0, "1e-37"), 1, 0.0f},
        {"Denormal Cleaner", p::pinDefault(0, "2e-37"), 1, 2e-38f},
    };
    for (const StaticCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.type) + " " + c.defaults);
        // The last argument lists the output pins to record. samples(0) is the first of that list,
        // whatever the pin's own number is.
        ModuleUnderTest run(c.type, c.defaults, {}, {c.outputPin});
        ASSERT_TRUE(run.built());
        run.blocks(1);
        ASSERT_FALSE(run.samples(0).empty());
        // The comparison allows four units in the last place, which absorbs the rounding of volts
        // to samples. Near zero those units are so small that a leftover 1e-39 still fails against
        // 0.
        EXPECT_FLOAT_EQ(run.samples(0).back(), c.output);
    }
}

TEST(Shapers, TheSignBitsOfZeroAndNotANumber)
{
    // The arguments are the signal, the high limit and the low limit. A NaN signal passes through,
    // whereas a NaN limit leaves the signal as it was.
    EXPECT_TRUE(std::isnan(ug_clipper::clip(notANumber, 0.5f, -0.2f)));
    EXPECT_EQ(ug_clipper::clip(0.7f, notANumber, -0.2f), 0.7f);  // a NaN limit is ignored
    EXPECT_EQ(ug_clipper::clip(-0.7f, 0.5f, notANumber), -0.7f);
    EXPECT_TRUE(std::isnan(ug_quantiser::quantise(0.3f, notANumber)));
    EXPECT_FLOAT_EQ(ug_quantiser::quantise(0.3f, 0.0f), 0.3f); // the smallest step

    for (const char* type : {"Rectifier", "Denormal Cleaner"})
    {
        SCOPED_TRACE(type);
        ModuleUnderTest run(type, "", {{0, {-0.0f, -0.3f}}}, {1});
        ASSERT_TRUE(run.built());
        run.blocks(1);
        // The bits are compared because -0.0f == 0.0f is true, so an ordinary comparison would
        // accept the wrong sign.
        EXPECT_EQ(std::bit_cast<uint32_t>(run.samples(0)[0]), 0u); // +0, not -0
    }
}

TEST(Shapers, TheComparatorSwitchesAtTheSampleAIsAboveBAndNotOnEqualityOrNotANumber)
{
    // B keeps its default, which equals 0.8 here: 0.8 gives the low output, 0.81 the high one. The
    // NaN sample also gives the low output, and the sample after it is judged afresh.
    const std::vector<float> a = {0.7f, 0.8f, 0.9f, 0.8f, notANumber, 0.81f};
    const std::vector<float> expected = {-0.5f, -0.5f, 0.5f, -0.5f, -0.5f, 0.5f};
    ModuleUnderTest run("Comparator", "", {{ug_comparator::PN_INPUT_A, a}}, {ug_comparator::PN_OUTPUT});
    ASSERT_TRUE(run.built());
    run.blocks(1);
    for (size_t s = 0; s < a.size(); ++s)
        EXPECT_EQ(run.samples(0)[s], expected[s]) << "sample " << s;
    // A streaming A must leave the output reported as streaming too.
    EXPECT_EQ(run.reports(0).back().state, ST_RUN);
}

TEST(Shapers, AStaticStepOfZeroPassesAStreamingSignalThroughTheQuantiser)
{
    // Exact equality is asked for. The 1e-12 sample would vanish if the signal were rounded to any
    // step of audible size.
    const std::vector<float> signal = {0.123456f, -0.987654f, 1e-12f};
    ModuleUnderTest run("Quantiser", p::pinDefault(1, "0"), {{0, signal}}, {2});
    ASSERT_TRUE(run.built());
    run.blocks(1);
    for (size_t s = 0; s < signal.size(); ++s)
        EXPECT_EQ(run.samples(0)[s], signal[s]) << "sample " << s;
}

TEST(Shapers, StaticInputsAnnounceOneChangeAndSleepAfterABlock)
{
    // Each module runs on its own default inputs with nothing streaming.
    const struct
    {
        const char* type;
        int outputPin;
    } cases[] = {
        {"Clipper", 3},          {"Comparator", 2},        {"Quantiser", 2},        {"Rectifier", 1},
        {"Denormal Detector", 1}, {"Denormal Cleaner", 1}, {"Ceil", 1},             {"Floor", 1},
        {"Subtract", 2},         {"Multiply", 2},          {"Divide", 2},           {"Ring Modulator", 2},
        {"Level Adj", 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.type);
        ModuleUnderTest run(c.type, "", {}, {c.outputPin});
        ASSERT_TRUE(run.built());
        run.blocks(3);
        const auto reports = run.reports(0);
        ASSERT_FALSE(reports.empty());
        // Every report must be a one-off, and the last one lies at time 0, so nothing is announced
        // again in the later blocks.
        for (const auto& report : reports)
            EXPECT_EQ(report.state, ST_ONE_OFF);
        EXPECT_EQ(reports.back().time, 0);
        EXPECT_TRUE(run.run->engine.module(ModuleUnderTest::handle)->sleeping);
    }
}
