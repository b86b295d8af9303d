/*
 * Checks the tree of containers, modules and wires: the order of children, the walk through nested
 * containers, default positions, grid snapping, selection and highlight, deletion, and the search
 * for the next module. Each test builds its tree with the fixture's add and wire, changes it
 * through one call and compares lists, rectangles or notification counts. The tests lean on one
 * rule throughout: a new module goes to the front of its container's children and a new wire goes
 * to the end.
 */
#include "document_fixture.h"

#include "document/it_doc_ob.h"
#include "parameters/CPatchManager.h"

namespace
{
// Starts with First, so an iterator that has already been moved can be passed in again.
std::vector<CDocOb*> walk(Iterator& it)
{
    std::vector<CDocOb*> seen;
    for (it.First(); !it.IsDone(); it.Next())
        seen.push_back(it.CurrentItem());
    return seen;
}
} // namespace

TEST_F(DocumentTest, RecursiveWalkVisitsAContainerBeforeItsContents)
{
    // Child order puts new modules in front: add D, C, A to get (A, C, D).
    CUG* d = add(L"Gain");
    auto* c = add<CContainer>(L"Container");
    CUG* a = add(L"Gain");
    CUG* b = add(L"Gain", c);

    std::vector<CDocOb*> expected{a, c};
    for (CDocOb* child : c->childList())
        expected.push_back(child); // B and the two IO modules
    expected.push_back(d);
    it_doc_ob_recursive it(root);
    EXPECT_EQ(walk(it), expected);
    // The two IO modules were made when c was added to the root. B came later and so stands in
    // front of them.
    EXPECT_EQ(c->childList().front(), b);

    // Built directly and not added to a parent, so it has received no IO modules and the walk is
    // over as soon as it starts.
    CContainer empty(factory.GetById(L"Container"));
    it_doc_ob_recursive none(&empty);
    none.First();
    EXPECT_TRUE(none.IsDone());
}

TEST_F(DocumentTest, ChildOrderPutsModulesInFrontAndWiresAtTheEnd)
{
    CUG* w1 = add(L"Gain");
    CUG* w2 = add(L"Gain");
    CLine2* w = wire(pinNamed(w1, L"Out"), pinNamed(w2, L"Signal"));
    CUG* m = add(L"Gain");
    CUG* n = add(L"Gain");
    std::vector<CDocOb*> order(root->childList().begin(), root->childList().end());
    // Traced step by step: w2, w1 after the first two modules; w2, w1, w with the wire; then m and
    // n each go to the front, giving n, m, w2, w1, w.
    EXPECT_EQ(order, (std::vector<CDocOb*>{n, m, w2, w1, w}));
    CLine2* v = wire(pinNamed(m, L"Out"), pinNamed(n, L"Signal"));
    EXPECT_EQ(root->childList().back(), v);
}

TEST_F(DocumentTest, NewSubContainerGetsTwoIoModulesAndDefaultViewState)
{
    auto* c = add<CContainer>(L"Container");
    CUG* out = c->GetIoModule(DR_OUT);
    CUG* in = c->GetIoModule(DR_IN);
    ASSERT_NE(out, nullptr);
    ASSERT_NE(in, out);
    // The two modules stand 500 units to either side of the view centre at 3984, the output one on
    // the left.
    EXPECT_EQ(out->getViewObRect(kStructureView).left, 3484);
    EXPECT_EQ(in->getViewObRect(kStructureView).left, 4484);
    EXPECT_EQ(c->childList().size(), 2u);

    const RectL p = c->GetPanelRect();
    EXPECT_EQ((std::vector<int>{p.left, p.top, p.right, p.bottom}), (std::vector<int>{3732, 3732, 4212, 4212}));
    EXPECT_EQ(c->GetViewCenter(kStructureView).x, 3984.0f);
    EXPECT_EQ(c->GetViewCenter(kPanelView).y, 3984.0f);
    EXPECT_EQ(root->childList().size(), 1u) << "the root itself gets no IO modules";
}

