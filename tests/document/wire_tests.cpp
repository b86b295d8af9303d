#include "document_fixture.h"

#include <pthread.h>

#include "document/it_doc_ob.h"

namespace
{
std::vector<std::pair<int, int>> points(const CLine2* line)
{
    std::vector<std::pair<int, int>> out;
    for (const PointL& p : line->nodes)
        out.emplace_back(p.x, p.y);
    return out;
}
} // namespace

class WireTest : public DocumentTest
{
protected:
    WireTest()
    {
        a = add(L"Gain");
        b = add(L"Gain");
        line = wire(pinNamed(b, L"Signal"), pinNamed(a, L"Out")); // input given first
    }
    CUG* a;
    CUG* b;
    CLine2* line;
};

TEST_F(WireTest, OutputEndIsFromWhicheverOrderThePinsCameIn)
{
    EXPECT_EQ(line->from, pinNamed(a, L"Out"));
    EXPECT_EQ(line->to, pinNamed(b, L"Signal"));
    EXPECT_EQ(pinNamed(a, L"Out")->ConnectedTo(), pinNamed(b, L"Signal"));
}

TEST_F(WireTest, DraggingOneEndMovesOnlyBendPointsNearIt)
{
    RectL r{40, 40, 120, 90};
    a->setViewObRect(kStructureView, r);
    line->nodes = {{100, 100}, {400, 400}};
    a->selected = true;
    rootLog.codes.clear();
    line->Drag(kStructureView, 10, 0);
    EXPECT_EQ(points(line), (std::vector<std::pair<int, int>>{{110, 100}, {400, 400}}));
    EXPECT_EQ(rootLog.count(DocNotify::Moved), 1);

    b->selected = true;
    line->Drag(kStructureView, 10, 0);
    EXPECT_EQ(points(line), (std::vector<std::pair<int, int>>{{120, 100}, {410, 400}}));
}

TEST_F(WireTest, BendPointEditsIgnorePositionsOutOfRange)
{
    line->nodes = {{1, 1}, {2, 2}};
    line->InsertNode(1, 10.9, -3.9);
    EXPECT_EQ(points(line), (std::vector<std::pair<int, int>>{{10, -3}, {1, 1}, {2, 2}}));
    line->InsertNode(9, 5, 5);
    EXPECT_EQ(line->nodes.back().x, 5);

    line->nodes = {{1, 1}, {2, 2}, {3, 3}};
    line->DeleteNode(2);
    EXPECT_EQ(points(line), (std::vector<std::pair<int, int>>{{1, 1}, {3, 3}}));
    for (int bad : {0, -1, 3, 100})
    {
        line->DeleteNode(bad);
        line->UpdateNode(bad, 9, 9);
    }
    EXPECT_EQ(points(line), (std::vector<std::pair<int, int>>{{1, 1}, {3, 3}}));

    doc.SetModified(false);
    line->Straighten();
    line->Straighten();
    EXPECT_TRUE(doc.IsModified());
}

TEST_F(WireTest, WireViewRectIsStructureOnly)
{
    RectL r{1, 2, 3, 4};
    line->setViewObRect(kPanelView, r);
    EXPECT_EQ(line->getViewObRect(kPanelView).right, 0);
    EXPECT_EQ(line->getViewObRect(kStructureView).right, 3);
}

// A source outside a container, wired into it, whose inner side feeds two modules.
class ContainerWiringTest : public DocumentTest
{
protected:
    ContainerWiringTest()
    {
        source = add(L"Gain");
        c = add<CContainer>(L"Container");
        inner1 = add(L"Gain", c);
        inner2 = add(L"Gain", c);
        outside = wire(pinNamed(source, L"Out"), c->GetSparePlug());
        containerPin = dynamic_cast<CPlugIO4*>(outside->to);
        innerPin = containerPin->tiedPlug;
        w1 = wire(innerPin, pinNamed(inner1, L"Signal"), c);
        w2 = wire(innerPin, pinNamed(inner2, L"Signal"), c);
    }
    CUG* source;
    CContainer* c;
    CUG* inner1;
    CUG* inner2;
    CLine2* outside;
    CPlugIO4* containerPin;
    CPlugIO4* innerPin;
    CLine2* w1;
    CLine2* w2;
};

TEST_F(ContainerWiringTest, DestinationsFollowTiesAndSkipUntiedIoPins)
{
    ASSERT_NE(containerPin, nullptr);
    ASSERT_NE(innerPin, nullptr);
    std::vector<IPlug*> seen;
    it_plug_destinations it(pinNamed(source, L"Out"));
    for (it.First(); !it.IsDone(); it.Next())
        seen.push_back(it.CurrentItem());
    EXPECT_EQ(seen, (std::vector<IPlug*>{pinNamed(inner1, L"Signal"), pinNamed(inner2, L"Signal")}));

    // Untied, the container pin leads nowhere.
    containerPin->tiedPlug = nullptr;
    it.First();
    EXPECT_TRUE(it.IsDone());
    containerPin->tiedPlug = innerPin;
}

