/*
 * Copies the bytes a host passes to setData into one owned string; getData and getSize then expose
 * that copy until the next setData replaces it.
 */
#include "sdk/mp_string.h"

#include "foundation/root_operations.h"
#include "foundation/vorn_ids.h"

namespace vorn_sdk {

vorn::ReturnCode MpString::queryInterface(const vorn::MpGuid& iid, void** returnInterface) {
    return vorn::answerQuery<vorn::IString>(this, vorn::MP_IID_RETURNSTRING, iid, returnInterface);
}

vorn::ReturnCode MpString::setData(const char* data, std::int32_t size) {
    // A negative size must not reach the size_t cast, which would turn it into a huge length.
    if (data == nullptr || size < 1)
        text_.clear();
    else
        text_.assign(data, static_cast<std::size_t>(size));
    return vorn::ReturnCodes::Ok;
}

std::int32_t MpString::getSize() {
    return static_cast<std::int32_t>(text_.size());
}

const char* MpString::getData() {
    return text_.c_str();
}

}  // namespace vorn_sdk
