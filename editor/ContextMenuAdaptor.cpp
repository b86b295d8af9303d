/*
 * Forwards items from the older sink interface to the current menu sink, adding the one shared
 * callback to each.
 */
#include "editor/ContextMenuAdaptor.h"

vorn::ReturnCode ContextMenuAdaptor::queryInterface(const vorn::MpGuid& iid, void** returnInterface) {
    if (returnInterface == nullptr)
        return vorn::ReturnCodes::Fail;
    // Both ids get the same pointer, and no reference is counted for it.
    if (iid == vorn::IMpContextItemSink::guid || iid == vorn::api::IUnknown::guid) {
        *returnInterface = static_cast<vorn::IMpContextItemSink*>(this);
        return vorn::ReturnCodes::Ok;
    }
    *returnInterface = nullptr;
    return vorn::ReturnCodes::NoSupport;
}

vorn::ReturnCode ContextMenuAdaptor::AddItem(const char* text, std::int32_t id, std::int32_t flags) {
    if (sink_ == nullptr)
        return vorn::ReturnCodes::Fail;
    return sink_->addItem(text != nullptr ? text : "", id, flags, callback_);
}
