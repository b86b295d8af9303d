// The window presenter on a real document: the rebuild cycle under the 16 ms
// pump, which notices rebuild and which update one child, a container that
// goes away, the stored zoom and centre, and the nested panel's presenter.
#include "document/CUG2.h"
#include "document/document_fixture.h"
#include "editor/MfcDocPresenter.h"
#include "editor/ModuleView.h"
#include "editor/TopView.h"
#include "editor/stub_presenter.h"
#include "foundation/TimerManager.h"
#include "foundation/conversion.h"
#include "foundation/my_streams.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using MV2::MfcDocPresenter;
using MV2::MfcDocSubPresenter;
using vorn::drawing::Point;
using vorn::drawing::Rect;
using vorn::drawing::Size;

/// A module view that counts the engine messages it is given.
class Face final : public MV2::ModuleView {
public:
    // The base gets the model entry and the owning canvas; the tests later read the handle back
    // through getModuleHandle().
    Face(Json::Value* entry, MV2::ViewBase* owner) : ModuleView(entry, owner) {}
    std::unique_ptr<MV2::IViewChild> createAdorner(MV2::ViewBase*) override { return nullptr; }
    bool isRackModule() override { return false; }
    void render(Graphics&) override {}
    void receiveMessageFromAudio(void*) override { ++messages; }
    int messages = 0;
};

/// A canvas that builds one Face per module entry and keeps every model it was rebuilt from.
template <class Base>
class Canvas final : public Base {
public:
    explicit Canvas(int type) : Base(Size{7968.0f, 7968.0f}), type_(type) {}
    using Base::AddChild;

    // The raw pointer goes into the map before the face is moved into AddChild, because the local
    // is empty after the move. From then on the canvas owns the face and the map merely points at
    // it.
    void BuildModules(Json::Value* model, std::map<int, MV2::ModuleView*>& map) override {
        for (Json::Value& entry : (*model)["modules"]) {
            const int handle = entry["handle"].asInt();
            // Entries with a negative handle and background images get no face and no place in the
            // map.
            if (handle < 0 || entry["type"].asString() == "MV Background Image")
                continue;
            auto face = std::make_unique<Face>(&entry, this);
            map[handle] = face.get();
            this->AddChild(std::move(face));
        }
    }
    // The model is copied before the base works on it, so a test can still look at it later, and
    // the length of `models` doubles as the rebuild count.
    void Refresh(Json::Value* model, std::map<int, MV2::ModuleView*>& map) override {
        models.push_back(*model);
        Base::Refresh(model, map);
    }
    int getViewType() override { return type_; }
    std::string getSkinName() override { return "default"; }
    MV2::ConnectorViewBase* createCable(MV2::CableType, int, int) override { return nullptr; }

    // Searches the live children and not the map, so a null result means the canvas itself no
    // longer holds a face for that handle.
    Face* face(int handle) {
        for (auto& child : this->children())
            if (auto* f = dynamic_cast<Face*>(child.get()); f != nullptr && f->getModuleHandle() == handle)
                return f;
        return nullptr;
    }
    // A background image entry is what tells a panel model from a structure model here. The at()
    // call throws if rebuild `i` never happened.
    bool isPanelModel(std::size_t i) const {
        for (const Json::Value& entry : models.at(i)["modules"])
            if (entry["type"].asString() == "MV Background Image")
                return true;
        return false;
    }
    std::size_t rebuilds() const { return models.size(); }

    std::vector<Json::Value> models;

private:
    int type_;
};

using PlainCanvas = Canvas<MV2::ViewBase>;
using TopCanvas = Canvas<MV2::TopView>;

