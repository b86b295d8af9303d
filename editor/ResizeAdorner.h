#pragma once
// The edit-mode frame around a module view: dragging one of its round handles
// resizes the module edge by edge, dragging the frame (or the drag bar on the
// panel) moves the selection, both snapped to the presenter's grid. The
// canvas places it right after its module view, so it draws over the module
// and is asked first.

#include "editor/ViewBase.h"
#include "foundation/drawing_graphics.h"

#include <vector>

namespace MV2 {

class ModuleView;

class ResizeAdorner : public IViewChild {
public:
    /// One round handle: 0 left or top, 1 middle, 2 right or bottom; centre relative to the adorner's origin.
    struct Handle {
        int x;
        int y;
        Point centre;
    };
    /// What lies under a point: a handle's indices, or (-1, -1) the frame, and how far it is (1000: nothing).
    struct Hit {
        int x;
        int y;
        float distance;
    };

    /// Frames `module`, which outlives the adorner. // [GUI thread]
    ResizeAdorner(ViewBase* view, ModuleView* module);

    /// The frame in canvas coordinates. // [GUI thread]
    virtual Rect getNodeRect() const;
    /// The handles the module's resizable axes allow. // [GUI thread]
    std::vector<Handle> getNodes() const;
    /// The handle or frame under a canvas point. // [GUI thread]
    Hit hitTestWhat(Point point) const;
    /// A module rectangle grown to the adorner's extent. // [GUI thread]
    Rect clientBoundsToAdorner(Rect rect) const;

    /// Finds which axes the module can be resized along. // [GUI thread]
    void measure(Size available, Size* desired) override;
    void arrange(Rect rect) override;
    Rect getClipArea() override;
    Rect getLayoutRect() override;
    void render(Graphics& graphics) override;
    bool hitTestR(int flags, Rect rect) override;
    float hitTestFuzzy(int flags, Point point) override;
    /// Leaving unlights every handle. // [GUI thread]
    std::int32_t setHover(bool isHovered) override;
    std::int32_t hitTest(Point point, int flags) override;
    /// Starts a move or resize; the canvas keeps the capture. // [GUI thread]
    std::int32_t onPointerDown(Point point, int flags) override;
    /// Lights the handle under the pointer, or moves or resizes while captured. // [GUI thread]
    std::int32_t onPointerMove(Point point, int flags) override;
    std::int32_t onPointerUp(Point point, int flags) override;
    std::int32_t onMouseWheel(Point, int, int) override { return -1; }
    std::int32_t populateContextMenu(Point, vorn::api::IUnknown*) override { return -1; }
    std::int32_t onContextMenu(int) override { return -1; }
    std::int32_t onKeyPress(wchar_t) override { return -1; }
    void receiveMessageFromAudio(void*) override {}
    void preDelete() override {}
    std::string getToolTip(Point) override { return {}; }
    /// The module's handle, so notices addressed to the module reach the adorner too.
    std::int32_t getModuleHandle() override { return moduleHandle; }
    bool getSelected() override { return false; }
    void setSelected(bool) override {}
    /// Repaints where the frame was and where it is now. // [GUI thread]
    void OnMoved(Rect& rect) override;
    void OnNodesMoved(std::vector<Point>&) override {}
    Point getConnectionPoint(CableType, int) override { return {}; }

protected:
    /// The GUI object's rectangle in canvas coordinates.
    Rect guiRect() const;

    ViewBase* parentView;
    ModuleView* moduleView;
    std::int32_t moduleHandle;
    Point pointerPrev{};
    int handleX = -1;
    int handleY = -1;
    vorn::drawing::Color color;
    bool resizableX = false;
    bool resizableY = false;
    Point origin{};
    Rect lastClipArea{};
    bool showDragBar = true;
};

/// The structure view's frame: no drag bar, no handles along the top, and room for the box's outline.
class ResizeAdornerStructure : public ResizeAdorner {
public:
    /// [GUI thread]
    ResizeAdornerStructure(ViewBase* view, ModuleView* module);

    Rect getNodeRect() const override;
    Rect getClipArea() override;
};

}  // namespace MV2
