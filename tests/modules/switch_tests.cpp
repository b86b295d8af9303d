// The switches and the list converters: which pin a choice selects, the
// silencing of a deselected output, and list items from voltages and integers
// with their hysteresis.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/harness/EngineHarness.h"
#include "enum_probe.h"
#include "foundation/conversion.h"
#include "module_test_support.h"
#include "modules/ug_switch.h"
#include "signal_run.h"

namespace
{
namespace p = engine_test::patch;
using engine_test::EngineHarness;
using modules_test::EnumProbe;

// Handles of the module under test and of the probe in the patches below; the sources use 4 and
// up.
constexpr int module = 2;
constexpr int probe = 3;
constexpr int block = 96;

/// `count` pins duplicated from the description's pin `id`.
std::string duplicated(int id, int count)
{
    std::string pins;
    for (int i = 0; i < count; ++i)
        pins += "<Plug AutoCopy=\"" + std::to_string(id) + "\"/>";
    return pins;
}

// Looks at one block exactly, so samples must point at a buffer of at least 96 values.
bool allEqual(const float* samples, float value)
{
    return std::all_of(samples, samples + block, [value](float x) { return x == value; });
}

// Sends a new default for pin 0, the choice, as text. The tests run a block afterwards before they
// look at the result.
void setChoice(EngineHarness& engine, const std::string& choice)
{
    engine.sendToEngine(module, id_to_long("setd"), modules_test::pinDefaultPayload(0, Utf8ToWstring(choice)));
}
} // namespace

TEST(Switch, AChoiceIsHeldToTheFirstAndLastPin)
{
    struct Case
    {
        int16_t choice;
        int32_t count;
        int32_t position;
    };
    // The choice is limited to 0 and count - 1: 3 of 3 gives 2 and -1 gives 0. With no pins at all
    // the result is -1, so a caller has to treat that as no pin rather than use it as an index.
    for (const Case c : {Case{0, 3, 0}, Case{2, 3, 2}, Case{3, 3, 2}, Case{32767, 3, 2}, Case{-1, 3, 0},
                         Case{-32768, 1, 0}, Case{1, 0, -1}})
        EXPECT_EQ(SwitchPosition(c.choice, c.count), c.position) << c.choice << " of " << c.count;
}

TEST(Switch, OneToManyRoutesToTheChosenOutputAndClearsTheLastOneForOneBlock)
{
    modules_test::registerModuleKinds();
    EngineHarness engine(44100.0f, block);
    // Pin 0 is the choice, pin 1 the input, and the three copies of pin 2 become the outputs 2, 3
    // and 4. Output n of the choice is therefore pin 2 + n.
    ASSERT_TRUE(engine.build(p::document(
        p::modules(p::module("Switch (1->Many)", module, p::plugs(duplicated(2, 3))) +
                   modules_test::testSource(4, "0.5")) +
        p::lines(p::line(4, 0, module, 1)))));
    engine.open();
    engine.process(block);
    EXPECT_TRUE(allEqual(engine.audio(module, 2), 0.5f));

    setChoice(engine, "9"); // past the end: the last output
    engine.process(block);
    EXPECT_TRUE(allEqual(engine.audio(module, 4), 0.5f));
    EXPECT_TRUE(allEqual(engine.audio(module, 2), 0.0f)) << "the previous output carries zeros";
    // Further blocks must leave the deselected output at zero, and the output that was never
    // chosen has to be silent as well.
    for (int i = 0; i < 3; ++i)
        engine.process(block);
    EXPECT_TRUE(allEqual(engine.audio(module, 2), 0.0f));
    EXPECT_TRUE(allEqual(engine.audio(module, 3), 0.0f));

    // Below zero the first output is chosen, so the signal returns to pin 2 and pin 4 is cleared
    // in the same block.
    setChoice(engine, "-2");
    engine.process(block);
    EXPECT_TRUE(allEqual(engine.audio(module, 2), 0.5f));
    EXPECT_TRUE(allEqual(engine.audio(module, 4), 0.0f));
}

