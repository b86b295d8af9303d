/*
 * Checks the functions behind the export tables on plain structs, with no manager or live
 * parameter. They give out missing export numbers, decide which of two parameters ranks first,
 * sort export records and turn names into unique constants. The same kinds of key recur, such as
 * number, privacy, name and handle, but each table has its own order for them.
 */
#include <gtest/gtest.h>

#include <vector>

#include "parameters/ExportTables.h"

namespace
{
// A number of -1 means not numbered yet. The flags not set here keep their defaults of stateful,
// writable and not private, which the tests below build on.
ExportNumbering exported(int32_t handle, const wchar_t* name, int32_t number = -1)
{
    ExportNumbering p;
    p.rank.handle = handle;
    p.rank.name = name;
    p.rank.number = number;
    p.exports = true;
    return p;
}

// Keeps the order of the input, so an expected number stands at the place of its parameter;
// assignExportNumbers writes in place and moves nothing.
std::vector<int32_t> numbersOf(const std::vector<ExportNumbering>& parameters)
{
    std::vector<int32_t> numbers;
    for (const ExportNumbering& p : parameters)
        numbers.push_back(p.rank.number);
    return numbers;
}
} // namespace

TEST(ExportNumbers, UnnumberedParametersFollowTheHighestInRankOrderAndASecondRunChangesNothing)
{
    // 7 is the highest number, so new ones start at 8 and go out by name: Alpha 8, Beta 9, Gamma
    // 10. In list order that reads 7, 10, 8, 9.
    std::vector<ExportNumbering> parameters{exported(1, L"Seven", 7), exported(2, L"Gamma"), exported(3, L"Alpha"),
                                            exported(4, L"Beta")};
    assignExportNumbers(parameters);
    EXPECT_EQ(numbersOf(parameters), (std::vector<int32_t>{7, 10, 8, 9}));

    assignExportNumbers(parameters);
    EXPECT_EQ(numbersOf(parameters), (std::vector<int32_t>{7, 10, 8, 9}));
}

TEST(ExportNumbers, ASharedNumberStaysWithTheFirstRankedAndOnlyNonPrivateNumbersRaiseTheNext)
{
    // Both claim 3. A ranks before B by name and keeps it, and B moves to one above the highest
    // number, 4.
    std::vector<ExportNumbering> shared{exported(1, L"B", 3), exported(2, L"A", 3)};
    assignExportNumbers(shared);
    EXPECT_EQ(numbersOf(shared), (std::vector<int32_t>{4, 3}));

    ExportNumbering silent = exported(5, L"Silent", 20);
    silent.exports = false; // not stateful, say: it keeps 20 and 20 is not free for a new one
    std::vector<ExportNumbering> withSilent{silent, exported(6, L"New")};
    assignExportNumbers(withSilent);
    EXPECT_EQ(withSilent[1].rank.number, 21);

    ExportNumbering hidden = silent;
    hidden.rank.isPrivate = true;
    std::vector<ExportNumbering> withHidden{hidden, exported(6, L"New")};
    assignExportNumbers(withHidden);
    // With the private 20 left out there is no number to follow, so numbering starts at 0.
    EXPECT_EQ(withHidden[1].rank.number, 0) << "a private number does not count";
}

TEST(ExportRank, NumberKeyThenFlagsThenNameThenHandle)
{
    // -1 turns into the largest int32_t and so sorts last. -1000 and -1001 turn into 10000 and
    // 10001, which puts them behind numbers up to 9999 and in falling order, while 12 stays as it
    // is.
    EXPECT_EQ(exportNumberKey(-1), 2147483647);
    EXPECT_EQ(exportNumberKey(-1000), 10000);
    EXPECT_EQ(exportNumberKey(-1001), 10001);
    EXPECT_EQ(exportNumberKey(12), 12);

    // The two views change step by step, and each new key outranks the ones set before it. The
    // earlier differences stay in place and are overruled, so the order of these statements
    // matters.
    ExportRankView a;
    a.handle = 2;
    a.name = L"Cut";
    ExportRankView b = a;
    b.handle = 1;
    EXPECT_TRUE(exportRanksBefore(b, a)) << "handle breaks the last tie";
    b.name = L"Cutoff";
    EXPECT_TRUE(exportRanksBefore(a, b)) << "a prefix comes first";
    b.readOnly = true;
    b.name = L"A";
    EXPECT_TRUE(exportRanksBefore(a, b)) << "writable before read-only, whatever the name";
    a.stateful = false;
    EXPECT_TRUE(exportRanksBefore(b, a)) << "stateful before the rest";
    b.isPrivate = true;
    EXPECT_TRUE(exportRanksBefore(a, b)) << "non-private before private";
    a.number = -1000;
    b.number = 9999;
    // Key 9999 against 10000: b comes first although it is private.
    EXPECT_TRUE(exportRanksBefore(b, a));
    a.number = -1;
    b.number = -1000;
    EXPECT_TRUE(exportRanksBefore(b, a)) << "unnumbered last";
}

TEST(ExportRecords, EqualNumbersComeOutInHandleOrder)
{
    // The outer number is the handle and the inner one the export number. Late and Early share 4,
    // so handle 3 goes before handle 9 although it is listed later.
    const std::vector<VornCandidate> candidates{
        {9, {4, "Late", 0.5f}}, {3, {4, "Early", 0.25f}}, {1, {2, "First", 1.0f}}};
    const std::vector<VornParamExport> records = sortVornRecords(candidates);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].name, "First");
    EXPECT_EQ(records[1].name, "Early");
    EXPECT_EQ(records[2].name, "Late");
    EXPECT_FLOAT_EQ(records[2].normalised, 0.5f);
}

TEST(ParameterConstants, NamesAreUpperCaseIdentifiersMadeUniqueWithPrivateOnesLast)
{
    // The fields are handle, private flag, name, datatype and export number.
    const std::vector<ConstantCandidate> candidates{
        {10, true, L"cut off", 6, -1}, {11, false, L"Cut-off", 6, 3}, {12, false, L"cut off", 8, 4},
        {13, false, L"", 6, -1},       {14, false, L"!!", 4, -1},     {15, false, L"()", 4, -1},
    };
    const std::map<int32_t, paramSummary> table = makeParameterConstants(candidates);
    EXPECT_EQ(table.count(13), 0u) << "no name, no constant";
    EXPECT_EQ(table.at(11).name, "PARAM_CUT_OFF");
    EXPECT_EQ(table.at(11).number, 3);
    EXPECT_EQ(table.at(12).name, "PARAM_CUT_OFF_2");
    EXPECT_EQ(table.at(12).datatype, 8);
    EXPECT_EQ(table.at(10).name, "PARAM_CUT_OFF_3") << "the private one comes first in the list, yet names last";
    // These names have no letter or digit, so nothing follows the prefix. The second one adds _2
    // to the bare prefix, hence the double underscore.
    EXPECT_EQ(table.at(14).name, "PARAM_");
    EXPECT_EQ(table.at(15).name, "PARAM__2");
}

TEST(ParameterConstants, CharactersThatWouldBreakTheHeaderBecomeUnderscores)
{
    // The base has neither the PARAM_ prefix nor a counting ending such as _2. Letters outside
    // ASCII are replaced like punctuation.
    const struct
    {
        const wchar_t* name;
        const char* base;
    } cases[] = {
        {L"Gain\"dB", "GAIN_DB"}, {L"a`b", "A_B"}, {L"Q\tx", "Q_X"}, {L"Stärke", "ST_RKE"}, {L"Lfo 2", "LFO_2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parameterConstantBaseName(c.name), c.base);
}
