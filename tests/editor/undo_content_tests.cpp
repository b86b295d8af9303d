// Undo and Redo through the started application as a person reaches them: the
// properties panel's commits and the canvas's edit commands, each sequence judged
// by the design's project form before and after the undone step.

#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/app_fixture.h"
#include "document/CUG.h"
#include "document/CommandMgr.h"
#include "document/checkpoint.h"
#include "document/plug4.h"
#include "editor/MfcDocPresenter.h"
#include "editor/PropertiesBrowser.h"
#include "editor/canvas_fixture.h"
#include "editor/recording_menu.h"
#include "editor/view_tree.h"
#include "uikit/host_doubles.h"
#include "uikit/recording_context.h"

namespace {

using namespace vorn::ui::builder;

// Starts the application for each test, with undo on, a panel arranged on a host double and a new
// design. Tests keep handles rather than pointers across undo and redo, because a restore can
// replace the objects, and look them up again through object().
class UndoContent : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        start();
        app->headless = true;
        app->SetUndoEnabled(true);
        panel = new PropertiesBrowser(app.get());
        panel->setHost(static_cast<vorn::api::IDrawingHost*>(&host));
        const vorn::drawing::Rect area{0, 0, 270, 600};
        panel->arrange(&area);
        panel->Init();
        app->OnFileNew2();
    }
    // The panel and the canvases were built on the application and its document, so they are
    // released before the base fixture takes those down.
    void TearDown() override {
        panel->release();
        for (canvas::View* view : views)
            view->release();
        AppTest::TearDown();
    }

    CommandMgr& history() { return *app->undoHistory(); }
    CContainer* design() { return app->Document()->root(); }
    /// The project form, without which view was selected last: the canvases of the test select one.
    std::string text() {
        std::string form = ProjectSnapshot(*app->Document()).text();
        for (const char* name : {" SelectedViewHandle=\"", " SelectedViewType=\""})
            if (const std::size_t at = form.find(name); at != std::string::npos)
                form.erase(at, form.find('"', at + std::strlen(name)) + 1 - at);
        return form;
    }
    // Looks the handle up afresh on each call. The result is null when the handle has no object or
    // the object is of another type, so a test can also use it to check that a module is gone.
    template <class T = CUG>
    T* object(int32_t handle) {
        return dynamic_cast<T*>(app->Document()->handleOwner()->HandleToObjectWithNull(handle));
    }
    /// A canvas on the container, as a window opens one: a restore rebuilds every container, so a
    /// step after one takes a new canvas.
    MV2::MfcDocPresenter& canvasOn(CContainer* container) {
        auto* view = new canvas::View(256);
        auto* presenter = new MV2::MfcDocPresenter(container, 256, nullptr);
        view->Init(presenter);
        // The view is kept until TearDown and holds the presenter, so the returned reference stays
        // usable through the test, even if the container it shows has since been rebuilt.
        views.push_back(view);
        return *presenter;
    }
    MV2::MfcDocPresenter& canvas() { return canvasOn(design()); }
    // Places the module at a height of 100 and returns its handle. Without a container it goes to
    // the top level of the design.
    int32_t insert(const wchar_t* id, float x, CContainer* into = nullptr) {
        return (into ? canvasOn(into) : canvas()).AddModule(id, {x, 100.0f});
    }
    /// The index of the module's first audio pin of that direction; an IO module's spare takes either.
    static int32_t audioPin(CUG* module, EDirection direction) {
        int32_t spare = -1;
        for (int32_t i = 0; i < module->plugCount(); ++i) {
            IPlug* p = module->GetPlug(i);
            if (p->isUiPlug() || p->getDatatype() != DT_AUDIO)
                continue;
            if (p->GetDirection() == direction)
                return i;
            // A spare is only the fallback: a later pin with the right direction still wins. With
            // neither, the result is -1. The filter above applies to spares too, so one that is
            // not audio is passed over.
            if (spare < 0 && p->isUnusedSpare())
                spare = i;
        }
        return spare;
    }
    // Both handles must name existing modules, since audioPin uses them without a check. The pins
    // are looked up on each call because the modules may have changed since the last wire.
    bool connect(MV2::MfcDocPresenter& on, int32_t from, int32_t to) {
        return on.AddConnector(from, audioPin(object(from), DR_OUT), to, audioPin(object(to), DR_IN), false);
    }
    // Clicks on a canvas of the module's own parent, so it also works for modules inside a
    // container. The module has to exist.
    void select(int32_t handle) { canvasOn(object(handle)->parent).ObjectClicked(handle, 0); }

    // The panel as a person edits it: the module shown, a field committed.
    void showAndPaint(CUG* module) {
        module->OnProperty();
        // Drops earlier drawing calls so that the recording holds this paint alone.
        context.calls.clear();
        panel->render(&context);
    }
    // Takes the first text field found in the panel as the title, and so depends on the title
    // coming before the value rows. Null means that the panel shows no text field.
    TextEditView* titleField(CUG* module) {
        showAndPaint(module);
        std::vector<TextEditView*> edits;
        collectViews(*panel, edits);
        return edits.empty() ? nullptr : edits.front();
    }
    // A row is a grid with the label as first child and the editor as second. The first label that
    // matches ends the search, so a row whose second child is not a text field gives null, just as
    // a missing row does.
    TextEditView* valueField(CUG* module, const std::string& row) {
        showAndPaint(module);
        std::vector<Grid*> grids;
        collectViews(*panel, grids);
        for (Grid* grid : grids) {
            if (grid->children.size() < 2)
                continue;
            auto* name = dynamic_cast<TextLabelView*>(grid->children[0].get());
            if (name != nullptr && name->text.get() == row)
                return dynamic_cast<TextEditView*>(grid->children[1].get());
        }
        return nullptr;
    }

    host_doubles::Host host;
    recording::Context context;
    PropertiesBrowser* panel = nullptr;
    std::vector<canvas::View*> views;
};

}  // namespace

