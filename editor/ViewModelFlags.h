#pragma once
// Flags of a view-model record ("ignoremouse", "isRackModule" ...) are set by
// their presence: any value but null, an empty array or an empty object.

#include <json/value.h>

#include <cstring>

namespace MV2 {

/// Whether `record` is an object holding `key` with a value that is not null, [] or {}. // [GUI thread]
inline bool isFlagSet(const Json::Value* record, const char* key) {
    if (record == nullptr || !record->isObject())
        return false;
    const Json::Value* value = record->find(key, key + std::strlen(key));
    return value != nullptr && !value->empty();
}

}  // namespace MV2
