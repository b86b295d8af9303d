/*
 * Copies selected objects of a container and pastes them back, checking what arrives, where it
 * lands and what is left behind. `OnEditCopy` writes the selection as XML into the static
 * `CContainer::PasteBuffer`; `OnEditPaste` builds new objects from that buffer, or from the XML
 * document given as its last argument, and leaves them selected. The tests therefore tell copies
 * from originals by handle or by selection. A point of {-1, -1} leaves the position to the paste,
 * while other points receive the average of the copied positions.
 */
#include <set>
#include <string>
#include <vector>

#include <tinyxml2.h>

#include "editing_fixture.h"
#include "parameters/CPatchManager.h"
#include "parameters/PatchParameter_base.h"

namespace
{
class Clipboard : public EditingTest
{
protected:
    // Takes chance out of placement so that pasted positions can be compared exactly. The hook is
    // static and stays set after the fixture is gone.
    Clipboard() { CContainer::placementRandom = [] { return 0; }; }

    // Taken before a paste, this set separates old children from new ones, because pasted objects
    // get fresh handles.
    std::set<int32_t> handles(CContainer* container)
    {
        std::set<int32_t> found;
        for (CDocOb* child : container->childList())
            found.insert(child->handle);
        return found;
    }
    // Prints the buffer so that its state at two moments can be compared as plain text.
    std::string clipboardText()
    {
        tinyxml2::XMLPrinter printer;
        CContainer::PasteBuffer.Print(&printer);
        return printer.CStr();
    }
};
} // namespace

TEST_F(Clipboard, CopiedModulesAndTheirWirePasteAsNewSelectedObjectsBesideTheOriginals)
{
    CUG* a = placed(120, 240);
    CUG* b = placed(240, 240);
    CUG* outside = placed(480, 240);
    wire(pinNamed(a, L"Out"), pinNamed(b, L"Signal"));
    // Crosses the edge of the selection, since `outside` is not selected; only the wire with both
    // ends copied may come along.
    wire(pinNamed(b, L"Out"), pinNamed(outside, L"Signal"));
    a->SetSelected(true, false);
    b->SetSelected(true, false);
    const std::set<int32_t> before = handles(main());

    ASSERT_TRUE(main()->OnEditCopy());
    main()->OnEditPaste({-1, -1}, kStructureView, nullptr);

    std::vector<CUG*> pasted;
    std::vector<CLine2*> pastedWires;
    for (CDocOb* child : main()->childList())
    {
        if (before.count(child->handle))
        {
            // Pasting moves the selection: the originals were selected for the copy and must have
            // lost it by now.
            EXPECT_FALSE(child->selected);
            continue;
        }
        EXPECT_TRUE(child->selected);
        if (auto* line = dynamic_cast<CLine2*>(child))
            pastedWires.push_back(line);
        else if (auto* module = dynamic_cast<CUG*>(child))
            pasted.push_back(module);
    }
    ASSERT_EQ(pasted.size(), 2u);
    ASSERT_EQ(pastedWires.size(), 1u) << "the wire to the uncopied module stays behind";
    EXPECT_EQ(pastedWires[0]->from->UG(), pasted[0]);
    EXPECT_EQ(pastedWires[0]->to->UG(), pasted[1]);
    // Average top-left (180, 240) inside the visible (3734..4234): placed 100 in, on the grid.
    const RectL r = pasted[1]->getViewObRect(kStructureView);
    // The shift is rounded to the grid of 12, with 6 added to round to the nearest step. Left:
    // (3834 - 180 + 6) / 12 = 305, so 3660; top: 3600 / 12 = 300, so 3600. The copy of `b` moves
    // from (240, 240) to (3900, 3840).
    EXPECT_EQ(r.left - 240, ((3834 - 180 + 6) / 12) * 12);
    EXPECT_EQ(r.top - 240, ((3834 - 240 + 6) / 12) * 12);
    EXPECT_GT(editing.invalidations, 0);
    EXPECT_EQ(editingLog.codes.back().first, DocNotify::ShowProperties);

    const std::size_t count = main()->childList().size();
    main()->OnEditPaste({-1, -1}, kStructureView, nullptr);
    // Two modules and one wire more.
    EXPECT_EQ(main()->childList().size(), count + 3) << "one copy pastes any number of times";
}

