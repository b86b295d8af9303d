/*
 * Moves a selection into a new container and dissolves it again, checking that the wiring stays
 * equivalent. `OnEditContain` takes wires inside the selection along and routes the ones that
 * cross its border through container pins, one for each group sharing an end. `OnEditUnContain`
 * does the reverse, replacing each pin by direct wires from its outer ends to its inner ends. The
 * helpers read the result from both sides: `usedPins` and `peers` from outside, the IO modules
 * from within. Neither operation may disturb the user's clipboard.
 */
#include <string>
#include <vector>

#include <tinyxml2.h>

#include "document/PlugIO4.h"
#include "editing_fixture.h"

namespace
{
class Contain : public EditingTest
{
protected:
    Contain()
    {
        // Fixed placement makes the centring check exact, and the cleared history lets a test look
        // at its own entries.
        CContainer::placementRandom = [] { return 0; };
        editing.ClearHistory();
    }

    void select(std::initializer_list<CDocOb*> objects)
    {
        // The second argument keeps what is already selected, so the objects add up to one
        // selection.
        for (CDocOb* o : objects)
            o->SetSelected(true, false);
    }
    /// The container's pins that are wired, in pin order.
    std::vector<IPlug*> usedPins(CContainer* c)
    {
        std::vector<IPlug*> pins;
        // Leaves out the container's ordinary pins and the free spare, which is there even when
        // nothing crosses the border.
        for (const auto& pin : c->plugs())
            if (pin->isIoPlug() && !pin->isUnusedSpare())
                pins.push_back(pin.get());
        return pins;
    }
    /// The modules a pin's wires lead to (or come from).
    std::vector<CUG*> peers(IPlug* pin)
    {
        std::vector<CUG*> found;
        // A wire is listed at both of its ends, so the far end is whichever one isn't `pin`.
        for (CLine2* w : pin->Connectors())
            found.push_back((w->from == pin ? w->to : w->from)->UG());
        return found;
    }
    // True only for a direct wire in this direction; a path through a container pin does not
    // count.
    bool joined(IPlug* from, IPlug* to)
    {
        for (CLine2* w : from->Connectors())
            if (w->from == from && w->to == to)
                return true;
        return false;
    }
    // Counts from 0 over the modules without flag 4, and gives null when there are too few.
    CUG* innerCopyOf(CContainer* c, int nth)
    {
        std::vector<CUG*> modules;
        for (CUG* m : childrenOf<CUG>(c))
            if (!(m->GetFlags() & 4))
                modules.push_back(m);
        return nth < static_cast<int>(modules.size()) ? modules[nth] : nullptr;
    }
};
} // namespace

TEST_F(Contain, OneSourceFeedingThreeSelectedModulesCrossesTheBorderOnce)
{
    CUG* source = placed(0, 0);
    CUG* a = placed(100, 100);
    CUG* b = placed(200, 100);
    CUG* c = placed(300, 100);
    for (CUG* m : {a, b, c})
        wire(pinNamed(source, L"Out"), pinNamed(m, L"Signal"));
    select({a, b, c});
    // Plants a recognisable, empty clipboard document; the last check of the test finds it
    // unchanged.
    CContainer::PasteBuffer.Parse("<Document file_format=\"150000\"><modules/></Document>");

    CContainer* made = main()->OnEditContain();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(childrenOf<CUG>(main()).size(), 2u) << "the source and the new container";
    const std::vector<IPlug*> pins = usedPins(made);
    ASSERT_EQ(pins.size(), 1u);
    // The three wires share the source's `Out`, so the pin takes that name and not `Signal` from
    // the inner ends.
    EXPECT_EQ(pins[0]->getName(), L"Out");
    EXPECT_EQ(peers(pins[0]), std::vector<CUG*>{source});

    IPlug* signalIn = made->GetIoModule(DR_OUT)->GetPlug(0);
    // One wire outside fans out to three inside.
    EXPECT_EQ(signalIn->GetNumConnections(), 3);
    EXPECT_EQ(childrenOf<CLine2>(made).size(), 3u);
    EXPECT_EQ(entries().back(), L"Containerize");
    EXPECT_TRUE(made->selected);
    EXPECT_EQ(CContainer::PasteBuffer.FirstChildElement()->FirstChildElement("modules")->FirstChildElement(), nullptr)
        << "the user's clipboard is left alone";
}

