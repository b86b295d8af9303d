#pragma once
// A module on a panel: the view is exactly its GUI object. It draws nothing
// of its own but a hover outline while editing, and asks the GUI object
// whether a point hits it. Also the hidden service modules every canvas
// builds by type id.

#include "editor/ModuleView.h"
#include "registry/UgDatabase.h"

#include <json/value.h>

#include <list>
#include <map>
#include <memory>

namespace MV2 {

class ModuleViewPanel : public ModuleView {
public:
    /// From the module's view-model element. // [GUI thread]
    ModuleViewPanel(Json::Value* element, ViewBase* parent, std::map<int, ModuleView*>& guiObjectMap);
    /// A hidden service module of that type id. // [GUI thread]
    ModuleViewPanel(const wchar_t* typeId, ViewBase* parent, int handle);
    ~ModuleViewPanel() override = default;

    /// Each dimension raised to at least 1 before the GUI object is asked. // [GUI thread]
    void measure(Size available, Size* desired) override;
    /// The GUI object gets the whole view: `pluginRect` is (0, 0, width, height). // [GUI thread]
    void arrange(Rect rect) override;
    /// The bounds, room for the hover outline, and whatever the GUI object paints beyond them. // [GUI thread]
    Rect getClipArea() override;
    void render(Graphics& graphics) override;
    bool hasRenderLayers() const override { return static_cast<bool>(drawingLayer); }
    void renderPluginLayer(Graphics& graphics, int layer) override;

    /// 0 only when the GUI object itself reports a hit. // [GUI thread]
    std::int32_t hitTest(Point point, int flags) override;
    /// Samples the overlap with `selection` on a grid of at most 10 units. // [GUI thread]
    bool hitTestR(int flags, Rect selection) override;
    /// 0 on the GUI object; near a selected module while editing, 6 plus the distance; else 1000. // [GUI thread]
    float hitTestFuzzy(int flags, Point point) override;
    std::int32_t setHover(bool isHovered) override;

    /// A module without a drawable GUI object does not show on the panel.
    bool isVisable() override { return static_cast<bool>(legacyGraphics) || static_cast<bool>(drawingClient); }
    bool isShown() override;
    bool isDraggable(bool editing) override { return editing || isRackModule(); }
    /// A patch cable dropped here ends on the patch point under it. // [GUI thread]
    bool EndCableDrag(Point point, ConnectorViewBase* cable, int flags) override;

    /// The edit-mode frame with its resize handles, owned by the caller. // [GUI thread]
    std::unique_ptr<IViewChild> createAdorner(ViewBase* view) override;
    bool isRackModule() override { return rackModule; }

    /// A container module shown as a rack module.
    bool rackModule = false;

private:
    /// The GUI object's own hit test at a plug-in point, newest interface first; -1 with none.
    std::int32_t askHitTest(Point local, int flags);
};

/// The module's patch points, relative to `pluginRect`; empty without a description. // [GUI thread]
const std::list<Module_Info::PatchPoint>& getPatchPoints(const ModuleView& view);
/// The first patch point, in list order, whose circle (edge included) holds
/// `local`, a point relative to `pluginRect`; null when none does. // [GUI thread]
const Module_Info::PatchPoint* patchPointAt(const ModuleView& view, vorn::drawing::Point local);
/// A point of the parent canvas as the view's GUI object sees it. // [GUI thread]
vorn::drawing::Point toPluginPoint(ModuleView& view, vorn::drawing::Point point);
/// Whether a view-model flag is set: its key holds anything but null, [] or {}. // [GUI thread]
bool isViewModelFlagSet(const Json::Value* element, const char* key);

}  // namespace MV2
