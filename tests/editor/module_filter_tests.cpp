/*
 * Checks how a flat list of text lines becomes the grouped list and the group tree held in a form
 * state. Lines starting with "+" open a group, "-" closes the innermost one, and a line with at
 * least two carriage returns is an entry of name, id and kind. The search text comes in as an
 * argument, while the chosen group is read from the state. The first call with lines builds the
 * tree, and later calls replace only the list, so most tests start each case from a fresh state.
 */
#include <gtest/gtest.h>

#include "editor/ModuleBrowser.h"

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::wstring>;

// Filters, Biquad inside it, a hidden Debugging group, an id "Line" and a module at the root.
const Lines kLines = {L"+:Filters", L"LowPass\rlp\r1", L"+:Biquad", L"Peak\rbq.peak\r2", L"-", L"-",
                      L"+:Debugging", L"Probe\rprobe\r0", L"-", L"Line\rLine\r0", L"Gain\rgain\r"};

// Keeps the list's order, so comparing the result checks the sorting as well as the filtering.
std::vector<std::string> ids(const MbFormState& state) {
    std::vector<std::string> out;
    for (const auto& item : state.list.items)
        out.push_back(item.id);
    return out;
}

std::vector<std::string> paths(const MbFormState& state) {
    std::vector<std::string> out;
    for (const auto& row : state.tree.rows)
        out.push_back(row.path);
    return out;
}

struct CountingObserver : vorn_forms::IObserver {
    void OnModelWillChange() override { ++calls; }
    int calls = 0;
};

}  // namespace

// A group's key is its lower-cased names joined by "-", as in "filters-biquad", while the tree
// path joins them with "/" below "/all". Gain has nothing after its last carriage return and gets
// kind 0.
TEST(ModuleFilter, GroupsEntriesAndBuildsTheTreeWithoutHiddenGroups) {
    MbFormState state;
    filterModuleLines(kLines, "", state);

    // ASSERT, because the loop below indexes three items.
    ASSERT_EQ(state.list.items.size(), 3u);
    const GroupedListItem expected[] = {
        {"gain", "Gain", "", 0}, {"lp", "LowPass", "filters", 1}, {"bq.peak", "Peak", "filters-biquad", 2}};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(state.list.items[i].id, expected[i].id);
        EXPECT_EQ(state.list.items[i].name, expected[i].name);
        EXPECT_EQ(state.list.items[i].group, expected[i].group);
        EXPECT_EQ(state.list.items[i].kind, expected[i].kind);
    }

    EXPECT_EQ(paths(state), (std::vector<std::string>{"/all", "/all/filters", "/all/filters/biquad"}));
    const auto& rows = state.tree.rows;
    EXPECT_EQ(rows[0].label, "All");
    EXPECT_TRUE(rows[0].expanded);
    EXPECT_FALSE(rows[0].leaf);
    EXPECT_EQ(rows[1].label, "Filters");
    EXPECT_EQ(rows[1].depth, 1);
    // Only the root starts expanded; Filters starts closed although it has a sub-group.
    EXPECT_FALSE(rows[1].expanded);
    EXPECT_FALSE(rows[1].leaf);
    EXPECT_EQ(rows[2].label, "Biquad");
    EXPECT_EQ(rows[2].depth, 2);
    EXPECT_TRUE(rows[2].leaf);
}

