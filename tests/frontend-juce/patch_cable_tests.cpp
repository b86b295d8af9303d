// Patch cables drawn, bounded and hit-tested with the JUCE drawing factory,
// offscreen.

#include "editor/ModuleView.h"
#include "editor/PatchCableView.h"
#include "editor/stub_presenter.h"
#include "foundation/vorn_host_api.h"
#include "frontend-juce/VornJuceHost.h"

#include "juce_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using vorn::drawing::Point;
using vorn::drawing::Rect;
using vorn::drawing::Size;
using juce_test::adopt;
using juce_test::Ref;

/// A window stand-in that draws with one JUCE factory and takes the capture.
class Host final : public vorn::api::IDrawingHost, public vorn::api::IInputHost {
public:
    explicit Host(vorn::jucegfx::Factory& f) : factory(f) {}
    // Gives 0 for the two interfaces it knows and -2, with a null pointer, for others. The casts
    // matter: the two bases lie at different addresses inside the object, so a plain this would
    // hand out the wrong one.
    vorn::ReturnCode queryInterface(const vorn::api::Guid* iid, void** out) override {
        *out = nullptr;
        if (*iid == vorn::api::IDrawingHost::guid)
            *out = static_cast<vorn::api::IDrawingHost*>(this);
        else if (*iid == vorn::api::IInputHost::guid)
            *out = static_cast<vorn::api::IInputHost*>(this);
        return *out != nullptr ? 0 : -2;
    }
    // The count is a constant because the fixture owns the host as a member; no release may delete
    // it.
    std::int32_t addRef() override { return 1; }
    std::int32_t release() override { return 1; }
    vorn::ReturnCode getDrawingFactory(vorn::api::IUnknown** out) override {
        *out = &factory;
        return 0;
    }
    vorn::ReturnCode invalidateRect(const Rect*) override { return 0; }
    vorn::ReturnCode invalidateMeasure() override { return 0; }
    float getRasterizationScale() override { return 1.0f; }
    vorn::ReturnCode setCapture() override { return 0; }
    vorn::ReturnCode getCapture(bool& captured) override {
        captured = false;
        return 0;
    }
    vorn::ReturnCode releaseCapture() override { return 0; }

    vorn::jucegfx::Factory& factory;
};

class Canvas final : public MV2::ViewBase {
public:
    Canvas() : ViewBase({1000.0f, 1000.0f}) {}
    using ViewBase::AddChild;
    void BuildModules(Json::Value*, std::map<int, MV2::ModuleView*>&) override {}
    int getViewType() override { return 128; }
    std::string getSkinName() override { return "default"; }
    // The canvas makes no cables itself; the tests add theirs through cable() or construct them
    // directly.
    MV2::ConnectorViewBase* createCable(MV2::CableType, int, int) override { return nullptr; }
    // Records the repaint requests of the children instead of passing them on, so that a test can
    // count them and check their rectangles.
    void ChildInvalidateRect(const Rect& r) override { invalidated.push_back(r); }
    std::vector<Rect> invalidated;
};

/// A module whose only pin sits at a chosen point.
class Jack final : public MV2::ModuleView {
public:
    // The handle must match the key under which the fixture enters the jack in the presenter.
    Jack(Canvas& canvas, int h, Point p) : ModuleView(nullptr, &canvas), pin(p) { handle = h; }
    // Ignores the cable type and the pin index, so changing the pin member is all a test needs to
    // move a cable's end.
    Point getConnectionPoint(MV2::CableType, int) override { return pin; }
    bool isShown() override { return shown; }
    void render(Graphics&) override {}
    std::unique_ptr<MV2::IViewChild> createAdorner(MV2::ViewBase*) override { return nullptr; }
    bool isRackModule() override { return false; }
    Point pin;
    bool shown = true;
};

