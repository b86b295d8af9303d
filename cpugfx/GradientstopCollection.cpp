/*
 * Keeps a gradient's stops in ascending position order, so that code walking them need not sort
 * again. Creation checks, copies and sorts the caller's array, and nothing changes the stops
 * afterwards, which lets several brushes share one collection. The factory pointer is held without
 * a reference, so the factory must outlive any use of it through getFactory.
 */
#include "cpugfx/GradientstopCollection.h"

#include "cpugfx/OwnObjects.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vorn::cpugfx {

namespace api = vorn::drawing::api;

GradientstopCollection::GradientstopCollection(api::IFactory* factory, std::vector<drawing::Gradientstop> stops,
                                               std::int32_t extendMode) noexcept
    : factory_(factory), stops_(std::move(stops)), extendMode_(extendMode) {}

ReturnCode GradientstopCollection::create(api::IFactory* factory, const drawing::Gradientstop* stops,
                                          std::uint32_t count, drawing::ExtendMode extendMode,
                                          api::IGradientstopCollection** result) {
    *result = nullptr;
    if (stops == nullptr || count == 0)
        return ReturnCodes::Fail;
    std::vector<drawing::Gradientstop> sorted(stops, stops + count);
    // A NaN position sorts last so that the order stays strict; such a
    // collection paints nothing anyway.
    const auto key = [](float position) {
        // Only the sort key is replaced: positions 0.5, NaN, 0 come out as 0, 0.5, NaN, and the
        // stored stop keeps its NaN.
        return std::isnan(position) ? std::numeric_limits<float>::infinity() : position;
    };
    // Two stops at one position form a hard colour edge, and an unstable sort could swap its two
    // sides.
    std::stable_sort(sorted.begin(), sorted.end(), [&](const drawing::Gradientstop& a, const drawing::Gradientstop& b) {
        return key(a.position) < key(b.position);
    });
    *result = new GradientstopCollection(factory, std::move(sorted), static_cast<std::int32_t>(extendMode));
    return ReturnCodes::Ok;
}

GradientstopCollection* GradientstopCollection::fromInterface(api::IGradientstopCollection* collection) noexcept {
    return ownObject<GradientstopCollection>(collection, cpuGradientstopsId);
}

ReturnCode GradientstopCollection::queryInterface(const api::Guid* iid, void** returnInterface) {
    return answerOwnQuery<api::IGradientstopCollection>(this, cpuGradientstopsId, {api::IGradientstopCollection::guid, api::IResource::guid, vorn::api::IUnknown::guid}, *iid, returnInterface);
}

ReturnCode GradientstopCollection::getFactory(api::IFactory** factory) {
    *factory = factory_;
    return ReturnCodes::Ok;
}

}  // namespace vorn::cpugfx
