#include "editor/ConnectorViewStruct.h"

#include "editor/ModuleViewStruct.h"
#include "editor/ViewModelRead.h"

#include <algorithm>
#include <cmath>

namespace MV2 {
namespace {

constexpr int kFirstButton = 0x10;
constexpr int kShift = 0x10000;
constexpr int kControl = 0x20000;
constexpr float kNodeMarkerReach = 6.0f;

float readFloat(const Json::Value& object, const char* key) {
    const Json::Value& value = member(object, key);
    return value.isNumeric() ? value.asFloat() : 0.0f;
}

float squaredDistance(vorn::drawing::Point a, vorn::drawing::Point b) noexcept {
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return dx * dx + dy * dy;
}

bool strokeHolds(vorn::drawing::api::IPathGeometry* geometry, vorn::drawing::Point p, float width) {
    bool inside = false;
    return geometry->strokeContainsPoint(p, width, nullptr, nullptr, &inside) == 0 && inside;
}

}  // namespace

vorn::drawing::Point ConnectorView2::pointPrev{};

ConnectorView2::ConnectorView2(Json::Value* record, ViewBase* view) : ConnectorViewBase(record, view) {
    cableType = CableType::StructureCable;
    if (record == nullptr)
        return;
    const Json::Value& type = member(*record, "lineType");
    if (type.isInt())
        lineType = type.asInt();
    const Json::Value& list = member(*record, "nodes");
    if (!list.isArray())
        return;
    nodes.reserve(list.size());
    // Every element stays a node, so node indices match the document's.
    for (const Json::Value& node : list)
        nodes.push_back({readFloat(node, "x"), readFloat(node, "y")});
}

ConnectorView2::ConnectorView2(ViewBase* view, int fromModule, int fromPin) : ConnectorViewBase(nullptr, view) {
    cableType = CableType::StructureCable;
    fromModuleHandle = fromModule;
    fromPinIndex = fromPin;
}

void ConnectorView2::measure(Size, Size* desired) {
    *desired = {10.0f, 10.0f};
    IPresenter* presenter = Presenter();
    if (presenter == nullptr)
        return;
    auto* box = dynamic_cast<ModuleViewStruct*>(presenter->HandleToObject(fromModuleHandle));
    if (box == nullptr)
        return;
    datatype = static_cast<std::int8_t>(box->getPinDatatype(fromPinIndex));
    // A GUI pin of a computing module carries a directed value, so only the others lose the arrow.
    isGuiConnection = box->getPinGuiType(fromPinIndex) && box->editor2.get() == nullptr;
}

void ConnectorView2::CalcBounds() {
    const Rect old = getClipArea();
    CreateGeometry();
    if (geometry.isNull())
        return;
    Rect fresh{};
    if (geometry.get()->getWidenedBounds(static_cast<float>(boundsWidth), strokeStyle.get(), nullptr, &fresh) != 0)
        return;
    if (selected) {
        for (const Point& n : nodes) {
            fresh.left = std::min(fresh.left, n.x - kNodeMarkerReach);
            fresh.top = std::min(fresh.top, n.y - kNodeMarkerReach);
            fresh.right = std::max(fresh.right, n.x + kNodeMarkerReach);
            fresh.bottom = std::max(fresh.bottom, n.y + kNodeMarkerReach);
        }
    }
    replaceBounds(old, fresh);
}

void ConnectorView2::OnNodesMoved(std::vector<Point>& newNodes) {
    invalidate();
    nodes = newNodes;
    CalcBounds();
    if (parent != nullptr)
        parent->markDirtyChild(this);
    invalidate();
}

ConnectorView2::HitInfo ConnectorView2::hitTestWhat(Point p) {
    const HitInfo miss{};
    if (geometry.isNull())
        return miss;
    constexpr float kReach = 12.0f;
    if (p.x < bounds.left - kReach || p.x > bounds.right + kReach || p.y < bounds.top - kReach ||
        p.y > bounds.bottom + kReach)
        return miss;
    const float widest = hitWidth + 24.0f;
    if (!strokeHolds(geometry.get(), p, widest))
        return miss;

    // Near a pin the press belongs to the pin, unless it is right on a node.
    const bool nearEnd = squaredDistance(p, from) < 324.0f || squaredDistance(p, to) < 324.0f;
    int candidate = -1;
    float candidateSquared = nearEnd ? 25.0f : 1000.0f;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const float d = squaredDistance(p, nodes[i]);
        if (d < candidateSquared) {
            candidateSquared = d;
            candidate = static_cast<int>(i);
        }
    }
    if (nearEnd) {
        if (candidate < 0)
            return miss;
        return {-1, candidate, 0.0f};
    }
    float nodeDistance = 0.0f;
    if (candidate >= 0 && candidateSquared > 25.0f) {
        nodeDistance = std::sqrt(candidateSquared) - 5.0f;
        if (nodeDistance > 12.0f)
            candidate = -1;
    }

    float wireDistance = 0.0f;
    float testWidth = hitWidth;
    if (!strokeHolds(geometry.get(), p, hitWidth)) {
        float lower = hitWidth;
        float upper = widest;
        while (upper - lower > 2.0f) {
            const float middle = 0.5f * (lower + upper);
            if (strokeHolds(geometry.get(), p, middle))
                upper = middle;
            else
                lower = middle;
        }
        testWidth = upper;
        wireDistance = (upper - hitWidth) * 0.5f;
    }
    if (candidate >= 0 && nodeDistance <= wireDistance)
        return {-1, candidate, nodeDistance};

