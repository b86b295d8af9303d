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

std::span<const GuiConnectionMap::Route> GuiConnectionMap::routesOf(std::int32_t pin) const {
    if (stale_) {
        stale_ = false;
        routes_.clear();
        routes_.reserve(map_.size());
        for (const auto& [own, link] : map_)
            routes_.push_back({own, link.otherModulePinId, link.otherModule});
    }
    // A view has a few connections: a scan of one short array touches the fewest cache lines.
    const Route* first = routes_.data();
    const Route* const end = first + routes_.size();
    while (first != end && first->pin < pin)
        ++first;
    const Route* last = first;
    while (last != end && last->pin == pin)
        ++last;
    return {first, last};
}

}  // namespace MV2
