#pragma once
// Adds items to a right-click menu. Every item's callback is a popup-menu
// callback that acts only on a real choice: a menu dismissed without one may
// tell each callback "cancelled" or nothing at all, and both mean nothing happens.

#include "foundation/vorn_dialog_api.h"

#include <cstdint>
#include <functional>

namespace MV2 {

class ContextMenuHelper {
public:
    static constexpr std::int32_t kGreyed = 1;
    static constexpr std::int32_t kTicked = 4;
    static constexpr std::int32_t kSeparator = 8;
    static constexpr std::int32_t kSubMenuBegin = 16;
    static constexpr std::int32_t kSubMenuEnd = 32;

    /// Borrows `sink` (may be null: then every item is dropped). // [GUI thread]
    explicit ContextMenuHelper(vorn::api::IContextItemSink* sink) noexcept : sink_(sink) {}

    /// The callback of later id items; it gets the chosen id. Empty means they get none. // [GUI thread]
    void setDefaultCallback(std::function<void(std::int32_t)> callback) { defaultCallback_ = std::move(callback); }
    /// An item reporting its id to a copy of the current default callback. // [GUI thread]
    void addItem(const char* text, std::int32_t id, std::int32_t flags = 0);
    /// An item with id 0 that runs `action` when chosen. // [GUI thread]
    void addItem(const char* text, std::function<void()> action, std::int32_t flags = 0);
    /// A separator, a sub-menu title or a sub-menu end: no callback. // [GUI thread]
    void addMark(std::int32_t flags, const char* text = "");

private:
    void add(const char* text, std::int32_t id, std::int32_t flags, std::function<void(std::int32_t)> onChosen);

    vorn::api::IContextItemSink* sink_;
    std::function<void(std::int32_t)> defaultCallback_;
};

}  // namespace MV2
