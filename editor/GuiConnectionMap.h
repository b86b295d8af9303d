#pragma once
// The GUI connections of one module view, by the view's own pin id. A value
// relayed through a chain of views looks its pin up at every level, so beside
// the map its routes are kept in one small array in pin order, laid out again
// on the first lookup after a change.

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

    /// Where a value on `pin` goes.
    struct Route {
        std::int32_t pin;
        std::int32_t otherPin;
        ModuleView* otherModule;  // not owned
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
    void changed() noexcept;

    map_type map_;
    // Every entry in map order, so one pin's routes stand together.
    mutable std::vector<Route> routes_;
    mutable bool stale_ = false;
    std::uint32_t generation_ = 0;
};

}  // namespace MV2
