#pragma once
// The string result that module code hands to older host calls returning text.

#include "foundation/vorn_string_api.h"

#include <cstdint>
#include <string>

namespace vorn_sdk {

/// One owned byte string behind vorn::IString. Owned by whoever declares it (a
/// local or a member): addRef and release count nothing and never delete.
class MpString final : public vorn::IString {
public:
    MpString() = default;

    /// Answers MP_IID_RETURNSTRING and the root id with itself; -2 otherwise. [any thread]
    vorn::ReturnCode queryInterface(const vorn::MpGuid& iid, void** returnInterface) override;
    /// Returns 1. [any thread]
    std::int32_t addRef() override { return 1; }
    /// Returns 1; never deletes. [any thread]
    std::int32_t release() override { return 1; }

    /// A copy of `size` bytes of `data`; empty for a size below 1 or null data; 0. [any thread]
    vorn::ReturnCode setData(const char* data, std::int32_t size) override;
    /// Byte length of the text. [any thread]
    std::int32_t getSize() override;
    /// The text, terminated. [any thread]
    const char* getData() override;

    /// The bytes received.
    const std::string& str() const noexcept { return text_; }

private:
    std::string text_;
};

}  // namespace vorn_sdk
