/*
 * Lays out child views one after another along one axis and carries the render pass down to them.
 * The initializer selects tracks of sizes and weights, a fixed size, or equal shares of the
 * bounds. Small helpers translate main and cross axis into rows or columns, so the layout code
 * serves both orientations. doLayout works from the current bounds, so a child gets setBounds
 * first and doLayout second. Desired sizes flow the other way, from children up to the grid that
 * asks.
 */
#include "uikit/grid.h"

#include <algorithm>
#include <cmath>

namespace vorn::ui::builder {

namespace {

struct Axes {
    float* start;
    float* end;
    float* crossStart;
    float* crossEnd;
};

bool isVertical(const ViewParent::Initializer& init) { return init.orientation == 0; }

const std::vector<float>& tracks(const ViewParent::Initializer& init) {
    return isVertical(init) ? init.rowHeights : init.columnWidths;
}

// A default of exactly -1 means that no default was set. With an empty list it leaves the grid to
// fixed or equal sizing, while an empty list with -2 is track mode, where the children share the
// space by equal weights.
bool isTrackMode(const ViewParent::Initializer& init) {
    return !tracks(init).empty() || init.defaultTrackSize != -1.0f;
}

float fixedMain(const ViewParent::Initializer& init) { return isVertical(init) ? init.rowHeight : init.columnWidth; }
float fixedCross(const ViewParent::Initializer& init) { return isVertical(init) ? init.columnWidth : init.rowHeight; }

float desiredMain(const ViewParent::Initializer& init, const View& child) {
    return isVertical(init) ? child.getDesiredHeight() : child.getDesiredWidth();
}

// A track value with infinities replaced by the child's desired size.
float trackValue(const ViewParent::Initializer& init, std::size_t k, const View& child) {
    const auto& list = tracks(init);
    // Children past the end of the list take the default: with tracks {100} and a default of -1,
    // the second child gets weight 1.
    const float v = k < list.size() ? list[k] : init.defaultTrackSize;
    return std::isinf(v) ? desiredMain(init, child) : v;
}

Rect place(const ViewParent::Initializer& init, const Rect& bounds, float from, float to) {
    const float crossSize = fixedCross(init);
    if (isVertical(init)) {
        const float right = crossSize > 0 ? bounds.left + crossSize : bounds.right;
        return {bounds.left, from, right, to};
    }
    const float bottom = crossSize > 0 ? bounds.top + crossSize : bounds.bottom;
    return {from, bounds.top, to, bottom};
}

}  // namespace

float computeMainAxisDesired(const ViewParent::Initializer& init, const std::vector<std::unique_ptr<View>>& children,
                             const Rect& bounds) {
    const std::size_t n = children.size();
    if (n == 0)
        return 0.0f;
    const float gaps = static_cast<float>(n - 1) * init.spacing;
    if (isTrackMode(init)) {
        float total = gaps;
        for (std::size_t k = 0; k < n; ++k) {
            // Negative tracks are weights and add nothing: tracks {100, -1, -3} with spacing 10
            // answer 120, the fixed 100 plus two gaps.
            const float v = trackValue(init, k, *children[k]);
            if (v >= 0)
                total += v;
        }
        return total;
    }
    if (fixedMain(init) > 0)
        return static_cast<float>(n) * fixedMain(init) + gaps;
    return isVertical(init) ? bounds.bottom - bounds.top : bounds.right - bounds.left;
}

Grid::Grid(const Initializer& init, Rect r) : bounds(r) {
    initializer = init;
    ownerView = this;
}

Grid::~Grid() {
    // Deletes the children while the grid's own members still exist; the inherited vector would
    // otherwise be destroyed only after them.
    children.clear();
}

void Grid::setBounds(Rect r) {
    bounds = r;
    placedByParent = true;
}

float Grid::getDesiredWidth() const {
    if (!isVertical(initializer))
        return computeMainAxisDesired(initializer, children, bounds);
    if (initializer.columnWidth > 0)
        return initializer.columnWidth;
    float widest = 0;
    for (const auto& child : children)
        widest = std::max(widest, child->getDesiredWidth());
    return std::max(bounds.right - bounds.left, widest);
}

float Grid::getDesiredHeight() const {
    if (isVertical(initializer))
        return computeMainAxisDesired(initializer, children, bounds);
    if (initializer.rowHeight > 0)
        return initializer.rowHeight;
    float tallest = 0;
    for (const auto& child : children)
        tallest = std::max(tallest, child->getDesiredHeight());
    return std::max(bounds.bottom - bounds.top, tallest);
}

void Grid::doLayout() {
    const std::size_t n = children.size();
    const bool vertical = isVertical(initializer);
    const float start = vertical ? bounds.top : bounds.left;
    const float end = vertical ? bounds.bottom : bounds.right;
    const float spacing = initializer.spacing;

    if (!isTrackMode(initializer)) {
        const bool fixed = fixedMain(initializer) > 0;
        // Without children, n - 1 would wrap around and the equal share below would divide by
        // zero.
        if (!fixed && n == 0)
            return;
        const float size = fixed ? fixedMain(initializer)
                                 : (end - start - static_cast<float>(n - 1) * spacing) / static_cast<float>(n);
        float pos = start;
        for (auto& child : children) {
            child->setBounds(place(initializer, bounds, pos, pos + size));
            child->doLayout();
            pos += size + spacing;
        }
        // pos stands one spacing past the last child: three children of 20 with spacing 5,
        // starting at 0, leave pos at 75, so the end becomes 70.
        if (fixed && !placedByParent)
            (vertical ? bounds.bottom : bounds.right) = pos - spacing;
        return;
    }

    if (n == 0)
        return;
    float sum = 0;
    float weights = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const float v = trackValue(initializer, k, *children[k]);
        if (v >= 0)
            sum += v;
        else
            weights += -v;
    }
    // An extent of 340 with tracks {100, -1, -3} and spacing 10 leaves 220 for 4 weights, so unit
    // is 55 and the sizes are 100, 55 and 165. The clamp gives weighted children zero size when
    // the fixed ones use up the space.
    const float unit =
        weights > 0 ? std::max(0.0f, end - start - sum - static_cast<float>(n - 1) * spacing) / weights : 0.0f;
    // Sizes are settled before the first child moves, because a child's desired size can depend on
    // its current bounds.
    std::vector<float> sizes(n);
    for (std::size_t k = 0; k < n; ++k) {
        const float v = trackValue(initializer, k, *children[k]);
        sizes[k] = v >= 0 ? v : -v * unit;
    }
    float pos = start;
    for (std::size_t k = 0; k < n; ++k) {
        children[k]->setBounds(place(initializer, bounds, pos, pos + sizes[k]));
        children[k]->doLayout();
        pos += sizes[k] + spacing;
    }
}

bool Grid::RenderIfDirty(vorn_forms::Environment* environment, IVisualParent& visualParent,
                         IMouseParent& mouseParent) const {
    auto& self = const_cast<Grid&>(*this);  // the pass clears flags of the container it walks
    const bool wasDirty = dirty;
    if (wasDirty) {
        View::RenderIfDirty(environment, visualParent, mouseParent);
        for (const auto& child : children)
            child->RenderIfDirty(environment, visualParent, mouseParent);
    } else {
        if (!childrenDirty)
            return false;
        auto* portal = dynamic_cast<vorn::forms::primitive::MousePortal*>(&mouseParent);
        vorn::forms::primitive::Interactor* saved = portal != nullptr ? portal->saveMouseState() : nullptr;
        bool rebuilt = false;
        // The child's call stands to the left of ||, so one rebuilt child does not keep the later
        // ones from rendering.
        for (const auto& child : children)
            rebuilt = child->RenderIfDirty(environment, visualParent, mouseParent) || rebuilt;
        if (rebuilt && portal != nullptr)
            portal->restoreMouseState(saved);
    }
    self.childrenDirty = false;
    // The answer is false after a pass that only reached the children; hover was already restored
    // above for those.
    return wasDirty;
}

}  // namespace vorn::ui::builder