TEST_F(ContainerWiringTest, HighlightPathCrossesIntoTheContainerOnly)
{
    EXPECT_TRUE(outside->HighlightLineTo(inner2, 4));
    EXPECT_EQ(outside->highlightFlags, 4);
    EXPECT_EQ(w2->highlightFlags, 4);
    EXPECT_EQ(w1->highlightFlags, 0);
}

TEST_F(ContainerWiringTest, WiringThatLoopsAcrossContainersEnds)
{
    // Inside, the input pair feeds an output pair; outside, that output goes straight back into the input.
    wire(innerPin, c->GetIoModule(DR_OUT) == innerPin->UG() ? c->GetIoModule(DR_IN)->GetSparePlug() : nullptr, c);
    auto* backOut = dynamic_cast<CPlugIO4*>(c->GetIoModule(DR_IN)->GetPlug(0));
    ASSERT_NE(backOut, nullptr);
    ASSERT_NE(backOut->tiedPlug, nullptr);
    wire(backOut->tiedPlug, containerPin);

    std::vector<IPlug*> seen;
    it_plug_destinations it(pinNamed(source, L"Out"));
    for (it.First(); !it.IsDone() && seen.size() < 10; it.Next())
        seen.push_back(it.CurrentItem());
    EXPECT_EQ(seen, (std::vector<IPlug*>{pinNamed(inner1, L"Signal"), pinNamed(inner2, L"Signal")}));
    EXPECT_FALSE(outside->HighlightLineTo(source, 1));
}

namespace
{
// Runs the call on a thread of a small stack: a walk that does not end overflows it at once.
void onSmallStack(void (*call)(void*), void* argument)
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 256 * 1024);
    struct Job
    {
        void (*call)(void*);
        void* argument;
    } job{call, argument};
    pthread_t thread;
    ASSERT_EQ(pthread_create(
                  &thread, &attributes,
                  [](void* j) -> void* {
                      auto* task = static_cast<Job*>(j);
                      task->call(task->argument);
                      return nullptr;
                  },
                  &job),
              0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}
} // namespace

// A damaged file can join pins of one direction into a loop; nothing here checks the directions.
class WireLoopTest : public DocumentTest
{
public:
    WireLoopTest()
    {
        for (CUG*& m : modules)
            m = add(L"Gain");
    }
    CLine2* link(IPlug* from, IPlug* to)
    {
        auto* line = new CLine2();
        line->from = from;
        line->to = to;
        from->AddConnectorQuiet(line);
        to->AddConnectorQuiet(line);
        line->parent = root;
        root->childList().push_back(line);
        return line;
    }
    IPlug* pin(int module, const wchar_t* name) { return pinNamed(modules[module], name); }
    CUG* modules[3] = {};
};

TEST_F(WireLoopTest, PropagationAroundALoopOfThreePinsEndsAndReachesEachInputOnce)
{
    // The panel outputs of the three modules in a ring, the last one also feeding the first's panel input;
    // the signal inputs in a ring the other way.
    for (int i = 0; i < 3; ++i)
    {
        link(pin(i, L"Knob Out"), pin((i + 1) % 3, L"Knob Out"));
        link(pin((i + 1) % 3, L"Signal"), pin(i, L"Signal"));
    }
    link(pin(2, L"Knob Out"), pin(0, L"Knob"));
    rootLog.codes.clear();

    onSmallStack(
        [](void* self) {
            auto* test = static_cast<WireLoopTest*>(self);
            IPlug* start = test->pin(0, L"Knob Out");
            start->PropogateForward(start, PinNotify::GuiInputDisconnected);
            IPlug* input = test->pin(0, L"Signal");
            input->PropogateBack(input, PinNotify::EnumListChanged);
        },
        this);
    // The one input on the ring heard the walk once: it tells its container its wire went.
    EXPECT_EQ(rootLog.count(PinNotify::GuiInputLostWire), 1);

    // Taking the loop apart walks it again, wire by wire, as each leaves its pins.
    onSmallStack(
        [](void* self) {
            for (CUG* m : static_cast<WireLoopTest*>(self)->modules)
                m->OnDelete();
        },
        this);
    for (CDocOb* child : root->childList())
        EXPECT_EQ(dynamic_cast<CLine2*>(child), nullptr);
}
