// The canvas: layout of its children, the four drawing passes, the change
// notices of the presenter and its faces towards the hosting window.
#include "document/CUG2.h"
#include "editor/canvas_fixture.h"
#include "sdk/fake_gui_host.h"

#include <gtest/gtest.h>

#include <memory>

using namespace canvas;

namespace {

// Holds one reference to a view and a plain pointer to its presenter. The view owns the presenter
// from Init on, so that pointer is good only until the view is released or given another one.
struct Canvas {
    explicit Canvas(int viewType = 256) : view(new View(viewType)) {
        presenter = new stub::Presenter;
        view->Init(presenter);
    }
    ~Canvas() { view->release(); }

    // Builds the child with the view as first argument and hands it over. The returned reference
    // is valid only while the view keeps the child.
    template <class Child, class... Args>
    Child& add(Args&&... args) {
        return static_cast<Child&>(*view->AddChild(std::make_unique<Child>(*view, std::forward<Args>(args)...)));
    }
    // Uses a square of 7968, whose middle at 3984 is what the centring test reckons with.
    void arrange() {
        const Rect all{0, 0, 7968, 7968};
        view->arrange(&all);
    }
    // Gives the names in the view's own child order. A child that is not a Box is taken to be a
    // Wire without a check, so a further kind of child needs its own branch here.
    std::vector<std::string> order() const {
        std::vector<std::string> names;
        for (auto& c : view->children())
            names.push_back(dynamic_cast<Box*>(c.get()) ? static_cast<Box*>(c.get())->name
                                                        : static_cast<Wire*>(c.get())->name);
        return names;
    }

    View* view;
    stub::Presenter* presenter;
};

}  // namespace

TEST(ViewBaseLayout, UnplacedChildIsCentredWithItsMeasuredSizeRoundedUpAndStored) {
    Canvas canvas;
    Box& box = canvas.add<Box>("b", 5);
    // Rounded up this gives 41 by 20. Half of that taken from the middle puts the left edge at
    // 3984 - 20.5 = 3963.5 and the top at 3984 - 10 = 3974. Rounding to nearest would give a width
    // of 40 instead.
    box.desired = {40.2f, 19.5f};
    canvas.arrange();

    ASSERT_EQ(box.measuredWith.size(), 1u);
    EXPECT_EQ(box.measuredWith[0].width, 100.0f);
    const Rect r = box.getLayoutRect();
    EXPECT_EQ(r.left, 3984.0f - 20.5f);
    EXPECT_EQ(r.top, 3984.0f - 10.0f);
    EXPECT_EQ(r.right - r.left, 41.0f);
    EXPECT_EQ(r.bottom - r.top, 20.0f);
    // The computed place is handed to the presenter once under the child's handle, and it is not
    // also reported as a resize.
    ASSERT_EQ(canvas.presenter->stored.size(), 1u);
    EXPECT_EQ(canvas.presenter->stored[0].first, 5);
    EXPECT_EQ(canvas.presenter->stored[0].second.right, r.right);
    EXPECT_TRUE(canvas.presenter->resizes.empty());
    EXPECT_TRUE(canvas.view->isArranged());
}

TEST(ViewBaseLayout, StoredRectangleOfThePresenterIsTakenUnchanged) {
    Canvas canvas;
    canvas.presenter->storedAnswer = {100, 200, 160, 230};
    Box& box = canvas.add<Box>("b", 5);
    // Differs from the stored 60 by 30 on purpose: the stored rectangle must win, and nothing may
    // be stored over it.
    box.desired = {10, 10};
    canvas.arrange();
    EXPECT_EQ(box.getLayoutRect().left, 100.0f);
    EXPECT_EQ(box.getLayoutRect().right, 160.0f);
    EXPECT_TRUE(canvas.presenter->stored.empty());
    ASSERT_EQ(canvas.presenter->resizes.size(), 1u);
    EXPECT_EQ(canvas.presenter->resizes[0].offset.width, 0.0f);
}

