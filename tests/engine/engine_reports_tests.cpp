// What the engine reports while it runs: the callback time history, the
// hovered pin's value and scope, each debugged module's CPU record, and the
// GUI side's follower of that record.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/MessageIds.h"
#include "engine/UPlug.h"
#include "engine/UgDebugInfo.h"
#include "engine/cpu_accumulator.h"
#include "engine/harness/EngineHarness.h"
#include "engine/ug_container.h"
#include "fake_audio_master.h"
#include "foundation/my_streams.h"
#include "registry/UgDatabase.h"

namespace
{
using namespace engine_test;
namespace p = engine_test::patch;
namespace msg = engine_messages;

/// Pins: 0 "Choice" enum out, 1 "Choice In" enum in, 2 "MIDI" out, 3 "Flag" bool out.
class HoverPins : public ug_base
{
public:
    ug_base* Create() override { return new HoverPins; }
    // The order of these calls fixes the indexes that the hover requests use; after the first four
    // pins, Text is 4, Level 5 and Big 6.
    void ListInterface2(std::vector<InterfaceObject*>& pins) override
    {
        ListPin(pins, &choice, L"Choice", DR_OUT, DT_ENUM, L"");
        ListPin(pins, &choiceIn, L"Choice In", DR_IN, DT_ENUM, L"0");
        // No variable is bound to the MIDI pin, so there is no value to turn into text.
        ListPin(pins, nullptr, L"MIDI", DR_OUT, DT_MIDI, L"");
        ListPin(pins, &flag, L"Flag", DR_OUT, DT_BOOL, L"");
        ListPin(pins, &text, L"Text", DR_OUT, DT_TEXT, L"");
        ListPin(pins, &level, L"Level", DR_OUT, DT_FLOAT, L"");
        ListPin(pins, &big, L"Big", DR_OUT, DT_DOUBLE, L"");
    }
    bool flag = true;
    // Holds characters that take two, four and three bytes in UTF-8, so the conversion has to
    // handle each length.
    std::wstring text = L"Gr\u00FC\u00DFe \U0001D11E \u20AC";
    float level = 0.25f;
    // Printed without decimals, the .75 rounds away from zero and gives -12345679.
    double big = -12345678.75;
    int16_t choice = 7;
    int16_t choiceIn = 0;
};

// The static initialiser runs once per process, while the fixture calls this before each of its
// tests. Later calls therefore do not register the module again.
void registerHoverPins()
{
    static const bool registered = [] {
        ModuleFactory_RegisterModule(L"Test Hover Pins", L"Hover Pins", L"Test", nullptr,
                                     []() -> ug_base* { return new HoverPins; }, 0);
        return true;
    }();
    (void)registered;
}

// Builds the request's payload: three 32-bit integers in native byte order, 12 bytes in all.
std::vector<uint8_t> hoverRequest(int32_t module, int32_t owner, int32_t pin)
{
    std::vector<uint8_t> bytes(12);
    const int32_t values[3] = {module, owner, pin};
    std::memcpy(bytes.data(), values, sizeof values);
    return bytes;
}

// Takes the records by value, so filtering leaves the caller's vector as it was.
std::vector<CapturedRecord> recordsWithId(std::vector<CapturedRecord> records, int32_t id)
{
    std::erase_if(records, [&](const CapturedRecord& record) { return record.id != id; });
    return records;
}

// Copies the bytes because an offset into the payload need not be aligned for T. The size is not
// checked here, so tests assert it first where a short payload would matter.
template <class T>
T read(const std::vector<uint8_t>& bytes, size_t offset)
{
    T value{};
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// The payload starts with a 32-bit byte count, and the text follows at offset 4 without relying on
// a terminator.
std::string hoveredText(const CapturedRecord& record)
{
    const auto count = read<int32_t>(record.payload, 0);
    return std::string(reinterpret_cast<const char*>(record.payload.data() + 4), static_cast<size_t>(count));
}

// ---------------------------------------------------------------------------
// Callback time history

TEST(EngineReports, TheCallbackTimeHistoryGoesOutOnEverySixteenthCallbackInSaturatedMicroseconds)
{
    // 96 samples at 48 kHz last 2 ms; the controlled clock says how long the callback took.
    const struct
    {
        // Share of the block's 2000 microseconds that the callback takes: 0.5 gives 1000, 0.0123
        // gives 24.6 and is rounded to 25, and 40 gives 80000, which is held at 65535, the largest
        // uint16_t.
        double fraction;
        uint16_t sample;
    } cases[] = {{0.5, 1000}, {0.0123, 25}, {40.0, 65535}};
    for (const auto& c : cases)
    {
        // Declared before the engine, so it is in place for the whole life of the engine and is
        // destroyed after it.
        ControlledCpuClock clock;
        EngineHarness engine(48000.0f, 96);
        ASSERT_TRUE(engine.build(p::document(p::modules(p::module("Test Busy", 2)))));
        engine.module<TestBusy>(2)->fraction = c.fraction;
        engine.open();

        for (int i = 0; i < 15; ++i)
            engine.process(96);
        // Fifteen callbacks must send nothing; the next one fills the last of the 16 places and
        // releases the record.
        EXPECT_TRUE(recordsWithId(engine.shell().takeGuiRecords(), msg::cpuHistory).empty());
        engine.process(96);
        auto records = recordsWithId(engine.shell().takeGuiRecords(), msg::cpuHistory);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records.front().handle, msg::masterHandle);
        // Sixteen samples of two bytes each.
        ASSERT_EQ(records.front().payload.size(), 32u);
        for (size_t i = 0; i < 16; ++i)
            EXPECT_EQ(read<uint16_t>(records.front().payload, 2 * i), c.sample) << c.fraction << " at " << i;
    }
}

TEST(EngineReports, UpdateUiPostsAnEmptyRefreshToTheApplication)
{
    EngineHarness engine(44100.0f, 96);
    ASSERT_TRUE(engine.build(p::document(p::modules(p::module("Test Source", 2)))));
    engine.open();
    // Empties the queue of what opening has sent, so that the count below sees UpdateUI's record
    // alone.
    engine.shell().takeGuiRecords();
    engine.master().UpdateUI();
    const auto records = engine.shell().takeGuiRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records.front().handle, msg::masterHandle);
    EXPECT_EQ(records.front().id, msg::refresh);
    EXPECT_TRUE(records.front().payload.empty());
}