/// A window presenter's stand-in that notes what its sub-presenters forward.
struct Parent final : stub::Presenter {
    void ObjectSelect(std::int32_t handle) override { selected.push_back(handle); }
    // Notes just the source handle. The true result lets a test see that the sub-presenter passes
    // its parent's answer back.
    bool AddPatchCable(std::int32_t from, std::int32_t, std::int32_t, std::int32_t, std::int32_t, bool) override {
        cables.push_back(from);
        return true;
    }
    std::vector<int> selected;
    std::vector<int> cables;
};

// A client counts as running while some timer group still lists it; addresses are compared, so the
// presenter's own state plays no part.
bool timerRuns(const mv_sdk::TimerClient* client) {
    for (const auto& group : TimerManager::Instance().groups())
        for (const mv_sdk::TimerClient* c : group.clients)
            if (c == client)
                return true;
    return false;
}

class DocPresenterTest : public DocumentTest {
protected:
    // A derived destructor runs before that of its base, so the canvases, and the presenters they
    // own, go while the DocumentTest fixture still stands.
    ~DocPresenterTest() override {
        for (MV2::ViewBase* v : views)
            v->release();
    }

    /// A canvas on `container` bound to a new window presenter (the canvas owns it).
    template <class C = PlainCanvas>
    C& open(CContainer* container, int viewType, MfcDocPresenter** presenter = nullptr) {
        // The canvas is listed in `views` before anything else happens, so the fixture releases it
        // even when an ASSERT leaves the test early.
        auto* view = new C(viewType);
        views.push_back(view);
        // The callback appends to `gone`, which gives a test both the number of reports and their
        // order.
        auto* p = new MfcDocPresenter(container, viewType, [this](CContainer* c) { gone.push_back(c); });
        if (presenter != nullptr)
            *presenter = p;
        // Binding already causes the first rebuild, so a canvas from open() starts with rebuilds()
        // at 1 and later counts build on that.
        view->Init(p);
        return *view;
    }

    // Time passes in steps of 16 ms: pump(3) is 48 ms, pump(4) is 64 ms and pump(8) is 128 ms. The
    // tests rely on a dirty view being rebuilt by the fourth tick and not by the third.
    static void pump(int ticks) {
        for (int i = 0; i < ticks; ++i)
            TimerManager::Instance().Pump(16);
    }

    std::vector<MV2::ViewBase*> views;
    std::vector<CContainer*> gone;
};

}  // namespace

TEST_F(DocPresenterTest, StartsDirtyRecordsTheSelectedViewAndRebuildsOnceWhenBound) {
    CContainer* inner = add<CContainer>(L"Container");
    // No canvas exists yet, so the selected view and the dirty flag checked next come from the
    // constructor alone.
    auto* presenter = new MfcDocPresenter(inner, 128, nullptr);
    EXPECT_EQ(doc.SelectedViewHandle, inner->handle);
    EXPECT_EQ(doc.SelectedViewType, 128);
    EXPECT_TRUE(presenter->isDirty());
    presenter->OnNotify(inner, 17, nullptr);  // before a canvas: absorbed

    auto* view = new PlainCanvas(128);
    views.push_back(view);
    view->Init(presenter);
    EXPECT_EQ(view->rebuilds(), 1u);
    EXPECT_FALSE(presenter->isDirty());
    // Twice the time a dirty view needs, so a rebuild still waiting after Init would show up here.
    pump(8);
    EXPECT_EQ(view->rebuilds(), 1u);
}

TEST_F(DocPresenterTest, ExportsTheStructureModelForTheStructureViewAndThePanelModelOtherwise) {
    struct Case {
        int viewType;
        bool panel;
    };
    // Each case opens its own canvas on the same root, and model 0 is the one from the rebuild at
    // binding. Type 256 must get the structure model, 128 and 64 the panel model.
    for (const Case& c : {Case{256, false}, Case{128, true}, Case{64, true}}) {
        PlainCanvas& view = open(root, c.viewType);
        ASSERT_EQ(view.rebuilds(), 1u);
        EXPECT_EQ(view.isPanelModel(0), c.panel) << c.viewType;
    }
}