TEST(Switch, ManyToOnePassesTheChosenInputAndWithoutInputsSilenceThatSleeps)
{
    modules_test::registerModuleKinds();
    {
        EngineHarness engine(44100.0f, block);
        // Here pin 1 is the output and the inputs start at pin 2. The default choice of 5 is past
        // the end and falls back to the third input, pin 4, which is fed by the source of 0.3.
        ASSERT_TRUE(engine.build(p::document(
            p::modules(p::module("Switch (Many->1)", module, p::plugs(p::pinDefault(0, "5") + duplicated(2, 3))) +
                       modules_test::testSource(4, "0.1") + modules_test::testSource(5, "0.2") +
                       modules_test::testSource(6, "0.3")) +
            p::lines(p::line(4, 0, module, 2) + p::line(5, 0, module, 3) + p::line(6, 0, module, 4)))));
        engine.open();
        engine.process(block);
        EXPECT_TRUE(allEqual(engine.audio(module, 1), 0.3f));
        // Held to the first input, which carries 0.1.
        setChoice(engine, "-1");
        engine.process(block);
        EXPECT_TRUE(allEqual(engine.audio(module, 1), 0.1f));
    }
    EngineHarness engine(44100.0f, block);
    // Without copies of the input pin there is nothing to choose from: the output has to be zeros
    // and, after three blocks, the module must be asleep.
    ASSERT_TRUE(engine.build(p::document(p::modules(p::module("Switch (Many->1)", module)))));
    engine.open();
    for (int i = 0; i < 3; ++i)
        engine.process(block);
    EXPECT_TRUE(allEqual(engine.audio(module, 1), 0.0f));
    EXPECT_TRUE(engine.module(module)->sleeping);
}

// ---------------------------------------------------------------------------
// List converters

namespace
{
/// A list converter (2) with the list `list` reading a pattern source (5), its choices logged by an enum probe (3).
struct ConverterRun
{
    // The result of the build is kept in a member for the test to assert, because ASSERT macros
    // return from the function they are in and can't be used in a constructor.
    ConverterRun(const std::string& type, const std::string& list, std::vector<float> pattern)
        : engine(44100.0f, block)
    {
        modules_test::registerModuleKinds();
        EnumProbe::registerKind();
        // The probe's log is shared by all its instances, so values of an earlier run would
        // otherwise be counted in this one.
        EnumProbe::clear();
        built = engine.build(p::document(
            p::modules(p::module(type, module, p::plugs("<Plug EnumList=\"" + list + "\"/>")) +
                       p::module("Modules Test Enum Probe", probe) + p::module("Test Pattern Source", 5)) +
            p::lines(p::line(5, 0, module, 0) + p::line(module, 1, probe, 0))));
        // Set between build and open, so the source has its samples before the first block runs.
        if (auto* source = engine.module<modules_test::PatternSource>(5))
            source->pattern = std::move(pattern);
        engine.open();
    }
    /// The values sent, with the pattern's sample at each time.
    std::vector<std::pair<float, int16_t>> run(int blocks)
    {
        for (int i = 0; i < blocks; ++i)
            engine.process(block);
        std::vector<std::pair<float, int16_t>> seen;
        const auto& pattern = engine.module<modules_test::PatternSource>(5)->pattern;
        // Times are sample positions, so they index the pattern directly. A time after its end is
        // paired with the last sample: in a pattern of 2002 samples, time 2100 reads sample 2001.
        for (const auto& [time, value] : EnumProbe::values())
            seen.emplace_back(pattern[std::min(static_cast<size_t>(time), pattern.size() - 1)], value);
        return seen;
    }

    EngineHarness engine;
    bool built = false;
};

/// Up from `from` to `to`, then back down, in steps of 0.001 (0.01 V).
std::vector<float> upAndDown(float from, float to)
{
    std::vector<float> samples;
    // Rounded, because the product can come out just under a whole number and a plain cast would
    // lose the last step.
    const int steps = static_cast<int>(std::lround((to - from) * 1000.0f));
    // Each sample is worked out from its index, so rounding errors don't add up along the ramp.
    // From 0 to 1 this gives 1001 samples up and 1001 down, with the top value twice.
    for (int i = 0; i <= steps; ++i)
        samples.push_back(from + 0.001f * static_cast<float>(i));
    for (int i = steps; i >= 0; --i)
        samples.push_back(from + 0.001f * static_cast<float>(i));
    return samples;
}
} // namespace