class PatchCables : public testing::Test {
protected:
    PatchCables() : host(factory) {
        presenter = new stub::Presenter;
        canvas->Init(presenter);
        // Host has two interface bases; the cast states which of them the canvas receives.
        canvas->setHost(static_cast<vorn::api::IDrawingHost*>(&host));
        a = add<Jack>(*canvas, 1, Point{100, 100});
        b = add<Jack>(*canvas, 2, Point{300, 100});
        // The keys repeat the handles given to the jacks just above; cable() names its two ends by
        // these numbers.
        presenter->modules = {{1, a}, {2, b}};
    }
    ~PatchCables() override {
        // The host is detached while the canvas surely exists, since release() may destroy it.
        // This body runs before the members are destroyed, so the host and the factory are still
        // alive during both calls.
        canvas->setHost(nullptr);
        canvas->release();
    }
    template <class T, class... Args>
    T* add(Args&&... args) {
        // The canvas takes ownership; the pointer returned is borrowed and good only as long as
        // the canvas keeps the child.
        return static_cast<T*>(canvas->AddChild(std::make_unique<T>(std::forward<Args>(args)...)));
    }
    /// A cable from jack 1 to jack 2, laid out as the list update does.
    MV2::PatchCableView* cable(int colour = 0) {
        auto* c = add<MV2::PatchCableView>(canvas, 1, 1, 2, 0, colour);
        Size desired;
        c->measure({100000, 100000}, &desired);
        c->arrange({0, 0, desired.width, desired.height});
        return c;
    }
    Ref<vorn::drawing::api::IBitmapRenderTarget> target(int size = 400) {
        vorn::drawing::api::IBitmapRenderTarget* made = nullptr;
        EXPECT_EQ(factory.createCpuRenderTarget({static_cast<std::uint32_t>(size), static_cast<std::uint32_t>(size)},
                                                0, &made, 0.0f),
                  0);
        return adopt(made);
    }
    static juce::Colour pixel(vorn::drawing::api::IBitmapRenderTarget* t, int x, int y) {
        // The cast to a reference throws std::bad_cast if the target is not the JUCE one, so a
        // wrong target cannot pass as an empty pixel.
        return dynamic_cast<vorn::jucegfx::BitmapRenderTarget&>(*t).image().getPixelAt(x, y);
    }

    // Declared before the host, which keeps a reference to it; the members are built in this order
    // and destroyed in reverse.
    vorn::jucegfx::Factory factory;
    Host host;
    // On the heap because it is given up through release() in the destructor, not by delete.
    Canvas* canvas = new Canvas;
    stub::Presenter* presenter;
    Jack* a;
    Jack* b;
};

// Ends at (100, 100) and (300, 100): the cubic sags to y 115 in the middle.
TEST_F(PatchCables, BoundsAreTheDroopingStrokeWidenedBySix) {
    const MV2::PatchCableView* c = cable();
    EXPECT_EQ(c->from.x, 100.0f);
    EXPECT_EQ(c->to.x, 300.0f);
    const Rect r = const_cast<MV2::PatchCableView*>(c)->getClipArea();
    // A stroke six wide reaches three units to each side of the curve: 100 - 3 = 97 at the left
    // and top, 300 + 3 = 303 at the right, and 115 + 3 = 118 at the bottom.
    EXPECT_NEAR(r.left, 97.0f, 0.5f);
    EXPECT_NEAR(r.top, 97.0f, 0.5f);
    EXPECT_NEAR(r.right, 303.0f, 0.5f);
    EXPECT_NEAR(r.bottom, 118.0f, 0.5f);
}

TEST_F(PatchCables, IsHitOnlyOnItsStrokeNearAnEndAndNeverWithShiftOrControl) {
    MV2::PatchCableView* c = cable();
    // The misses each fail for one reason. (200, 115) lies on the curve but 100 units from either
    // end along x; (100, 112) is inside the bounds, which reach down to 118, but off the stroke;
    // (90, 100) is left of the bounds at 97. The two hits beside the ends are almost 8 units away
    // from them.
    const struct {
        const char* what;
        Point p;
        int flags;
        // 0 means hit and -1 means missed.
        int result;
    } cases[] = {
        {"on the from end", {100, 100}, 0, 0},
        {"on the stroke near the from end", {105.6f, 105.4f}, 0, 0},
        {"on the stroke near the to end", {294.4f, 105.4f}, 0, 0},
        {"on the stroke mid-way", {200, 115}, 0, -1},
        {"near the end, off the stroke", {100, 112}, 0, -1},
        {"with Shift", {100, 100}, 0x10000, -1},
        {"with Control", {100, 100}, 0x20000, -1},
        {"outside the bounds", {90, 100}, 0, -1},
    };
    for (const auto& k : cases)
        EXPECT_EQ(c->hitTest(k.p, k.flags), k.result) << k.what;
}

TEST_F(PatchCables, AHiddenModuleHidesTheCableUnlessAnEndIsDragged) {
    MV2::PatchCableView* c = cable();
    b->shown = false;
    // Changing the jack's flag does not tell the cable; this call makes it look at its modules
    // again.
    c->OnVisibilityUpdate();
    EXPECT_FALSE(c->visible);
    EXPECT_EQ(c->hitTest({100, 100}, 0), -1);
    auto t = target();
    // Both renders go to this one target. The first must leave it empty, so the opaque pixel found
    // later can only come from the second.
    vorn::drawing::Graphics g(t.get());
    c->render(g);
    EXPECT_EQ(pixel(t.get(), 200, 115).getAlpha(), 0);

    // The end is dragged from where it already is, so the curve still passes through (200, 115)
    // and the same pixel can be checked again.
    c->startDrag(1, {300, 100});
    EXPECT_TRUE(c->visible);
    c->render(g);
    EXPECT_EQ(pixel(t.get(), 200, 115).getAlpha(), 255);
    // Ends the capture that goes with the drag before the fixture takes the canvas down.
    canvas->releaseCapture();
}

