// The shared presenter operations on a real container: snapping, connection
// tests, focus notices, child deletion and stale handles.
#include "app/ApplicationBase.h"
#include "document/CUG2.h"
#include "document/document_fixture.h"
#include "editor/Presenter.h"
#include "editor/canvas_fixture.h"

#include <gtest/gtest.h>

namespace {

// `SnapPixels` follows the `snapping` flag, so a test switches the grid between 8 and 1, and
// `ApplyHighlights` records its arguments instead of drawing, which lets a test check both that a
// call came and that none did.
struct EditorApplication final : ApplicationBase {
    std::string getVendor4charCode() override { return "Test"; }
    void invalidateDsp() override {}
    void OpenView(CContainer*, int) override {}
    int SnapPixels() override { return snapping ? 8 : 1; }
    bool ApplyHighlights(int flags, std::vector<CUG*>* path) override {
        highlights.emplace_back(flags, path);
        return true;
    }
    bool snapping = false;
    // The path pointer is kept as received and the vector behind it is not copied, so compare it
    // with null but do not follow it once the caller has returned.
    std::vector<std::pair<int, std::vector<CUG*>*>> highlights;
};

/// Notes application notices 63 and 65 with what they carried.
struct FocusLog final : Notifiable {
    // For 63 just the presence of a pointer matters, while 65 must come with a non-null pointer to
    // a bool, which is read during the call so that the log holds no pointer into the sender's
    // data.
    void OnNotify(Notifier* sender, int32_t code, void* data) override {
        if (code == Notifier::GoingAwayCode)
            sender->UnRegisterObserver(this);
        else if (code == 63)
            notices.push_back({63, data != nullptr});
        else if (code == 65)
            notices.push_back({65, *static_cast<bool*>(data)});
    }
    std::vector<std::pair<int, bool>> notices;
};

// Adds nothing but the inherited constructors, so what the tests observe comes from the presenter
// base and the stub layer above it.
class TestPresenter final : public stub::Unanswered<MV2::MfcDocPresenterBase> {
public:
    using Unanswered::Unanswered;
};

class PresenterTest : public DocumentTest {
protected:
    // The application is attached to the document before a test can build a presenter, and the log
    // is registered with it, so notices sent through the application end up in `focus.notices`.
    PresenterTest() {
        doc.setApplication(&editorApp);
        editorApp.RegisterObserver(&focus);
    }
    // A destructor's body runs before the members and the base fixture are destroyed, so the
    // canvases let go while the document is still there.
    ~PresenterTest() override {
        for (canvas::View* v : views)
            v->release();
    }

    /// A canvas of that view type on `container`, with its presenter.
    TestPresenter& presenterOn(CContainer* container, int viewType = 256) {
        auto* view = new canvas::View(viewType);
        auto* presenter = new TestPresenter(container);
        view->Init(presenter);
        // The newest canvas goes last, which is why tests fetch the canvas of the presenter they
        // just made with `views.back()`. The fixture releases the views and does not delete the
        // presenters itself.
        views.push_back(view);
        return *presenter;
    }

    EditorApplication editorApp;
    FocusLog focus;
    std::vector<canvas::View*> views;
};

using MV2::CableType;

/// The pin index the view model uses for the named pin.
int indexOf(CUG* module, const wchar_t* name) {
    // Pins are compared by address. The loop stops at the first null pin, so a null `wanted`
    // cannot match and the result is -1.
    IPlug* wanted = module->GetPlug(std::wstring(name));
    for (int i = 0; IPlug* p = module->GetPlug(i); ++i)
        if (p == wanted)
            return i;
    return -1;
}

}  // namespace

TEST_F(PresenterTest, TemporaryHandlesCountDownAcrossPresenters) {
    TestPresenter& a = presenterOn(root);
    TestPresenter& b = presenterOn(root);
    // The counter is process-wide: canvases built by earlier tests have drawn from it.
    const std::int32_t first = a.GenerateTemporaryHandle();
    EXPECT_LE(first, -100);
    // The draws go a, b, a. If `first` were -105, b would have to answer -106 and a then -107; a
    // counter kept per presenter would make b start again from its own value.
    EXPECT_EQ(b.GenerateTemporaryHandle(), first - 1);
    EXPECT_EQ(a.GenerateTemporaryHandle(), first - 2);
}