TEST(EngineReports, TheCallbackTimeHistoryIsDroppedWhenTheQueueHasFortyFourBytesOrLessFree)
{
    EngineHarness engine(44100.0f, 96);
    ASSERT_TRUE(engine.build(p::document(p::modules(p::module("Test Source", 2)))));
    engine.open();
    for (int i = 0; i < 15; ++i)
        engine.process(96);
    // Emptying the queue first makes its free space stable, since the filler's size is worked out
    // from it.
    engine.shell().takeGuiRecords();

    vorn::hosting::IWriteableQue* queue = engine.shell().MessageQueToGui();
    // Leaves exactly 44 bytes free once the 12-byte header is pushed too: with 1000 free, the
    // payload is 944 and 956 bytes are used. A history record with such a header takes 12 + 32 =
    // 44 bytes, so it is dropped even where it would just fit.
    const int32_t header[3] = {9, id_to_long("fill"), queue->freeSpace() - 44 - 12};
    std::vector<uint8_t> filler(static_cast<size_t>(header[2]), 0);
    queue->pushString(sizeof header, header);
    queue->pushString(static_cast<int32_t>(filler.size()), filler.data());
    queue->Send();
    ASSERT_EQ(queue->freeSpace(), 44);

    // This is the sixteenth callback, on which the history is due. Taking the records afterwards
    // also removes the filler and makes room again.
    engine.process(96);
    EXPECT_TRUE(recordsWithId(engine.shell().takeGuiRecords(), msg::cpuHistory).empty());
    // The next history starts afresh and goes out 16 callbacks later.
    for (int i = 0; i < 16; ++i)
        engine.process(96);
    // Had the dropped history been kept for a retry, it would have gone out one callback later and
    // a second one would have followed it within these 16.
    EXPECT_EQ(recordsWithId(engine.shell().takeGuiRecords(), msg::cpuHistory).size(), 1u);
}

// ---------------------------------------------------------------------------
// Hovered pins