TEST_F(PatchCables, HoverDrawsABlackEdgeAndAWhiteHighlightOverTheOpaqueColour) {
    // Colour 5 is stored as given and drawn as colour 0, #00B56E: no red at all.
    MV2::PatchCableView* c = cable(5);
    EXPECT_EQ(c->colorIndex, 5);
    auto plain = target();
    vorn::drawing::Graphics g(plain.get());
    c->render(g);
    // A cable at rest is half transparent. Its stroke of width 4 around y 115 covers 113 to 117,
    // so row 114 is fully inside and row 117 just outside.
    EXPECT_NEAR(pixel(plain.get(), 200, 114).getAlpha(), 128, 2);
    EXPECT_EQ(pixel(plain.get(), 200, 114).getRed(), 0);
    EXPECT_GT(pixel(plain.get(), 200, 114).getGreen(), 0);
    EXPECT_EQ(pixel(plain.get(), 200, 117).getAlpha(), 0);  // outside width 4

    c->setHover(true);
    // A fresh target, because the half-transparent pixels of the first drawing would mix into the
    // values read here.
    auto hovered = target();
    vorn::drawing::Graphics h(hovered.get());
    c->render(h);
    EXPECT_EQ(pixel(hovered.get(), 200, 115).getAlpha(), 255);
    EXPECT_EQ(pixel(hovered.get(), 200, 115).getRed(), 0);
    // The hovered edge is six wide and covers 112 to 118, which takes in row 117, while the
    // coloured stroke stops at 117. No green in an opaque pixel therefore means the black edge.
    const juce::Colour edge = pixel(hovered.get(), 200, 117);  // inside width 6 only
    EXPECT_EQ(edge.getAlpha(), 255);
    EXPECT_EQ(edge.getGreen(), 0);
    // The cable's colour has no red, so red in this row can come only from the white highlight.
    EXPECT_GT(pixel(hovered.get(), 200, 113).getRed(), 60);  // the highlight, one unit up
}

TEST_F(PatchCables, OneFactorySharesOneBrushSetUntilItsLastUserIsGone) {
    // A weak pointer, so that the test does not keep the brushes alive itself; whether it has
    // expired tells whether the cables have let go.
    std::weak_ptr<MV2::sharedGraphicResources_patchcables> first;
    {
        // A second canvas shows that the sharing goes by the factory behind the render target and
        // not by the view a cable belongs to.
        auto other = std::make_unique<Canvas>();
        MV2::PatchCableView here(canvas, 1, 1, 2, 0, 0);
        MV2::PatchCableView there(other.get(), 1, 1, 2, 0, 0);
        auto t1 = target(8);
        auto t2 = target(8);
        vorn::drawing::Graphics g1(t1.get());
        vorn::drawing::Graphics g2(t2.get());
        // The pointer returned here is gone after this statement, so the set survives only because
        // the cables hold on to it.
        first = here.getDrawingResources(g1);
        EXPECT_EQ(there.getDrawingResources(g2), first.lock());
        ASSERT_NE(first.lock(), nullptr);
        EXPECT_FALSE(first.lock()->colours[4].halfTransparent.isNull());
    }
    EXPECT_TRUE(first.expired());
    // Asking again after the set has gone must build a new one, not return the expired entry.
    MV2::PatchCableView later(canvas, 1, 1, 2, 0, 0);
    auto t = target(8);
    vorn::drawing::Graphics g(t.get());
    EXPECT_NE(later.getDrawingResources(g), nullptr);
}

TEST_F(PatchCables, AModuleMoveRepaintsOnlyWhenAnEndReallyMoves) {
    MV2::PatchCableView* c = cable();
    ASSERT_EQ(canvas->invalidated.size(), 1u);  // the first bounds
    const Rect before = c->getClipArea();

    // The jacks have not moved, so the ends come out the same and no repaint may be asked for.
    c->OnModuleMoved();
    EXPECT_EQ(canvas->invalidated.size(), 1u);

    b->pin = {300, 200};
    c->OnModuleMoved();
    ASSERT_EQ(canvas->invalidated.size(), 2u);
    // One rectangle covers the old and the new stroke, widened by half a unit, so the old drawing
    // is erased in the same repaint. The top comes from the old bounds, as the from end stays at y
    // 100, and the bottom from the new ones, as the other end went down to 200.
    const Rect both = canvas->invalidated.back();
    const Rect after = c->getClipArea();
    EXPECT_EQ(both.left, std::min(before.left, after.left) - 0.5f);
    EXPECT_EQ(both.top, before.top - 0.5f);
    EXPECT_EQ(both.bottom, after.bottom + 0.5f);
    EXPECT_EQ(c->to.y, 200.0f);
}

}  // namespace