TEST_F(Clipboard, APasteAtAPointPutsTheStructureAverageThere)
{
    CUG* a = placed(100, 100);
    CUG* b = placed(200, 300);
    a->SetSelected(true, false);
    b->SetSelected(true, false);
    main()->OnEditCopy();
    main()->OnEditPaste({1200, 600}, kStructureView, nullptr);
    std::vector<CUG*> selected;
    for (CUG* module : childrenOf<CUG>(main()))
        if (module->selected)
            selected.push_back(module);
    ASSERT_EQ(selected.size(), 2u);
    const RectL first = selected[1]->getViewObRect(kStructureView);
    // The average of (100, 100) and (200, 300) is (150, 200). Left: 1056 / 12 = 88, a shift of
    // 1056; top: 406 / 12 = 33, a shift of 396. So `b` lands at (1256, 696): the shift is on the
    // grid, not the position.
    EXPECT_EQ(first.left, 200 + ((1200 - 150 + 6) / 12) * 12);
    EXPECT_EQ(first.top, 300 + ((600 - 200 + 6) / 12) * 12);
}

TEST_F(Clipboard, ASelectedContainerIsCopiedWithEverythingInsideIt)
{
    auto* inner = add<CContainer>(L"Container");
    CUG* x = add(L"Gain", inner);
    CUG* y = add(L"Gain", inner);
    wire(pinNamed(x, L"Out"), pinNamed(y, L"Signal"), inner);
    inner->SetSelected(true, false);
    main()->OnEditCopy();
    main()->OnEditPaste({-1, -1}, kStructureView, nullptr);

    std::vector<CContainer*> containers = childrenOf<CContainer>(main());
    ASSERT_EQ(containers.size(), 2u);
    // Picks the container that isn't the original without relying on the order of the children.
    CContainer* copy = containers[0] == inner ? containers[1] : containers[0];
    // A new container has two IO modules of its own, so the copied ones must not be added on top
    // of them.
    EXPECT_EQ(childrenOf<CUG>(copy).size(), 4u) << "two modules and two IO modules";
    EXPECT_EQ(childrenOf<CLine2>(copy).size(), 1u);
    EXPECT_EQ(copy->parent, main());
    // Children have to point at the copy; a parent left on `inner` would tie them to the wrong
    // container.
    for (CDocOb* child : copy->childList())
        EXPECT_EQ(child->parent, copy);
}

TEST_F(Clipboard, APastedModuleKeepsOnlyItsLastUnusedSparePin)
{
    CUG* mixer = add(L"Mixer");
    CUG* source = add(L"Gain");
    CUG* source2 = add(L"Gain");
    // Searches from the end because the spare is the last pin of the duplicating group. Gives null
    // if the module has no such pin.
    const auto lastChannel = [](CUG* module) {
        for (int i = module->plugCount() - 1; i >= 0; --i)
            if (module->GetPlug(i)->autoDuplicate())
                return module->GetPlug(i);
        return static_cast<IPlug*>(nullptr);
    };
    wire(pinNamed(source, L"Out"), lastChannel(mixer));
    // The spare is looked up again, as the first wire used up the old one and made a new pin.
    wire(pinNamed(source2, L"Out"), lastChannel(mixer));
    const int pins = mixer->plugCount();
    ASSERT_EQ(pins, 5) << "Master, three channels, Out";
    mixer->SetSelected(true, false);
    main()->OnEditCopy();
    main()->OnEditPaste({-1, -1}, kStructureView, nullptr);

    CUG* copy = nullptr;
    for (CUG* module : childrenOf<CUG>(main()))
        if (module->selected)
            copy = module;
    ASSERT_NE(copy, nullptr);
    // Only the mixer is copied, so none of its three channels has a wire in the copy. The two
    // unused ones before the last go: 5 - 2 = 3 pins.
    EXPECT_EQ(copy->plugCount(), pins - 2);
    int spares = 0;
    for (int i = 0; i < copy->plugCount(); ++i)
        spares += copy->GetPlug(i)->isUnusedSpare() ? 1 : 0;
    EXPECT_EQ(spares, 1);
    EXPECT_TRUE(lastChannel(copy)->isUnusedSpare());
}

