#pragma once
// The counted smart pointer of objects with addRef and release.

#include <utility>

namespace vorn {

/// Holds one reference: adds one on copy or when made from a raw pointer
/// (unless adopted), releases it when reset, reassigned or destroyed.
template <class T>
class shared_ptr {
public:
    shared_ptr() noexcept = default;
    /// Adds a reference to `object` (may be null).
    explicit shared_ptr(T* object) noexcept : object_(object) {
        if (object_ != nullptr)
            object_->addRef();
    }
    shared_ptr(const shared_ptr& other) noexcept : shared_ptr(other.object_) {}
    shared_ptr(shared_ptr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    shared_ptr& operator=(shared_ptr other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~shared_ptr() { reset(); }

    /// Takes over a reference the caller already holds.
    static shared_ptr adopt(T* object) noexcept {
        shared_ptr result;
        result.object_ = object;
        return result;
    }

    void reset() noexcept {
        if (object_ != nullptr)
            std::exchange(object_, nullptr)->release();
    }
    T* get() const noexcept { return object_; }
    T* operator->() const noexcept { return object_; }
    T& operator*() const noexcept { return *object_; }
    explicit operator bool() const noexcept { return object_ != nullptr; }

private:
    T* object_ = nullptr;
};

}  // namespace vorn
