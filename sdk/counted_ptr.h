#pragma once
// A counted reference to an object of the plug-in interfaces: holds one
// reference and releases it when it lets go. Objects whose addRef and release
// count nothing (the engine's host faces) are held the same way.

#include "foundation/vorn_api.h"

#include <utility>

namespace vorn_sdk {

/// Holds one reference to a T (an interface with addRef and release), or null.
template <class T>
class CountedPtr {
public:
    /// Holds nothing. [any thread]
    CountedPtr() noexcept = default;
    /// Takes a reference of its own to `object` (may be null). [any thread]
    explicit CountedPtr(T* object) noexcept : object_(object) {
        if (object_ != nullptr)
            object_->addRef();
    }
    /// Copies add a reference, moves hand it over. [any thread]
    CountedPtr(const CountedPtr& other) noexcept : CountedPtr(other.object_) {}
    CountedPtr(CountedPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    CountedPtr& operator=(CountedPtr other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~CountedPtr() { reset(); }

    /// Takes over a reference the caller already holds, without adding one. [any thread]
    static CountedPtr adopt(T* object) noexcept {
        CountedPtr held;
        held.object_ = object;
        return held;
    }

    /// Releases the reference held, if any. [any thread]
    void reset() noexcept {
        if (T* old = std::exchange(object_, nullptr))
            old->release();
    }

    /// The object, or null; no reference added. [any thread]
    T* get() const noexcept { return object_; }
    T* operator->() const noexcept { return object_; }
    explicit operator bool() const noexcept { return object_ != nullptr; }

private:
    T* object_ = nullptr;
};

/// The interface `iid` of an older object as a counted reference; null when
/// the object is null or does not answer the id. [any thread]
template <class T>
CountedPtr<T> queryCounted(vorn::IMpUnknown* object, const vorn::MpGuid& iid) noexcept {
    void* face = nullptr;
    if (object == nullptr || object->queryInterface(iid, &face) != vorn::ReturnCodes::Ok)
        return {};
    return CountedPtr<T>::adopt(static_cast<T*>(face));
}

}  // namespace vorn_sdk