TEST(VoltageToList, ThreeItemsSwitchWithHysteresisOnBothGrids)
{
    struct Case
    {
        const char* type;
        std::vector<std::pair<float, int16_t>> changes; ///< input at the change, item value
    };
    // On the first grid each item covers a third, with edges at 1/3 and 2/3, and a change needs a
    // further 1/9: up at 4/9 and 7/9, down at 5/9 and 2/9. On the second the items sit at 0, 1/2
    // and 1, with edges at 1/4 and 3/4 and a margin of 1/12: up at 1/3 and 5/6, down at 2/3 and
    // 1/6. The first entry of each is the choice made at the start.
    const Case cases[] = {
        {"Voltage To List", {{0.0f, 0}, {4.0f / 9.0f, 1}, {7.0f / 9.0f, 2}, {5.0f / 9.0f, 1}, {2.0f / 9.0f, 0}}},
        {"Voltage To List2", {{0.0f, 0}, {1.0f / 3.0f, 1}, {5.0f / 6.0f, 2}, {2.0f / 3.0f, 1}, {1.0f / 6.0f, 0}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.type);
        ConverterRun run(c.type, "A,B,C", upAndDown(0.0f, 1.0f));
        ASSERT_TRUE(run.built);
        // 24 blocks are 2304 samples, enough for the 2002 of the ramp.
        const auto seen = run.run(24);
        ASSERT_EQ(seen.size(), c.changes.size());
        for (size_t i = 0; i < seen.size(); ++i)
        {
            EXPECT_EQ(seen[i].second, c.changes[i].second) << i;
            // The change comes at the first sample past the threshold, up to one step of 0.001
            // late; the rest of the tolerance is for rounding.
            EXPECT_NEAR(seen[i].first, c.changes[i].first, 0.0015f) << i;
        }
    }
}

TEST(VoltageToList, TheSecondOfThreeItemsHoldsFromOneSixthToFiveSixthsOnTheSecondGrid)
{
    // From the middle down to 1.7 V, up to 8.3 V and back.
    std::vector<float> wander;
    // The turning points 0.17 and 0.83 lie just inside 1/6 = 0.1667 and 5/6 = 0.8333, so the
    // middle item must hold throughout. The path is about 1320 samples long and 16 blocks run
    // 1536.
    for (float v = 0.5f; v > 0.17f; v -= 0.001f)
        wander.push_back(v);
    for (float v = 0.17f; v < 0.83f; v += 0.001f)
        wander.push_back(v);
    for (float v = 0.83f; v > 0.5f; v -= 0.001f)
        wander.push_back(v);
    ConverterRun run("Voltage To List2", "A,B,C", wander);
    const auto seen = run.run(16);
    ASSERT_EQ(seen.size(), 1u) << "one choice at the start and none while it wanders";
    EXPECT_EQ(seen[0].second, 1);
}

TEST(VoltageToList, EqualItemsBadListsAndNoNumbersSendNothingMore)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* list;
        std::vector<float> pattern;
        std::vector<int16_t> values;
    };
    // Two items of equal value send it once, since only a changed value goes out. A list that
    // can't be read or is empty sends nothing. NaN keeps the present choice, while infinity and
    // huge negative input go to the last and first item. In the range from 10 to 20 there are 11
    // items, so 0.2 x 11 = 2.2 picks index 2, which is 12. The widest range has more items than an
    // int can count, and its values are cut to 16 bits.
    const Case cases[] = {
        {"x=4,y=4", upAndDown(0.0f, 1.0f), {4}},
        {"range 5", {0.5f}, {}},
        {"", {0.5f}, {}},
        {"A,B,C", {nan, nan, 1.0f, nan, 0.0f}, {2, 0}},
        {"A,B,C", {std::numeric_limits<float>::infinity(), -1e30f}, {2, 0}},
        {"range 10,20", {0.0f, 0.2f}, {10, 12}},
        {"range -2000000000,2000000000", {0.0f, 1.0f}, {static_cast<int16_t>(-2000000000), int16_t{27646}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.list);
        ConverterRun run("Voltage To List", c.list, c.pattern);
        ASSERT_TRUE(run.built) << "the patch still builds";
        std::vector<int16_t> values;
        for (const auto& seen : run.run(24))
            values.push_back(seen.second);
        EXPECT_EQ(values, c.values);
    }
}

TEST(IntToList, AnIndexIsHeldToTheListAndAnEmptyListSendsNothing)
{
    modules_test::registerModuleKinds();
    EnumProbe::registerKind();
    struct Case
    {
        const char* list;
        const char* index;
        std::vector<int16_t> values;
    };
    // The index picks a position and the value of that item is sent: 5 of three items gives the
    // last, -4 the first, whose value is 3, and 1 the second, whose value is 7.
    for (const Case& c : {Case{"a,b,c", "5", {2}}, Case{"a=3,b=7", "-4", {3}}, Case{"a=3,b=7", "1", {7}},
                         Case{"", "0", {}}, Case{"range", "0", {}}})
    {
        SCOPED_TRACE(std::string(c.list) + " / " + c.index);
        // Every case builds its own engine, but they all log to the same list.
        EnumProbe::clear();
        EngineHarness engine(44100.0f, block);
        ASSERT_TRUE(engine.build(p::document(
            p::modules(p::module("MV Int To List", module,
                                 p::plugs(std::string("<Plug EnumList=\"") + c.list + "\"/>" +
                                          p::pinDefault(0, c.index))) +
                       p::module("Modules Test Enum Probe", probe)) +
            p::lines(p::line(module, 1, probe, 0)))));
        engine.open();
        engine.process(block);
        std::vector<int16_t> values;
        for (const auto& seen : EnumProbe::values())
            values.push_back(seen.value);
        EXPECT_EQ(values, c.values);
    }
}
