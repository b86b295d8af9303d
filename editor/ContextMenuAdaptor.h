#pragma once
// Lets an older GUI object add items to a current-interface context menu. Every
// item reaches the menu with one shared callback, through which the object
// later hears which item was chosen.

#include "foundation/vorn_dialog_api.h"
#include "foundation/vorn_gui_module_api.h"

#include <cstdint>

/// Lives on the stack of one populate call: addRef and release count nothing.
class ContextMenuAdaptor final : public vorn::IMpContextItemSink {
public:
    /// Borrows `sink` and `callback` for its own life. // [GUI thread]
    ContextMenuAdaptor(vorn::api::IContextItemSink* sink, vorn::api::IUnknown* callback) noexcept
        : sink_(sink), callback_(callback) {}
    ContextMenuAdaptor(const ContextMenuAdaptor&) = delete;
    ContextMenuAdaptor& operator=(const ContextMenuAdaptor&) = delete;

    /// Itself for the older item-sink id and the root id; -2 and null otherwise. // [GUI thread]
    vorn::ReturnCode queryInterface(const vorn::MpGuid& iid, void** returnInterface) override;
    std::int32_t addRef() override { return 1; }
    std::int32_t release() override { return 1; }

    /// Passes the item to the menu with the shared callback; a null text reads as empty. // [GUI thread]
    vorn::ReturnCode AddItem(const char* text, std::int32_t id, std::int32_t flags) override;

private:
    vorn::api::IContextItemSink* sink_;
    vorn::api::IUnknown* callback_;
};
