/*
 * Lets a test describe a form's content as a lambda and then drive it by hand. Fixture owns one
 * reference to the form and attaches it to the host double; rendering calls the lambda, where
 * probe() adds views that log their renders, clicks, moves and hovers. paint() draws into a
 * recording context that is cleared first, so it holds one paint's calls.
 */
#pragma once
// A form whose Body() the test supplies, attached to a recording host.

#include "uikit/forms.h"

#include "host_doubles.h"
#include "recording_context.h"

#include <functional>

namespace form_fixture {

struct TestForm : vorn::ui::Form {
    void Body() override {
        if (body)
            body(*this);
    }
    // The flag belongs to the test and must outlive the form.
    ~TestForm() override {
        if (deleted != nullptr)
            *deleted = true;
    }
    std::function<void(TestForm&)> body;
    bool* deleted = nullptr;
    using Form::environment;
};

/// Counts renders; clicks call `onClick` and may start a drag.
struct Probe : vorn::ui::builder::LeafView {
    using LeafView::LeafView;
    void Render(vorn_forms::Environment*, vorn::forms::primitive::Canvas& into) const override {
        ++renders;
        auto* style = new vorn::forms::primitive::ShapeStyle;
        into.add(style);
        into.add(new vorn::forms::primitive::Rectangle(bounds, style));
        auto* target = new vorn::forms::primitive::RectangleMouseTarget(bounds);
        // The handlers capture the probe itself, so they may run only while it is alive.
        target->pointerDownHandler = [this](const vorn::forms::primitive::PointerEvent* e) {
            if (onClick)
                onClick(e);
        };
        target->pointerMoveHandler = [this](vorn::drawing::Point) { ++moves; };
        target->hoverHandler = [this](bool on) { hovers.push_back(on); };
        into.add(target);
    }
    std::function<void(const vorn::forms::primitive::PointerEvent*)> onClick;
    mutable int renders = 0;
    mutable int moves = 0;
    mutable std::vector<bool> hovers;
};

/// Adds a probe to the current builder parent.
inline Probe* probe(vorn::forms::primitive::Rect r) {
    auto* view = new Probe(r);
    // Needs a current builder, as inside a form's body. The parent is set before setDirty so that
    // the mark can climb; the parent then owns the view and the returned pointer is borrowed.
    view->parent = vorn::ui::builder::ThreadLocalCurrentBuilder();
    view->setDirty();
    view->parent->addChild(view);
    return view;
}

struct Fixture {
    Fixture() {
        form->setHost(static_cast<vorn::api::IDrawingHost*>(&host));
    }
    ~Fixture() {
        // A test that has already released the last reference must set `form` to null, or it would
        // be released twice here.
        if (form != nullptr)
            form->release();
    }
    void paint() {
        context.calls.clear();
        form->render(&context);
    }
    host_doubles::Host host;  // outlives the form
    recording::Context context;
    TestForm* form = new TestForm;
};

}  // namespace form_fixture
