#pragma once
// A wire of the structure view: from an output pin of one module box to an
// input pin of another, straight or curved, through the user's bend points.

#include "editor/ConnectorView.h"

#include <json/value.h>

#include <cstdint>
#include <vector>

namespace MV2 {

class ConnectorView2 : public ConnectorViewBase {
public:
    /// From the wire's view-model record: the ends, then "lineType" (1 when absent) and the
    /// "nodes" in their order. // [GUI thread]
    ConnectorView2(Json::Value* record, ViewBase* view);
    /// A new wire drawn out of a pin: the other end open, line type 1, no nodes. // [GUI thread]
    ConnectorView2(ViewBase* view, int fromModule, int fromPin);

    /// Nothing is drawn until the wire has its geometry. // [GUI thread]
    void render(Graphics& /*graphics*/) override {}

    /// 0 curvy; any other value straight segments.
    std::int32_t lineType = 1;
    /// The user's bend points in view coordinates, from the source end on.
    std::vector<Point> nodes;
};

}  // namespace MV2