TEST_F(PresenterTest, SnapSizeIsOneWithoutSnappingElseTwelveInTheStructureView) {
    struct Case {
        bool snapping;
        int viewType;
        int snap;
    };
    // With snapping off both views answer 1. With it on, view type 128 takes the application's 8,
    // while 256 answers 12 although the application still says 8.
    for (const Case& c : {Case{false, 256, 1}, Case{false, 128, 1}, Case{true, 256, 12}, Case{true, 128, 8}}) {
        editorApp.snapping = c.snapping;
        EXPECT_EQ(presenterOn(root, c.viewType).GetSnapSize(), c.snap) << c.snapping << " " << c.viewType;
    }
}

TEST_F(PresenterTest, WireConnectionsAskThePinRulesOfTwoModules) {
    TestPresenter& presenter = presenterOn(root);
    CUG* a = add(L"Gain");
    CUG* b = add(L"Gain");
    CUG* c3 = add(L"Gain");
    // This wire serves two cases below: it makes a to b a duplicate, and its handle is one that
    // exists in the document but names no module.
    CLine2* line = wire(pinNamed(a, L"Out"), pinNamed(b, L"Signal"));
    ASSERT_NE(line, nullptr);
    const int out = indexOf(a, L"Out");
    // The index is looked up on `a` but used for `b` and `c3` as well, which holds because all
    // three are Gain modules with the same pins.
    const int in = indexOf(a, L"Signal");
    struct Case {
        int from, fromPin, to, toPin;
        bool ok;
    };
    // The first case is the control that must be accepted. After the duplicate come output to
    // output, a handle nothing was given, a wire in place of a module, and pin index 99, which is
    // out of range.
    for (const Case& c : {Case{a->handle, out, c3->handle, in, true},
                          Case{a->handle, out, b->handle, in, false},  // already joined
                          Case{a->handle, out, b->handle, out, false}, Case{a->handle, out, 12345, in, false},
                          Case{line->handle, 0, b->handle, in, false}, Case{a->handle, 99, c3->handle, in, false}})
        EXPECT_EQ(presenter.CanConnect(CableType::StructureCable, c.from, c.fromPin, c.to, c.toPin), c.ok)
            << c.from << ":" << c.fromPin << " -> " << c.to << ":" << c.toPin;
    // Neither the accepted nor the refused questions may have a visible effect: asking whether a
    // connection is possible leaves the highlights alone.
    EXPECT_TRUE(editorApp.highlights.empty());
}

TEST_F(PresenterTest, PatchCablesNeedPinsOfOppositeDirectionWhateverTheirTypes) {
    TestPresenter& presenter = presenterOn(root, 128);
    canvas::View& view = *views.back();
    canvas::Box one(view, "one", 1), two(view, "two", 2);
    // Both boxes share one Gain description, so a pin id means the same pin at either end.
    one.moduleInfo = two.moduleInfo = factory.GetById(L"Gain");
    // Handles 1 and 2 exist just in this map; no module is added to the document, so the answers
    // have to come from the views and their module descriptions.
    presenter.modules = {{1, &one}, {2, &two}};
    // Gain pins by id: 0 "Signal" in, 2 "Out" out, 7 "MIDI" in.
    struct Case {
        int fromPin, toPin;
        bool ok;
    };
    // Out to "Signal" and out to "MIDI" both pass, so the type does not count. 2 to 2 joins two
    // outputs, 0 to 0 two inputs, and 99 is not a pin.
    for (const Case& c : {Case{2, 0, true}, Case{2, 7, true}, Case{2, 2, false}, Case{0, 0, false}, Case{2, 99, false}})
        EXPECT_EQ(presenter.CanConnect(CableType::PatchCable, 1, c.fromPin, 2, c.toPin), c.ok)
            << c.fromPin << " -> " << c.toPin;
    EXPECT_FALSE(presenter.CanConnect(CableType::PatchCable, 1, 2, 3, 0));  // no view for 3
}