TEST_F(DocPresenterTest, DirtyingNoticesBetweenTwoTicksCostOneRebuild) {
    CUG* module = add(L"Gain");
    PlainCanvas& view = open(root, 256);
    // All five notices arrive without a tick in between, so they must fold into one pending
    // rebuild; -1 and 999 stand beside the ordinary codes in the list.
    for (int code : {6, 17, 57, -1, 999})
        root->NotifyAllViews2(code, nullptr);
    pump(3);
    EXPECT_EQ(view.rebuilds(), 1u);  // 48 ms: not yet
    pump(1);
    EXPECT_EQ(view.rebuilds(), 2u);
    EXPECT_NE(view.face(module->handle), nullptr);
    // Another 128 ms without a notice shows that the rebuild cleared the dirty state and does not
    // repeat.
    pump(8);
    EXPECT_EQ(view.rebuilds(), 2u);  // nothing dirtied since
}

TEST_F(DocPresenterTest, PinNameChangesRebuildTheStructureViewOnly) {
    PlainCanvas& structure = open(root, 256);
    PlainCanvas& panel = open(root, 128);
    // Both canvases watch the same root, so one notice reaches both presenters and the view type
    // alone decides who rebuilds.
    root->NotifyAllViews2(10, nullptr);
    pump(4);
    EXPECT_EQ(structure.rebuilds(), 2u);
    EXPECT_EQ(panel.rebuilds(), 1u);
}

TEST_F(DocPresenterTest, PositionNoticesMoveOneChildInTheirOwnViewOnly) {
    CUG* module = add(L"Gain");
    struct Case {
        int viewType;
        int code;
        bool moves;
    };
    // Code 34 belongs to view type 128 and code 32 to 256. The crossed pairs must leave the face
    // where it was.
    for (const Case& c : {Case{128, 34, true}, Case{256, 34, false}, Case{256, 32, true}, Case{128, 32, false}}) {
        MfcDocPresenter* presenter = nullptr;
        PlainCanvas& view = open(root, c.viewType, &presenter);
        Face* face = view.face(module->handle);
        ASSERT_NE(face, nullptr);
        // A copy taken before the move, for the cases where the face must stay. Each case reads it
        // from a fresh canvas, since the module keeps the shift from earlier cases.
        const Rect before = face->getLayoutRect();
        // The rectangle is looked up by view type, and both edges shift by 24, so the width stays
        // the same.
        RectL moved = module->getViewObRect(c.viewType);
        moved.left += 24;
        moved.right += 24;
        // Moved unobserved, so that only the notice under test reaches the presenter.
        root->UnRegisterObserver(presenter);
        module->setViewObRect(c.viewType, moved);
        // The presenter must be observing again before the notice is sent, or even the moving
        // cases would see no change.
        root->RegisterObserver(presenter);
        root->NotifyAllViews2(c.code, module);
        EXPECT_EQ(face->getLayoutRect().left, c.moves ? static_cast<float>(moved.left) : before.left)
            << c.viewType << " " << c.code;
        // The move must be a direct update: a dirty flag here would mean the presenter had fallen
        // back on a rebuild.
        EXPECT_FALSE(presenter->isDirty()) << c.viewType << " " << c.code;
        // A rebuild makes new faces, so the same pointer shows that the existing child was moved
        // and not replaced.
        EXPECT_EQ(view.face(module->handle), face);
    }
}