TEST(ViewBaseLayout, ResizeToleranceDependsOnTheViewType) {
    struct Case {
        int viewType;
        Size desired;
        bool reported;
    };
    // The box is 50 by 30. In type 128 a difference of 2 passes unreported while 4 across is
    // enough; in type 256 a difference of 2 is already reported and only the exact size is shown
    // to be quiet.
    for (const Case& c : {Case{128, {52, 32}, false}, Case{128, {54, 30}, true}, Case{256, {52, 32}, true},
                          Case{256, {50, 30}, false}}) {
        Canvas canvas(c.viewType);
        Box& box = canvas.add<Box>("b", 9, Rect{10, 10, 60, 40});
        box.desired = c.desired;
        canvas.arrange();
        ASSERT_EQ(canvas.presenter->resizes.size(), c.reported ? 1u : 0u) << c.viewType;
        if (!c.reported) {
            EXPECT_EQ(box.getLayoutRect().right, 60.0f);
            continue;
        }
        const auto& resize = canvas.presenter->resizes[0];
        EXPECT_EQ(resize.handle, 9);
        EXPECT_EQ(resize.horizontal, 2);
        EXPECT_EQ(resize.vertical, 2);
        // The offset is the wanted size less the present one: for 54 by 30 that is 4 and 0, for 52
        // by 32 it is 2 and 2. The left edge stays at 10.
        EXPECT_EQ(resize.offset.width, c.desired.width - 50);
        EXPECT_EQ(resize.offset.height, c.desired.height - 30);
        EXPECT_EQ(box.getLayoutRect().left, 10.0f);
    }
}

TEST(ViewBaseLayout, WiresFollowTheirEndsInsteadOfTheRectangleTheyAreArrangedIn) {
    Canvas canvas;
    Wire& wire = canvas.add<Wire>("w", 3);
    canvas.arrange();
    // Arranging tells the wire once to follow its modules. Its rectangle stays empty instead of
    // becoming the whole canvas.
    EXPECT_EQ(wire.moduleMoves, 1);
    EXPECT_EQ(wire.getLayoutRect().right, 0.0f);
    EXPECT_EQ(wire.getLayoutRect().bottom, 0.0f);
}

TEST(ViewBaseRender, RunsFourPassesWithLayersOnlyForChildrenThatHaveThem) {
    Canvas canvas;
    canvas.add<Box>("plain", 1, Rect{10, 20, 30, 40});
    canvas.add<Wire>("wire", 2);
    canvas.add<Box>("layered", 3, Rect{100, 200, 130, 240}, true);
    Context context;
    context.transform._31 = 5;  // the window's transform
    canvas.view->render(&context);

    std::vector<std::pair<std::string, int>> calls;
    for (const Drawn& d : canvas.view->drawn)
        calls.emplace_back(d.name, d.layer);
    // Each pass runs over all children before the next begins, so the lower layers of the last
    // child still come before the first child's body. Within a pass the order is that of the
    // children.
    const std::vector<std::pair<std::string, int>> expected{
        {"layered", -2}, {"layered", -1}, {"plain", 0}, {"wire", 0}, {"layered", 0}, {"layered", 1}};
    EXPECT_EQ(calls, expected);

    const auto& d = canvas.view->drawn;
    EXPECT_EQ(d[2].transform._31, 15.0f);  // plain: translated to its top-left
    EXPECT_EQ(d[2].transform._32, 20.0f);
    EXPECT_EQ(d[3].transform._31, 5.0f);  // wire: the saved transform
    EXPECT_EQ(d[3].transform._32, 0.0f);
    // The window's 5 is added to the box's left edge of 100. Had the translations piled up from
    // child to child, the 10 of the first box would show here as well.
    EXPECT_EQ(d[4].transform._31, 105.0f);
    EXPECT_EQ(context.transform._31, 5.0f);  // restored
}