TEST_F(Clipboard, CopyRefusesIoModulesAndAnEmptyClipboardPastesNothing)
{
    auto* inner = add<CContainer>(L"Container");
    CUG* io = inner->GetIoModule(DR_IN);
    CUG* gain = add(L"Gain", inner);
    gain->SetSelected(true, false);
    io->SetSelected(true, false);

    // One IO module in the selection refuses the whole copy, the Gain included. The buffer stays
    // empty, which sets up the empty paste below.
    EXPECT_FALSE(inner->OnEditCopy());
    ASSERT_EQ(editing.boxes.size(), 1u);
    EXPECT_EQ(editing.boxes[0].text, L"Can't Copy (or Cut) an 'IO Module'. Please un-select it and try again");
    EXPECT_EQ(editing.boxes[0].flags, 48);
    EXPECT_EQ(CContainer::PasteBuffer.FirstChildElement(), nullptr);

    const std::size_t count = inner->childList().size();
    const int invalidations = editing.invalidations;
    inner->OnEditPaste({-1, -1}, kStructureView, nullptr);
    EXPECT_EQ(editing.invalidations, invalidations) << "no guard is taken";
    EXPECT_EQ(inner->childList().size(), count);
    // A paste with nothing to add must not clear the selection either.
    EXPECT_TRUE(gain->selected);

    tinyxml2::XMLDocument other;
    // Has a `modules` element but a foreign root, so it must be ignored just like an empty
    // clipboard.
    other.Parse("<Other><modules/></Other>");
    inner->OnEditPaste({-1, -1}, kStructureView, &other);
    EXPECT_EQ(inner->childList().size(), count);
}

TEST_F(Clipboard, TheClipboardOutlivesTheDocumentItWasCopiedFrom)
{
    CUG* a = add(L"Gain");
    a->SetName(L"Kept");
    a->SetSelected(true, false);
    main()->OnEditCopy();
    const std::string copied = clipboardText();

    MorvalentDoc second;
    second.setApplication(&editing);
    editing.document = &second;
    second.OnNewDocument();
    // Empties the first document, so `a` must not be used from here on. The paste has to work from
    // the buffer's XML alone.
    doc.DeleteContents();
    second.root()->OnEditPaste({-1, -1}, kStructureView, nullptr);
    std::vector<CUG*> pasted = childrenOf<CUG>(second.root());
    ASSERT_EQ(pasted.size(), 1u);
    EXPECT_EQ(pasted[0]->GetName(), L"Kept");
    EXPECT_EQ(clipboardText(), copied) << "a paste leaves the clipboard as it is";
    // `second` ends with this scope, so the application must not be left pointing at it.
    editing.document = &doc;
}

TEST_F(Clipboard, APastedModuleBringsItsParametersToTheServingPatchManager)
{
    auto* inner = add<CContainer>(L"Container");
    CUG* gain = add(L"Gain", inner);
    parameter_description level;
    level.id = 0;
    level.datatype = DT_FLOAT;
    level.name = L"Level";
    level.flags = parameter_description::PERSISTANT;
    // The manager is the main container's, yet it serves modules inside `inner` too; that is why
    // the copy's parameter is looked up here.
    CPatchManager* manager = main()->my_patch_manager();
    PatchParameter_base* original = manager->RegisterParameter(gain, &level);
    ASSERT_NE(original, nullptr);
    gain->SetSelected(true, false);

    inner->OnEditCopy();
    inner->OnEditPaste({-1, -1}, kStructureView, nullptr);
    CUG* copy = nullptr;
    for (CUG* module : childrenOf<CUG>(inner))
        if (module->selected)
            copy = module;
    ASSERT_NE(copy, nullptr);
    PatchParameter_base* pasted = manager->GetParameter(copy, 0);
    ASSERT_NE(pasted, nullptr);
    EXPECT_NE(pasted, original);
    // Equal handles would make the two parameters indistinguishable.
    EXPECT_NE(pasted->handle, original->handle);
    EXPECT_EQ(manager->GetParameter(gain, 0), original);
}

TEST_F(Clipboard, AProjectDocumentPastesTheContentsOfItsRoot)
{
    CUG* a = placed(100, 100);
    CUG* b = placed(200, 100);
    wire(pinNamed(a, L"Out"), pinNamed(b, L"Signal"));
    tinyxml2::XMLDocument project;
    // Taken before `inner` exists, so the project holds just the two modules and their wire.
    doc.Snapshot(project);
    auto* inner = add<CContainer>(L"Container");
    const std::size_t before = inner->childList().size();

    // The document passed in is the source here, not the shared buffer.
    inner->OnEditPaste({-1, -1}, kStructureView, &project);
    EXPECT_EQ(childrenOf<CUG>(inner).size(), before + 2);
    ASSERT_EQ(childrenOf<CLine2>(inner).size(), 1u);
    EXPECT_EQ(childrenOf<CLine2>(inner)[0]->from->UG()->parent, inner);
    EXPECT_NE(childrenOf<CLine2>(inner)[0]->from->UG(), a) << "fresh objects, the handles being taken";
}
