#pragma once
// The one layout container: children one after another along one axis, sized
// equally, from a fixed size, from tracks of sizes and weights, or from their
// own desired size.

#include "uikit/builders.h"

namespace vorn::ui::builder {

/// Desired size of a grid along its main axis.
float computeMainAxisDesired(const ViewParent::Initializer& init, const std::vector<std::unique_ptr<View>>& children,
                             const Rect& bounds);

/// A vertical stack or horizontal row of views.
class Grid : public View, public ViewParent {
public:
    explicit Grid(const Initializer& init, Rect r = {});
    ~Grid() override;

    void doLayout() override;
    Rect getBounds() const override { return bounds; }
    /// Placed by a parent grid: the grid no longer sizes itself to its content.
    void setBounds(Rect r) override;
    float getDesiredWidth() const override;
    float getDesiredHeight() const override;
    /// Passes the render pass down to dirty branches only.
    bool RenderIfDirty(vorn_forms::Environment* environment, IVisualParent& visualParent,
                       IMouseParent& mouseParent) const override;

    Rect bounds;
    bool placedByParent = false;
};

}  // namespace vorn::ui::builder
