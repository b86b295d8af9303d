/*
 * Builds a structure wire either from its stored record or from the pin it is being drawn out of,
 * adding line type and bend points to what the base constructor reads. Values of the wrong type
 * fall back to defaults.
 */
#include "editor/ConnectorViewStruct.h"

#include "editor/ViewModelRead.h"

namespace MV2 {
namespace {

// A value that is not numeric counts as 0, so a node with x 40 and a text for y becomes (40, 0).
float readFloat(const Json::Value& object, const char* key) {
    const Json::Value& value = member(object, key);
    return value.isNumeric() ? value.asFloat() : 0.0f;
}

}  // namespace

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

}  // namespace MV2
