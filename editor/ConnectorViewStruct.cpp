#include "editor/ConnectorViewStruct.h"

namespace MV2 {
namespace {

// View-model values of the wrong type read as absent instead of raising.
const Json::Value& member(const Json::Value& object, const char* key) {
    static const Json::Value absent;
    if (!object.isObject())
        return absent;
    const Json::Value* found = object.find(key, key + std::char_traits<char>::length(key));
    return found != nullptr ? *found : absent;
}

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
