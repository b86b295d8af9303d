/*
 * Wraps plain callables as popup-menu callbacks; both addItem forms and addMark end in add, which
 * makes a callback object only when there is something to call.
 */
#include "editor/ContextMenuHelper.h"

#include "foundation/sdk_callbacks.h"

namespace MV2 {

void ContextMenuHelper::add(const char* text, std::int32_t id, std::int32_t flags,
                            std::function<void(std::int32_t)> onChosen) {
    if (sink_ == nullptr)
        return;
    if (!onChosen) {
        sink_->addItem(text, id, flags, nullptr);
        return;
    }
    // The menu keeps its own reference; a cancel (any result but 0) calls nothing.
    auto* callback = new vorn::sdk::PopupMenuCallback(std::move(onChosen));
    sink_->addItem(text, id, flags, callback);
    // Drops the creation reference, leaving the menu's.
    callback->release();
}

void ContextMenuHelper::addItem(const char* text, std::int32_t id, std::int32_t flags) {
    // Passed by copy, so a later setDefaultCallback does not affect items already added.
    add(text, id, flags, defaultCallback_);
}

void ContextMenuHelper::addItem(const char* text, std::function<void()> action, std::int32_t flags) {
    std::function<void(std::int32_t)> onChosen;
    // An empty action stays an empty function, which add turns into no callback.
    if (action)
        onChosen = [action = std::move(action)](std::int32_t) { action(); };
    add(text, 0, flags, std::move(onChosen));
}

void ContextMenuHelper::addMark(std::int32_t flags, const char* text) { add(text, 0, flags, {}); }

}  // namespace MV2
