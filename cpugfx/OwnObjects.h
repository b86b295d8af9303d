#pragma once
// How the renderer recognises its own objects among the interface pointers it
// is handed: each class answers a private id with its concrete self. This
// needs no RTTI from whoever made a foreign object.

#include "foundation/vorn_api.h"

#include <initializer_list>
#include <type_traits>

namespace vorn::cpugfx {

/// The query answer of a renderer object: the object as `Own` (itself unless
/// given) for `ownId`, its `Face` for any of `faceIds`, each with a reference
/// added; null and -2 for any other id.
template <class Face, class Own = void, class Self>
ReturnCode answerOwnQuery(Self* self, const api::Guid& ownId, std::initializer_list<api::Guid> faceIds,
                          const api::Guid& iid, void** returnInterface) {
    *returnInterface = nullptr;
    if (iid == ownId) {
        self->addRef();
        *returnInterface = static_cast<std::conditional_t<std::is_void_v<Own>, Self, Own>*>(self);
        return ReturnCodes::Ok;
    }
    for (const api::Guid& id : faceIds) {
        if (iid == id) {
            self->addRef();
            *returnInterface = static_cast<Face*>(self);
            return ReturnCodes::Ok;
        }
    }
    return ReturnCodes::NoSupport;
}

/// The renderer's `Self` behind `object`, or null for a null object or one
/// that does not answer `ownId`. No reference is added.
template <class Self, class Interface>
Self* ownObject(Interface* object, const api::Guid& ownId) noexcept {
    if (object == nullptr)
        return nullptr;
    void* self = nullptr;
    if (object->queryInterface(&ownId, &self) != ReturnCodes::Ok || self == nullptr)
        return nullptr;
    object->release();  // the caller's reference keeps it alive
    return static_cast<Self*>(self);
}

}  // namespace vorn::cpugfx
