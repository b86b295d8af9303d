#pragma once
// The string result passed to interface calls that return text.

#include "foundation/vorn_string_api.h"

#include <cstdint>
#include <string>

namespace vorn {

/// One owned UTF-8 string behind vorn::api::IString. Owned by whoever declares
/// it (a local or a member): addRef and release count nothing and never delete.
class ReturnString final : public api::IString {
public:
    ReturnString() = default;

    /// Answers the IString id and the root id with itself; -2 otherwise.
    ReturnCode queryInterface(const api::Guid* iid, void** returnInterface) override;
    /// Returns 1.
    std::int32_t addRef() override { return 1; }
    /// Returns 1; never deletes.
    std::int32_t release() override { return 1; }

    /// A copy of `size` bytes of `data`; empty for a size below 1 or null data.
    ReturnCode setData(const char* data, std::int32_t size) override;
    /// Byte length of the text.
    std::int32_t getSize() override;
    /// The text, terminated.
    const char* getData() override;

    /// The text.
    const std::string& str() const noexcept { return text_; }

private:
    std::string text_;
};

}  // namespace vorn
