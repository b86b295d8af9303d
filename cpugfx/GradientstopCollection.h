#pragma once
// The stops of a gradient, sorted by position, shared by every gradient brush
// made from them.

#include "foundation/root_operations.h"
#include "foundation/vorn_drawing_api.h"

#include <cstdint>
#include <vector>

namespace vorn::cpugfx {

class GradientstopCollection final
    : public vorn::RefCounted<GradientstopCollection, drawing::api::IGradientstopCollection> {
public:
    /// Answered only by collections of this renderer, with the collection itself.
    static constexpr api::Guid cpuGradientstopsId{0x5E0C1A77, 0x2B41, 0x4D6E, {0x9A, 0x13, 0x7C, 0x50, 0xE2, 0x8B, 0x44, 0x03}};

    /// A collection of a copy of `count` stops sorted by position, equal
    /// positions in their given order; -1 with a null result for a null array
    /// or no stops.
    static ReturnCode create(drawing::api::IFactory* factory, const drawing::Gradientstop* stops, std::uint32_t count,
                             drawing::ExtendMode extendMode, drawing::api::IGradientstopCollection** result);

    /// The renderer's collection behind `collection`, or null for a foreign or
    /// null one. No reference is added.
    static GradientstopCollection* fromInterface(drawing::api::IGradientstopCollection* collection) noexcept;

    /// IGradientstopCollection, IResource and the root id; -2 otherwise.
    ReturnCode queryInterface(const api::Guid* iid, void** returnInterface) override;
    /// The factory, without a reference; 0.
    ReturnCode getFactory(drawing::api::IFactory** factory) override;

    const std::vector<drawing::Gradientstop>& stops() const noexcept { return stops_; }
    /// 1 wrap, 2 mirror, anything else clamp.
    std::int32_t extendMode() const noexcept { return extendMode_; }

private:
    friend RefCounted;
    GradientstopCollection(drawing::api::IFactory* factory, std::vector<drawing::Gradientstop> stops,
                           std::int32_t extendMode) noexcept;
    ~GradientstopCollection() = default;

    drawing::api::IFactory* factory_;  ///< not owned
    std::vector<drawing::Gradientstop> stops_;
    std::int32_t extendMode_;
};

}  // namespace vorn::cpugfx
