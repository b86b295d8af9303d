#pragma once
// The GUI connections of one module view, by the view's own pin id. A value
// relayed through a chain of views looks its pin up at every level, so beside
// the map its routes are kept in one small array in pin order, laid out again
// on the first lookup after a change. A view has a few connections: those
// stand inside the map itself, on the view's own cache lines.

#include <cstdint>
#include <map>
#include <span>
#include <vector>

namespace MV2 {

class ModuleView;

/// One end of a GUI connection as seen from a view.
struct GuiConnection {
    ModuleView* otherModule;  // not owned
    std::int32_t ownPinId;
    std::int32_t otherModulePinId;
};

/// A multimap from own pin id to connection (equal keys keep insertion order)
/// that also answers a pin's routes as one contiguous run. GUI thread only.
class GuiConnectionMap {
public:
    using map_type = std::multimap<std::int32_t, GuiConnection>;
    using value_type = map_type::value_type;
    using const_iterator = map_type::const_iterator;
    using iterator = const_iterator;

    struct Route;
    /// The routes a value that came over a route takes on from the other view, as they were at
    /// that view's `generation`; kept by the routing walk, null until it looked them up.
    struct Onward {
        const Route* next = nullptr;
        const Route* end = nullptr;
        std::uint32_t generation = 0;
    };
    /// Where a value on `pin` goes.
    struct Route {
        ModuleView* otherModule;  // not owned
        std::int32_t pin;
        std::int32_t otherPin;
        mutable Onward onward;
    };

    const_iterator begin() const noexcept { return map_.begin(); }
    const_iterator end() const noexcept { return map_.end(); }
    bool empty() const noexcept { return map_.empty(); }
    std::size_t size() const noexcept { return map_.size(); }
    const_iterator lower_bound(std::int32_t pin) const { return map_.lower_bound(pin); }
    std::pair<const_iterator, const_iterator> equal_range(std::int32_t pin) const { return map_.equal_range(pin); }

    /// Adds after the entries of the same pin. // [GUI thread]
    const_iterator insert(const value_type& entry);
    /// Removes one entry; answers the one after it. // [GUI thread]
    const_iterator erase(const_iterator entry);
    /// Removes every entry. // [GUI thread]
    void clear() noexcept;

    /// The routes of `pin` in map order; valid until the next change. // [GUI thread]
    std::span<const Route> routesOf(std::int32_t pin) const;
    /// Counts changes: a walk over routes stops when it moves under it. // [GUI thread]
    std::uint32_t generation() const noexcept { return generation_; }

private:
    static constexpr std::uint32_t kInlineRoutes = 4;

    void changed() noexcept;
    void layOut() const;
    const Route* routes() const noexcept { return count_ <= kInlineRoutes ? inline_ : spilled_.data(); }

    // Read by every relayed value: first, together.
    std::uint32_t generation_ = 0;
    mutable std::uint32_t count_ = 0;
    mutable bool stale_ = false;
    // Every entry in map order, so one pin's routes stand together: in place up to
    // kInlineRoutes, else spilled.
    mutable Route inline_[kInlineRoutes]{};
    mutable std::vector<Route> spilled_;
    map_type map_;
};

// ---- inline ------------------------------------------------------------------

inline std::span<const GuiConnectionMap::Route> GuiConnectionMap::routesOf(std::int32_t pin) const {
    if (stale_) [[unlikely]]
        layOut();
    // A scan of one short array touches the fewest cache lines.
    const Route* first = routes();
    const Route* const end = first + count_;
    while (first != end && first->pin < pin)
        ++first;
    const Route* last = first;
    while (last != end && last->pin == pin)
        ++last;
    return {first, last};
}

}  // namespace MV2