TEST(ModuleFilter, SearchMatchesNamesAndTheInnermostGroupInEitherCase) {
    const struct {
        const char* search;
        std::vector<std::string> ids;
    } cases[] = {
        {"FILT", {"lp"}},          // through the group "filters"; Peak's innermost group is biquad
        {"filt", {"lp"}},
        {"biquad", {"bq.peak"}},   // every entry of the group, whatever its name
        {"PEAK", {"bq.peak"}},
        {"bq", {}},                // ids are never searched
        {"all", {"gain"}},         // the root's name stands for the innermost group at the top
        {"probe", {}},             // hidden group
        {"line", {}},              // id "Line" is never listed
        {"", {"gain", "lp", "bq.peak"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.search);
        // A new state for each case, so neither a kept tree nor an earlier list can influence the
        // result.
        MbFormState state;
        filterModuleLines(kLines, c.search, state);
        EXPECT_EQ(ids(state), c.ids);
    }
}

// The chosen path is compared as plain text, with no check that it ends at a slash. "/all/filter"
// names no group, yet it admits entries from both "/all/filtering" and "/all/filters". A path that
// nothing starts with empties the list.
TEST(ModuleFilter, ChosenGroupAdmitsEntriesUnderEveryPathWithThatPrefix) {
    const Lines lines = {L"+:Filters", L"LowPass\rlp\r1", L"+:Biquad", L"Peak\rbq.peak\r2", L"-", L"-",
                         L"+:Filtering", L"Smooth\rsmooth\r0", L"-", L"Gain\rgain\r0"};
    const struct {
        const char* chosen;
        std::vector<std::string> ids;
    } cases[] = {
        {"", {"gain", "smooth", "lp", "bq.peak"}},  // "filtering" sorts before "filters"
        {"/all", {"gain", "smooth", "lp", "bq.peak"}},
        {"/all/filters", {"lp", "bq.peak"}},
        {"/all/filters/biquad", {"bq.peak"}},
        {"/all/filter", {"smooth", "lp", "bq.peak"}},  // a text prefix of two siblings' paths
        {"/all/nothing", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        MbFormState state;
        // Must be set before the call, which takes the chosen group from the state.
        state.selectedGroupPath = c.chosen;
        filterModuleLines(lines, "", state);
        EXPECT_EQ(ids(state), c.ids);
    }
}

// The name runs up to the first carriage return, the id lies between the first and the last, and
// the kind comes from the single character after the last. In these cases 1 and 2 are taken over,
// while 7 or nothing gives 0.
TEST(ModuleFilter, EntryLineForms) {
    const struct {
        const wchar_t* line;
        bool listed;
        std::uint32_t kind;
    } cases[] = {
        {L"One\rone", false, 0},       // a single carriage return
        {L"Two\rtwo\r", true, 0},      // nothing after the last one
        {L"Three\rthree\r7", true, 0},
        {L"Four\rfour\r2x", true, 2},  // only the character right after counts
        {L"-Dash\rdash\r1", true, 1},  // a carriage return makes it an entry, whatever comes first
        {L"+Plus\rplus\r1", true, 1},
        {L"Odd\rmid\rdle\r1", true, 1},
    };
    for (const auto& c : cases) {
        // Prints the carriage returns in escaped form, which keeps a failure message readable.
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.line)));
        MbFormState state;
        // The empty line in front must be ignored, and the group around the entry shows that an
        // entry starting with "-" or "+" neither closes nor opens one.
        filterModuleLines({L"", L"+:G", c.line, L"-"}, "", state);
        ASSERT_EQ(state.list.items.size(), c.listed ? 1u : 0u);
        if (c.listed) {
            EXPECT_EQ(state.list.items[0].kind, c.kind);
            EXPECT_EQ(state.list.items[0].group, "g");
        }
    }
    MbFormState state;
    filterModuleLines({L"Odd\rmid\rdle\r1"}, "", state);
    EXPECT_EQ(ids(state), std::vector<std::string>{"mid\rdle"});  // between the first and the last
}

// DEBUGGING is hidden in any case of letters, together with Deep and the entry inside it. Debug
// under Tools stays visible, because its path begins with "/all/tools".
TEST(ModuleFilter, HiddenGroupIsAPrefixTestOnTheTopLevelPath) {
    const Lines lines = {L"+:Alpha", L"A\ra\r0", L"-",           L"+:DEBUGGING", L"+:Deep",
                         L"D\rd\r0",  L"-",      L"-",           L"+:Tools",     L"+:Debug",
                         L"T\rt\r0",  L"-",      L"-"};
    MbFormState state;
    filterModuleLines(lines, "", state);
    EXPECT_EQ(ids(state), (std::vector<std::string>{"a", "t"}));
    EXPECT_EQ(paths(state), (std::vector<std::string>{"/all", "/all/alpha", "/all/tools", "/all/tools/debug"}));
    // The hidden group's sub-group does not make the row before it a branch.
    EXPECT_TRUE(state.tree.rows[1].leaf);
    EXPECT_FALSE(state.tree.rows[2].leaf);
}

// Closing lines at the root are ignored, so Top keeps the empty key and later groups still get
// their proper depth. B and C are never closed, and Deep is listed under "b-c" all the same.
TEST(ModuleFilter, ExtraClosingLinesKeepTheRoot) {
    MbFormState state;
    filterModuleLines({L"-", L"-", L"Top\rtop\r0", L"+:A", L"In\rin\r0", L"-", L"-", L"+:B", L"+:C", L"Deep\rdeep\r0"},
                      "", state);
    EXPECT_EQ(paths(state), (std::vector<std::string>{"/all", "/all/a", "/all/b", "/all/b/c"}));
    ASSERT_EQ(state.list.items.size(), 3u);
    EXPECT_EQ(state.list.items[0].group, "");
    EXPECT_EQ(state.list.items[1].group, "a");
    EXPECT_EQ(state.list.items[2].group, "b-c");
    EXPECT_EQ(state.tree.rows[3].depth, 2);
}

