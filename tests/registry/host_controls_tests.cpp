// Host-control names, datatypes, automation codes and the per-voice sets.

#include <gtest/gtest.h>

#include <string>

#include "foundation/EPlugDataType.h"
#include "registry/HostControls.h"

namespace
{
// Lets the tests loop over plain numbers and pass ids that lie outside the table.
HostControls hc(int32_t id)
{
    return static_cast<HostControls>(id);
}

// A change of case, a trailing space or a missing last letter all give -1. An alternate spelling
// leads to the same id as the main one: Time/Numerator and Time/Timesignature/Numerator both give
// 27.
TEST(HostControlNames, LookupIsExactThenAlternateSpellings)
{
    const struct
    {
        const wchar_t* name;
        int32_t id;
    } cases[] = {
        {L"Voice/Pitch", 7},
        {L"voice/pitch", -1},
        {L"Voice/Pitch ", -1},
        {L"Voice/Pitc", -1},
        {L"Time/Numerator", 27},
        {L"Time/Denominator", 28},
        {L"Time/Timesignature/Numerator", 27},
        {L"XXXXXXXXXX", 13},
        {L"Channel Pressure", 17},
        {L"ChannelPressure", -1},
        {L"Process/Bypass", 60},
        {L"Processor/Bypass", -1},
        {L"PatchCommands", 0},
        {L"SostenutoPedal", 62},
        {L"", -1},
    };
    for (const auto& c : cases)
    {
        // The message shows the length of the name, not its text: 11 for Voice/Pitch and 12 with
        // the trailing space.
        EXPECT_EQ(StringToHostControl(c.name), c.id) << std::wstring(c.name).size();
    }
}

TEST(HostControlNames, EveryNameReadsBackToItsId)
{
    for (int32_t id = 0; id < kHostControlCount; ++id)
    {
        const std::wstring name = GetHostControlName(hc(id));
        // Stops at the first empty name, since an empty string looks up as -1 and the check below
        // would only repeat the failure.
        ASSERT_FALSE(name.empty()) << id;
        // This also proves the names distinct: if two ids shared a name, the lookup could return
        // only one of them and the other would fail.
        EXPECT_EQ(StringToHostControl(name), id) << id;
    }
    // Pins one name to a fixed number, because the round trip above would still hold if two rows
    // changed places.
    EXPECT_EQ(GetHostControlName(hc(60)), L"Process/Bypass");
}

TEST(HostControlTable, OutsideTheTableGivesNothing)
{
    // 63 is the first id past SostenutoPedal at 62; the negative ids must not be used as an index.
    for (int32_t id : {-1, 63, 64, 99, -1000})
    {
        EXPECT_EQ(GetHostControlName(hc(id)), L"") << id;
        EXPECT_EQ(GetHostControlDatatype(hc(id)), -1) << id;
        EXPECT_EQ(GetHostControlAutomation(hc(id)), -1) << id;
    }
}

TEST(HostControlTable, DatatypesAndAutomationCodes)
{
    EXPECT_EQ(GetHostControlDatatype(HC_PROGRAM_NAME), DT_TEXT);
    EXPECT_EQ(GetHostControlDatatype(HC_VOICE_VIRTUAL_VOICE_ID), DT_INT);
    EXPECT_EQ(GetHostControlDatatype(HC_OVERSAMPLING_RATE), DT_ENUM);
    EXPECT_EQ(GetHostControlDatatype(HC_PATCH_CABLES), DT_BLOB);
    EXPECT_EQ(GetHostControlDatatype(HC_BYPASS), DT_BOOL);
    EXPECT_EQ(GetHostControlDatatype(HC_UI_SCALE), DT_FLOAT);

    EXPECT_EQ(GetHostControlAutomation(HC_VOICE_PITCH), 0x13000000);
    EXPECT_EQ(GetHostControlAutomation(HC_HOLD_PEDAL), 0x02000040);
    EXPECT_EQ(GetHostControlAutomation(HC_BENDER_RANGE), 0x03000000);
    EXPECT_EQ(GetHostControlAutomation(HC_SOSTENUTO_PEDAL), 0x02000042);
    EXPECT_EQ(GetHostControlAutomation(HC_POLYPHONY), -1);

    EXPECT_EQ(GetHostControlNameByAutomation(0x13000000), L"Voice/Pitch");
    EXPECT_EQ(GetHostControlNameByAutomation(0x1FCA0000), L"Voice/UserControl2");
    EXPECT_EQ(GetHostControlNameByAutomation(0x02000005), L"Portamento");
    // This code lies between two that are in use, 0x02000040 and 0x02000042, so the reverse lookup
    // must match exactly and not take a neighbour.
    EXPECT_EQ(GetHostControlNameByAutomation(0x02000041), L"");
    // -1 marks rows that have no code; it must not name the first such row.
    EXPECT_EQ(GetHostControlNameByAutomation(-1), L"");
}

// Membership written out as id lists, independent of the masks in the header.
bool inList(int32_t id, std::initializer_list<std::pair<int32_t, int32_t>> ranges)
{
    for (const auto& [lo, hi] : ranges)
    {
        // Both ends belong to the range, so a single id is written as {39, 39}.
        if (id >= lo && id <= hi)
        {
            return true;
        }
    }
    return false;
}

TEST(HostControlSets, MembershipMatchesTheIdLists)
{
    // Starts below 0 and runs past 63 so that ids on both sides of the table are checked as
    // members of no set.
    for (int32_t id = -2; id <= 70; ++id)
    {
        const HostControls h = hc(id);
        EXPECT_EQ(AttachesToParentContainer(h), inList(id, {{23, 24}, {39, 39}})) << id;
        EXPECT_EQ(AttachesToVoiceContainer(h),
                  inList(id, {{5, 12}, {14, 17}, {21, 22}, {29, 38}, {40, 42}, {62, 62}}))
            << id;
        EXPECT_EQ(HostControlisPolyphonic(h), inList(id, {{5, 12}, {29, 38}, {41, 41}, {62, 62}})) << id;
        EXPECT_EQ(AffectsVoiceAllocation(h), inList(id, {{14, 14}, {40, 40}})) << id;
        // Id 11 is the only polyphonic id left out here, hence the gap between {5, 10} and {12,
        // 12}.
        EXPECT_EQ(isDirectPathHostControl(h),
                  inList(id, {{5, 10}, {12, 12}, {15, 17}, {29, 38}, {41, 42}, {62, 62}}))
            << id;
    }
}

TEST(HostControlSets, NamedCases)
{
    // These need the predicates to be constexpr, and a wrong answer stops the build instead of
    // failing at run time.
    static_assert(HostControlisPolyphonic(HC_VOICE_VIRTUAL_VOICE_ID));
    static_assert(!isDirectPathHostControl(HC_VOICE_VIRTUAL_VOICE_ID));
    static_assert(isDirectPathHostControl(HC_BENDER_RANGE));
    static_assert(!HostControlisPolyphonic(HC_BENDER_RANGE));
    static_assert(AttachesToParentContainer(HC_SNAP_MODULATION));
    static_assert(!AttachesToVoiceContainer(HC_SNAP_MODULATION));
    // Ids far outside the table must not shift past the mask width.
    EXPECT_FALSE(HostControlisPolyphonic(hc(64 + 7)));
    // The 64 + 7 above is chosen because a shift count taken modulo 64 would come out as 7, which
    // is in the polyphonic set, so a lost range check could show up as true.
    EXPECT_FALSE(AttachesToVoiceContainer(hc(INT32_MIN)));
    EXPECT_FALSE(isDirectPathHostControl(hc(INT32_MAX)));
}
} // namespace
