#pragma once
// Asking an object of the plug-in interfaces for one of its faces.

#include "foundation/vorn_api.h"
#include "sdk/counted_ptr.h"

namespace morvalent_juce {

/// `object`'s face T as a counted reference; null when it is null or has none. // [GUI thread]
template <class T>
vorn_sdk::CountedPtr<T> queryFace(vorn::api::IUnknown* object) {
    void* face = nullptr;
    if (object == nullptr || object->queryInterface(&T::guid, &face) != vorn::ReturnCodes::Ok || face == nullptr)
        return {};
    return vorn_sdk::CountedPtr<T>::adopt(static_cast<T*>(face));
}

}  // namespace morvalent_juce