class HoveredPin : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registerHoverPins();
        // 3 feeds its enum output into 4's enum input.
        ASSERT_TRUE(engine.build(p::document(
            p::modules(p::module("Test Source", 2) + p::module("Test Hover Pins", 3) +
                       p::module("Test Hover Pins", 4)) +
            p::lines(p::line(3, 0, 4, 1)))));
        // Makes the two instances differ, so one table can check both texts of a bool: module 3
        // keeps true and module 4 reports false.
        engine.module<HoverPins>(4)->flag = false;
        engine.open();
    }

    /// The value records of 16 callbacks after hovering the pin.
    std::vector<CapturedRecord> hover(int module, int pin)
    {
        // The owner 99 is neither module's handle. The tests expect value records under the
        // hovered module's handle, so a mix-up of the two fields would show.
        engine.sendToEngine(-4, msg::hoverScope, hoverRequest(module, 99, pin));
        for (int i = 0; i < 16; ++i)
            engine.process(96);
        // Takes everything from the queue, which lets the next hover in the same test start
        // without old records, and then drops what is not about hovering.
        auto records = engine.shell().takeGuiRecords();
        std::erase_if(records, [](const CapturedRecord& r) {
            return r.id != msg::hoverEnum && r.id != msg::hoverValue && r.id != msg::hoverWave;
        });
        return records;
    }

    EngineHarness engine{44100.0f, 96};
};

TEST_F(HoveredPin, AnEnumInputReportsItsSourcesValueToTheInputsModule)
{
    // The input's own variable starts at 0 and its source holds 7, so reading 7 shows that the
    // value came over the connection. The record still goes to module 4, the one being hovered.
    const auto records = hover(4, 1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records.front().id, msg::hoverEnum);
    EXPECT_EQ(records.front().handle, 4);
    // An enum travels as a bare 32-bit number, without the byte count that the text records start
    // with.
    ASSERT_EQ(records.front().payload.size(), 4u);
    EXPECT_EQ(read<int32_t>(records.front().payload, 0), 7);
}

TEST_F(HoveredPin, ValuesBecomeTexts)
{
    struct Case
    {
        const char* what;
        int module;
        int pin;
        const char* text;
    } cases[] = {
        {"bool true", 3, 3, "true"},
        {"bool false", 4, 3, "false"},
        {"MIDI has no text", 3, 2, "??"},
        {"int output", 2, 3, "0"},
        {"text, two-, three- and four-byte characters", 3, 4, "Gr\xC3\xBC\xC3\x9F" "e \xF0\x9D\x84\x9E \xE2\x82\xAC"},
        {"float with three decimals below one", 3, 5, "0.250"},
        {"double without decimals from a hundred", 3, 6, "-12345679"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The rows reuse one engine, and each new request replaces the hovered pin of the row
        // before. One record per 16 callbacks is expected.
        const auto records = hover(c.module, c.pin);
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records.front().id, msg::hoverValue);
        EXPECT_EQ(records.front().handle, c.module);
        EXPECT_EQ(hoveredText(records.front()), c.text);
    }
}

TEST_F(HoveredPin, UnknownModulesAndPinsSwitchTheScopeOff)
{
    // The first request names a module that does not exist, the second a pin beyond the seven of
    // module 3. Both must stay silent instead of reporting the pin hovered before.
    EXPECT_TRUE(hover(77, 0).empty());
    EXPECT_TRUE(hover(3, 40).empty());
}

TEST(HoverScope, ASteadyHalfAtFortyEightKilohertzGivesAPointEveryFiveHundredSamplesUntilStopped)
{
    EngineHarness engine(48000.0f, 96);
    ASSERT_TRUE(engine.build(p::document(p::modules(p::module("Test Source", 2)))));
    engine.open();
    engine.process(96); // the level's default arrives with the first block
    // Set after the first block, because the arriving default would otherwise replace it.
    engine.module<TestSource>(2)->level = 0.5f;
    engine.sendToEngine(-4, msg::hoverScope, hoverRequest(2, 31, 0));

    for (int i = 0; i < 21; ++i) // 2016 samples: points close at 500, 1000, 1500 and 2000
        engine.process(96);
    auto points = recordsWithId(engine.shell().takeGuiRecords(), msg::hoverWave);
    // 21 blocks of 96 samples make 2016, which holds four whole stretches of 500; the remaining 16
    // samples wait for the next point.
    ASSERT_EQ(points.size(), 4u);
    for (const CapturedRecord& point : points)
    {
        // Scope points go to the owner named in the request, here 31, whereas the value records of
        // the fixture above carry the module's handle.
        EXPECT_EQ(point.handle, 31);
        ASSERT_EQ(point.payload.size(), 12u);
        EXPECT_EQ(read<int32_t>(point.payload, 0), 2);
        // With a steady signal both floats equal the level; samples from before the change would
        // pull them apart.
        EXPECT_FLOAT_EQ(read<float>(point.payload, 4), 0.5f);
        EXPECT_FLOAT_EQ(read<float>(point.payload, 8), 0.5f);
    }

    // A pin of -1 ends the scope. The same 2016 samples that gave four points before must now give
    // none.
    engine.sendToEngine(-4, msg::hoverScope, hoverRequest(2, 31, -1));
    for (int i = 0; i < 21; ++i)
        engine.process(96);
    EXPECT_TRUE(recordsWithId(engine.shell().takeGuiRecords(), msg::hoverWave).empty());
}

