/*
 * Exercises a form from outside, through the calls a host makes: interface queries, pointer and
 * key events, timer ticks and painting. Most form tests set a body, call renderVisuals() to build
 * the views, send events and compare the probes' counters with what the host double recorded. The
 * last two tests need no form: one checks UTF-8 encoding, the other how facade objects nest
 * through their scopes.
 */
#include "uikit/forms.h"

#include "form_fixture.h"

#include <gtest/gtest.h>

using namespace form_fixture;
using vorn::drawing::Point;

namespace {

struct FormTest : ::testing::Test, Fixture {};

TEST_F(FormTest, HandsOutItsThreeFacesAndDeletesItselfAtZero) {
    void* out = nullptr;
    EXPECT_EQ(form->queryInterface(&vorn::api::IUnknown::guid, &out), 0);
    EXPECT_EQ(out, static_cast<vorn::api::IEditor*>(form));
    EXPECT_EQ(form->queryInterface(&vorn::api::IInputClient::guid, &out), 0);
    EXPECT_EQ(out, static_cast<vorn::api::IInputClient*>(form));
    EXPECT_EQ(form->queryInterface(&vorn::api::IDrawingClient::guid, &out), 0);
    EXPECT_EQ(out, static_cast<vorn::api::IDrawingClient*>(form));
    // A non-null start value shows that a refused query leaves the out pointer alone.
    void* untouched = &out;
    EXPECT_EQ(form->queryInterface(&vorn::api::IDialogHost::guid, &untouched), -2);
    EXPECT_EQ(untouched, &out);
    // The fixture's reference and three successful queries make four. This release leaves 3 and
    // the next two leave only the fixture's own.
    EXPECT_EQ(form->release(), 3);
    form->release();
    form->release();

    // Views go before the environment's states: the label's reference unbinds from a live state.
    bool deleted = false;
    form->deleted = &deleted;
    form->body = [](TestForm& f) {
        vorn::ui::Label label({0, 0, 100, 20});
        f.environment.reg(label.view->text, "caption");
    };
    form->renderVisuals();
    EXPECT_EQ(form->release(), 0);
    EXPECT_TRUE(deleted);
    // The form is gone, so the fixture's destructor must find null and skip its release.
    form = nullptr;
}

TEST_F(FormTest, DragCaptureGetsMovesWhileHoverStaysFrozen) {
    Probe* target = nullptr;
    std::vector<vorn::drawing::Size> drags;
    form->body = [&](TestForm&) {
        target = probe({0, 0, 50, 50});
        target->onClick = [&](const vorn::forms::primitive::PointerEvent* e) {
            e->boss->captureMouse([&](vorn::drawing::Size s) { drags.push_back(s); });
        };
    };
    form->renderVisuals();
    form->onPointerMove({10, 10}, 0);
    // The move before the press already hovered the target and counted as a move; later checks
    // compare against this number.
    const int moved = target->moves;
    EXPECT_EQ(form->onPointerDown({10, 10}, 1), 0);
    EXPECT_EQ(host.captures, 1);
    form->onPointerMove({13, 14}, 0);
    form->onPointerMove({114, 12}, 0);  // outside the target: still the drag's
    ASSERT_EQ(drags.size(), 2u);
    // Each size is the step since the previous pointer position, not since the press: (13,14) -
    // (10,10) is (3,4), then (114,12) - (13,14) is (101,-2).
    EXPECT_EQ(drags[0].width, 3);
    EXPECT_EQ(drags[0].height, 4);
    EXPECT_EQ(drags[1].width, 101);
    EXPECT_EQ(drags[1].height, -2);
    EXPECT_EQ(target->moves, moved);
    EXPECT_EQ(target->hovers, std::vector<bool>{true}) << "no un-hover during the drag";
    form->onPointerUp({114, 12}, 0);
    EXPECT_EQ(host.releases, 1);
    // Once the button is up, moves reach the target under the pointer again and the drag callback
    // stays silent.
    form->onPointerMove({20, 20}, 0);
    EXPECT_EQ(target->moves, moved + 1);
    EXPECT_EQ(drags.size(), 2u);
    EXPECT_EQ(form->onPointerDown({500, 500}, 1), 0) << "nothing there, still handled";
}

TEST_F(FormTest, TicksRenderOnlyWhatIsDirtyAndAThemeChangeRendersTheTopLevel) {
    Probe* top = nullptr;
    Probe* nested = nullptr;
    form->body = [&](TestForm&) {
        top = probe({0, 0, 10, 10});
        vorn::ui::builder::ViewParent::Initializer init;
        init.rowHeight = 10;
        vorn::ui::Grid grid(init, {0, 20, 10, 20});
        nested = probe({});
    };
    form->renderVisuals();
    // Drops what the first render invalidated, so anything found after the two ticks came from the
    // ticks.
    host.invalidated.clear();
    vorn::TimerManager::instance().pump(16);
    vorn::TimerManager::instance().pump(16);
    EXPECT_EQ(top->renders, 1);
    EXPECT_TRUE(host.invalidated.empty()) << "an idle tick does nothing";

    // Raising the version stands for a theme change. The next tick takes the top probe from 1
    // render to 2, while the one inside the grid stays at 1.
    ++vorn::ui::themeVersion();
    vorn::TimerManager::instance().pump(16);
    EXPECT_EQ(top->renders, 2);
    EXPECT_EQ(nested->renders, 1) << "only the top-level views are marked";
}

TEST_F(FormTest, RenderVisualsTwiceLeavesOneSetAndPaintsOnlyWhatTheClipShows) {
    form->body = [](TestForm&) {
        probe({0, 0, 10, 10});
        probe({0, 2000, 10, 2010});
    };
    form->renderVisuals();
    form->renderVisuals();
    EXPECT_EQ(form->children.size(), 2u);
    int visuals = 0;
    // The lists run between two sentinels, head and tail, which are not counted. The names are
    // qualified because the form has both lists as bases. Leftovers from the first render would
    // make each count 4 instead of 2.
    for (auto* v = form->displayList::head.next; v != &form->displayList::tail; v = v->next)
        ++visuals;
    int targets = 0;
    for (auto* i = form->mouseList::head.next; i != &form->mouseList::tail; i = i->next)
        ++targets;
    EXPECT_EQ(visuals, 2);
    EXPECT_EQ(targets, 2);
    paint();
    // The probe at y = 2000 is in the list but outside the clip, so only the first one is filled.
    EXPECT_EQ(context.of("fillRectangle").size(), 1u);
    EXPECT_EQ(context.count, 1) << "the wrapper gave its reference back";
}

TEST_F(FormTest, KeysGoToTheHandlerAsUtf8AndDetachingStopsInvalidations) {
    // With no handler set yet, a key press is still answered with 0.
    EXPECT_EQ(form->onKeyPress(L'x'), 0);
    std::vector<std::string> typed;
    form->setKeyboardHandler([&](std::string s) { typed.push_back(std::move(s)); });
    form->onKeyPress(L'\u00E9');
    EXPECT_EQ(typed, std::vector<std::string>{"\xC3\xA9"});

    form->setHost(nullptr);
    // The one reference left is the host's own.
    EXPECT_EQ(host.count, 1) << "every host face released";
    form->redraw();
    form->Invalidate({0, 0, 1, 1});
    EXPECT_TRUE(host.invalidated.empty());
}

TEST(ToUtf8, EncodesWithoutTheLocaleAndReplacesInvalidCodePoints) {
    // 0x110000 is one past the last code point and 0xD800 is a lone surrogate; both become U+FFFD,
    // EF BF BD in UTF-8. The first case relies on a 32-bit wchar_t, as on Linux.
    struct Case {
        std::wstring text;
        std::string utf8;
    } cases[] = {
        {L"", ""},
        {L"plain ascii", "plain ascii"},
        {L"\u20AC", "\xE2\x82\xAC"},
        {std::wstring(1, static_cast<wchar_t>(0x110000)), "\xEF\xBF\xBD"},
        {std::wstring(1, static_cast<wchar_t>(0xD800)), "\xEF\xBF\xBD"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vorn::unicode::to_utf8(c.text), c.utf8);
}

TEST(Facades, NestByBlockScope) {
    vorn::ui::builder::ViewParent root;
    // Facades attach their views to this thread's current builder, so the root is installed by
    // hand where a form would normally do so.
    vorn::ui::builder::ThreadLocalCurrentBuilder() = &root;
    vorn::ui::builder::ViewParent::Initializer column;
    vorn::ui::builder::Grid* outer = nullptr;
    {
        vorn::ui::Grid g1(column);
        outer = static_cast<vorn::ui::builder::Grid*>(root.children[0].get());
        vorn::ui::Label a("a", {0, 0, 10, 14});
        vorn::ui::Label b("b", {0, 0, 10, 14});
        {
            column.orientation = 1;
            vorn::ui::Grid g2(column);
            vorn_forms::State<bool> on;
            vorn::ui::ToggleSwitch toggle("on", on);
            // While g2 is in scope new views go into it: the outer grid has two labels and the
            // inner grid, and the toggle is the inner grid's only child.
            EXPECT_EQ(outer->children.size(), 3u);
            EXPECT_EQ(static_cast<vorn::ui::builder::Grid*>(outer->children[2].get())->children.size(), 1u);
            // The toggle's view is bound to `on`, which ends with this block, while the view would
            // live on in the root's tree. It is removed while the state still exists.
            static_cast<vorn::ui::builder::Grid*>(outer->children[2].get())->children.clear();
        }
        vorn::ui::Spacer spacer({0, 0, 10, 1});
        // Leaving the block made the outer grid current again, so the spacer becomes its fourth
        // child.
        EXPECT_EQ(outer->children.size(), 4u);
        EXPECT_EQ(a.view->ownedStates.size(), 1u);
        EXPECT_EQ(b.view->text.get(), "b");
        EXPECT_EQ(outer->children[1].get(), b.view);
        EXPECT_TRUE(b.view->dirty);
    }
    EXPECT_EQ(vorn::ui::builder::ThreadLocalCurrentBuilder(), &root);
    EXPECT_EQ(root.children.size(), 1u);
    // `root` is a local; a pointer left here would dangle for later tests on this thread.
    vorn::ui::builder::ThreadLocalCurrentBuilder() = nullptr;
}

}  // namespace