TEST_F(DocPresenterTest, FrequentNoticesUpdateDirectlyAndIgnoredOnesDoNothing) {
    CUG* module = add(L"Gain");
    MfcDocPresenter* presenter = nullptr;
    TopCanvas& view = open<TopCanvas>(root, 256, &presenter);
    Face* face = view.face(module->handle);
    ASSERT_NE(face, nullptr);

    // The flag is set straight on the module, so the face can only learn of it through notice 30.
    module->selected = true;
    root->NotifyAllViews2(30, module);
    EXPECT_TRUE(face->getSelected());
    HoverScopeText text{module->handle, "1.5 V"};
    // The wave record holds a pointer to this vector, so the vector has to outlive the notice that
    // carries the record.
    std::vector<float> points{0.1f, 0.2f};
    HoverScopeWave wave{module->handle, &points};
    root->NotifyAllViews2(33, module);
    root->NotifyAllViews2(62, module);
    root->NotifyAllViews2(70, &text);
    root->NotifyAllViews2(71, &wave);
    root->NotifyAllViews2(74, nullptr);
    // These codes are to be ignored. Together with the notices above they must leave the view
    // clean, which the flag and then 128 ms of ticks confirm.
    for (int code : {11, 21, 24, 61, 63, 64, 67})
        root->NotifyAllViews2(code, nullptr);
    EXPECT_FALSE(presenter->isDirty());
    pump(8);
    EXPECT_EQ(view.rebuilds(), 1u);
}

TEST_F(DocPresenterTest, ADeletedModuleLeavesAtOnceAndIsNotFoundBeforeTheRebuild) {
    CUG* module = add(L"Gain");
    // The handle is copied first, so nothing below has to read it from a module that has been
    // deleted.
    const int handle = module->handle;
    MfcDocPresenter* presenter = nullptr;
    PlainCanvas& view = open(root, 256, &presenter);
    ASSERT_NE(presenter->HandleToObject(handle), nullptr);
    module->OnDelete();
    // No tick has passed yet, so the face and the lookup entry must go during the notice itself.
    // Waiting for the rebuild would leave HandleToObject with a pointer to a module that is gone.
    EXPECT_EQ(view.face(handle), nullptr);
    EXPECT_EQ(presenter->HandleToObject(handle), nullptr);
    EXPECT_TRUE(presenter->isDirty());
    pump(4);
    EXPECT_EQ(view.rebuilds(), 2u);
}

TEST_F(DocPresenterTest, StreamedEngineMessagesReachTheViewWithoutARebuildAndADragSurvives) {
    auto* module = add<CUG2>(L"Gain");
    PlainCanvas& view = open(root, 128);
    Face* face = view.face(module->handle);
    ASSERT_NE(face, nullptr);
    // Capture stands for a drag in progress. It would be lost if a message caused a rebuild,
    // because the captured face would be deleted.
    view.setCapture(face);

    // Two 32-bit words fill the eight bytes exactly. The message id is passed beside the stream,
    // not in it, and each call makes a new stream so that reading starts at the front.
    const auto send = [module] {
        std::vector<uint8_t> bytes(8);
        const std::int32_t words[2] = {7, 0};
        std::memcpy(bytes.data(), words, bytes.size());
        vorn::hosting::memory_input_stream stream(bytes);
        module->OnDspMsg(id_to_long("sdk"), stream);
    };
    // One second: a message every 33 ms, pumped in 16 ms steps.
    int sent = 0;
    for (int ms = 0; ms < 1000; ms += 16) {
        // Message n is due at n * 1000 / 30 ms: 0, 33, 66, 100 and so on. The second is therefore
        // sent at ms 48, since 33 is still ahead at 32. The last, due at 966, goes out at 976,
        // inside the loop's final step of 992.
        while (sent * 1000 / 30 <= ms && sent < 30) {
            send();
            ++sent;
        }
        TimerManager::Instance().Pump(16);
    }
    ASSERT_EQ(view.rebuilds(), 1u);  // a rebuild would have deleted the face
    EXPECT_EQ(view.getCapture(), face);
    // One call for each message sent: none may be dropped or merged, though they arrive between
    // ticks.
    EXPECT_EQ(face->messages, 30);
}

