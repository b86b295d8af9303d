/*
 * Drives the editing commands of the root container, main(), through the editing fixture and
 * checks what each leaves in the child list, the selection, the wire ends and the modified flag.
 * Modules come from add or placed and are joined by wire; a command then runs, and its effect is
 * read back from the objects, the notification log or the recorded entries. Where setup steps
 * could account for a result as well, the flag, log or history is cleared after them. The child
 * list keeps modules ahead of wires, so expected orders are written that way.
 */
#include <string>
#include <vector>

#include "editing_fixture.h"

namespace
{
class StructureEdits : public EditingTest
{
protected:
    // The placement draw is a static hook, so a constant here makes inserts without a point land
    // on the same spot in each run.
    StructureEdits() { CContainer::placementRandom = [] { return 40; }; }
};
} // namespace

TEST_F(StructureEdits, AnInsertSnapsToTheViewsGridSelectsOnlyTheNewModuleAndMarksTheDocument)
{
    struct Case
    {
        const char* name;
        int viewType;
        const wchar_t* id;
        // A negative x stands for no point given. The y beside it is then ignored: 30 and 20 leave
        // no trace in the expected corners.
        PointL point;
        // The point rounded to the nearest grid step, 12 in the structure view and 8 in the panel,
        // with a half going up. So 17 becomes 12 and the panel's 4 becomes 8; without a point,
        // 3984 + 9 = 3993 becomes 3996 or 3992.
        PointL topLeft;
    };
    // The visible centre is (3984, 3984); the injected draw 40 gives an offset of (40 & 63) - 31 = 9.
    const Case cases[] = {
        {"structure", kStructureView, L"Gain", {5, 17}, {0, 12}},
        {"panel", kPanelView, L"Container", {3, 4}, {0, 8}},
        {"structure, no point", kStructureView, L"Gain", {-7, 30}, {3996, 3996}},
        {"panel, no point", kPanelView, L"Container", {-12, 20}, {3992, 3992}},
    };
    int32_t nextHandle = 500;
    for (const Case& c : cases)
    {
        CUG* other = add(L"Gain");
        other->SetSelected(true, false);
        // Cleared after the other module is added and selected, so that only the insert can set
        // the flag or fill the log.
        doc.SetModified(false);
        rootLog.codes.clear();

        CDocOb* made = main()->OnNewUG(c.viewType, c.id, nextHandle, c.point);
        ASSERT_NE(made, nullptr) << c.name;
        const RectL r = made->getViewObRect(c.viewType == kStructureView ? kStructureView : kPanelView);
        EXPECT_EQ(r.left, c.topLeft.x) << c.name;
        EXPECT_EQ(r.top, c.topLeft.y) << c.name;
        EXPECT_EQ(made->handle, nextHandle) << c.name;
        EXPECT_TRUE(made->selected) << c.name;
        EXPECT_FALSE(other->selected) << c.name;
        EXPECT_EQ(rootLog.count(54), 1) << c.name;
        EXPECT_TRUE(doc.IsModified()) << c.name;
        ++nextHandle;
    }
}

