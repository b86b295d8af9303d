// The logic gates and the NOT gate: the shared thresholds with their hysteresis,
// the output levels and their one-off announcements, gates of any number of
// inputs, and sleeping on static inputs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "logic_run.h"
#include "modules/ug_logic_gate.h"
#include "modules/ug_logic_not.h"

using modules_test::ModuleUnderTest;

namespace
{
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
// The smallest float above the upper threshold. It tests that the comparison is strict: the
// threshold itself must not switch a gate, but the very next value must.
const float justAboveUpper = std::nextafter(0.33333334f, 1.0f);

/// `<Plug>` elements adding one "Input" per volts text, each with that static default.
std::string staticInputs(const std::vector<const char*>& volts)
{
    std::string pins;
    // All the plugs come first and the defaults after them, because a default names its pin by
    // number. Inputs are numbered from 1, hence i + 1. An empty list yields an empty string and so
    // a gate without inputs.
    for (size_t i = 0; i < volts.size(); ++i)
        pins += "<Plug AutoCopy=\"1\"/>";
    for (size_t i = 0; i < volts.size(); ++i)
        pins += engine_test::patch::pinDefault(static_cast<int>(i) + 1, volts[i]);
    return pins;
}
} // namespace

TEST(LogicGate, EachGateGivesItsResultFromTheFirstSampleAndAnnouncesItThere)
{
    struct Case
    {
        const char* gate;
        std::vector<const char*> inputs; ///< volts
        float output;
    };
    // 5 V is 0.5, above the upper threshold. A gate without inputs follows the usual rule for
    // empty sets: AND is high as no input is low, OR is low as none is high, and NAND and NOR are
    // their opposites. XOR is high for an odd number of high inputs, so three give 0.5 and two
    // give 0.
    const Case cases[] = {
        {"AND Gate", {"0", "0"}, 0.0f},   {"OR Gate", {"0", "0"}, 0.0f},   {"XOR Gate", {"0", "0"}, 0.0f},
        {"NAND Gate", {"0", "0"}, 0.5f},  {"NOR Gate", {"0", "0"}, 0.5f},  {"AND Gate", {}, 0.5f},
        {"NOR Gate", {}, 0.5f},           {"OR Gate", {}, 0.0f},           {"NAND Gate", {}, 0.0f},
        {"XOR Gate", {}, 0.0f},           {"AND Gate", {"5", "5"}, 0.5f},  {"AND Gate", {"5", "0"}, 0.0f},
        {"NAND Gate", {"5", "5"}, 0.0f},  {"OR Gate", {"0", "5"}, 0.5f},   {"NOR Gate", {"0", "5"}, 0.0f},
        {"XOR Gate", {"5", "5", "5"}, 0.5f}, {"XOR Gate", {"5", "5", "0"}, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.gate) + " with " + std::to_string(c.inputs.size()) + " inputs");
        ModuleUnderTest gate(c.gate, staticInputs(c.inputs), {}, {ug_logic_gate::PN_OUTPUT});
        ASSERT_TRUE(gate.built());
        gate.blocks(1);
        ASSERT_FALSE(gate.samples(0).empty());
        EXPECT_EQ(gate.samples(0).front(), c.output);
        EXPECT_EQ(gate.samples(0).back(), c.output);
        const auto reports = gate.reports(0);
        // Exactly one report is due at time 0 even when the output is 0, so a low result is
        // announced just as a high one is.
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].time, 0);
        EXPECT_EQ(reports[0].state, ST_ONE_OFF);
    }
}

TEST(LogicGate, InputsSwitchAboveAThirdAndBelowASixthAtTheSampleTheyCrossAndHoldBetween)
{
    // Exactly the upper threshold holds; just above it switches. 0.2 holds high, 0.1 goes low; NaN holds.
    const std::vector<float> input = {0.0f, 0.33333334f, 0.33333334f, justAboveUpper, 0.2f, 0.2f, notANumber,
                                      0.1f, 0.25f,       notANumber,  0.4f,           0.0f};
    // The samples at which the state flips: 3 goes just above a third, 7 falls to 0.1, 10 rises to
    // 0.4 and 11 falls to 0. The 0.25 at sample 8 lies between the thresholds and leaves the state
    // low, as 0.2 left it high before.
    const std::vector<int64_t> changes = {3, 7, 10, 11};
    struct Case
    {
        const char* type;
        int inputPin;
        int outputPin;
        bool inverted;
        std::string pins;
    };
    // An OR gate with a single input simply follows it, so both rows show the thresholds directly,
    // the NOT gate with its output inverted.
    const Case cases[] = {
        {"OR Gate", 1, ug_logic_gate::PN_OUTPUT, false, "<Plug AutoCopy=\"1\"/>"},
        {"NOT Gate", ug_logic_not::PN_SIGNAL_IN, ug_logic_not::PN_SIGNAL_OUT, true, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        ModuleUnderTest gate(c.type, c.pins, {{c.inputPin, input}}, {c.outputPin});
        ASSERT_TRUE(gate.built());
        gate.blocks(1);
        const std::vector<float>& out = gate.samples(0);
        // The loop below indexes the output by input sample, so the block must be at least as long
        // as the pattern.
        ASSERT_GE(out.size(), input.size());
        bool high = false;
        for (size_t s = 0; s < input.size(); ++s)
        {
            if (std::find(changes.begin(), changes.end(), static_cast<int64_t>(s)) != changes.end())
                high = !high;
            // Comparing the state with the inversion flag acts as an exclusive or: the OR gate
            // starts at 0 and the NOT gate at 0.5.
            EXPECT_EQ(out[s], (high != c.inverted) ? 0.5f : 0.0f) << "sample " << s;
        }
        // The first value at sample 0, then a one-off at each change; the output never streams.
        std::vector<int64_t> times;
        for (const auto& report : gate.reports(0))
        {
            EXPECT_EQ(report.state, ST_ONE_OFF);
            times.push_back(report.time);
        }
        std::vector<int64_t> expected = {0};
        expected.insert(expected.end(), changes.begin(), changes.end());
        EXPECT_EQ(times, expected);
    }
}

TEST(LogicGate, StaticInputsSleepAfterOneBlockAndANewValueWakesTheGateAtItsTime)
{
    ModuleUnderTest gate("AND Gate", staticInputs({"5", "0"}), {}, {ug_logic_gate::PN_OUTPUT});
    ASSERT_TRUE(gate.built());
    gate.blocks(3);
    EXPECT_TRUE(gate.module<ug_logic_gate>()->sleeping);
    EXPECT_EQ(gate.samples(0).back(), 0.0f);

    // The number of samples recorded so far is also the time of the next one, so this is when the
    // new value should take effect.
    const auto changedAt = static_cast<int64_t>(gate.samples(0).size());
    // Pin 2 is the second input, the one that was at 0 V; with both at 5 V the AND gate goes high.
    gate.setStatic(2, L"5");
    gate.blocks(1);
    EXPECT_EQ(gate.samples(0).back(), 0.5f);
    // One report from the start of the run and one for the change: the blocks spent asleep must
    // add none.
    ASSERT_EQ(gate.reports(0).size(), 2u);
    EXPECT_EQ(gate.reports(0).back().time, changedAt);
    gate.blocks(3);
    EXPECT_TRUE(gate.module<ug_logic_gate>()->sleeping);
}