TEST_F(PresenterTest, FocusNamesThePatchManagerThenWhetherTheViewIsEditable) {
    struct Case {
        bool locked;
        int viewType;
        bool editable;
    };
    // The lock makes a difference in view type 128 alone: a locked container is still editable
    // through 256.
    for (const Case& c : {Case{false, 128, true}, Case{true, 256, true}, Case{true, 128, false}}) {
        root->m_locked = c.locked;
        // The log is shared by all passes; without clearing it the second pass would compare four
        // notices with the expected two.
        focus.notices.clear();
        presenterOn(root, c.viewType).OnFrameGotFocus();
        // Comparing whole vectors also fixes the order, 63 before 65, and rules out further
        // notices of these two codes.
        const std::vector<std::pair<int, bool>> expected{{63, root->get_patch_manager() != nullptr}, {65, c.editable}};
        EXPECT_EQ(focus.notices, expected) << c.locked << " " << c.viewType;
    }
    root->m_locked = false;
}

TEST_F(PresenterTest, DeletedWireRebuildsLaterDeletedModuleLeavesAtOnce) {
    TestPresenter& presenter = presenterOn(root);
    canvas::View& view = *views.back();
    CUG* a = add(L"Gain");
    CUG* b = add(L"Gain");
    CLine2* line = wire(pinNamed(a, L"Out"), pinNamed(b, L"Signal"));
    // The children carry the handles of the document's objects, which ties a notice about an
    // object to its view.
    view.AddChild(std::make_unique<canvas::Box>(view, "a", a->handle));
    view.AddChild(std::make_unique<canvas::Wire>(view, "w", line->handle));

    // The notice is delivered by hand and nothing is really deleted, so `line` and `a` stay valid.
    // For the wire the canvas is marked for a rebuild and both children remain for now.
    presenter.OnNotify(root, 18, line);
    EXPECT_EQ(presenter.dirtied, 1);
    EXPECT_EQ(view.children().size(), 2u);

    // For the module the order is reversed: its child is gone when the call returns, two children
    // becoming one, and `dirtied` stays at 1 because no further rebuild is requested.
    presenter.OnNotify(root, 18, a);
    EXPECT_EQ(presenter.dirtied, 1);
    EXPECT_EQ(view.children().size(), 1u);

    presenter.OnNotify(root, 30, a);  // other codes are not the base's business
    EXPECT_EQ(view.children().size(), 1u);
}

TEST_F(PresenterTest, EngineMessagesPassThroughToTheCanvas) {
    TestPresenter& presenter = presenterOn(root);
    canvas::View& view = *views.back();
    auto& box = static_cast<canvas::Box&>(*view.AddChild(std::make_unique<canvas::Box>(view, "a", 4)));
    presenter.modules = {{4, &box}};
    // The trailing 4 matches the handle the box is registered under in `modules`.
    SdkMessageRecord record{1, 0, nullptr, 4};
    presenter.OnNotify(root, 60, &record);
    EXPECT_EQ(box.messages, 1);
}

TEST_F(PresenterTest, SmallOperationsDoNothingHarmful) {
    TestPresenter& presenter = presenterOn(root);
    EXPECT_EQ(presenter.LoadPresetFile_DEPRECATED("/nonexistent.morvalentprefab"), -1);
    presenter.setHoverScopePin(424242, 0);  // names no module
    CLine2* line = wire(pinNamed(add(L"Gain"), L"Out"), pinNamed(add(L"Gain"), L"Signal"));
    presenter.setHoverScopePin(line->handle, 0);  // names a wire
    presenter.ClearFeedbackHighlights();
    // This has to be an ASSERT because element 0 is read next. A size of exactly 1 also shows that
    // the two hover scope calls above, with handles that name no module, highlighted nothing.
    ASSERT_EQ(editorApp.highlights.size(), 1u);
    // Clearing is expressed as an ordinary highlight call with flags -3 and no path.
    EXPECT_EQ(editorApp.highlights[0].first, -3);
    EXPECT_EQ(editorApp.highlights[0].second, nullptr);
}