// ---------------------------------------------------------------------------
// Debugged modules

class Plain : public ug_base
{
public:
    ug_base* Create() override { return new Plain; }
};

TEST(ModuleCpuRecord, CarriesAtMost128CloneStatesAndStartsAgainFromZero)
{
    enginetest::FakeShell shell;
    enginetest::FakeAudioMaster master(&shell);
    ug_container container;
    auto* source = new Plain;
    // The flags have to be set before CloneVoices runs, as they mark the module as one to be
    // cloned per voice.
    source->flags = UgFlags::POLYPHONIC_SOURCE | UgFlags::CLONED_NOTE_SOURCE | UgFlags::POLYPHONIC;
    container.AddUG(source);
    // More voices than the 128 states a record can carry, so the limit takes effect.
    container.setVoiceCount(200);
    container.CloneVoices();
    ug_base* second = nullptr;
    // Walks the chain of clones from the source, gives each one the fake master, and remembers the
    // first clone after the source.
    for (ug_base* clone = source; clone; clone = clone->m_next_clone)
    {
        clone->audioMaster = &master;
        if (clone != source && !second)
            second = clone;
    }
    ASSERT_NE(second, nullptr);
    // Gives the first three instances different states: the source stays awake, the second is
    // suspended and the third sleeps. The payload lists them in chain order.
    second->flags |= EventProcessor::SuspendedFlag;
    second->m_next_clone->sleeping = true;
    source->SetHandle(12);
    // Has to come before the lines below, which go through debugInfo.
    source->AttachDebugger();

    // Values other than zero, so that the check at the end can tell a reset from figures that were
    // never set.
    source->debugInfo->cpuTotal = 5.0f;
    source->debugInfo->cpuPeak = 2.0f;
    source->debugInfo->CpuToGui();
    auto records = shell.TakeRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records.front().handle, 12);
    EXPECT_EQ(records.front().id, msg::moduleCpu);
    const auto& payload = records.front().payload;
    // Two floats and a 32-bit count take 12 bytes, followed by one byte per reported instance.
    ASSERT_EQ(payload.size(), 128u + 12u);
    EXPECT_EQ(read<int32_t>(payload, 8), 128);
    EXPECT_EQ(payload[12], 3) << "awake";
    EXPECT_EQ(payload[13], 1) << "suspended";
    EXPECT_EQ(payload[14], 2) << "asleep";
    // Sending also clears the figures, so each report covers just the time since the one before
    // it.
    EXPECT_EQ(source->debugInfo->cpuTotal, 0.0f);
    EXPECT_EQ(source->debugInfo->cpuPeak, 0.0f);
}

