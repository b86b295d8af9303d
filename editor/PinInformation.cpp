/*
 * Collects pins one callback at a time into a public list that the owner reads afterwards, with
 * its lifetime held by a reference count.
 */
#include "editor/PinInformation.h"

namespace morvalent {

vorn::ReturnCode PinInformation::queryInterface(const vorn::api::Guid* iid, void** returnInterface) {
    if (returnInterface == nullptr)
        return vorn::ReturnCodes::Fail;
    *returnInterface = nullptr;
    // The result is already null here, so a refused caller never keeps a stale pointer.
    if (iid == nullptr || !(*iid == IPinsCallback::guid || *iid == vorn::api::IUnknown::guid))
        return vorn::ReturnCodes::NoSupport;
    *returnInterface = static_cast<IPinsCallback*>(this);
    // The caller gets its own reference and must release it.
    addRef();
    return vorn::ReturnCodes::Ok;
}

std::int32_t PinInformation::release() {
    const std::int32_t count = --refCount_;
    if (count == 0)
        delete this;
    return count;
}

vorn::ReturnCode PinInformation::onPin(vorn::PinDirection direction, vorn::PinDatatype datatype) {
    // Appended unfiltered, so a repeated pin stays and the index is the order of reporting.
    pins.push_back({static_cast<std::int32_t>(direction), static_cast<std::int32_t>(datatype)});
    return vorn::ReturnCodes::Ok;
}

}  // namespace morvalent
