#pragma once
// Base of GUI modules that draw through the older drawing interface: a
// version-2 GUI part that is also an older graphics object (IMpGraphics4). It
// counts its own references, keeps the graphics host its host answers and the
// rectangle it was arranged to; every drawing and pointer operation has a
// neutral default for the module to override.

#include "foundation/vorn_gui_legacy_api.h"
#include "foundation/vorn_legacy_drawing_api.h"
#include "sdk/counted_ptr.h"
#include "sdk/mp_sdk_gui.h"

#include <cstdint>

namespace vorn_gui {

class MpGuiGfxBase : public MpGuiBase2, public vorn_gui_api::IMpGraphics4 {
public:
    /// One reference, held by the creator. [GUI thread]
    MpGuiGfxBase() = default;
    MpGuiGfxBase(const MpGuiGfxBase&) = delete;
    MpGuiGfxBase& operator=(const MpGuiGfxBase&) = delete;

    /// The graphics ids (versions 1 to 4): the graphics face; the GUI-module ids: the part;
    /// a reference is added. -2 otherwise. [GUI thread]
    vorn::ReturnCode queryInterface(const vorn::MpGuid& iid, void** returnInterface) override;
    /// The new count. [GUI thread]
    std::int32_t addRef() override { return ++refCount_; }
    /// The new count; deletes the part at 0. [GUI thread]
    std::int32_t release() override;
    /// Keeps the host's graphics-host face, then sets up the part's host as a version-2 part does. [GUI thread]
    vorn::ReturnCode setHost(vorn::IMpUnknown* host) override;

    /// The available size, each side at least 1. [GUI thread]
    vorn::ReturnCode measure(VornDrawing_API::MP1_SIZE availableSize,
                             VornDrawing_API::MP1_SIZE* returnDesiredSize) override;
    /// Keeps the rectangle; a changed one redraws the whole part. [GUI thread]
    vorn::ReturnCode arrange(VornDrawing_API::MP1_RECT finalRect) override;
    /// Draws nothing. [GUI thread]
    vorn::ReturnCode OnRender(VornDrawing_API::IMpDeviceContext* drawingContext) override;
    /// The hit test's answer at the point. [GUI thread]
    vorn::ReturnCode onPointerDown(std::int32_t flags, VornDrawing_API::MP1_POINT point) override;
    vorn::ReturnCode onPointerMove(std::int32_t flags, VornDrawing_API::MP1_POINT point) override;
    vorn::ReturnCode onPointerUp(std::int32_t flags, VornDrawing_API::MP1_POINT point) override;
    /// 0: every point hits. [GUI thread]
    vorn::ReturnCode hitTest(VornDrawing_API::MP1_POINT point) override;
    /// No tool tip (-1). [GUI thread]
    vorn::ReturnCode getToolTip(VornDrawing_API::MP1_POINT point, vorn::IString* returnString) override;
    using MpGuiBase2::getToolTip;
    /// hitTest at the point. [GUI thread]
    vorn::ReturnCode hitTest2(std::int32_t flags, VornDrawing_API::MP1_POINT point) override;
    /// Not handled (-1). [GUI thread]
    vorn::ReturnCode onMouseWheel(std::int32_t flags, std::int32_t delta, VornDrawing_API::MP1_POINT point) override;
    /// Not handled (-1). [GUI thread]
    vorn::ReturnCode setHover(bool isMouseOverMe) override;
    /// The arranged rectangle. [GUI thread]
    vorn::ReturnCode getClipArea(VornDrawing_API::MP1_RECT* returnRect) override;

protected:
    ~MpGuiGfxBase() override;

    /// The host's graphics-host face, or null before setHost or when the host has none. [GUI thread]
    IMpGraphicsHost* getGuiHost() const { return guiHost_.get(); }
    /// The rectangle last given to arrange. [GUI thread]
    const VornDrawing_API::MP1_RECT& getRect() const { return rect_; }
    /// Asks the graphics host to redraw the whole part; nothing without one. [GUI thread]
    void invalidateAll();

    /// The older drawing face of what OnRender was given, or null. [GUI thread]
    static vorn_sdk::CountedPtr<VornDrawing_API::IMpDeviceContext> olderContext(
        VornDrawing_API::IMpDeviceContext* drawingContext);
    /// An opaque colour from sRGB bytes, in the linear light the drawing interface takes. [any thread]
    static VornDrawing_API::MP1_COLOR srgbColour(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
    /// A solid brush of `colour` made by `context`, or null when it makes none. [GUI thread]
    static vorn_sdk::CountedPtr<VornDrawing_API::IMpSolidColorBrush> solidBrush(
        VornDrawing_API::IMpDeviceContext& context, const VornDrawing_API::MP1_COLOR& colour);

private:
    std::int32_t refCount_ = 1;
    vorn_sdk::CountedPtr<IMpGraphicsHost> guiHost_;
    VornDrawing_API::MP1_RECT rect_{};
};

}  // namespace vorn_gui
