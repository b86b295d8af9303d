#pragma once
// A right-click menu as a front end keeps it: every item with its callback,
// chosen or dismissed later by the test as a user would.

#include "foundation/vorn_dialog_api.h"
#include "sdk/counted_ptr.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace recording {

class Menu final : public vorn::api::IContextItemSink {
public:
    struct Item {
        std::string text;
        std::int32_t id = 0;
        std::int32_t flags = 0;
        vorn_sdk::CountedPtr<vorn::api::IUnknown> callback;
    };

    vorn::ReturnCode queryInterface(const vorn::api::Guid* iid, void** out) override {
        if (*iid != vorn::api::IContextItemSink::guid && *iid != vorn::api::IUnknown::guid)
            return vorn::ReturnCodes::NoSupport;
        *out = static_cast<vorn::api::IContextItemSink*>(this);
        return vorn::ReturnCodes::Ok;
    }
    std::int32_t addRef() override { return 1; }
    std::int32_t release() override { return 1; }
    vorn::ReturnCode addItem(const char* text, std::int32_t id, std::int32_t flags,
                             vorn::api::IUnknown* callback) override {
        items.push_back({text, id, flags, vorn_sdk::CountedPtr<vorn::api::IUnknown>(callback)});
        return vorn::ReturnCodes::Ok;
    }

    /// The first item with that text (a test failure when there is none).
    const Item& item(const std::string& text) const {
        for (const Item& i : items)
            if (i.text == text)
                return i;
        ADD_FAILURE() << "no item " << text;
        static const Item none{};
        return none;
    }
    bool has(const std::string& text) const {
        for (const Item& i : items)
            if (i.text == text)
                return true;
        return false;
    }
    /// The menu reports `result` and `id` to the item's callback.
    static void complete(const Item& item, vorn::ReturnCode result, std::int32_t id) {
        ASSERT_TRUE(item.callback);
        void* face = nullptr;
        ASSERT_EQ(item.callback->queryInterface(&vorn::api::IPopupMenuCallback::guid, &face), vorn::ReturnCodes::Ok);
        auto* callback = static_cast<vorn::api::IPopupMenuCallback*>(face);
        callback->onComplete(result, id);
        callback->release();
    }
    /// The user closes the menu on the item, or cancels it.
    void choose(const Item& i, vorn::ReturnCode result) const { complete(i, result, i.id); }
    /// The user picks the item with that text.
    void choose(const std::string& text) const { choose(item(text), vorn::ReturnCodes::Ok); }
    /// Dismissed as the Wayland front end tells it: every callback hears -3 once.
    void dismissAsWayland() const {
        for (const Item& i : items)
            if (i.callback)
                complete(i, -3, 0);
    }
    /// (text, flags) of every item, in order.
    std::vector<std::pair<std::string, int>> layout() const {
        std::vector<std::pair<std::string, int>> out;
        for (const Item& i : items)
            out.emplace_back(i.text, i.flags);
        return out;
    }

    std::vector<Item> items;
};

}  // namespace recording