TEST_F(DocPresenterTest, AContainerThatGoesAwayIsReportedOnceAndNothingIsRebuiltAfter) {
    CContainer* inner = add<CContainer>(L"Container");
    MfcDocPresenter* presenter = nullptr;
    PlainCanvas& view = open(root, 256, &presenter);
    MfcDocPresenter* innerPresenter = nullptr;
    PlainCanvas& innerView = open(inner, 256, &innerPresenter);
    ASSERT_TRUE(timerRuns(innerPresenter));

    // The removal must do three things at once: report the container, clear the presenter's
    // pointer to it and stop its timer.
    inner->OnDelete();
    EXPECT_EQ(gone, std::vector<CContainer*>{inner});
    EXPECT_EQ(innerPresenter->getContainer(), nullptr);
    EXPECT_FALSE(timerRuns(innerPresenter));
    // Even an explicit request to redraw must not bring the orphan back to life; its count stays
    // at the one rebuild from binding.
    innerPresenter->DirtyView();
    pump(8);
    EXPECT_EQ(innerView.rebuilds(), 1u);

    // The document's contents going away (15) orphans the root's view the same way.
    root->NotifyAllViews2(15, nullptr);
    EXPECT_EQ(gone.size(), 2u);
    EXPECT_EQ(gone.back(), root);
    EXPECT_FALSE(timerRuns(presenter));
    // A further notice after the report must not report the same container again, so `gone` stays
    // at two entries.
    root->NotifyAllViews2(8, nullptr);
    EXPECT_EQ(gone.size(), 2u);
    EXPECT_EQ(view.rebuilds(), 2u);  // the inner container's removal dirtied it before
}

TEST_F(DocPresenterTest, AViewClosedFromInsideTheGoneCallbackIsSafe) {
    CContainer* inner = add<CContainer>(L"Container");
    // This canvas is kept out of `views`, because its callback releases it and the fixture would
    // otherwise release it a second time.
    auto* closing = new PlainCanvas(256);
    int calls = 0;
    // The count is raised before release(), so no capture is read after the presenter that was
    // given this callback has gone. OnDelete must also be able to finish with one of its observers
    // deleted halfway.
    closing->Init(new MfcDocPresenter(inner, 256, [closing, &calls](CContainer*) {
        ++calls;
        closing->release();  // deletes the presenter too
    }));
    inner->OnDelete();
    EXPECT_EQ(calls, 1);
    // The ticks show that the timer no longer holds the deleted presenter.
    pump(8);
}

TEST_F(DocPresenterTest, ViewStateIsStoredPerViewTypeAndPanZoomReachesTheTopView) {
    MfcDocPresenter* structure = nullptr;
    TopCanvas& top = open<TopCanvas>(root, 256, &structure);
    MfcDocPresenter* panel = nullptr;
    open(root, 128, &panel);

    // One call has to store the values and move the canvas, which is why they are read back from
    // the canvas.
    structure->SetPanZoom({100.0f, 200.0f}, 2.0f);
    EXPECT_EQ(top.getCenter().x, 100.0f);
    EXPECT_EQ(top.getCenter().y, 200.0f);
    EXPECT_EQ(top.getZoom(), 2.0f);
    // Zoom is kept per view type: 0.5 for type 128 must leave the 2.0 stored for 256, and the
    // canvas showing it, untouched.
    panel->SetZoomFactor(0.5f);
    EXPECT_EQ(structure->GetZoomFactor(), 2.0f);
    EXPECT_EQ(panel->GetZoomFactor(), 0.5f);
    EXPECT_EQ(top.getZoom(), 2.0f);
    structure->SetViewPosition({1, 2, 300, 400});
    EXPECT_EQ(root->GetViewPos(256).right, 300);

    // A centre stored while the canvas updates its scroll bars does not come back into it.
    top.setScrollBarCallbacks([&](MV2::scrollBarSpec&) { structure->SetViewCenter({5.0f, 5.0f}); },
                              [](MV2::scrollBarSpec&) {});
    // Trace: the canvas goes to 300, its scroll bar update calls SetViewCenter with 5 and that
    // value is stored. The canvas must stay at 300 instead of following the nested call, so the
    // two values differ at the end.
    structure->SetViewCenter({300.0f, 400.0f});
    EXPECT_EQ(top.getCenter().x, 300.0f);
    EXPECT_EQ(structure->GetViewCenter().x, 5.0f);
}