TEST_F(Contain, EachGroupOfCrossingWiresGetsOnePinNamedAfterItsSharedEnd)
{
    struct Case
    {
        const char* name;
        bool outgoing;
    };
    // The shared end is `Signal` in both cases, once inside the new container and once outside.
    // Grouping by source pin instead would give two pins each time.
    for (const Case& c : {Case{"two sources into one inside pin", false}, Case{"two inside pins into one outside pin", true}})
    {
        // Each case gets a container of its own, so modules left from the first can't affect the
        // second.
        auto* box = add<CContainer>(L"Container");
        CUG* one = placed(0, 0, box);
        CUG* two = placed(0, 100, box);
        CUG* shared = placed(200, 0, box);
        wire(pinNamed(one, L"Out"), pinNamed(shared, L"Signal"), box);
        wire(pinNamed(two, L"Out"), pinNamed(shared, L"Signal"), box);
        if (c.outgoing)
            select({one, two});
        else
            select({shared});
        CContainer* made = box->OnEditContain();
        ASSERT_NE(made, nullptr) << c.name;
        const std::vector<IPlug*> pins = usedPins(made);
        ASSERT_EQ(pins.size(), 1u) << c.name;
        EXPECT_EQ(pins[0]->getName(), L"Signal") << c.name;
        EXPECT_EQ(pins[0]->GetNumConnections(), c.outgoing ? 1 : 2) << c.name;
        // The inner half of an output sits on the `DR_IN` module, that of an input on the `DR_OUT`
        // one. The two wires are on the side of `one` and `two`: inside when they were selected,
        // outside otherwise.
        IPlug* inner = c.outgoing ? made->GetIoModule(DR_IN)->GetPlug(0) : made->GetIoModule(DR_OUT)->GetPlug(0);
        EXPECT_EQ(inner->GetNumConnections(), c.outgoing ? 2 : 1) << c.name;
    }
}

TEST_F(Contain, TwoConnectedModulesMoveWithTheirWireAndNoPins)
{
    CUG* a = placed(100, 100);
    CUG* b = placed(200, 100);
    wire(pinNamed(a, L"Out"), pinNamed(b, L"Signal"));
    select({a, b});
    CContainer* made = main()->OnEditContain();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(order(main()), std::vector<CDocOb*>{made});
    EXPECT_TRUE(usedPins(made).empty());
    // The two moved modules and the container's two IO modules.
    EXPECT_EQ(childrenOf<CUG>(made).size(), 4u);
    EXPECT_EQ(childrenOf<CLine2>(made).size(), 1u);
    // Inside, the selection is centred on the view's middle.
    const RectL first = innerCopyOf(made, 1)->getViewObRect(kStructureView);
    const RectL second = innerCopyOf(made, 0)->getViewObRect(kStructureView);
    // The middle between one module's left edge and the other's right edge. With equal widths it
    // doesn't matter which is which. 3984 is the centre of a view from 3734 to 4234.
    EXPECT_EQ((first.left + second.right) / 2, 3984);
}

TEST_F(Contain, AnIoModuleInTheSelectionIsRefused)
{
    auto* inner = add<CContainer>(L"Container");
    CUG* gain = add(L"Gain", inner);
    select({gain, inner->GetIoModule(DR_OUT)});
    const std::size_t before = inner->childList().size();
    // The Gain alone could be moved, but the IO module refuses the whole operation and nothing
    // changes.
    EXPECT_EQ(inner->OnEditContain(), nullptr);
    ASSERT_EQ(editing.boxes.size(), 1u);
    EXPECT_EQ(editing.boxes[0].text, L"Can't Containerize an 'IO Module'. Please un-select it and try again");
    EXPECT_EQ(editing.boxes[0].flags, 48);
    EXPECT_EQ(inner->childList().size(), before);
    EXPECT_EQ(main()->OnEditContain(), nullptr) << "nothing selected";
    EXPECT_EQ(entries().size(), 1u);
}

TEST_F(Contain, UncontainRejoinsEveryOutsideWireToEveryInnerWireOfThePin)
{
    CUG* source = placed(0, 0);
    CUG* a = placed(100, 100);
    CUG* b = placed(200, 100);
    CUG* sink = placed(400, 0);
    wire(pinNamed(source, L"Out"), pinNamed(a, L"Signal"));
    wire(pinNamed(source, L"Out"), pinNamed(b, L"Signal"));
    wire(pinNamed(a, L"Out"), pinNamed(sink, L"Signal"));
    select({a, b});
    CContainer* made = main()->OnEditContain();
    ASSERT_NE(made, nullptr);
    // Kept because `made` is gone after the uncontain, and only the handle can still be looked up.
    const int32_t madeHandle = made->handle;
    CContainer::PasteBuffer.Clear();

    made->OnEditUnContain();
    EXPECT_EQ(object(madeHandle), nullptr);
    EXPECT_EQ(CContainer::PasteBuffer.FirstChildElement(), nullptr) << "the user's clipboard is left alone";
    std::vector<CUG*> moved;
    // Finds the modules by exclusion, without assuming that `a` and `b` survived the two moves as
    // the same objects.
    for (CUG* m : childrenOf<CUG>(main()))
        if (m != source && m != sink)
            moved.push_back(m);
    ASSERT_EQ(moved.size(), 2u);
    EXPECT_TRUE(childrenOf<CContainer>(main()).empty()) << "no hub is left behind";
    int fed = 0;
    for (CUG* m : moved)
        fed += joined(pinNamed(source, L"Out"), pinNamed(m, L"Signal")) ? 1 : 0;
    EXPECT_EQ(fed, 2);
    EXPECT_EQ(pinNamed(sink, L"Signal")->GetNumConnections(), 1);
    // The input pin has one outer and two inner wires, giving 1 x 2 = 2; the output pin gives 1 x
    // 1 = 1.
    EXPECT_EQ(childrenOf<CLine2>(main()).size(), 3u);

    // The root has no parent that could take its contents, so the call must leave it in place.
    main()->OnEditUnContain();
    EXPECT_EQ(doc.root(), main()) << "the root cannot be dissolved";
}