TEST(ViewBaseRender, SkipsChildrenOutsideTheClipButDrawsThoseThatTouchIt) {
    Canvas canvas;
    // Its lower right corner meets the clip's upper left at 200,200, and that is enough to be
    // drawn. VornUiLayer differs here: it skips an element that only touches the clip.
    canvas.add<Box>("touching", 1, Rect{100, 100, 200, 200});
    // Ends half a unit short of the clip across, although it overlaps it in height. Missing on one
    // axis is enough to be skipped.
    canvas.add<Box>("outside", 2, Rect{100, 100, 199.5f, 300});
    canvas.add<Wire>("far wire", 3, Rect{0, 0, 50, 99});
    Context context;
    context.clip = {200, 200, 400, 400};
    canvas.view->render(&context);
    ASSERT_EQ(canvas.view->drawn.size(), 1u);
    EXPECT_EQ(canvas.view->drawn[0].name, "touching");
}

TEST(ViewBaseNotices, WiresFollowOnlyWhenAModuleChangedSize) {
    Canvas canvas;
    canvas.add<Box>("b", 4, Rect{0, 0, 50, 50});
    Wire& wire = canvas.add<Wire>("w", 8);
    // Still 50 by 50, only shifted by 10, so the wire is left alone. The next rectangle is 60 wide
    // and makes it follow.
    Rect moved{10, 10, 60, 60};
    canvas.view->OnChangedChildPosition(4, moved);
    EXPECT_EQ(wire.moduleMoves, 0);
    Rect resized{10, 10, 70, 60};
    canvas.view->OnChangedChildPosition(4, resized);
    EXPECT_EQ(wire.moduleMoves, 1);
}

TEST(ViewBaseNotices, HighlightMovesTheWireAndRepaintsItsAreaGrown) {
    Canvas canvas;
    fake_gui::Host host;
    canvas.view->setHost(host.root());
    canvas.add<Box>("b", 4);
    Wire& wire = canvas.add<Wire>("w", 8, Rect{10, 10, 20, 20});
    // Added after the wire, so that a move to the end of the list can be seen.
    canvas.add<Box>("c", 5);

    // A highlighted wire goes to the end of the children, where it is drawn after the others in
    // its pass. Clearing the flags sends it to the start, not back to its old place.
    canvas.view->OnChangedChildHighlight(8, 4);
    EXPECT_EQ(canvas.order(), (std::vector<std::string>{"b", "c", "w"}));
    EXPECT_EQ(wire.getHighlightFlags(), 4);
    ASSERT_EQ(host.invalidated.size(), 1u);
    // The repainted area is the wire's rectangle grown by half a unit on each side: 10 - 0.5 and
    // 20 + 0.5.
    EXPECT_EQ(host.invalidated[0].left, 9.5f);
    EXPECT_EQ(host.invalidated[0].bottom, 20.5f);

    canvas.view->OnChangedChildHighlight(8, 0);
    EXPECT_EQ(canvas.order(), (std::vector<std::string>{"w", "b", "c"}));
    canvas.view->OnChangedChildHighlight(4, 1);  // not a wire: nothing moves
    EXPECT_EQ(canvas.order(), (std::vector<std::string>{"w", "b", "c"}));
    // The host was declared after the canvas and is destroyed first, so the view has to let go of
    // it here.
    canvas.view->setHost(nullptr);
    EXPECT_EQ(host.references, 0);
}

TEST(ViewBaseChildren, RemoveModuleDeletesEveryChildOfTheHandleAfterOnePreDelete) {
    Canvas canvas;
    int preDeletes = 0;
    canvas.add<Box>("a", 6).preDeletes = &preDeletes;
    // Sits between the two children of handle 6, so the removal has to pass over it and go on.
    // Both of those share one counter, which shows that only one of them was notified.
    canvas.add<Box>("other", 7);
    canvas.add<Box>("b", 6).preDeletes = &preDeletes;
    canvas.view->RemoveModule(6);
    EXPECT_EQ(preDeletes, 1);
    EXPECT_EQ(canvas.order(), (std::vector<std::string>{"other"}));
    canvas.view->RemoveModule(99);
    EXPECT_EQ(canvas.order().size(), 1u);
}

