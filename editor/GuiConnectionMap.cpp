/*
 * Each change marks the flat route array stale, and layOut copies the multimap into it again when
 * a lookup next needs it.
 */
#include "editor/GuiConnectionMap.h"

namespace MV2 {

GuiConnectionMap::const_iterator GuiConnectionMap::insert(const value_type& entry) {
    changed();
    return map_.insert(entry);
}

GuiConnectionMap::const_iterator GuiConnectionMap::erase(const_iterator entry) {
    changed();
    return map_.erase(entry);
}

void GuiConnectionMap::clear() noexcept {
    changed();
    map_.clear();
}

void GuiConnectionMap::changed() noexcept {
    ++generation_;
    stale_ = true;
}

void GuiConnectionMap::layOut() const {
    const auto count = static_cast<std::uint32_t>(map_.size());
    Route* out = inline_;
    // Four routes still fit in place; a fifth moves them all to the vector. routes() makes the
    // same choice from count_.
    if (count > kInlineRoutes) {
        spilled_.resize(count);
        out = spilled_.data();
    } else {
        spilled_.clear();
    }
    for (const auto& [own, link] : map_)
        *out++ = {link.otherModule, own, link.otherModulePinId, {}};
    count_ = count;
    stale_ = false;
}

}  // namespace MV2
