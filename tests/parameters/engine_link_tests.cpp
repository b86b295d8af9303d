/*
 * Checks both directions of the record traffic between a parameter and the engine. Outgoing, a
 * changed parameter joins the list in services.users, service() turns the list into records in the
 * queue, and records() reads them back. Settings such as a range or a grab skip the list and need
 * no service() call. Incoming, deliver() hands a hand-built payload to OnDspMsg, and
 * tickGrabTimer() moves the clock that ends a grab.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/TimerManager.h"
#include "foundation/conversion.h"
#include "foundation/my_streams.h"
#include "parameter_test_support.h"

using namespace parameters_test;

namespace
{
// Id of the records that carry values, in both directions: tests expect it on what a parameter
// sends and pass it to OnDspMsg themselves.
constexpr int32_t ppc = 0x70706300;

// services is declared first, so it is built before manager and destroyed after it. A parameter
// made in a test body goes before both.
class EngineLink : public ::testing::Test
{
protected:
    TestServices services;
    RecordingManager manager;
};

// Appends the raw bytes of value in the machine's own byte order, with no padding between entries.
// The width of T is part of the record layout, so callers must pass exactly the type the record
// needs, such as int32_t or float.
template <class T>
void put(std::vector<uint8_t>& bytes, T value)
{
    const auto* first = reinterpret_cast<const uint8_t*>(&value);
    bytes.insert(bytes.end(), first, first + sizeof value);
}

/// An engine "ppc" record's payload: the flag byte, then the given words.
std::vector<uint8_t> engineValues(std::initializer_list<int32_t> words)
{
    // The flag byte shifts the words to odd offsets: engineValues({0, 7, -1}) gives 1 + 3 * 4 = 13
    // bytes, namely the flag, voice 0, value 7 and the terminator -1.
    std::vector<uint8_t> payload{1};
    for (int32_t word : words)
        put(payload, word);
    return payload;
}

// The id travels beside the payload, which holds no handle, id or length of its own. The stream
// ends where the payload ends, and the cut-short cases rely on that.
void deliver(PatchParameter_base& parameter, int32_t id, const std::vector<uint8_t>& payload)
{
    vorn::hosting::memory_input_stream stream(payload);
    parameter.OnDspMsg(id, stream);
}

// Passes one whole grab period to the timer manager, which the tests count as one tick. The timer
// manager is shared by the whole process, so time moves for whatever else is registered with it
// too.
void tickGrabTimer()
{
    TimerManager::Instance().Pump(PatchParameter_base::grabTimerMs);
}
} // namespace

TEST_F(EngineLink, MonophonicIntSendsItsFourBytes)
{
    auto p = makeParameter<IntParameter>(manager, describe(DT_INT));
    setValue(*p, int32_t{7});
    // The edit only put the parameter on the list; the record is written when the list is served.
    services.service();

    const auto records = services.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].handle, 30);
    EXPECT_EQ(records[0].id, ppc);
    // A monophonic value goes out bare, without a voice number or a terminator.
    ASSERT_EQ(records[0].payload.size(), 4u);
    EXPECT_EQ(records[0].at<int32_t>(0), 7);
}

TEST_F(EngineLink, PolyphonicFloatSendsPendingVoicesThenTerminator)
{
    auto p = makeParameter<FloatParameter>(manager, describe(DT_FLOAT, L"0", L"", parameter_description::POLYPHONIC));
    // Voice 5 is set before voice 2 to show that the record lists voices in ascending order, not
    // in the order of the edits.
    setValue(*p, 0.5f, 5);
    setValue(*p, 0.25f, 2);
    services.service();

    const auto records = services.records();
    ASSERT_EQ(records.size(), 1u);
    const Record& r = records[0];
    // Each pending voice takes four bytes of voice number and four of float, and the terminator
    // takes four more: 2 * 8 + 4 = 20. Voices with nothing pending take no room.
    ASSERT_EQ(r.payload.size(), 20u);
    EXPECT_EQ(r.at<int32_t>(0), 2);
    EXPECT_FLOAT_EQ(r.at<float>(4), 0.25f);
    EXPECT_EQ(r.at<int32_t>(8), 5);
    EXPECT_FLOAT_EQ(r.at<float>(12), 0.5f);
    EXPECT_EQ(r.at<int32_t>(16), -1);
}

TEST_F(EngineLink, TextCarriesAByteCountAndTheLatestValueOnly)
{
    auto p = makeParameter<TextParameter>(manager, describe(DT_TEXT, L"a long default"));
    setText(*p, L"first");
    // Both edits come before the list is served, so one record goes out, holding the text as it
    // stands at that moment.
    setText(*p, L"ok");
    services.service();

    const auto records = services.records();
    ASSERT_EQ(records.size(), 1u);
    // The count is in bytes: two characters of a four-byte wchar_t make 8, with no terminating
    // zero. Where wchar_t has two bytes these numbers would differ.
    ASSERT_EQ(records[0].payload.size(), 4u + 8u);
    EXPECT_EQ(records[0].at<int32_t>(0), 8);
    EXPECT_EQ(records[0].at<wchar_t>(4), L'o');
}

TEST_F(EngineLink, OtherProgramResendsTheCurrentValue)
{
    auto p = makeParameter<IntParameter>(manager, describe(DT_INT, L"3"));
    // The arguments after the value are voice 0 and program 4. Program 4 is not the current one,
    // so the record carries the current program's value, the default 3, and not 9.
    setValue(*p, int32_t{9}, 0, 4);
    services.service();
    const auto records = services.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].at<int32_t>(0), 3);
}

TEST_F(EngineLink, NothingIsMarkedOrSentWhileTheEngineIsStopped)
{
    // The engine is stopped before the parameter exists, so neither the edit nor the learn command
    // below may leave a trace.
    services.running = false;
    auto p = makeParameter<IntParameter>(manager, describe(DT_INT));
    setValue(*p, int32_t{7});
    p->OnPopupParameterMenu(1);
    EXPECT_FALSE(p->queued);
    EXPECT_FALSE(p->voiceStorage(0)->isDirty(0));
    // Starting again must not release anything from the stopped time: the pending length is 0
    // because no voice was marked, and the learn command left no record.
    services.running = true;
    EXPECT_EQ(p->queryQueMessageLength(0), 0);
    EXPECT_TRUE(services.records().empty());
}

TEST_F(EngineLink, LearnAndUnlearnSendTheControllerId)
{
    auto p = makeParameter<IntParameter>(manager, describe(DT_INT));
    // Entries 1 and 2 start learning and drop the controller, and each sends a record, with -2
    // while learning and -1 for no controller. Entry 3 sends none and shows up as an edit request.
    p->OnPopupParameterMenu(1);
    p->OnPopupParameterMenu(2);
    p->OnPopupParameterMenu(3);

    const auto records = services.records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].id, id_to_long("CCID"));
    EXPECT_EQ(records[0].at<int32_t>(0), -2);
    EXPECT_EQ(records[1].at<int32_t>(0), -1);
    EXPECT_EQ(p->automation(), -1);
    EXPECT_EQ(services.editRequests, 1);
}

TEST_F(EngineLink, SettingsGoDirectly)
{
    auto p = makeParameter<IntParameter>(manager, describe(DT_INT));
    const int32_t maximum = 127;
    p->SetValueRaw(FT_RANGE_MAXIMUM, &maximum, sizeof maximum);
    const std::wstring sysex = L"F0";
    // The size argument is in bytes, not characters.
    p->SetValueRaw(FT_AUTOMATION_SYSEX, sysex.data(), static_cast<int32_t>(sysex.size() * sizeof(wchar_t)));
    const bool grab = true;
    p->SetValueRaw(FT_GRAB, &grab, 1);

    // Read without a service() call, since these records enter the queue at once and in the order
    // of the three calls.
    const auto records = services.records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].id, id_to_long("meta"));
    // The record carries both ends of the range, minimum then maximum, although only the maximum
    // was set.
    ASSERT_EQ(records[0].payload.size(), 8u);
    EXPECT_EQ(records[0].at<int32_t>(0), 0);
    EXPECT_EQ(records[0].at<int32_t>(4), 127);
    EXPECT_EQ(records[1].id, id_to_long("CCSX"));
    // Unlike a text value, this record counts characters: a count of 2, then 2 * 4 bytes of text,
    // makes 4 + 8 = 12 with a four-byte wchar_t.
    EXPECT_EQ(records[1].payload.size(), 12u);
    EXPECT_EQ(records[1].at<int32_t>(0), 2);
    EXPECT_EQ(records[2].id, id_to_long("GRAB"));
    ASSERT_EQ(records[2].payload.size(), 1u);
    EXPECT_EQ(records[2].payload[0], 1);
}

TEST(EngineLinkRoom, RecordThatDoesNotFitIsDroppedWhole)
{
    // Far too small for the text below, whose 100 characters take 400 bytes with a four-byte
    // wchar_t.
    TestServices services(256);
    RecordingManager manager;
    auto p = makeParameter<IntParameter>(manager, describe(DT_INT));
    const std::wstring sysex(100, L'a');
    p->SetValueRaw(FT_AUTOMATION_SYSEX, sysex.data(), static_cast<int32_t>(sysex.size() * sizeof(wchar_t)));
    // A short record sent after the drop. Had part of the long one stayed in the ring, this record
    // would be misread or a corrupt header counted.
    p->OnPopupParameterMenu(1);

    const auto records = services.records();
    ASSERT_EQ(records.size(), 1u); // the ring still frames records after the drop
    EXPECT_EQ(records[0].id, id_to_long("CCID"));
    EXPECT_EQ(services.queue.corruptHeaders(), 0);
}

TEST_F(EngineLink, ShortLengthWritesAHeaderThatMatchesThePayload)
{
    auto p = makeParameter<FloatParameter>(manager, describe(DT_FLOAT, L"0", L"", parameter_description::POLYPHONIC));
    setValue(*p, 0.5f, 1);
    setValue(*p, 0.5f, 3);
    // Takes the parameter off the list but leaves both voices dirty, so the test can write the
    // record itself with a length of its choice.
    services.users.clear();

    std::vector<uint8_t> bytes(64);
    vorn::hosting::memory_output_stream stream(bytes);
    p->getQueMessage(stream, 12); // room for one voice and the terminator
    int32_t length = 0;
    // The header takes 12 bytes and its last four hold the payload length. That must be the 12
    // bytes that follow, not the 20 that both voices would need, or a reader would miss the start
    // of the next record.
    std::memcpy(&length, bytes.data() + 8, 4);
    EXPECT_EQ(length, 12);
    EXPECT_EQ(stream.position(), 12u + 12u);
    EXPECT_TRUE(p->voiceStorage(3)->isDirty(0)); // still waiting
    EXPECT_FALSE(p->voiceStorage(1)->isDirty(0));
}

TEST_F(EngineLink, DeletedSenderLeavesTheList)
{
    auto first = makeParameter<IntParameter>(manager, describe(DT_INT), 30);
    auto second = makeParameter<IntParameter>(manager, describe(DT_INT), 31);
    setValue(*first, int32_t{1});
    setValue(*second, int32_t{2});
    // Destroying a listed parameter has to unlink it, because the list points at the parameters
    // themselves and service() would otherwise follow a dead pointer.
    first.reset();
    services.service();

    const auto records = services.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].handle, 31);
}

TEST_F(EngineLink, StoppingTheEngineEmptiesTheList)
{
    auto p = makeParameter<IntParameter>(manager, describe(DT_INT));
    setValue(*p, int32_t{1});
    ASSERT_TRUE(p->queued);
    services.users.clear();
    // The flag and the list have to change together: a flag left set would claim membership of an
    // empty list.
    EXPECT_FALSE(p->queued);
    EXPECT_EQ(services.users.head(), nullptr);
    setValue(*p, int32_t{2}); // joins again
    EXPECT_EQ(services.users.head(), p.get());
}

TEST_F(EngineLink, EngineValueIsStoredNotSentBackAndGrabsUntilTheFifthTick)
{
    auto p = makeParameter<IntParameter>(manager, describe(DT_INT));
    Watcher watcher;
    p->RegisterWatcher(&watcher);

    deliver(*p, ppc, engineValues({0, 7, -1}));

    EXPECT_EQ(p->GetValueInt(FT_VALUE), 7);
    EXPECT_EQ(services.users.head(), nullptr);
    EXPECT_TRUE(manager.isModified());
    EXPECT_TRUE(p->isGrabbed());
    for (int tick = 1; tick <= 4; ++tick)
    {
        tickGrabTimer();
        EXPECT_TRUE(p->isGrabbed()) << tick;
    }
    tickGrabTimer();
    EXPECT_FALSE(p->isGrabbed());
    // The release is reported to watchers as well, as the last update they get.
    EXPECT_EQ(watcher.updates.back().field, FT_GRAB);
    // The watcher was declared after p and is destroyed before it, so it has to leave p first.
    p->UnRegisterWatcher(&watcher);
}

TEST_F(EngineLink, EqualEngineValueStillProlongsTheGrab)
{
    auto p = makeParameter<IntParameter>(manager, describe(DT_INT, L"7"));
    deliver(*p, ppc, engineValues({0, 7, -1}));
    // The default is already 7, so the record changes nothing and the project stays unmodified,
    // yet the grab still starts.
    EXPECT_FALSE(manager.isModified());
    tickGrabTimer();
    tickGrabTimer();
    deliver(*p, ppc, engineValues({0, 7, -1}));
    // The second record came after two ticks and restarted the count. These four make six ticks
    // since the first record, one more than a single grab lasts, and the next tick ends it.
    for (int tick = 0; tick < 4; ++tick)
        tickGrabTimer();
    EXPECT_TRUE(p->isGrabbed());
    tickGrabTimer();
    EXPECT_FALSE(p->isGrabbed());
}

TEST_F(EngineLink, MalformedEngineRecordsChangeNothing)
{
    auto mono = makeParameter<IntParameter>(manager, describe(DT_INT, L"1"));
    auto poly = makeParameter<IntParameter>(manager, describe(DT_INT, L"1", L"", parameter_description::POLYPHONIC), 31);
    auto text = makeParameter<TextParameter>(manager, describe(DT_TEXT, L"x"), 32);
    // Each payload breaks one rule of the record and goes to the kind of parameter that rule
    // applies to. The text case with 400, for example, claims 400 bytes where 8 are left.
    const struct
    {
        const char* what;
        PatchParameter_base* parameter;
        std::vector<uint8_t> payload;
    } cases[] = {
        {"voice beyond the voices", mono.get(), engineValues({1, 7, -1})},
        {"negative voice", poly.get(), engineValues({-5, 7, -1})},
        {"voice 128", poly.get(), engineValues({2, 7, 128, 7, -1})},
        {"no terminator", poly.get(), engineValues({2, 7})},
        {"value cut short", mono.get(), std::vector<uint8_t>{1, 0, 0, 0, 0, 7}},
        {"negative byte count", text.get(), engineValues({0, -4, -1})},
        {"byte count beyond the record", text.get(), engineValues({0, 400, 65, -1})},
        {"no payload", mono.get(), {}},
    };
    for (const auto& c : cases)
    {
        deliver(*c.parameter, ppc, c.payload);
        EXPECT_FALSE(c.parameter->isGrabbed()) << c.what;
    }
    EXPECT_EQ(mono->GetValueInt(FT_VALUE), 1);
    // Two of the records begin with a good entry for voice 2 and value 7 before the bad part.
    // Voice 2 still holding 1 shows that nothing is stored until the whole record has been
    // checked.
    for (int32_t voice : {0, 2})
        EXPECT_EQ(poly->value(voice), 1);
    EXPECT_EQ(text->value(), L"x");
    EXPECT_TRUE(manager.updates.empty());
}

TEST_F(EngineLink, LearnAndNormalisedRecordsFromTheEngine)
{
    auto p = makeParameter<IntParameter>(manager, describe(DT_INT, L"0", L"0,100"));
    std::vector<uint8_t> controller;
    put(controller, int32_t{74});
    deliver(*p, id_to_long("lern"), controller);
    EXPECT_EQ(p->automation(), 74);

    std::vector<uint8_t> normalised;
    // The suffix matters: a plain 0.5 is a double and would append eight bytes instead of four.
    put(normalised, 0.5f);
    deliver(*p, id_to_long("ppca"), normalised);
    // Half of the range 0 to 100 gives 50.
    EXPECT_EQ(p->GetValueInt(FT_VALUE), 50);

    // An id that OnDspMsg does not know adds no record.
    deliver(*p, id_to_long("what"), controller);
    services.service();
    const auto records = services.records();
    ASSERT_EQ(records.size(), 1u); // the normalised value goes back; "lern" sends no "CCID"
    EXPECT_EQ(records[0].id, ppc);
}