TEST_F(DocPresenterTest, EditingIsRefusedOnlyInALockedPanel) {
    struct Case {
        int viewType;
        bool locked;
        bool editable;
    };
    for (const Case& c : {Case{256, true, true}, Case{128, false, true}, Case{128, true, false}}) {
        // The lock is set on the root before the presenter is made. It matters for view type 128
        // but must not stop edits in 256.
        root->m_locked = c.locked;
        MfcDocPresenter* presenter = nullptr;
        open(root, c.viewType, &presenter);
        EXPECT_EQ(presenter->editEnabled(), c.editable) << c.viewType << " " << c.locked;
    }
    root->m_locked = false;
}

TEST_F(DocPresenterTest, UnloadEmptiesTheCanvasAndForgetsItsModuleViews) {
    CUG* module = add(L"Gain");
    MfcDocPresenter* presenter = nullptr;
    PlainCanvas& view = open(root, 256, &presenter);
    ASSERT_NE(presenter->HandleToObject(module->handle), nullptr);
    // The lookup has to be emptied along with the children, since its entries point at views the
    // canvas owned.
    presenter->UnloadView();
    EXPECT_TRUE(view.children().empty());
    EXPECT_EQ(presenter->HandleToObject(module->handle), nullptr);
}

TEST_F(DocPresenterTest, SubPresentersHangOffTheWindowPresenterAndRefuseEdits) {
    CContainer* inner = add<CContainer>(L"Container");
    CContainer* innermost = add<CContainer>(L"Container", inner);
    MfcDocPresenter* window = nullptr;
    open(root, 128, &window);
    std::unique_ptr<MV2::IPresenter> sub(window->CreateSubPresenter(inner->handle));
    // A sub-presenter made by another sub-presenter still gets the window presenter as its parent,
    // so the chain stays one step long at any depth tried here.
    std::unique_ptr<MV2::IPresenter> subSub(sub->CreateSubPresenter(innermost->handle));
    auto& nested = dynamic_cast<MfcDocSubPresenter&>(*subSub);
    EXPECT_EQ(nested.parent(), window);
    EXPECT_EQ(nested.getContainer(), innermost);
    // An unknown handle still yields a presenter, one without a container, so the caller gets an
    // object and not null.
    std::unique_ptr<MV2::IPresenter> none(window->CreateSubPresenter(424242));
    EXPECT_EQ(dynamic_cast<MfcDocSubPresenter&>(*none).getContainer(), nullptr);

    // The child count is taken before the refused call, because -1 alone would not prove that
    // nothing was added.
    const std::size_t children = inner->childList().size();
    EXPECT_EQ(sub->AddModule(L"Gain", {10.0f, 10.0f}), -1);
    EXPECT_EQ(inner->childList().size(), children);
    EXPECT_FALSE(sub->editEnabled());
    EXPECT_EQ(sub->GetZoomFactor(), 1.0f);
    EXPECT_EQ(sub->OnCommand(MV2::PresenterCommand::Delete, inner->handle), -1);

    // The offset is stored as whole numbers cut towards zero: 10.7 becomes 10 and -3.2 becomes -3,
    // where rounding down would give -4. Reading the centre back returns the cut values.
    sub->SetViewCenter({10.7f, -3.2f});
    EXPECT_EQ(inner->PanelWndOffset.width, 10);
    EXPECT_EQ(inner->PanelWndOffset.height, -3);
    EXPECT_EQ(sub->GetViewCenter().x, 10.0f);
    EXPECT_EQ(sub->GetViewCenter().y, -3.0f);
    sub->SetPanZoom({std::nanf(""), 1e30f}, 4.0f);  // no integer offset: kept
    EXPECT_EQ(inner->PanelWndOffset.width, 10);
    EXPECT_EQ(window->GetZoomFactor(), root->GetZoom(128));
}

