#include "sdk/mp_string.h"

#include "foundation/vorn_ids.h"

namespace vorn_sdk {

vorn::ReturnCode MpString::queryInterface(const vorn::MpGuid& iid, void** returnInterface) {
    *returnInterface = nullptr;
    if (iid == vorn::MP_IID_RETURNSTRING || iid == vorn::api::IUnknown::guid) {
        *returnInterface = static_cast<vorn::IString*>(this);
        addRef();
        return vorn::ReturnCodes::Ok;
    }
    return vorn::ReturnCodes::NoSupport;
}

vorn::ReturnCode MpString::setData(const char* data, std::int32_t size) {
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
