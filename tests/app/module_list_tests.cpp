/*
 * Checks the flat list from which a module menu is built. Entries put in the static menu map are
 * exported as a sequence: "+:" with a name opens a group, "-" closes one, and other texts are
 * modules. A filled map is used as it stands, which lets the tests supply their own entries, and
 * ReloadMenu makes the next export fill it afresh.
 */
#include <gtest/gtest.h>

#include "app/MorvalentAppBase.h"
#include "app_fixture.h"

namespace
{
class ModuleList : public AppTest
{
protected:
    void TearDown() override
    {
        // The map is static and outlives the fixture, so entries left here would appear in later
        // tests.
        CMorvalentAppBase::m_menu_to_module_map.clear();
        AppTest::TearDown();
    }

    /// Entries in the given order (keys keep it).
    std::vector<std::wstring> listOf(const std::vector<std::pair<std::wstring, std::wstring>>& groupAndName)
    {
        auto& map = CMorvalentAppBase::m_menu_to_module_map;
        map.clear();
        // The number makes the keys sort in the order given. This holds for up to ten entries, as
        // "key10" would sort before "key2".
        int n = 0;
        for (const auto& [group, name] : groupAndName)
            map.emplace(L"key" + std::to_wstring(n++), menuinfo{name, group, name + L" id", 1});
        std::vector<std::wstring> out;
        app->ExportModules(out, true);
        return out;
    }

    // Name, id and the entry's number, parted by carriage returns.
    static std::wstring item(const std::wstring& name) { return name + L"\r" + name + L" id\r1"; }
};
} // namespace

TEST_F(ModuleList, GroupsOpenAndCloseAroundTheirModules)
{
    // Going from A\B to C closes two levels, hence two "-" before "+:C". The groups still open at
    // the end of the list get no "-".
    EXPECT_EQ(listOf({{L"A", L"X"}, {L"A\\B", L"Y"}, {L"C", L"Z"}}),
              (std::vector<std::wstring>{L"+:A", item(L"X"), L"+:B", item(L"Y"), L"-", L"-", L"+:C", item(L"Z")}));
    // No sub-menu named after the module; separators of either kind; a module at the top level.
    EXPECT_EQ(listOf({{L"", L"Top"}, {L"C\\z", L"Z"}, {L"C/D", L"P"}, {L"C\\D", L"Q"}}),
              (std::vector<std::wstring>{item(L"Top"), L"+:C", item(L"Z"), L"+:D", item(L"P"), item(L"Q")}));
}

TEST_F(ModuleList, SplittingGroupTexts)
{
    // A separator at the front or a doubled one gives an empty level, but one at the end adds
    // none.
    const std::pair<std::wstring, std::vector<std::wstring>> cases[] = {
        {L"", {}}, {L"A", {L"A"}}, {L"A\\B/C", {L"A", L"B", L"C"}}, {L"\\A", {L"", L"A"}},
        {L"A\\\\B", {L"A", L"", L"B"}}, {L"A\\", {L"A"}}};
    for (const auto& [text, levels] : cases)
    {
        // The old content must be gone afterwards: the function replaces the list and does not add
        // to it.
        std::vector<std::wstring> out{L"stale"};
        CMorvalentAppBase::SplitSubMenuString(text, out);
        EXPECT_EQ(out, levels);
    }
}

TEST_F(ModuleList, PrefabsCanBeLeftOutAndTheListIsCachedUntilReload)
{
    auto& map = CMorvalentAppBase::m_menu_to_module_map;
    map.clear();
    map.emplace(L"a", menuinfo{L"Pad", L"Prefabs", L"*P=Pad.morvalentprefab", 0});
    std::vector<std::wstring> out;
    app->ExportModules(out, false);
    // With its only module left out, the group "Prefabs" is not opened either.
    EXPECT_TRUE(out.empty());
    app->ExportModules(out, true);
    EXPECT_EQ(out, (std::vector<std::wstring>{L"+:Prefabs", L"Pad\r*P=Pad.morvalentprefab\r0"}));

    app->ReloadMenu(); // the next export asks the module database
    out.clear();
    app->ExportModules(out, true);
    // The map held one entry before, so this many can only come from the module database.
    EXPECT_GT(out.size(), 10u);
}