TEST(ModuleCpuRecord, TheEngineReportsADebuggedModuleOncePerPeriodWithItsMeasuredTime)
{
    // These factors are static and shared by every module in the process, so the old values are
    // kept and put back for later tests.
    const double savedTotal = ug_base::cpu_conversion_const;
    const double savedPeak = ug_base::cpu_conversion_const2;
    ug_base::cpu_conversion_const = ug_base::cpu_conversion_const2 = 1.0; // raw nanoseconds
    EngineHarness engine(44100.0f, 96);
    ASSERT_TRUE(engine.build(p::document(p::modules(p::module("Test Source", 2, {}, "Debugger=\"1\"")))));
    engine.open();
    const int period = engine.master().blocksPerCpuReport;
    // With a period of 1 the loop below would not run, and the check for silence would prove
    // nothing.
    ASSERT_GT(period, 1);

    engine.process(96); // the first block opens a period and has nothing to report yet
    engine.shell().takeGuiRecords();
    // Runs one block less than a period, which must stay silent; the block after it completes the
    // period and sends the record.
    for (int i = 1; i < period; ++i)
        engine.process(96);
    EXPECT_TRUE(recordsWithId(engine.shell().takeGuiRecords(), msg::moduleCpu).empty());
    engine.process(96);
    auto records = recordsWithId(engine.shell().takeGuiRecords(), msg::moduleCpu);
    // Put back ahead of the checks below, because a failing ASSERT leaves the test at once.
    ug_base::cpu_conversion_const = savedTotal;
    ug_base::cpu_conversion_const2 = savedPeak;
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records.front().handle, 2);
    const auto& payload = records.front().payload;
    // 12 bytes of figures and count, plus one state byte for the single instance.
    ASSERT_EQ(payload.size(), 13u);
    // This test runs on the real clock, so it can ask for no more than a positive time.
    EXPECT_GT(read<float>(payload, 0), 0.0f);
    EXPECT_GE(read<float>(payload, 0), read<float>(payload, 4)) << "the total holds every block's time";
    EXPECT_EQ(read<int32_t>(payload, 8), 1);
    EXPECT_EQ(payload[12], 3);
}

TEST(ModuleCpuRecord, AContainerHoldsTheTimeOfItsModulesAndADebuggedOneItsOwnBesideAModuleOutside)
{
    // Undebugged modules of one container are timed as a stretch: the stretch must end where a
    // debugged module or a module of another parent starts, and lose nothing at either end.
    const double savedTotal = ug_base::cpu_conversion_const;
    const double savedPeak = ug_base::cpu_conversion_const2;
    ug_base::cpu_conversion_const = ug_base::cpu_conversion_const2 = 1.0; // raw nanoseconds
    // With the clock under control the times are exact, which lets the expectations compare sums
    // instead of bounds.
    ControlledCpuClock clock;
    EngineHarness engine(48000.0f, 96);
    // The debugged module 12 sits between two undebugged ones, so the timing inside the container
    // has to stop before it and start again after it.
    const std::string inside = p::modules(p::module("Test Busy", 11) + p::module("Test Busy", 12, {}, "Debugger=\"1\"") +
                                          p::module("Test Busy", 13));
    ASSERT_TRUE(engine.build(p::document(
        p::modules(p::module("Test Busy", 2) + p::module("Container", 10, inside, "ExpandInline=\"0\" Debugger=\"1\"") +
                   p::module("Test Busy", 3)))));
    // The shares are distinct powers of two, so a module counted wrongly changes the sum in a
    // recognisable way. The container should hold 0.25 + 0.125 + 0.0625 = 0.4375 of a block; with
    // module 2 added it would be 0.9375.
    const struct
    {
        int handle;
        double fraction;
    } busy[] = {{2, 0.5}, {3, 2.0}, {11, 0.25}, {12, 0.125}, {13, 0.0625}};
    for (const auto& b : busy)
    {
        ASSERT_NE(engine.module<TestBusy>(b.handle), nullptr) << b.handle;
        engine.module<TestBusy>(b.handle)->fraction = b.fraction;
    }
    engine.open();
    const int period = engine.master().blocksPerCpuReport;

    engine.process(96); // opens a period
    engine.shell().takeGuiRecords();
    // A full period after the opening block, so the last of these callbacks sends the report.
    for (int i = 0; i < period; ++i)
        engine.process(96);
    const auto records = recordsWithId(engine.shell().takeGuiRecords(), msg::moduleCpu);
    ug_base::cpu_conversion_const = savedTotal;
    ug_base::cpu_conversion_const2 = savedPeak;

    const double block = 2e6; // 96 samples at 48 kHz, in nanoseconds
    // Time cannot be negative, so a record that does not arrive fails the comparisons below.
    float containerTotal = -1.0f, debuggedTotal = -1.0f, debuggedPeak = -1.0f;
    for (const auto& record : records)
    {
        ASSERT_GE(record.payload.size(), 8u);
        if (record.handle == 10)
            containerTotal = read<float>(record.payload, 0);
        if (record.handle == 12)
        {
            debuggedTotal = read<float>(record.payload, 0);
            debuggedPeak = read<float>(record.payload, 4);
        }
    }
    // 0.125 of 2,000,000 ns is 250,000 ns per block. The total multiplies this by the period,
    // while the peak is the cost of one block.
    EXPECT_FLOAT_EQ(debuggedTotal, static_cast<float>(period * 0.125 * block));
    EXPECT_FLOAT_EQ(debuggedPeak, static_cast<float>(0.125 * block));
    // Includes module 12 although it also has its own record: 0.4375 of a block is 875,000 ns per
    // callback.
    EXPECT_FLOAT_EQ(containerTotal, static_cast<float>(period * (0.25 + 0.125 + 0.0625) * block))
        << "the modules outside are not the container's";
}

