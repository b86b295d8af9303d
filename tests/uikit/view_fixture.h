#pragma once
// A stand-in for a form's lists and a leaf view that counts its renders.

#include "uikit/builders.h"

#include <vector>

namespace view_fixture {

using namespace vorn::forms::primitive;
using vorn::ui::builder::View;

/// Holds one display list and one mouse list, as a form does.
struct Lists : IVisualParent, IMouseParent {
    void Invalidate(Rect r) const override { invalidated.push_back(r); }
    vorn_forms::Environment* getEnvironment() override { return &environment; }
    displayList* getDisplayList() override { return &visuals; }
    Matrix3x2 getTransform() const override { return {}; }
    void captureMouse(Interactor*) override {}
    mouseList* getMouseTargetList() override { return &targets; }

    /// The bounds of the listed visuals, head to tail.
    std::vector<Rect> visualBounds() const {
        std::vector<Rect> found;
        for (const Visual* v = visuals.head.next; v != &visuals.tail; v = v->next)
            found.push_back(v->LayoutRect());
        return found;
    }
    int targetCount() const {
        int n = 0;
        for (const Interactor* i = targets.head.next; i != &targets.tail; i = i->next)
            ++n;
        return n;
    }

    vorn_forms::Environment environment;
    displayList visuals;
    mouseList targets;
    mutable std::vector<Rect> invalidated;
};

/// A view that draws its bounds and takes clicks there.
struct Box : View {
    explicit Box(Rect r = {}) : bounds(r) {}
    Rect getBounds() const override { return bounds; }
    void setBounds(Rect r) override { bounds = r; }
    void Render(vorn_forms::Environment*, Canvas& into) const override {
        ++renders;
        if (empty)
            return;
        auto* style = new ShapeStyle;
        into.add(style);
        into.add(new Rectangle(bounds, style));
        auto* target = new RectangleMouseTarget(bounds);
        target->pointerDownHandler = [](const PointerEvent*) {};
        into.add(target);
    }
    Rect bounds;
    bool empty = false;
    mutable int renders = 0;
};

}  // namespace view_fixture