    const std::vector<vorn::drawing::PathGeometry>& spans = GetSegmentGeometrys();
    if (spans.empty())
        return {-1, -1, wireDistance};
    for (std::size_t i = 0; i < spans.size(); ++i) {
        if (!spans[i].isNull() && strokeHolds(spans[i].get(), p, testWidth))
            return {static_cast<int>(i), -1, wireDistance};
    }
    const bool nearerSource = squaredDistance(p, from) < squaredDistance(p, to);
    return {nearerSource ? 0 : static_cast<int>(spans.size()) - 1, -1, wireDistance};
}

std::int32_t ConnectorView2::hitTest(Point point, int) {
    const HitInfo hit = hitTestWhat(point);
    hoverNode = hit.node;
    hoverSegment = hit.segment;
    return hit.distance <= 0.0f ? 0 : -1;
}

float ConnectorView2::hitTestFuzzy(int, Point point) {
    const HitInfo hit = hitTestWhat(point);
    hoverNode = hit.node;
    hoverSegment = hit.segment;
    return hit.distance;
}

bool ConnectorView2::hitTestR(int, Rect r) {
    if (geometry.isNull())
        return false;
    if (r.left > bounds.right || r.right < bounds.left || r.top > bounds.bottom || r.bottom < bounds.top)
        return false;
    // Samples no more than 10 apart, evenly over the rectangle, so a wire crossing it is met.
    constexpr float kMinExtent = 0.1f;
    const float width = r.right - r.left;
    const float height = r.bottom - r.top;
    if (width < kMinExtent || height < kMinExtent)
        return false;
    const int columns = std::max(1, static_cast<int>(std::ceil(width / 10.0f)));
    const int rows = std::max(1, static_cast<int>(std::ceil(height / 10.0f)));
    const float stepX = width / static_cast<float>(columns);
    const float stepY = height / static_cast<float>(rows);
    for (int row = 0; row < rows; ++row) {
        const float y = r.top + stepY * (static_cast<float>(row) + 0.5f);
        for (int column = 0; column < columns; ++column) {
            const float x = r.left + stepX * (static_cast<float>(column) + 0.5f);
            if (strokeHolds(geometry.get(), {x, y}, 10.0f))
                return true;
        }
    }
    return false;
}

std::int32_t ConnectorView2::setHover(bool isHovered) {
    mouseHover = isHovered;
    if (!isHovered) {
        hoverNode = -1;
        hoverSegment = -1;
    }
    invalidate();
    return 0;
}

std::int32_t ConnectorView2::onPointerDown(Point point, int flags) {
    if (imCaptured()) {
        // The canvas may delete this wire inside EndCableDrag: nothing of it is touched after the call.
        ViewBase* view = parent;
        view->autoScrollStop();
        view->releaseCapture();
        view->EndCableDrag(point, this, flags);
        return -1;
    }
    const bool wasSelected = selected;
    if (IPresenter* presenter = Presenter())
        presenter->ObjectClicked(handle, flags);
    if ((flags & kFirstButton) == 0)
        return -1;
    if (!wasSelected || !selected || (flags & (kShift | kControl)) != 0)
        return 1;
    if (parent == nullptr)
        return -1;
    if (hoverNode >= 0 && static_cast<std::size_t>(hoverNode) < nodes.size()) {
        draggingNode = hoverNode;
        pointPrev = point;
        parent->setCapture(this);
        parent->autoScrollStart();
        return -1;
    }
    if (hoverSegment < 0)
        return -1;
    const int index = std::min(hoverSegment, static_cast<int>(nodes.size()));
    // The document counts node positions from 1.
    if (IPresenter* presenter = Presenter())
        presenter->InsertNode(handle, index + 1, point);
    nodes.insert(nodes.begin() + index, point);
    draggingNode = index;
    pointPrev = point;
    parent->setCapture(this);
    parent->autoScrollStart();
    CalcBounds();
    invalidate();
    hitTest(point, flags);
    return -1;
}

std::int32_t ConnectorView2::onPointerMove(Point point, int flags) {
    if (!imCaptured())
        return -1;
    if (draggingNode == -1)
        return ConnectorViewBase::onPointerMove(point, flags);
    if (draggingNode < 0 || static_cast<std::size_t>(draggingNode) >= nodes.size())
        return -1;
    const Point d{point.x - pointPrev.x, point.y - pointPrev.y};
    if (d.x == 0.0f && d.y == 0.0f)
        return -1;
    IPresenter* presenter = Presenter();
    const float snap = presenter != nullptr ? static_cast<float>(presenter->GetSnapSize()) : 0.0f;
    Point& node = nodes[static_cast<std::size_t>(draggingNode)];
    // Without a snap grid the node simply follows the pointer.
    auto stepOf = [snap](float n, float delta) {
        if (!(snap > 0.0f))
            return delta;
        const float target = std::floor((n + delta) / snap) * snap + snap * 0.5f;
        return target - n;
    };
    const Point step{stepOf(node.x, d.x), stepOf(node.y, d.y)};
    pointPrev.x += step.x;
    pointPrev.y += step.y;
    if (step.x == 0.0f && step.y == 0.0f)
        return -1;
    // The node itself lands on the cell centre even when the press was beside it.
    node.x += step.x;
    node.y += step.y;
    if (presenter != nullptr)
        presenter->DragNode(handle, draggingNode, node);
    CalcBounds();
    invalidate();
    return -1;
}

std::int32_t ConnectorView2::onPointerUp(Point point, int flags) {
    if (draggingNode == -1)
        return ConnectorViewBase::onPointerUp(point, flags);
    draggingNode = -1;
    if (imCaptured()) {
        parent->autoScrollStop();
        parent->releaseCapture();
    }
    return -1;
}

}  // namespace MV2