// "+" is too short to hold a name and "+:" holds an empty one; both open a real level. Deeper
// therefore gets two empty names joined as "-", which sorts after the empty key shared by In and
// Out.
TEST(ModuleFilter, AnOpeningLineWithoutANameOpensAnUnnamedGroup) {
    MbFormState state;
    filterModuleLines({L"+", L"In\rin\r0", L"+:", L"Deeper\rdeeper\r0", L"-", L"-", L"Out\rout\r0"}, "", state);
    EXPECT_EQ(paths(state), (std::vector<std::string>{"/all", "/all/", "/all//"}));
    EXPECT_EQ(ids(state), (std::vector<std::string>{"in", "out", "deeper"}));  // keys "", "", "-"
    EXPECT_EQ(state.tree.rows[1].label, "");
}

// The group key is compared first, so "x" in group "a" follows all the root entries. Names are
// compared as written: "Zulu" comes before "zeta" because Z is 0x5A and z is 0x7A, and "B1" comes
// before "b2" likewise.
TEST(ModuleFilter, SortsByGroupKeyThenNameBytewise) {
    MbFormState state;
    filterModuleLines({L"zeta\rz\r0", L"+:B", L"b2\rb2\r0", L"B1\rb1\r0", L"-", L"Alpha\ra\r0", L"+:A", L"x\rx\r1",
                       L"-", L"Zulu\rzu\r0"},
                      "", state);
    // Upper case sorts before lower case; the root's empty key first.
    EXPECT_EQ(ids(state), (std::vector<std::string>{"a", "zu", "z", "x", "b1", "b2"}));
}

TEST(ModuleFilter, LowerCasingIsAsciiOnly) {
    const Lines lines = {L"\u00C9b\u00E8ne\rebene\r0", L"Caf\u00C9\rcafe\r0"};
    // The search texts are UTF-8 bytes. The literals are split after the escapes because a hex
    // escape takes in every hex digit that follows, so a joined "B" or "b" would become part of
    // the number.
    const struct {
        const char* search;
        std::vector<std::string> ids;
    } cases[] = {
        {"\xC3\x89" "B", {"ebene"}},  // É stays, B matches b
        {"\xC3\xA9" "b", {}},         // é is not É
        {"CAF\xC3\x89", {"cafe"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.search);
        MbFormState state;
        filterModuleLines(lines, c.search, state);
        EXPECT_EQ(ids(state), c.ids);
    }
}

// Observers are attached before the first call, so the zero expected for the tree also covers the
// call that builds its rows.
TEST(ModuleFilter, LaterCallsKeepTheTreeAndNotifyTheListOnce) {
    MbFormState state;
    CountingObserver list;
    CountingObserver tree;
    state.list.observers.push_back(&list);
    state.tree.observers.push_back(&tree);
    filterModuleLines(kLines, "", state);
    EXPECT_EQ(list.calls, 1);

    // Plants values that a rebuilt tree would overwrite. The second call, with another search
    // text, must leave them all in place.
    state.tree.rows[1].expanded = true;
    state.tree.rows[2].label = "kept";
    state.tree.selectedIndex = 2;
    state.tree.hoverIndex = 1;
    filterModuleLines(kLines, "peak", state);
    EXPECT_EQ(list.calls, 2);
    EXPECT_EQ(tree.calls, 0);
    EXPECT_EQ(paths(state), (std::vector<std::string>{"/all", "/all/filters", "/all/filters/biquad"}));
    EXPECT_TRUE(state.tree.rows[1].expanded);
    EXPECT_EQ(state.tree.rows[2].label, "kept");
    EXPECT_EQ(state.tree.selectedIndex, 2);
    EXPECT_EQ(state.tree.hoverIndex, 1);
    EXPECT_EQ(ids(state), std::vector<std::string>{"bq.peak"});

    // Without lines nothing changes and nobody is told.
    filterModuleLines({}, "", state);
    EXPECT_EQ(list.calls, 2);
    EXPECT_EQ(ids(state), std::vector<std::string>{"bq.peak"});
}
