#pragma once
// Base of GUI modules that draw nothing: a version-2 GUI part that counts its
// own references and ends itself when the last one goes.

#include "sdk/mp_sdk_gui.h"

#include <cstdint>

class MvGuiInvisibleBase : public MpGuiBase2 {
public:
    /// One reference, held by the creator. [GUI thread]
    MvGuiInvisibleBase() = default;
    MvGuiInvisibleBase(const MvGuiInvisibleBase&) = delete;
    MvGuiInvisibleBase& operator=(const MvGuiInvisibleBase&) = delete;

    /// The new count. [GUI thread]
    std::int32_t addRef() override { return ++refCount_; }
    /// The new count; deletes the part at 0. [GUI thread]
    std::int32_t release() override {
        const std::int32_t count = --refCount_;
        if (count == 0)
            delete this;
        return count;
    }

protected:
    ~MvGuiInvisibleBase() override = default;

private:
    std::int32_t refCount_ = 1;
};

namespace vorn_gui {
/// The same base under the name plug-in sources use.
using MpGuiInvisibleBase = ::MvGuiInvisibleBase;
}  // namespace vorn_gui
