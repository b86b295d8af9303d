/*
 * Sends menu commands by numeric id, to an object through OnMenuCommand or through the command
 * history, and checks the resulting objects, views and history entries. The fixture fixes
 * automatic placement and clears the history, so positions and entry lists can be compared
 * exactly. Commands act on the current selection, on a point or on the receiving object, so the
 * tests select or place modules before sending one. Objects that a command may destroy are looked
 * up again by handle, because their pointers can't be used afterwards.
 */
#include <string>
#include <vector>

#include "editing_fixture.h"

namespace
{
class MenuCommands : public EditingTest
{
protected:
    MenuCommands()
    {
        // A constant 0 makes automatic placement repeatable; the exact coordinate expected after a
        // plain paste depends on it.
        CContainer::placementRandom = [] { return 0; };
        editing.ClearHistory();
    }
    CommandMgr& history() { return editing.history; }
};
} // namespace

TEST_F(MenuCommands, CutThroughTheHistoryRecordsTheDeleteAndThenTheCut)
{
    auto* inner = add<CContainer>(L"Container");
    CUG* gain = placed(100, 100, inner);
    gain->SetSelected(true, false);
    inner->GetIoModule(DR_IN)->SetSelected(true, false);
    // With the IO module in the selection the copy is refused, so nothing is deleted, yet the
    // history still records the command as "Cut".
    history().OnMenuCommand(inner, kStructureView, -1, -1, 57635, L"Cut");
    EXPECT_EQ(editing.boxes.size(), 1u) << "the copy refuses the IO module";
    EXPECT_EQ(gain->parent, inner);
    EXPECT_EQ(entries(), (std::vector<std::wstring>{L"Loaded Document", L"Cut"}));

    inner->GetIoModule(DR_IN)->SetSelected(false, false);
    const int32_t gainHandle = gain->handle;
    // This cut succeeds. The deletion records its own "Delete" entry before the surrounding
    // command records "Cut", hence two new entries in that order.
    history().OnMenuCommand(inner, kStructureView, -1, -1, 57635, L"Cut");
    EXPECT_EQ(object(gainHandle), nullptr);
    EXPECT_EQ(entries(), (std::vector<std::wstring>{L"Loaded Document", L"Cut", L"Delete", L"Cut"}));

    history().OnCommand(inner, 57637, L"Paste");
    EXPECT_EQ(childrenOf<CUG>(inner).size(), 3u);
    EXPECT_EQ(entries().back(), L"Paste");
}

TEST_F(MenuCommands, PasteAtThePointUsesItAndPlainPastePlacesAutomatically)
{
    CUG* gain = placed(100, 100);
    gain->SetSelected(true, false);
    main()->OnMenuCommand(kStructureView, 57634, {0, 0});
    main()->OnMenuCommand(kStructureView, 34919, {1200, 1200});
    // The offset from the copy's corner is snapped to the grid: 1100 becomes 1104.
    EXPECT_EQ(main()->childList().front()->getViewObRect(kStructureView).left, 1204);
    // The same point is passed again, but this id ignores it: the new left edge is 3832, not 1204.
    main()->OnMenuCommand(kStructureView, 57637, {1200, 1200});
    EXPECT_EQ(main()->childList().front()->getViewObRect(kStructureView).left, 3832)
        << "placed in the visible area, about 100 in from its edge";
}

TEST_F(MenuCommands, TogglesMarkTheDocumentAndUnknownIdsDoNothing)
{
    auto* inner = add<CContainer>(L"Container");
    for (unsigned id : {34922u, 34924u})
    {
        // Two flips bring each switch back to its starting state, and clearing the flag before
        // each one proves that both directions mark the document.
        for (int flip = 0; flip < 2; ++flip)
        {
            doc.SetModified(false);
            inner->OnMenuCommand(kStructureView, id, {0, 0});
            EXPECT_TRUE(doc.IsModified()) << id;
        }
    }
    EXPECT_FALSE(inner->rack_module);
    EXPECT_FALSE(inner->m_locked);

    inner->OnMenuCommand(kStructureView, 34922, {0, 0});
    EXPECT_TRUE(inner->rack_module);

    doc.SetModified(false);
    const std::size_t children = inner->childList().size();
    inner->OnMenuCommand(kStructureView, 60000, {0, 0});
    EXPECT_EQ(inner->childList().size(), children);
    EXPECT_FALSE(doc.IsModified());
}

TEST_F(MenuCommands, ViewCommandsOpenTheContainersViewsAndDeleteRemovesTheObject)
{
    auto* inner = add<CContainer>(L"Container");
    // Each view is asked for from the other one: the command sent in the structure view opens the
    // panel, and the one sent in the panel view opens the structure.
    inner->OnMenuCommand(kStructureView, 34917, {0, 0});
    inner->OnMenuCommand(kPanelView, 35061, {-1, -1});
    ASSERT_EQ(editing.openedViews.size(), 2u);
    EXPECT_EQ(editing.openedViews[0], std::make_pair(inner, kPanelView));
    EXPECT_EQ(editing.openedViews[1], std::make_pair(inner, kStructureView));

    CUG* gain = add(L"Gain");
    const int32_t gainHandle = gain->handle;
    const int invalidations = editing.invalidations;
    gain->OnMenuCommand(kStructureView, 32790, {0, 0});
    EXPECT_EQ(object(gainHandle), nullptr);
    EXPECT_EQ(editing.invalidations, invalidations + 1);
}

TEST_F(MenuCommands, AnInsertFileAnsweredAfterItsContainerWentDoesNothing)
{
    auto* inner = add<CContainer>(L"Container");
    inner->OnMenuCommand(kStructureView, 32789, {50, 50});
    EXPECT_EQ(editing.dialogExtension, L"morvalentprefab");
    ASSERT_TRUE(editing.pendingDialog);
    inner->OnDelete();
    // Counted after the deletion, so a difference could come only from answering the dialog that
    // is still pending.
    const std::size_t children = main()->childList().size();
    editing.pendingDialog(0, L"x.morvalentprefab");
    EXPECT_EQ(main()->childList().size(), children);
}

TEST_F(MenuCommands, ContainAndUncontainCommandsRoundTripTheSelection)
{
    CUG* a = placed(100, 100);
    CUG* b = placed(200, 100);
    wire(pinNamed(a, L"Out"), pinNamed(b, L"Signal"));
    a->SetSelected(true, false);
    b->SetSelected(true, false);
    main()->OnMenuCommand(kStructureView, 32795, {0, 0});
    std::vector<CContainer*> made = childrenOf<CContainer>(main());
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(entries().back(), L"Containerize");

    // The command goes to the new container itself, which dissolves and hands both modules and the
    // wire between them back to its parent. The pointer in made is stale from here on.
    made[0]->OnMenuCommand(kStructureView, 32803, {0, 0});
    EXPECT_TRUE(childrenOf<CContainer>(main()).empty());
    EXPECT_EQ(childrenOf<CUG>(main()).size(), 2u);
    EXPECT_EQ(childrenOf<CLine2>(main()).size(), 1u);
}
