#pragma once
// Reading view-model records the document wrote: a value of the wrong type
// reads as absent instead of raising, and flags ("ignoremouse",
// "isRackModule" ...) are set by their presence.

#include <json/value.h>

#include <string>

namespace MV2 {

/// The member `key` of `object`; a null value when `object` is no object or lacks the key. // [GUI thread]
inline const Json::Value& member(const Json::Value& object, const char* key) {
    static const Json::Value absent;
    if (!object.isObject())
        return absent;
    const Json::Value* found = object.find(key, key + std::char_traits<char>::length(key));
    return found != nullptr ? *found : absent;
}

/// Whether `record` is an object holding `key` with a value that is not null, [] or {}. // [GUI thread]
inline bool isFlagSet(const Json::Value* record, const char* key) {
    return record != nullptr && !member(*record, key).empty();
}

}  // namespace MV2