TEST_F(DocPresenterTest, StructuralNoticesOfTheInnerContainerRebuildTheWindow) {
    CContainer* inner = add<CContainer>(L"Container");
    MfcDocPresenter* window = nullptr;
    PlainCanvas& view = open(root, 128, &window);
    std::unique_ptr<MV2::IPresenter> sub(window->CreateSubPresenter(inner->handle));
    for (int code : {6, 17, 57}) {
        // Each pass first lets the pending rebuild run, so the flag checked afterwards can only
        // come from this pass's code.
        pump(4);
        ASSERT_FALSE(window->isDirty());
        inner->NotifyAllViews2(code, nullptr);
        EXPECT_TRUE(window->isDirty()) << code;
    }
    pump(4);
    // The count is taken after the last pending rebuild, so the check at the end does not depend
    // on how many the loop above caused.
    const std::size_t rebuilds = view.rebuilds();
    // Notices about names, selection and position inside the inner container, and the code 99,
    // must not cost the window a rebuild.
    for (int code : {10, 30, 32, 99})
        inner->NotifyAllViews2(code, nullptr);
    EXPECT_FALSE(window->isDirty());
    pump(4);
    EXPECT_EQ(view.rebuilds(), rebuilds);
}

TEST_F(DocPresenterTest, SubPresenterForwardsToItsParentAndLeavesSelectionToTheWindow) {
    CContainer* inner = add<CContainer>(L"Container");
    CUG* module = add(L"Gain", inner);
    Parent parent;
    auto* nestedCanvas = new PlainCanvas(128);
    views.push_back(nestedCanvas);
    // The canvas takes ownership through Init, so the raw pointer is good only while the canvas
    // lives.
    auto* owned = new MfcDocSubPresenter(inner, &parent);
    nestedCanvas->Init(owned);
    MfcDocSubPresenter& sub = *owned;
    // A handle is the only field this entry supplies, which is enough for the lookups below.
    Json::Value entry(Json::objectValue);
    entry["handle"] = module->handle;
    auto* face = new Face(&entry, nestedCanvas);
    nestedCanvas->AddChild(std::unique_ptr<MV2::IViewChild>(face));
    parent.modules = {{module->handle, face}};

    sub.ObjectSelect(module->handle);
    // Selecting a module inside the panel selects the panel: the parent hears the inner
    // container's handle, not the module's.
    EXPECT_EQ(parent.selected, std::vector<int>{inner->handle});
    EXPECT_EQ(sub.HandleToObject(module->handle), face);
    // Unlike a selection, a cable keeps the module's own handle on its way to the parent.
    EXPECT_TRUE(sub.AddPatchCable(module->handle, 0, module->handle, 1, 0, true));
    EXPECT_EQ(parent.cables, std::vector<int>{module->handle});

    // The same notice 30 selects a face under a window presenter; a sub-presenter must leave the
    // face alone.
    module->selected = true;
    inner->NotifyAllViews2(30, module);
    EXPECT_FALSE(face->getSelected());
    // The record names the target module by handle, and that is how the message finds its face
    // without dirtying the parent.
    SdkMessageRecord record{1, 0, nullptr, module->handle};
    inner->NotifyAllViews2(60, &record);
    EXPECT_EQ(face->messages, 1);
    EXPECT_EQ(parent.dirtied, 0);

    inner->OnDelete();
    EXPECT_EQ(sub.getContainer(), nullptr);
    sub.SetViewCenter({1.0f, 1.0f});  // orphaned: nothing to store into
    EXPECT_EQ(sub.GetViewCenter().x, 0.0f);
}