TEST(ViewBaseChildren, RemovingTheCapturedChildLeavesNoDanglingCapture) {
    Canvas canvas;
    Box& box = canvas.add<Box>("a", 6);
    canvas.view->setCapture(&box);
    EXPECT_TRUE(box.imCaptured());
    // From here on the box may be gone, so the check below asks the view and not the child.
    canvas.view->RemoveChild(&box);
    EXPECT_EQ(canvas.view->getCapture(), nullptr);
}

TEST(ViewBaseChildren, EngineMessagesReachTheNamedModuleViewOnly) {
    Canvas canvas;
    Box& box = canvas.add<Box>("a", 6);
    // The view finds the receiver through the presenter's table of handles. Handle 77 is not in
    // it, so that message is dropped without an error.
    canvas.presenter->modules = {{6, &box}};
    SdkMessageRecord toBox{1, 0, nullptr, 6};
    SdkMessageRecord toNobody{1, 0, nullptr, 77};
    canvas.view->OnChildDspMessage(&toBox);
    canvas.view->OnChildDspMessage(&toNobody);
    EXPECT_EQ(box.messages, 1);
}

TEST(ViewBaseFaces, QueryInterfaceAnswersTheFourFacesAndReleaseDeletesAtZero) {
    auto* view = new View;
    void* out = nullptr;
    ASSERT_EQ(view->queryInterface(&vorn::api::IUnknown::guid, &out), 0);
    // The view's IUnknown is the one reached through IGraphicsRedrawClient, and both queries must
    // give the same address.
    EXPECT_EQ(out, static_cast<vorn::api::IGraphicsRedrawClient*>(view));
    ASSERT_EQ(view->queryInterface(&vorn::api::IGraphicsRedrawClient::guid, &out), 0);
    EXPECT_EQ(out, static_cast<vorn::api::IGraphicsRedrawClient*>(view));
    ASSERT_EQ(view->queryInterface(&vorn::api::IEditor::guid, &out), 0);
    EXPECT_EQ(out, static_cast<vorn::api::IEditor*>(view));
    ASSERT_EQ(view->queryInterface(&vorn::api::IInputClient::guid, &out), 0);
    EXPECT_EQ(out, static_cast<vorn::api::IInputClient*>(view));
    ASSERT_EQ(view->queryInterface(&vorn::api::IDrawingClient::guid, &out), 0);
    EXPECT_EQ(out, static_cast<vorn::api::IDrawingClient*>(view));
    EXPECT_EQ(view->queryInterface(&vorn::api::IDrawingHost::guid, &out), -2);
    // One reference from creation and five granted queries make six; the refused one adds nothing.
    // The releases therefore count from 5 down to 0, and the view must not be used after the last.
    for (int expected = 5; expected >= 0; --expected)
        EXPECT_EQ(view->release(), expected);  // ASan reports a leak or a double delete
}

TEST(ViewBaseFaces, InitReplacesAndBindsThePresenter) {
    Canvas canvas;
    EXPECT_EQ(canvas.presenter->view, canvas.view);
    auto* second = new stub::Presenter;
    canvas.view->Init(second);  // the first is deleted: ASan would see a leak
    EXPECT_EQ(canvas.view->Presenter(), second);
    // The new presenter must also learn of its view, as the first one did when the canvas was
    // built.
    EXPECT_EQ(second->view, canvas.view);
}

TEST(ViewBaseFaces, UnloadEmptiesTheCanvasAndLetsGoOfTheHosts) {
    Canvas canvas;
    fake_gui::Host host;
    canvas.view->setHost(host.root());
    canvas.add<Box>("a", 1);
    // Also needed for the order of destruction: the host goes before the canvas, so the view must
    // hold no reference to it by then.
    canvas.view->Unload();
    EXPECT_TRUE(canvas.view->children().empty());
    EXPECT_EQ(host.references, 0);
    canvas.view->invalidateRect(nullptr);  // without a host: dropped
    EXPECT_TRUE(host.invalidated.empty());
}
