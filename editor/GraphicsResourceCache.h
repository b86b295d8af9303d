#pragma once
// Drawing resources shared by every child that draws with one drawing factory:
// built on first use, kept while a user holds them, built again after the last
// user is gone.

#include "foundation/drawing_graphics.h"

#include <memory>
#include <unordered_map>

namespace MV2 {

/// `T` is built from a Graphics or a Factory. GUI thread only; takes no lock.
template <class T>
class GraphicsResourceCache {
public:
    /// The resources of `g`'s factory, built when none are alive; null without a factory. // [GUI thread]
    std::shared_ptr<T> get(vorn::drawing::Graphics& g) {
        vorn::drawing::Factory factory = g.getFactory();
        return find(factory, [&] { return std::make_shared<T>(g); });
    }
    /// The resources of `factory`, built from the factory when none are alive; null without one. // [GUI thread]
    std::shared_ptr<T> get(vorn::drawing::Factory& factory) {
        return find(factory, [&] { return std::make_shared<T>(factory); });
    }

private:
    template <class Make>
    std::shared_ptr<T> find(vorn::drawing::Factory& factory, Make&& make) {
        if (factory.isNull())
            return nullptr;
        std::weak_ptr<T>& entry = entries_[factory.get()];
        std::shared_ptr<T> resources = entry.lock();
        if (resources == nullptr) {
            resources = make();
            entry = resources;
        }
        return resources;
    }

    std::unordered_map<vorn::drawing::api::IFactory*, std::weak_ptr<T>> entries_;
};

}  // namespace MV2