TEST_F(UndoContent, PanelCommitsAreStepsNamedForWhatTheyChangeAndALaterStepsUndoKeepsThem) {
    // Each with the oscillator selected and copied.
    const struct {
        const wchar_t* step;
        MV2::PresenterCommand command;
    } steps[] = {{L"Cut", MV2::PresenterCommand::Cut},
                 {L"Delete", MV2::PresenterCommand::Delete},
                 {L"Paste", MV2::PresenterCommand::Paste},
                 {L"Containerize", MV2::PresenterCommand::Containerize}};
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string(step.step, step.step + std::wcslen(step.step)));
        // A new design for each command, so that no step or module of the previous round takes
        // part.
        app->OnFileNew2();
        const int32_t tone = insert(L"Oscillator", 100);
        const int32_t filter = insert(L"1 Pole LP", 300);
        ASSERT_NE(object(filter), nullptr);

        TextEditView* title = titleField(object(filter));
        ASSERT_NE(title, nullptr);
        title->onChanged("LP Two");
        EXPECT_EQ(history().undoText, L"Undo Rename");
        TextEditView* pitch = valueField(object(filter), "Pitch");
        ASSERT_NE(pitch, nullptr);
        pitch->onChanged("4.5");
        EXPECT_EQ(history().undoText, L"Undo Set Value");
        const std::size_t recorded = history().history().size();
        // Commits the value already there; the size of the history must stay as it was just
        // before.
        pitch->onChanged("4.5");
        EXPECT_EQ(history().history().size(), recorded) << "a commit that changes nothing records nothing";

        select(tone);
        // The copy comes before the form is taken, so that Paste has something to insert and the
        // comparison covers the command alone.
        canvas().OnCommand(MV2::PresenterCommand::Copy, -1);
        const std::string before = text();
        canvas().OnCommand(step.command, -1);
        ASSERT_EQ(history().undoText, L"Undo " + std::wstring(step.step));
        // Undoing the command must leave the two panel commits in place. The checks on title and
        // pitch would catch an undo that went back too far.
        history().Undo();
        EXPECT_EQ(text(), before);
        EXPECT_EQ(object(filter)->titleState().get(), "LP Two");
        EXPECT_EQ(object(filter)->GetPlug(std::wstring(L"Pitch"))->GetDefault(), L"4.5");

        // The panel's own steps undo one by one.
        history().Undo();
        // Steps come back in reverse: the value was set after the rename, so pitch returns to 5
        // first and the title follows with the next undo.
        EXPECT_EQ(object(filter)->GetPlug(std::wstring(L"Pitch"))->GetDefault(), L"5");
        history().Undo();
        EXPECT_EQ(object(filter)->titleState().get(), "1 Pole LP");
    }
}

