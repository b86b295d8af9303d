#pragma once
// A panel patch cable between two patch points: the user's own run-time
// cable, not a document wire. It sags between its ends, is drawn in one of
// five colours and can be picked up only near an end.

#include "editor/ConnectorView.h"
#include "editor/GraphicsResourceCache.h"

#include <memory>

namespace MV2 {

/// The brushes every patch cable of one drawing factory shares.
struct sharedGraphicResources_patchcables {
    /// Builds the brushes from `g`'s context. // [GUI thread]
    explicit sharedGraphicResources_patchcables(vorn::drawing::Graphics& g);

    /// One colour: opaque, and at half alpha.
    struct ColourPair {
        vorn::drawing::SolidColorBrush solid;
        vorn::drawing::SolidColorBrush halfTransparent;
    };
    ColourPair colours[5];
    vorn::drawing::SolidColorBrush white;
    vorn::drawing::SolidColorBrush black;
};

/// The process-wide cache of patch-cable brushes. // [GUI thread]
GraphicsResourceCache<sharedGraphicResources_patchcables>& drawingResourcesCachePatchCables();

class PatchCableView : public ConnectorViewBase {
public:
    /// Number of cable colours.
    static constexpr int kColours = 5;

    /// A cable between those ends. `colour` 0 and up is kept as given (drawn modulo the colour
    /// count); -1 takes the next colour in turn; any other negative value repeats the colour last
    /// handed out. // [GUI thread]
    PatchCableView(ViewBase* view, int fromModule, int fromPin, int toModule, int toPin, int colour = -1);
    /// Tells the canvas the child goes and stops its auto-scroll. // [GUI thread]
    ~PatchCableView() override;

    /// Black-edged and opaque when hovered or dragged, else half-transparent. // [GUI thread]
    void render(Graphics& g) override;
    /// Repaints when the value changes; 0. // [GUI thread]
    std::int32_t setHover(bool isHovered) override;
    /// 0 on the stroke within 20 units of an end; never with Shift or Control or while hidden. // [GUI thread]
    std::int32_t hitTest(Point point, int flags) override;
    /// Ends a drag begun by a click, or picks the hovered cable up by its nearer end; -1. // [GUI thread]
    std::int32_t onPointerDown(Point point, int flags) override;
    std::int32_t populateContextMenu(Point, vorn::api::IUnknown*) override { return -1; }
    /// While an end is dragged; else both modules are shown. // [GUI thread]
    bool isShown() override;
    bool useDroop() override { return true; }
    void CalcBounds() override;
    void CreateGeometry() override;

    /// Stores `isShown` and repaints when it changed. // [GUI thread]
    void OnVisibilityUpdate();
    /// The brushes shared by every cable of `g`'s factory. // [GUI thread]
    std::shared_ptr<sharedGraphicResources_patchcables> getDrawingResources(Graphics& g);

    /// The pointer is over the cable.
    bool hover = false;
    /// Result of the last visibility check.
    bool visible = true;
    /// Index into the cable colours, as given or stored; drawn modulo the colour count.
    int colorIndex = 0;

protected:
    std::shared_ptr<sharedGraphicResources_patchcables> drawingResources;
};

}  // namespace MV2