TEST(Grid, SnapsTruncatingTowardZero)
{
    // The expected values fit adding half a cell of 12 and then dividing with truncation: 5 + 6 =
    // 11 gives 0, 6 + 6 = 12 gives 12, and -7 + 6 = -1 gives 0 and not -12. The panel grid works
    // alike with a cell of 8, so -12 + 4 = -8 stays -8.
    const std::pair<int, int> structure[] = {{5, 0}, {6, 12}, {18, 24}, {-5, 0}, {-7, 0}};
    for (auto [in, out] : structure)
        EXPECT_EQ(snap_to_grid_struct({in, in}).x, out) << in;
    const std::pair<int, int> panel[] = {{3, 0}, {4, 8}, {-12, -8}};
    for (auto [in, out] : panel)
        EXPECT_EQ(snap_to_grid_panel({in, in}).y, out) << in;
}

TEST_F(DocumentTest, VisibleRectFollowsCentreAndZoom)
{
    root->SetZoom(kStructureView, 2.0f);
    RectL r = root->getVisibleRect(kStructureView);
    // At zoom 2 the rectangle reaches 125 units to each side of the centre, 3984 - 125 = 3859.
    EXPECT_EQ((std::vector<int>{r.left, r.top, r.right, r.bottom}), (std::vector<int>{3859, 3859, 4109, 4109}));
    // A zoom of zero must not end in a division by zero. It gives 250 units to each side, twice
    // the reach of zoom 2, which is the unzoomed size.
    root->SetZoom(kStructureView, 0.0f);
    r = root->getVisibleRect(kStructureView);
    EXPECT_EQ(r.left, 3734);
    EXPECT_EQ(r.right, 4234);

    int calls = 0;
    // The first number drawn moves x and the second moves y, each by the number less 31. So 0
    // gives -31 and 63 gives +32, the two ends of the scatter.
    CContainer::placementRandom = [&calls] { return calls++ == 0 ? 0 : 63; };
    const PointL placed = root->getViewVisibleCenter(kStructureView);
    EXPECT_EQ(placed.x, 3984 - 31);
    EXPECT_EQ(placed.y, 3984 + 32);
}

TEST_F(DocumentTest, HighlightNotifiesOnlyOnChange)
{
    CUG* m = add(L"Gain");
    m->highlightFlags = 1;
    rootLog.codes.clear();
    m->Highlight(4);
    // A positive argument sets bits: 1 | 4 = 5. Repeating it changes nothing, so the count below
    // stays at 1.
    EXPECT_EQ(m->highlightFlags, 5);
    EXPECT_EQ(rootLog.count(DocNotify::HighlightChanged), 1);
    m->Highlight(4);
    EXPECT_EQ(rootLog.count(DocNotify::HighlightChanged), 1);
    // A negative argument is used as a mask that clears bits. -5 has every bit set except the one
    // worth 4, so 5 & -5 = 1.
    m->Highlight(-5);
    EXPECT_EQ(m->highlightFlags, 1);
}

TEST_F(DocumentTest, DeselectAllAlsoClearsHighlightFour)
{
    CUG* a = add(L"Gain");
    CUG* b = add(L"Gain");
    a->highlightFlags = b->highlightFlags = 4 | 1;
    a->selected = true;
    // When one module is named as the exception, highlight 4 stays even on the others: a is
    // deselected but keeps 5. Only the call with null below clears it.
    root->setAllSelected(false, b);
    EXPECT_FALSE(a->selected);
    EXPECT_EQ(a->highlightFlags, 5);
    root->setAllSelected(false, nullptr);
    EXPECT_EQ(a->highlightFlags, 1);
    EXPECT_EQ(b->highlightFlags, 1);
}

TEST_F(DocumentTest, ClicksSelectDeselectAndShowProperties)
{
    CUG* a = add(L"Gain");
    CUG* b = add(L"Gain");
    b->SetSelected(true, false);
    rootLog.codes.clear();
    a->OnClicked(0);
    EXPECT_TRUE(a->selected);
    EXPECT_FALSE(b->selected);
    // Two changes reach the root's observers: b loses its selection and a gains it.
    EXPECT_EQ(rootLog.count(DocNotify::SelectionChanged), 2);
    EXPECT_EQ(appLog.codes.back(), (std::pair<int, void*>{DocNotify::ShowProperties, a}));

    appLog.codes.clear();
    // With this flag a click on a selected module takes it out of the selection, and the
    // properties are not shown.
    a->OnClicked(0x20000);
    EXPECT_FALSE(a->selected);
    EXPECT_TRUE(appLog.codes.empty());
}