TEST_F(StructureEdits, InsertsThatCannotBeMadeInsertNothing)
{
    codeKind(factory, L"Pass Through", 0x104, {});
    auto* inner = add<CContainer>(L"Container");
    struct Case
    {
        const char* name;
        const wchar_t* id;
        // Empty when no message box is expected, because that id is turned down silently.
        std::wstring text;
        std::wstring caption;
    };
    const Case cases[] = {
        {"unknown id", L"No Such", L"Module not found in factory: No Such", L"AddModule failed"},
        {"IO module into the root", L"Pass Through", L"IO Modules only go inside a Container", L""},
        {"prefab extension without the prefix", L"x.morvalentprefab",
         L"Module not found in factory: x.morvalentprefab", L"AddModule failed"},
        {"prefab prefix, other extension", L"*P=x.txt", L"", L""},
    };
    for (const Case& c : cases)
    {
        editing.boxes.clear();
        const std::size_t before = main()->childList().size();
        const int invalidations = editing.invalidations;
        EXPECT_EQ(main()->OnNewUG(kStructureView, c.id, -1, {10, 10}), nullptr) << c.name;
        EXPECT_EQ(main()->childList().size(), before) << c.name;
        EXPECT_EQ(editing.invalidations, invalidations + 1) << c.name << ": the guard is taken anyway";
        if (c.text.empty())
        {
            EXPECT_TRUE(editing.boxes.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(editing.boxes.size(), 1u) << c.name;
        EXPECT_EQ(editing.boxes[0].text, c.text) << c.name;
        EXPECT_EQ(editing.boxes[0].caption, c.caption) << c.name;
        EXPECT_EQ(editing.boxes[0].flags, 0) << c.name;
    }
    // The id that the root refused goes into a container, so the refusal depends on the
    // destination and not on the module alone.
    EXPECT_NE(inner->OnNewUG(kStructureView, L"Pass Through", -1, {10, 10}), nullptr);
}

TEST_F(StructureEdits, DeleteTakesTheSelectedWireBeforeItsModulesAndRecordsDelete)
{
    editing.ClearHistory();
    CUG* a = add(L"Gain");
    CUG* b = add(L"Gain");
    CUG* kept = add(L"Gain");
    CLine2* w = wire(pinNamed(a, L"Out"), pinNamed(b, L"Signal"));
    wire(pinNamed(b, L"Out"), pinNamed(kept, L"Signal"));
    // The element type is spelled out because a bare braced list cannot be deduced from mixed CUG
    // and CLine2 pointers. The wire is selected along with both modules it joins, and deleting a
    // module takes its wires too, so the order of deletion matters.
    for (CDocOb* o : std::initializer_list<CDocOb*>{a, b, w})
        o->SetSelected(true, false);

    main()->OnEditDelete();
    EXPECT_EQ(order(main()), std::vector<CDocOb*>{kept});
    // This wire was not selected. It goes with b and must leave no connector behind on the module
    // that stays.
    EXPECT_EQ(pinNamed(kept, L"Signal")->GetNumConnections(), 0);
    EXPECT_EQ(entries(), (std::vector<std::wstring>{L"Loaded Document", L"Delete"}));

    main()->OnEditDelete();
    EXPECT_EQ(entries().size(), 2u) << "an empty selection records nothing";
}

TEST_F(StructureEdits, PickingUpAWireKeepsItsEndsAsTheDragLine)
{
    CUG* a = add(L"Gain");
    CUG* b = add(L"Gain");
    CLine2* w = wire(pinNamed(a, L"Out"), pinNamed(b, L"Signal"));
    // Read now, because the wire no longer exists after the pickup.
    const int32_t wireHandle = w->handle;

    // A module's handle names no wire, so the drag fields stay at their idle value of -1 and the
    // wire is left alone.
    main()->PickupLine(a->handle, true);
    EXPECT_EQ(main()->draggingLineFromMod, -1);
    ASSERT_NE(object(wireHandle), nullptr);

    main()->PickupLine(wireHandle, true);
    EXPECT_EQ(object(wireHandle), nullptr);
    EXPECT_EQ(main()->draggingLineFromMod, a->handle);
    EXPECT_EQ(main()->draggingLineFromPin, a->getPlugIdx(pinNamed(a, L"Out")));
    EXPECT_EQ(main()->draggingLineToMod, b->handle);
    EXPECT_EQ(main()->draggingLineToPin, b->getPlugIdx(pinNamed(b, L"Signal")));

    // With false the drag starts from the other end, so b, the module at the input, becomes the
    // from module.
    main()->PickupLine(wire(pinNamed(a, L"Out"), pinNamed(b, L"Level"))->handle, false);
    EXPECT_EQ(main()->draggingLineFromMod, b->handle);
    main()->ClearDragLine();
    EXPECT_EQ(main()->draggingLineFromMod + main()->draggingLineFromPin + main()->draggingLineToMod +
                  main()->draggingLineToPin,
              -4);
}

TEST_F(StructureEdits, FrontAndBackOrderKeepWiresLastAndMarkTheDocument)
{
    CUG* b = add(L"Gain");
    CUG* a = add(L"Gain");
    CUG* m = add(L"Gain");
    CLine2* w1 = wire(pinNamed(a, L"Out"), pinNamed(b, L"Signal"));
    CLine2* w2 = wire(pinNamed(m, L"Out"), pinNamed(b, L"Level"));
    // The modules were added as b, a, m and stand in reverse: a new module goes to the front, a
    // new wire to the end.
    ASSERT_EQ(order(main()), (std::vector<CDocOb*>{m, a, b, w1, w2}));

    doc.SetModified(false);
    main()->MoveChildToBack(m);
    EXPECT_EQ(order(main()), (std::vector<CDocOb*>{a, b, m, w1, w2}));
    EXPECT_TRUE(doc.IsModified());
    main()->MoveChildToFront(b);
    EXPECT_EQ(order(main()), (std::vector<CDocOb*>{b, a, m, w1, w2}));
    EXPECT_EQ(rootLog.count(55), 1);

    w1->SetSelected(true, false);
    m->SetSelected(true, false);
    // Front means opposite directions for the two kinds: m goes to the head of the list, while w1
    // moves behind w2 to its very end.
    main()->OnEditMoveFront();
    EXPECT_EQ(order(main()), (std::vector<CDocOb*>{m, b, a, w2, w1}));
}

TEST_F(StructureEdits, DraggingMovesTheSelectedModulesOnly)
{
    CUG* moved = placed(100, 100);
    CUG* still = placed(300, 100);
    moved->SetSelected(true, false);
    doc.SetModified(false);
    main()->DragSelection(kStructureView, 24, -12);
    // 100 + 24 = 124 and 100 - 12 = 88: the offset is added as it is, and the result is not
    // snapped to the grid.
    EXPECT_EQ(moved->getViewObRect(kStructureView).left, 124);
    EXPECT_EQ(moved->getViewObRect(kStructureView).top, 88);
    EXPECT_EQ(still->getViewObRect(kStructureView).left, 300);
    EXPECT_TRUE(doc.IsModified());

    CUG* empty = add(L"Gain");
    // Unlike the drag, this ignores the selection: the unselected module moves down from 100 to
    // 120.
    main()->OffsetChildren(kStructureView, {10, 20});
    EXPECT_EQ(still->getViewObRect(kStructureView).top, 120);
    EXPECT_EQ(empty->getViewObRect(kStructureView).left, 0) << "an empty rectangle stays";
}

TEST_F(StructureEdits, AQuietWireJoinsThePinsAsGivenWithoutTellingThem)
{
    CUG* a = add(L"Gain");
    CUG* b = add(L"Gain");
    IPlug* input = pinNamed(a, L"Signal");
    IPlug* output = pinNamed(b, L"Out");
    // The input is passed first and stays the from end; the two pins are not sorted by direction.
    CLine2* w = main()->AddLineQuiet(input, output);
    EXPECT_EQ(w->from, input);
    EXPECT_EQ(w->to, output);
    EXPECT_GE(w->handle, 0);
    EXPECT_EQ(input->Connectors().back(), w);
    EXPECT_EQ(output->Connectors().back(), w);
}