TEST_F(UndoContent, AWireInsideAContainerOfANeverSavedDesignSurvivesUndoAndRedoOfACutBeforeAndAfterASave) {
    for (const bool saved : {false, true}) {
        SCOPED_TRACE(saved ? "after a save" : "never saved");
        app->OnFileNew2();
        const int32_t tone = insert(L"Oscillator", 100);
        const int32_t box = insert(L"Container", 300);
        const int32_t out = insert(L"Sound Out", 500);
        ASSERT_TRUE(connect(canvas(), tone, box));
        auto* inner = object<CContainer>(box);
        ASSERT_NE(inner, nullptr);
        // Inside a container the IO module found under DR_OUT is the source and the one under
        // DR_IN the target, so this wire runs straight through the box.
        ASSERT_TRUE(connect(canvasOn(inner), inner->GetIoModule(DR_OUT)->handle, inner->GetIoModule(DR_IN)->handle));
        ASSERT_TRUE(connect(canvas(), box, out));
        if (saved) {
            std::filesystem::create_directories(root / "songs");
            app->SaveDocumentAs((root / "songs" / "Wired.morvalent").wstring());
            ASSERT_FALSE(app->Document()->IsModified());
            // Saving leaves a single entry, so in this round the cut is undone without the inserts
            // and wires recorded before the save.
            ASSERT_EQ(history().history().size(), 1u);
        }

        select(out);
        const std::string before = text();
        canvas().OnCommand(MV2::PresenterCommand::Cut, -1);
        const std::string after = text();
        ASSERT_EQ(object(out), nullptr);

        const struct {
            const char* step;
            bool undo;
            // Refers to the two strings above, which outlive the table.
            const std::string& expected;
        } moves[] = {{"undo", true, before}, {"redo", false, after}, {"undo again", true, before}};
        for (const auto& move : moves) {
            if (move.undo)
                history().Undo();
            else
                history().Redo();
            EXPECT_EQ(text(), move.expected) << move.step;
        }
        ASSERT_NE(object<CContainer>(box), nullptr);
        // Looks the container up again, as the pointer taken before the undo may no longer be
        // valid. This checks the live connector as well as the project form compared above.
        EXPECT_NE(object<CContainer>(box)->GetIoModule(DR_IN)->GetPlug(0)->Connectors().size(), 0u)
            << "the wire inside is back";
    }
}

TEST_F(UndoContent, AnUnrecordedEditBeforeUndoMakesTheRebuildReplayTheInsertsAndWires) {
    const int32_t tone = insert(L"Oscillator", 100);
    const int32_t box = insert(L"Container", 300);
    auto* inner = object<CContainer>(box);
    const std::string beforeWire = text();
    ASSERT_TRUE(connect(canvasOn(inner), inner->GetIoModule(DR_OUT)->handle, inner->GetIoModule(DR_IN)->handle));
    const std::string withWire = text();
    // Move to Front records nothing: the Undo must give back the design before the wire exactly.
    select(tone);
    canvas().OnCommand(MV2::PresenterCommand::BringToFront, -1);
    // Proves that the unrecorded edit did change the form; otherwise the undo below could not show
    // that it was dropped.
    ASSERT_NE(text(), withWire);

    history().Undo();
    EXPECT_EQ(text(), beforeWire);
    // Redo brings back the design as it was right after the wire, without the later change of
    // order.
    history().Redo();
    EXPECT_EQ(text(), withWire) << "the replayed insert gave the IO modules their handles back";
}

TEST_F(UndoContent, UndoOfThePasteFromTheCanvasMenuKeepsAnEditThatRecordedNothingBeforeIt) {
    const int32_t tone = insert(L"Oscillator", 100);
    insert(L"1 Pole LP", 300);
    select(tone);
    canvas().OnCommand(MV2::PresenterCommand::Copy, -1);
    canvas().OnCommand(MV2::PresenterCommand::BringToFront, -1);
    // Taken after Move to Front, so the undo has to return to a design that includes that
    // unrecorded edit. In the test above the edit came after the step, and the undo dropped it.
    const std::string before = text();

    recording::Menu menu;
    canvas().populateContextMenu(&menu, {500, 100}, -1, -1);
    // Chooses the entry from the menu the canvas fills, so the undo step has to be recorded on
    // this path as well as through OnCommand.
    menu.choose("Paste");
    ASSERT_EQ(history().undoText, L"Undo Paste");
    ASSERT_NE(text(), before);
    history().Undo();
    EXPECT_EQ(text(), before);
}