TEST_F(DocumentTest, OnDeleteFreesTheHandleBeforeObserversHear)
{
    CUG* m = add(L"Gain");
    const int32_t h = m->handle;
    ASSERT_GE(h, 0);
    ASSERT_EQ(doc.handleOwner()->HandleToObjectWithNull(h), m);

    struct Probe : Notifiable
    {
        UniqueSnowflakeOwner* owner;
        int32_t handle;
        bool stillRegistered = false;
        void OnNotify(Notifier* sender, int32_t code, void*) override
        {
            // The lookup has to happen inside the notification. After OnDelete has returned the
            // handle is free in any case, and the order could no longer be seen.
            if (code == DocNotify::ChildRemoving)
                stillRegistered = owner->HandleToObjectWithNull(handle) != nullptr;
            if (code == Notifier::GoingAwayCode)
                sender->UnRegisterObserver(this);
        }
    } probe;
    probe.owner = doc.handleOwner();
    probe.handle = h;
    root->RegisterObserver(&probe);
    // Adding the module may have marked the document as modified, so the mark is cleared to show
    // that OnDelete sets it.
    doc.SetModified(false);

    m->OnDelete();
    EXPECT_FALSE(probe.stillRegistered);
    EXPECT_EQ(doc.handleOwner()->HandleToObjectWithNull(h), nullptr);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_TRUE(root->childList().empty());
    // probe is a local variable and root lives longer, so it must be taken off before the test
    // returns.
    root->UnRegisterObserver(&probe);
}

TEST_F(DocumentTest, HostControlFallbacksAndProgramNamesWithoutOwnManager)
{
    auto* c = add<CContainer>(L"Container");
    EXPECT_EQ(c->my_patch_manager(), nullptr);
    EXPECT_EQ(c->getPolyphony(), 6);
    EXPECT_EQ(c->getPolyphonyReserve(), 3);
    EXPECT_EQ(c->GetOversamplingFilterPoles(), 5);
    EXPECT_EQ(c->GetProgramNameIndexed(3), L""); // served by the root's manager

    // Pairs of stored value and poles read back: a stored 3 is read as 5, while 7 is returned as
    // it is.
    const int stored[][2] = {{3, 5}, {7, 7}};
    for (auto [value, poles] : stored)
    {
        int v = value;
        root->my_patch_manager()
            ->GetHostGeneratedParameter(HC_OVERSAMPLING_FILTER, true, c, L"")
            ->SetValueRaw(0, &v, sizeof(v));
        EXPECT_EQ(c->GetOversamplingFilterPoles(), poles);
    }
    // The value is stored for the root, yet the sub-container reports it, because without a
    // manager of its own it asks the root's.
    int polyphony = 12;
    root->my_patch_manager()->GetHostGeneratedParameter(HC_POLYPHONY, true, root, L"")->SetValueRaw(0, &polyphony, 4);
    EXPECT_EQ(c->getPolyphony(), 12);
}

TEST_F(DocumentTest, FindNextWalksReadingOrderThroughContainers)
{
    EXPECT_EQ(CContainer(factory.GetById(L"Container")).FindNextModule(nullptr, false), nullptr);
    CUG* first = add(L"Gain");
    auto* c = add<CContainer>(L"Container");
    CUG* after = add(L"Gain");
    // The positions run left to right as first, c, after, while the child list holds them the
    // other way round. The search can therefore pass only if it goes by position.
    RectL r1{0, 0, 10, 10}, r2{100, 0, 110, 10}, r3{200, 0, 210, 10};
    first->setViewObRect(kStructureView, r1);
    c->setViewObRect(kStructureView, r2);
    after->setViewObRect(kStructureView, r3);

    EXPECT_EQ(root->FindNextModule(first, false), c);
    // Finds the module inside c that comes last in reading order. From there the search has to
    // leave c and go on behind it in the parent.
    CUG* lastInside = nullptr;
    for (CDocOb* child : c->childList())
    {
        auto* module = dynamic_cast<CUG*>(child);
        if (!lastInside || DocObgreater(lastInside, module))
            lastInside = module;
    }
    EXPECT_EQ(c->FindNextModule(lastInside, false), after);
}
