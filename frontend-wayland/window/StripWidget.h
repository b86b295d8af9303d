#pragma once

#include "foundation/vorn_client_api.h"
#include "frontend-wayland/window/HostRepaint.h"

#include <cstdint>

namespace vorn::wayland {

/// What the main window's fixed-height widgets share: the two client faces, counting,
/// a host kept without a reference, the full width at `Derived::height`, and no wheel,
/// keys, context menu or tool tip.
template <class Derived>
class StripWidget : public vorn::api::IDrawingClient, public vorn::api::IInputClient
{
public:
    /// The drawing and input faces; -2 and null otherwise. [GUI thread]
    ReturnCode queryInterface(const vorn::api::Guid* iid, void** returnInterface) override
    {
        if (*iid == vorn::api::IDrawingClient::guid || *iid == vorn::api::IUnknown::guid)
            *returnInterface = static_cast<vorn::api::IDrawingClient*>(this);
        else if (*iid == vorn::api::IInputClient::guid)
            *returnInterface = static_cast<vorn::api::IInputClient*>(this);
        else {
            *returnInterface = nullptr;
            return ReturnCodes::NoSupport;
        }
        addRef();
        return ReturnCodes::Ok;
    }
    std::int32_t addRef() override { return ++refCount; }
    std::int32_t release() override
    {
        const std::int32_t left = --refCount;
        if (left == 0)
            delete static_cast<Derived*>(this);
        return left;
    }
    /// Kept without a reference. [GUI thread]
    ReturnCode setHost(vorn::api::IUnknown* host_) override
    {
        host = host_;
        return ReturnCodes::Ok;
    }
    /// The available width (0 without one), the widget's own height. [GUI thread]
    ReturnCode measure(const vorn::drawing::Size* available, vorn::drawing::Size* desired) override
    {
        desired->width = available != nullptr ? available->width : 0.0f;
        desired->height = Derived::height;
        return ReturnCodes::Ok;
    }
    ReturnCode getClipArea(vorn::drawing::Rect* clipArea) override
    {
        *clipArea = bounds;
        return ReturnCodes::Ok;
    }
    ReturnCode hitTest(vorn::drawing::Point, std::int32_t) override { return ReturnCodes::Ok; }
    ReturnCode onPointerUp(vorn::drawing::Point, std::int32_t) override { return ReturnCodes::Ok; }
    ReturnCode onMouseWheel(vorn::drawing::Point, std::int32_t, std::int32_t) override { return -1; }
    ReturnCode populateContextMenu(vorn::drawing::Point, vorn::api::IUnknown*) override { return -1; }
    ReturnCode onKeyPress(wchar_t) override { return -1; }
    ReturnCode getToolTip(vorn::drawing::Point, vorn::api::IString*) override { return -1; }

    /// Asks the host to repaint the whole widget. [GUI thread]
    void invalidate() { repaintWholeClient(host); }

protected:
    StripWidget() = default;
    ~StripWidget() = default;

    vorn::drawing::Rect bounds;
    vorn::api::IUnknown* host = nullptr;

private:
    std::int32_t refCount = 1;
};

} // namespace vorn::wayland
