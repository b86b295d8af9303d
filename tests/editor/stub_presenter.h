/*
 * Lets a canvas run and be checked with no document behind it. The template sits on whichever
 * presenter base it is given and inherits that base's constructors, so richer presenters can reuse
 * the same answers. A test fills the module list that lookups read, while resize and store
 * requests are appended in call order for the test to inspect. The two directions are not linked:
 * a rectangle stored for a module does not change what a later query returns.
 */
#pragma once
// Presenters for the canvas tests: Unanswered<Base> gives neutral answers to
// the operations the shared presenter base leaves to the concrete presenters
// and notes the calls the canvas makes to find, store and resize modules;
// stub::Presenter answers the rest neutrally too.

#include "editor/Presenter.h"

#include <utility>
#include <vector>

namespace stub {

template <class Base>
class Unanswered : public Base {
public:
    using Base::Base;
    using Point = vorn::drawing::Point;
    using Rect = vorn::drawing::Rect;
    using Size = vorn::drawing::Size;

    // Holds the arguments of one ResizeModule call; the fields stay in argument order because the
    // call fills them by position.
    struct Resize {
        int handle, horizontal, vertical;
        Size offset;
    };

    void DirtyView() override { ++dirtied; }
    void RefreshView() override {}
    bool editEnabled() override { return true; }
    MV2::IPresenter* CreateSubPresenter(std::int32_t) override { return nullptr; }
    void SetViewPosition(vorn::drawing::RectL) override {}
    Point GetViewCenter() override { return {}; }
    void SetViewCenter(Point) override {}
    void SetZoomFactor(float) override {}
    void SetPanZoom(Point, float) override {}
    float GetZoomFactor() override { return 1.0f; }
    // Searches in list order, so the first entry wins if a handle is listed twice; an unknown
    // handle gives null.
    MV2::ModuleView* HandleToObject(std::int32_t handle) override {
        for (auto [h, v] : modules)
            if (h == handle)
                return v;
        return nullptr;
    }
    void InitializeGuiObjects() override {}
    void ObjectClicked(std::int32_t, std::int32_t) override {}
    void ObjectSelect(std::int32_t) override {}
    void populateContextMenu(vorn::api::IContextItemSink*, Point, std::int32_t, std::int32_t) override {}
    std::int32_t AddModule(const std::wstring&, Point) override { return -1; }
    bool AddConnector(std::int32_t, std::int32_t, std::int32_t, std::int32_t, bool) override { return false; }
    void HighlightConnector(std::int32_t, std::int32_t, std::int32_t) override {}
    bool AddPatchCable(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, bool) override {
        return false;
    }
    void RemovePatchCable(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}
    void DragSelection(Size) override {}
    void NotDragging() override {}
    void DragNode(std::int32_t, std::int32_t, Point) override {}
    void InsertNode(std::int32_t, std::int32_t, Point) override {}
    void ResizeModule(std::int32_t h, std::int32_t x, std::int32_t y, Size offset) override {
        resizes.push_back({h, x, y, offset});
    }
    void SetModuleRect(std::int32_t h, Rect r) override { stored.push_back({h, r}); }
    // Ignores the handle: each module gets the same rectangle, empty until a test sets
    // storedAnswer.
    Rect GetModuleRect(std::int32_t) override { return storedAnswer; }
    std::int32_t OnCommand(MV2::PresenterCommand, std::int32_t) override { return -1; }
    ModulePicker* createModulePicker(MV2::ViewBase*) override { return nullptr; }

    int dirtied = 0;
    Rect storedAnswer{};
    // Filled by the test with plain pointers, which must stay valid while the canvas looks handles
    // up.
    std::vector<std::pair<int, MV2::ModuleView*>> modules;
    std::vector<Resize> resizes;
    std::vector<std::pair<int, Rect>> stored;
};

class Presenter : public Unanswered<MV2::IPresenter> {
public:
    // Keeps the pointer for the test to read and takes no ownership.
    void setView(MV2::ViewBase* v) override { view = v; }
    std::int32_t GetSnapSize() override { return 1; }
    bool CanConnect(MV2::CableType, std::int32_t, std::int32_t, std::int32_t, std::int32_t) override { return false; }
    void OnFrameGotFocus() override {}
    IGuiHost2* GetPatchManager() override { return nullptr; }
    // The same handle comes back on each call, so two temporary objects could not be told apart by
    // it.
    std::int32_t GenerateTemporaryHandle() override { return -100; }
    std::int32_t LoadPresetFile_DEPRECATED(const char*) override { return -1; }
    void OnChildDspMessage(void*) override {}
    void OnControllerDeleted() override {}
    void InsertRackModule(const std::wstring&) override {}
    void setHoverScopePin(std::int32_t, std::int32_t) override {}
    void HighlightFeedback(MV2::FeedbackLoop&) override {}
    void ClearFeedbackHighlights() override {}

    MV2::ViewBase* view = nullptr;
};

}  // namespace stub
