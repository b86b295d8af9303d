#pragma once

#include "cpugfx/Factory.h"
#include "foundation/vorn_host_api.h"
#include "frontend-wayland/window/FrameDamage.h"

namespace vorn::wayland {

/// The drawing and input host a window's client talks to. Owned by the program,
/// never by reference counts.
class WaylandHostBase : public vorn::api::IDrawingHost, public vorn::api::IInputHost
{
public:
    WaylandHostBase() = default;
    WaylandHostBase(const WaylandHostBase&) = delete;
    WaylandHostBase& operator=(const WaylandHostBase&) = delete;
    virtual ~WaylandHostBase() = default;

    /// The drawing and input faces with a (meaningless) reference; -2 otherwise. [GUI thread]
    ReturnCode queryInterface(const vorn::api::Guid* iid, void** returnInterface) override;
    std::int32_t addRef() override { return 1; }
    std::int32_t release() override { return 1; }

    /// The embedded factory, without a reference. [GUI thread]
    ReturnCode getDrawingFactory(vorn::api::IUnknown** out) override;
    /// Adds to the area the next frame repaints; null repaints everything. [GUI thread]
    ReturnCode invalidateRect(const vorn::drawing::Rect* rect) override;
    /// The client is measured and arranged before the next render. [GUI thread]
    ReturnCode invalidateMeasure() override;
    /// The output scale as the compositor gave it, fractional ones included. [GUI thread]
    float getRasterizationScale() override;
    /// Pointer routing doesn't depend on the capture; it is only remembered. [GUI thread]
    ReturnCode setCapture() override;
    ReturnCode getCapture(bool& isCaptured) override;
    ReturnCode releaseCapture() override;

    cpugfx::Factory factory;
    /// What the next present must repaint, in logical units.
    FrameDamage damage;
    bool layoutInvalid = true;
    bool capture = false;
    /// Pixels per logical unit.
    float scale = 1.0f;
};

} // namespace vorn::wayland