// ---------------------------------------------------------------------------
// The GUI side's follower

TEST(CpuAccumulator, AFirstReportOfHalfTheTime)
{
    cpu_accumulator accumulator;
    const char states[2] = {3, 2};
    accumulator.Update(0.5f, 0.0f, 2, states);

    // The index moves on before the value is stored, so the first report lands in slot 1.
    EXPECT_EQ(accumulator.ringIndex, 1);
    EXPECT_EQ(accumulator.displayHistory[0], -7.0f) << "index 0 waits for the ring to wrap";
    // One report moves the figures just part of the way: smoothed reaches a twentieth of 0.5, and
    // displayed a twenty-fifth of smoothed.
    EXPECT_FLOAT_EQ(accumulator.smoothed, 0.025000006f);
    EXPECT_FLOAT_EQ(accumulator.displayed, 0.0010000003f);
    EXPECT_FLOAT_EQ(accumulator.slow, 0.000125f);
    // The history holds base-10 logarithms: a displayed value of 0.001 is stored as -3, and -7 is
    // the floor.
    EXPECT_NEAR(accumulator.displayHistory[1], -3.0f, 1e-5f);
    EXPECT_EQ(accumulator.peakHistory[1], -7.0f) << "a peak of 0 sits at the floor";
    // The two states are followed by 255, which closes the list.
    EXPECT_EQ(accumulator.instanceStates, (std::vector<uint8_t>{3, 2, 255}));
}

TEST(CpuAccumulator, TheRingWrapsAfterAHundredReports)
{
    cpu_accumulator accumulator;
    // The index starts at 0 and moves before each store, so 99 reports fill slots 1 to 99 and the
    // hundredth returns to slot 0. With a count of 0 the states pointer may be null.
    for (int i = 0; i < 100; ++i)
        accumulator.Update(0.1f, 0.1f, 0, nullptr);
    EXPECT_EQ(accumulator.ringIndex, 0);
    EXPECT_GT(accumulator.displayHistory[0], -7.0f);
    // The peak is stored without the smoothing, as log10(0.1) = -1.
    EXPECT_NEAR(accumulator.peakHistory[0], -1.0f, 1e-5f);
}

TEST(CpuAccumulator, AMessageWithoutAnAccumulatorIsReadWholeAndAShortOneChangesNothing)
{
    // 12 bytes of figures and count, 3 states, and 4 bytes that stand for the start of whatever
    // follows in the stream.
    std::vector<uint8_t> bytes(12 + 3 + 4);
    const float figures[2] = {0.5f, 0.25f};
    const int32_t count = 3;
    std::memcpy(bytes.data(), figures, sizeof figures);
    std::memcpy(bytes.data() + 8, &count, sizeof count);
    bytes[12] = 3;
    bytes[13] = 2;
    bytes[14] = 1;
    const int32_t next = 0x12345678;
    std::memcpy(bytes.data() + 15, &next, sizeof next);

    // The braces matter: with parentheses this line would declare a function that takes a
    // parameter named bytes.
    vorn::hosting::memory_input_stream stream{std::span<const uint8_t>(bytes)};
    // A message can arrive for a module that has no accumulator. Its 15 bytes still have to be
    // consumed, or the next read would start in the middle of this record.
    cpu_accumulator::staticUpdate(nullptr, stream);
    int32_t after = 0;
    stream >> after;
    EXPECT_EQ(after, next) << "the record was consumed exactly";

    cpu_accumulator accumulator;
    // The count announces 3 states, but the 13 bytes hold just one.
    vorn::hosting::memory_input_stream shortStream(std::span<const uint8_t>(bytes.data(), 13));
    cpu_accumulator::staticUpdate(&accumulator, shortStream);
    // An accepted report would have moved the index to 1, so 0 shows that the cut-off message was
    // dropped before any update.
    EXPECT_EQ(accumulator.ringIndex, 0);
}

} // namespace
