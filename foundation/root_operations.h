#pragma once
// The root operations that most objects of the plug-in and drawing interfaces
// implement alike: a reference count that starts at 1 (the creator's
// reference) and deletes the object at 0, and the answer to a query for the
// object's one face. Both interface generations use them; their ids share one
// layout.

#include "foundation/vorn_api.h"

#include <cstdint>

namespace vorn {

/// addRef and release of the interfaces `Faces` for a `Derived` made with new:
/// counted from 1, deleted by the release that reaches 0. The faces stay the
/// first bases of `Derived`, in this order, and gain no table slot. A `Derived`
/// with a private destructor befriends this base.
template <class Derived, class... Faces>
class RefCounted : public Faces... {
public:
    /// Adds one reference; returns the new count.
    std::int32_t addRef() override { return ++refCount_; }
    /// Drops one reference; returns the new count and deletes the object at 0.
    std::int32_t release() override {
        const std::int32_t count = --refCount_;
        if (count == 0)
            delete static_cast<Derived*>(this);
        return count;
    }

protected:
    RefCounted() = default;
    ~RefCounted() = default;

private:
    std::int32_t refCount_ = 1;
};

/// The query answer of an object with one face: `self` as `Face`, with one
/// reference added, for `faceId` and the root id (0); null and -2 for any other id.
template <class Face, class Self>
ReturnCode answerQuery(Self* self, const api::Guid& faceId, const api::Guid& iid, void** returnInterface) {
    *returnInterface = nullptr;
    if (iid != faceId && iid != api::IUnknown::guid)
        return ReturnCodes::NoSupport;
    Face* face = static_cast<Face*>(self);
    *returnInterface = face;
    face->addRef();
    return ReturnCodes::Ok;
}

/// The same for a face that carries its own id as `Face::guid`.
template <class Face, class Self>
ReturnCode answerQuery(Self* self, const api::Guid& iid, void** returnInterface) {
    return answerQuery<Face>(self, Face::guid, iid, returnInterface);
}

}  // namespace vorn
