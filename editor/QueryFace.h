#pragma once
// Asking an object of the current interfaces for one of its faces, and
// answering such a question.

#include "foundation/vorn_api.h"
#include "sdk/counted_ptr.h"

namespace MV2 {

/// The interface I of `object` with the reference the query added; null when
/// `object` is null or does not answer I. // [GUI thread]
template <class I>
vorn_sdk::CountedPtr<I> queryFace(vorn::api::IUnknown* object) noexcept {
    void* face = nullptr;
    if (object == nullptr || object->queryInterface(&I::guid, &face) != vorn::ReturnCodes::Ok || face == nullptr)
        return {};
    return vorn_sdk::CountedPtr<I>::adopt(static_cast<I*>(face));
}

/// Whether `object` answers the interface `iid`; the reference the query added is dropped. // [GUI thread]
inline bool answers(vorn::api::IUnknown* object, const vorn::api::Guid& iid) noexcept {
    void* face = nullptr;
    if (object == nullptr || object->queryInterface(&iid, &face) != vorn::ReturnCodes::Ok || face == nullptr)
        return false;
    static_cast<vorn::api::IUnknown*>(face)->release();
    return true;
}

/// The end of a queryInterface: `face` with a reference added (0), or a null
/// out pointer and -2 when `face` is null. // [GUI thread]
inline vorn::ReturnCode answerFace(void** out, vorn::api::IUnknown* face) noexcept {
    if (face == nullptr) {
        *out = nullptr;
        return vorn::ReturnCodes::NoSupport;
    }
    face->addRef();
    *out = face;
    return vorn::ReturnCodes::Ok;
}

/// What a host without the asked-for maker answers: a null object and -2. // [GUI thread]
inline vorn::ReturnCode noObject(vorn::api::IUnknown** returnObject) noexcept {
    if (returnObject != nullptr)
        *returnObject = nullptr;
    return vorn::ReturnCodes::NoSupport;
}

}  // namespace MV2
