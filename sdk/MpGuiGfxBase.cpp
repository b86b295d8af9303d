/*
 * Supplies the working defaults of a GUI part that draws through the older drawing interface.
 * setHost fetches the host's graphics face, and arrange uses it to ask for a redraw when the
 * rectangle changes. The pointer handlers and hitTest2 forward to the virtual hitTest, so a
 * deriving part that overrides hitTest alone changes them all together. The static helpers prepare
 * contexts, colours and brushes for a deriving part's own OnRender.
 */
#include "sdk/MpGuiGfxBase.h"

#include "foundation/gamma.h"

#include <algorithm>

namespace vorn_gui {

namespace {
bool isGraphicsId(const vorn::MpGuid& iid) {
    return iid == vorn_gui_api::IMpGraphics::guid || iid == vorn_gui_api::IMpGraphics2::guid ||
           iid == vorn_gui_api::IMpGraphics3::guid || iid == vorn_gui_api::IMpGraphics4::guid;
}
}  // namespace

MpGuiGfxBase::~MpGuiGfxBase() = default;

vorn::ReturnCode MpGuiGfxBase::queryInterface(const vorn::MpGuid& iid, void** returnInterface) {
    // The graphics object is a second base beside the GUI part, so the cast is needed to hand out
    // the address of that base; a plain this would give the address of the other one.
    if (isGraphicsId(iid)) {
        *returnInterface = static_cast<vorn_gui_api::IMpGraphics4*>(this);
        addRef();
        return vorn::ReturnCodes::Ok;
    }
    return MpGuiBase2::queryInterface(iid, returnInterface);
}

std::int32_t MpGuiGfxBase::release() {
    // Copied to a local because the member no longer exists once the part has deleted itself.
    const std::int32_t count = --refCount_;
    if (count == 0)
        delete this;
    return count;
}

vorn::ReturnCode MpGuiGfxBase::setHost(vorn::IMpUnknown* host) {
    guiHost_ = vorn_sdk::queryCounted<IMpGraphicsHost>(host, MV_IID_GRAPHICS_HOST);
    return MpGuiBase2::setHost(host);
}

vorn::ReturnCode MpGuiGfxBase::measure(VornDrawing_API::MP1_SIZE availableSize,
                                       VornDrawing_API::MP1_SIZE* returnDesiredSize) {
    // Only raises a side that is too small: 0 by 40 becomes 1 by 40, while 300 by 200 comes back
    // unchanged.
    returnDesiredSize->width = std::max(availableSize.width, 1.0f);
    returnDesiredSize->height = std::max(availableSize.height, 1.0f);
    return vorn::ReturnCodes::Ok;
}

vorn::ReturnCode MpGuiGfxBase::arrange(VornDrawing_API::MP1_RECT finalRect) {
    const bool changed = finalRect.left != rect_.left || finalRect.top != rect_.top ||
                         finalRect.right != rect_.right || finalRect.bottom != rect_.bottom;
    // Stored before the redraw request, so a host that calls back at once gets the new rectangle
    // from getClipArea. The kept rectangle starts as all zeros, so a first arrange to an all-zero
    // one requests nothing.
    rect_ = finalRect;
    if (changed)
        invalidateAll();
    return vorn::ReturnCodes::Ok;
}

vorn::ReturnCode MpGuiGfxBase::OnRender(VornDrawing_API::IMpDeviceContext* /*drawingContext*/) {
    return vorn::ReturnCodes::Ok;
}

vorn::ReturnCode MpGuiGfxBase::onPointerDown(std::int32_t /*flags*/, VornDrawing_API::MP1_POINT point) {
    return hitTest(point);
}

vorn::ReturnCode MpGuiGfxBase::onPointerMove(std::int32_t /*flags*/, VornDrawing_API::MP1_POINT point) {
    return hitTest(point);
}

vorn::ReturnCode MpGuiGfxBase::onPointerUp(std::int32_t /*flags*/, VornDrawing_API::MP1_POINT point) {
    return hitTest(point);
}

vorn::ReturnCode MpGuiGfxBase::hitTest(VornDrawing_API::MP1_POINT /*point*/) {
    return vorn::ReturnCodes::Ok;
}

vorn::ReturnCode MpGuiGfxBase::getToolTip(VornDrawing_API::MP1_POINT /*point*/, vorn::IString* /*returnString*/) {
    return vorn::ReturnCodes::Fail;
}

vorn::ReturnCode MpGuiGfxBase::hitTest2(std::int32_t /*flags*/, VornDrawing_API::MP1_POINT point) {
    return hitTest(point);
}

vorn::ReturnCode MpGuiGfxBase::onMouseWheel(std::int32_t /*flags*/, std::int32_t /*delta*/,
                                            VornDrawing_API::MP1_POINT /*point*/) {
    return vorn::ReturnCodes::Fail;
}

vorn::ReturnCode MpGuiGfxBase::setHover(bool /*isMouseOverMe*/) {
    return vorn::ReturnCodes::Fail;
}

vorn::ReturnCode MpGuiGfxBase::getClipArea(VornDrawing_API::MP1_RECT* returnRect) {
    *returnRect = rect_;
    return vorn::ReturnCodes::Ok;
}

void MpGuiGfxBase::invalidateAll() {
    // Before setHost there is no graphics host and the request is dropped, though arrange has
    // still kept its rectangle.
    if (guiHost_)
        guiHost_->invalidateRect(nullptr);
}

vorn_sdk::CountedPtr<VornDrawing_API::IMpDeviceContext> MpGuiGfxBase::olderContext(
    VornDrawing_API::IMpDeviceContext* drawingContext) {
    return vorn_sdk::queryCounted<VornDrawing_API::IMpDeviceContext>(drawingContext,
                                                                      VornDrawing_API::MV_IID_DEVICECONTEXT_MPGUI);
}

VornDrawing_API::MP1_COLOR MpGuiGfxBase::srgbColour(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    const auto& toLinear = mv_sdk::static_holder::gammaTables().toLinear;
    // Alpha is coverage, not light, so it bypasses the gamma table.
    return {toLinear[red], toLinear[green], toLinear[blue], 1.0f};
}

vorn_sdk::CountedPtr<VornDrawing_API::IMpSolidColorBrush> MpGuiGfxBase::solidBrush(
    VornDrawing_API::IMpDeviceContext& context, const VornDrawing_API::MP1_COLOR& colour) {
    VornDrawing_API::IMpSolidColorBrush* brush = nullptr;
    if (context.CreateSolidColorBrush(&colour, &brush) != vorn::ReturnCodes::Ok) {
        // A failing call may still have written something; it is not ours to release.
        return {};
    }
    // The create call hands over one reference, so it is adopted without adding another; an extra
    // one would keep the brush alive after its last pointer goes.
    return vorn_sdk::CountedPtr<VornDrawing_API::IMpSolidColorBrush>::adopt(brush);
}

}  // namespace vorn_gui
