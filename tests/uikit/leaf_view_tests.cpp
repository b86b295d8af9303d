/*
 * Checks the small form views by building them in a form, clicking at chosen points and reading
 * back what was drawn, reported or asked of the window. Each test assigns form->body, which
 * creates and binds the views when renderVisuals runs; clicks go in through onPointerDown, and
 * host supplies the dialogs to finish. Changes made afterwards are applied with DoUpdates and then
 * painted. Most callbacks record a value without storing it in the bound state, which shows
 * whether a view reports a choice or writes it.
 */
#include "uikit/forms.h"

#include "form_fixture.h"

#include <gtest/gtest.h>

using namespace form_fixture;
using vorn::drawing::Point;
using namespace vorn::ui::builder;

namespace {

struct LeafTest : ::testing::Test, Fixture {
    // Places a view in the form being built. It has to run inside form->body, while there is a
    // current builder, because the parent is used at once to adopt the view.
    template <class V>
    V* add(V* view, vorn::forms::primitive::Rect r) {
        view->bounds = r;
        view->parent = ThreadLocalCurrentBuilder();
        view->setDirty();
        view->parent->addChild(view);
        return view;
    }
    // Walks the form's mouse targets between the two sentinels, head and tail, which are not
    // counted themselves.
    int targetCount() {
        int n = 0;
        for (auto* i = form->mouseList::head.next; i != &form->mouseList::tail; i = i->next)
            ++n;
        return n;
    }
    // The views bind to these: the form goes first.
    ~LeafTest() override {
        // The form pointer belongs to the Fixture base, which is destroyed after the members
        // below. Releasing it here ends the views while the states they refer to still exist.
        form->release();
        form = nullptr;
    }
    vorn_forms::State<bool> ticked;
    vorn_forms::State<std::string> name{std::string("Osc")};
    vorn_forms::State<std::string> caption{std::string("first")};
    vorn_forms::State<std::string> label{std::string("Menu")};
    vorn_forms::State<std::string> entries{std::string("None=0,Cut=5,Paste=6")};
    // The values differ from the positions, so a test can tell the value 9 from the index 2.
    vorn_forms::State<std::string> items{std::string("Off=0,Low=5,High=9")};
    vorn_forms::State<int> level{5};
    vorn_forms::State<std::string> path{std::string("/tmp/a.wav")};
};

TEST_F(LeafTest, TickBoxTakesClicksAroundItsBoxAndReadOnlyTakesNone) {
    TickBox* box = nullptr;
    std::vector<bool> set;
    form->body = [&](TestForm&) {
        box = add(new TickBox, {20, 20, 30, 30});
        box->value.setSource(&ticked);
        box->setValue = [&](bool b) { set.push_back(b); };
    };
    form->renderVisuals();
    // With bounds 20..30 the active area is x 14..36 and y 20..38. The first two points are
    // opposite corners and count; the last two miss by one unit, on the left and below.
    const Point edges[] = {{14, 20}, {36, 38}, {13, 25}, {25, 39}};
    for (const Point p : edges)
        form->onPointerDown(p, 1);
    // Both clicks report true because setValue records without writing ticked, so the box is still
    // unticked at the second click.
    EXPECT_EQ(set, (std::vector<bool>{true, true})) << "l-6 .. r+6 and t .. b+8 only";

    box->readOnly = true;
    box->setDirty();
    form->DoUpdates();
    EXPECT_EQ(targetCount(), 0);
    paint();
    EXPECT_EQ(context.of("fillRoundedRectangle").size(), 1u) << "the box still draws";
    EXPECT_EQ(context.texts(), std::vector<std::string>{" "});
}

TEST_F(LeafTest, FileButtonReactsInItsTopThirteenUnitsAndReportsTheChoice) {
    std::string chosen;
    form->body = [&](TestForm&) {
        auto* button = new FileBrowseButtonView({0, 0, 20, 20});
        add(button, button->bounds);
        button->path.setSource(&path);
        button->onChanged = [&](const std::string& p) { chosen = p; };
    };
    form->renderVisuals();
    // 14 is one unit below the active strip, so no dialog may open; 13 is its lower edge and still
    // counts.
    form->onPointerDown({10, 14}, 1);
    EXPECT_EQ(host.fileDialog, nullptr);
    form->onPointerDown({10, 13}, 1);
    ASSERT_NE(host.fileDialog, nullptr);
    EXPECT_EQ(host.fileDialogType, 0);
    EXPECT_EQ(host.fileDialog->initial, "/tmp/a.wav");
    EXPECT_EQ(host.fileDialog->extension, "*");
    host.fileDialog->choose("/tmp/b.wav");
    EXPECT_EQ(chosen, "/tmp/b.wav");
    EXPECT_EQ(path.get(), "/tmp/a.wav") << "the view leaves its state to the callback";
}

TEST_F(LeafTest, ReadOnlyEditAndComboDrawNoBoxAndTakeNoClicks) {
    form->body = [&](TestForm&) {
        auto* edit = add(new TextEditView, {0, 0, 100, 20});
        edit->readOnly = true;
        auto* combo = add(new ComboBoxView, {0, 30, 100, 50});
        combo->readOnly = true;
        combo->items.setSource(&items);
        combo->value.setSource(&level);
    };
    form->renderVisuals();
    paint();
    EXPECT_TRUE(context.of("fillRoundedRectangle").empty());
    EXPECT_EQ(targetCount(), 0);
    // Level 5 selects Low=5, so a read-only combo still looks its value up.
    EXPECT_EQ(context.texts(), (std::vector<std::string>{"!!!", "Low"})) << "an unbound edit shows !!!";
}

TEST_F(LeafTest, ComboShowsTheMatchingEntryAndReportsTheChosenValue) {
    std::vector<int> selected;
    ComboBoxView* combo = nullptr;
    form->body = [&](TestForm&) {
        // The facade ends with the body, while the view it made stays in the form and takes the
        // clicks below.
        vorn::ui::ComboBox facade({0, 0, 100, 20});
        combo = facade.view;
        combo->items.setSource(&items);
        combo->value.setSource(&level);
        combo->onSelected = [&](int v) { selected.push_back(v); };
    };
    form->renderVisuals();
    paint();
    EXPECT_EQ(context.texts()[0], "Low");
    form->onPointerDown({50, 10}, 1);
    ASSERT_NE(host.menu, nullptr);
    // The combo numbers its menu entries by position and looks the value up on return, so choosing
    // 2 reports 9.
    EXPECT_EQ(host.menu->items, (std::vector<std::pair<std::string, int>>{{"Off", 0}, {"Low", 1}, {"High", 2}}));
    EXPECT_TRUE(host.menu->shown);
    host.menu->choose(2);
    form->onPointerDown({50, 10}, 1);
    host.menu->choose(7);  // not in the list
    // The id 7 has no entry and is reported as 0 instead of being dropped.
    EXPECT_EQ(selected, (std::vector<int>{9, 0}));

    level.set(9);
    form->DoUpdates();
    paint();
    EXPECT_EQ(context.texts()[0], "High") << "its value reference redraws";
}

TEST_F(LeafTest, PopupMenuReportsOnlyPositiveValues) {
    std::vector<int> selected;
    form->body = [&](TestForm&) {
        auto* menu = add(new PopupMenuView, {0, 0, 100, 20});
        menu->text.setSource(&label);
        menu->items.setSource(&entries);
        menu->onSelected = [&](int v) { selected.push_back(v); };
    };
    form->renderVisuals();
    // This menu uses the values themselves as ids and filters the answer: 0 and -1 are discarded,
    // 5 is passed on. After each click host.menu points to the menu just opened.
    for (int id : {0, 5, -1}) {
        form->onPointerDown({10, 10}, 1);
        ASSERT_NE(host.menu, nullptr);
        EXPECT_EQ(host.menu->items[1].second, 5) << "ids are the values";
        host.menu->choose(id);
    }
    EXPECT_EQ(selected, std::vector<int>{5});
}

TEST_F(LeafTest, EditingOpensTheHostFieldAndLeavesTheStateToTheCallback) {
    std::vector<std::string> edits;
    form->body = [&](TestForm&) {
        vorn::ui::TextEdit edit(name, [&](const std::string& t) { edits.push_back(t); });
        edit.view->bounds = {10, 20, 110, 40};
        edit.view->multiLine = true;
        edit.view->textAlignment = 2;
    };
    form->renderVisuals();
    form->onPointerDown({50, 30}, 1);
    ASSERT_NE(host.textEdit, nullptr);
    EXPECT_EQ(host.textEdit->text, "Osc");
    // 2 | 1 << 16 is 65538, the view's alignment 2 with bit 16 set as well.
    EXPECT_EQ(host.textEdit->alignment, 2 | 1 << 16);
    // The view spans 20..40, so a field of twice that height ends at 20 + 40 = 60. The left edge
    // moves in by 4, from 10 to 14.
    EXPECT_EQ(host.lastRect.top, 20);
    EXPECT_EQ(host.lastRect.bottom, 60) << "a multi-line field is twice the view's height";
    EXPECT_EQ(host.lastRect.left, 14);
    host.textEdit->finish("Osc 2");
    // finish sends a change and then a completion, yet the edit must be reported once.
    EXPECT_EQ(edits, std::vector<std::string>{"Osc 2"});
    EXPECT_EQ(name.get(), "Osc");
}

TEST_F(LeafTest, DialogsThatFinishAfterARebuildReachNothing) {
    int reports = 0;
    form->body = [&](TestForm&) {
        vorn::ui::TextEdit edit(name, [&](const std::string&) { ++reports; });
        edit.view->bounds = {0, 0, 100, 20};
        vorn::ui::ComboBox combo({0, 30, 100, 50});
        combo.view->items.setSource(&items);
        combo.view->value.setSource(&level);
        combo.view->onSelected = [&](int) { ++reports; };
    };
    form->renderVisuals();
    form->onPointerDown({50, 10}, 1);
    form->onPointerDown({50, 40}, 1);
    ASSERT_NE(host.textEdit, nullptr);
    ASSERT_NE(host.menu, nullptr);
    form->renderVisuals();  // the views that opened them are gone
    // The open dialogs still hold their callbacks, so these two calls do reach them; the callbacks
    // must stay silent now that the views have been replaced.
    host.textEdit->finish("late");
    host.menu->choose(1);
    EXPECT_EQ(reports, 0);
}

TEST_F(LeafTest, WithoutADialogHostEditingViewsDoNothing) {
    // offersDialogs matters only when the host is queried, so the form is detached, the flag
    // changed and the host attached again.
    form->setHost(nullptr);
    host.offersDialogs = false;
    form->setHost(static_cast<vorn::api::IDrawingHost*>(&host));
    form->body = [&](TestForm&) {
        vorn::ui::TextEdit edit(path, [](const std::string&) {});
        edit.view->bounds = {0, 0, 100, 20};
    };
    form->renderVisuals();
    form->onPointerDown({50, 10}, 1);
    EXPECT_EQ(host.textEdit, nullptr);
}

TEST_F(LeafTest, ToggleSwitchWritesItsStateAndLabelsShowWhatTheyAreBoundTo) {
    TextLabelView* shown = nullptr;
    int observed = 0;
    ticked.addObserver([&] { ++observed; });
    form->body = [&](TestForm&) {
        vorn::ui::ToggleSwitch toggle("Mute", ticked);
        toggle.view->bounds = {0, 0, 100, 20};
        vorn::ui::Label unbound({0, 30, 100, 44});
        shown = unbound.view;
        shown->text.setSource(&caption);
    };
    form->renderVisuals();
    form->onPointerDown({90, 10}, 1);  // the square (80..100)
    // If the caption took clicks, this one would toggle back, leaving ticked false after two
    // notifications.
    form->onPointerDown({10, 10}, 1);  // the caption takes no clicks
    EXPECT_TRUE(ticked.get());
    EXPECT_EQ(observed, 1);
    caption.set("second");
    form->DoUpdates();
    paint();
    const auto texts = context.texts();
    EXPECT_EQ(texts, (std::vector<std::string>{"Mute", "\xE2\x9C\x93", "first"}))
        << "a label's reference has no redraw callback";
}

}  // namespace