TEST_F(PresenterTest, PresenterOfAContainerThatWentAwayAnswersNegatively) {
    auto* gone = new CContainer(factory.GetById(L"Container"));
    root->addToContainer(gone);
    // The presenter is built while the container still exists, so the test covers losing a
    // container and not starting without one.
    TestPresenter& presenter = presenterOn(gone, 128);
    CUG* a = add(L"Gain");
    CUG* b = add(L"Gain");
    // The container leaves its parent before it is deleted, so that root does not go on listing a
    // freed child.
    root->Remove(gone);
    delete gone;

    EXPECT_EQ(presenter.getContainer(), nullptr);
    EXPECT_EQ(presenter.GetPatchManager(), nullptr);
    EXPECT_FALSE(presenter.CanConnect(CableType::StructureCable, a->handle, 2, b->handle, 0));
    focus.notices.clear();
    presenter.OnFrameGotFocus();
    EXPECT_TRUE(focus.notices.empty());
    // Snapping is off by default here, so 1 is also what a presenter with a live container would
    // answer.
    EXPECT_EQ(presenter.GetSnapSize(), 1);
}

namespace {
struct ScopeBox final : canvas::Box {
    using Box::Box;
    void SetHoverScopeText(const char* t) override { text = t; }
    // Moving takes the samples out of the caller's vector, which is what makes the check on
    // `unclaimed` below meaningful.
    void SetHoverScopeWaveform(std::vector<float>&& p) override { points = std::move(p); }
    std::string text;
    std::vector<float> points;
};
}  // namespace

TEST_F(PresenterTest, HoverScopeValuesReachOnlyTheNamedModuleView) {
    TestPresenter& presenter = presenterOn(root);
    canvas::View& view = *views.back();
    ScopeBox box(view, "a", 4);
    // The box lives on the stack and is not a child of the canvas, so the presenter can reach it
    // through this map alone.
    presenter.modules = {{4, &box}};

    HoverScopeText text{4, "0.5 V"};
    presenter.OnHoverScopeUpdate(&text);
    EXPECT_EQ(box.text, "0.5 V");

    std::vector<float> samples{0.1f, 0.2f};
    HoverScopeWave wave{4, &samples};
    presenter.OnHoverScopeWaveformUpdate(&wave);
    EXPECT_EQ(box.points.size(), 2u);

    // No view is registered for 9. Had the samples been moved out before the lookup failed, the
    // vector would no longer hold its one value.
    std::vector<float> unclaimed{0.3f};
    HoverScopeWave toNobody{9, &unclaimed};
    presenter.OnHoverScopeWaveformUpdate(&toNobody);  // stays with its owner
    EXPECT_EQ(unclaimed.size(), 1u);
}

TEST_F(PresenterTest, PositionNoticesCarryTheDocumentsRectangleOrBendPoints) {
    TestPresenter& presenter = presenterOn(root);
    canvas::View& view = *views.back();
    CUG* a = add(L"Gain");
    CUG* b = add(L"Gain");
    CLine2* line = wire(pinNamed(a, L"Out"), pinNamed(b, L"Signal"));
    auto& box = static_cast<canvas::Box&>(*view.AddChild(std::make_unique<canvas::Box>(view, "a", a->handle)));
    auto& nodes = static_cast<canvas::Box&>(*view.AddChild(std::make_unique<canvas::Box>(view, "n", line->handle)));

    vorn::drawing::RectL r{24, 36, 120, 96};
    // The rectangle is stored for view type 256, the type `presenterOn` uses by default, so it is
    // the one this canvas has to show.
    a->setViewObRect(256, r);
    presenter.OnChangedChildPosition(a);
    EXPECT_EQ(box.getLayoutRect().left, 24.0f);
    EXPECT_EQ(box.getLayoutRect().bottom, 96.0f);

    // A box with the wire's handle stands in for the wire's view and counts the points it
    // receives: two bend points in the document, two seen.
    line->nodes = {{10, 20}, {30, 40}};
    presenter.OnChangedChildPosition(line);
    EXPECT_EQ(nodes.nodesSeen, 2u);
}
