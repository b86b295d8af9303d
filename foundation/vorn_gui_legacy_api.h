#pragma once
// The older drawing-GUI interfaces: what an older GUI object that draws itself
// implements (IMpGraphics, versions 1 to 4, each adding slots to the one
// before) and the graphics host it is given. GUI objects in plug-in files are
// compiled apart from the program, so every slot order here is a binary
// contract: never insert, remove or reorder a slot. No interface has a
// virtual destructor. Everything runs on the GUI thread.
//
// Points, sizes and rectangles are relative to the object's own rectangle.
// The older drawing objects and dialogs these slots pass are declared with
// their bridges; here they are only named.

#include "foundation/vorn_api.h"
#include "foundation/vorn_ids.h"
#include "foundation/vorn_legacy_drawing_types.h"
#include "foundation/vorn_string_api.h"

#include <cstdint>

namespace VornDrawing_API {
class IMpDeviceContext;
class IMpFactory;
class IMpFactory2;
}  // namespace VornDrawing_API

namespace vorn_gui::legacy {
class IMpFileDialog;
class IMpOkCancelDialog;
class IMpPlatformMenu;
class IMpPlatformText;
}  // namespace vorn_gui::legacy

namespace vorn_gui_api {

/// Version 1: layout, drawing and pointer presses.
class IMpGraphics : public vorn::IMpUnknown {
public:
    /// The size the object wants within `availableSize`. [GUI thread]
    virtual vorn::ReturnCode measure(VornDrawing_API::MP1_SIZE availableSize,
                                     VornDrawing_API::MP1_SIZE* returnDesiredSize) = 0;
    /// The rectangle the object is given. [GUI thread]
    virtual vorn::ReturnCode arrange(VornDrawing_API::MP1_RECT finalRect) = 0;
    /// Draws on the older device context, valid for this call only. [GUI thread]
    virtual vorn::ReturnCode OnRender(VornDrawing_API::IMpDeviceContext* drawingContext) = 0;
    /// Pointer flags first, point last; 0 handled. [GUI thread]
    virtual vorn::ReturnCode onPointerDown(std::int32_t flags, VornDrawing_API::MP1_POINT point) = 0;
    virtual vorn::ReturnCode onPointerMove(std::int32_t flags, VornDrawing_API::MP1_POINT point) = 0;
    virtual vorn::ReturnCode onPointerUp(std::int32_t flags, VornDrawing_API::MP1_POINT point) = 0;

    /// {4540C6EE-98AB-4C79-B857-66AE64249125}
    static constexpr vorn::MpGuid guid = MV_IID_GRAPHICS_MPGUI;

protected:
    ~IMpGraphics() = default;
};

/// Version 2: hit test and tool tip.
class IMpGraphics2 : public IMpGraphics {
public:
    /// 0 when the point lies on the object. [GUI thread]
    virtual vorn::ReturnCode hitTest(VornDrawing_API::MP1_POINT point) = 0;
    /// Writes the tool tip at the point; 0 when there is one. [GUI thread]
    virtual vorn::ReturnCode getToolTip(VornDrawing_API::MP1_POINT point, vorn::IString* returnString) = 0;

    /// {6AEF51B9-C92A-472B-A53E-4A476DF85C85}
    static constexpr vorn::MpGuid guid = MV_IID_GRAPHICS_MPGUI2;

protected:
    ~IMpGraphics2() = default;
};

/// Version 3: hit test with flags, wheel and hover.
class IMpGraphics3 : public IMpGraphics2 {
public:
    /// As hitTest, with the pointer flags. [GUI thread]
    virtual vorn::ReturnCode hitTest2(std::int32_t flags, VornDrawing_API::MP1_POINT point) = 0;
    /// Wheel delta in the front end's units. [GUI thread]
    virtual vorn::ReturnCode onMouseWheel(std::int32_t flags, std::int32_t delta, VornDrawing_API::MP1_POINT point) = 0;
    /// Whether the pointer is over the object. [GUI thread]
    virtual vorn::ReturnCode setHover(bool isMouseOverMe) = 0;

    /// {CE4448E5-5DBC-426A-A963-E8CE0E2C2533}
    static constexpr vorn::MpGuid guid = MV_IID_GRAPHICS_MPGUI3;

protected:
    ~IMpGraphics3() = default;
};

/// Version 4: the area the object draws in, which may exceed its rectangle.
class IMpGraphics4 : public IMpGraphics3 {
public:
    /// [GUI thread]
    virtual vorn::ReturnCode getClipArea(VornDrawing_API::MP1_RECT* returnRect) = 0;

    /// {D5A0A608-97F7-4FFA-9162-060EE19760BF}
    static constexpr vorn::MpGuid guid = MV_IID_GRAPHICS_MPGUI4;

protected:
    ~IMpGraphics4() = default;
};

}  // namespace vorn_gui_api

namespace vorn_gui {

/// The host of an older drawing-GUI object. Hosts also answer
/// MV_IID_GRAPHICS_HOST_BASE with this face. Create calls write their object
/// only on success.
class IMpGraphicsHost : public vorn::IMpUnknown {
public:
    /// [GUI thread]
    virtual vorn::ReturnCode createFileDialog(std::int32_t dialogType,
                                              legacy::IMpFileDialog** returnFileDialog) = 0;
    /// The older factory, with a reference. [GUI thread]
    virtual vorn::ReturnCode GetDrawingFactory(VornDrawing_API::IMpFactory** returnFactory) = 0;
    /// Null means the whole object. [GUI thread]
    virtual vorn::ReturnCode invalidateRect(const VornDrawing_API::MP1_RECT* invalidRect) = 0;
    /// The object's desired size may have changed. [GUI thread]
    virtual vorn::ReturnCode invalidateMeasure() = 0;
    virtual vorn::ReturnCode setCapture() = 0;
    /// Writes 1 while the object holds the pointer, else 0. [GUI thread]
    virtual vorn::ReturnCode getCapture(std::int32_t& returnValue) = 0;
    virtual vorn::ReturnCode releaseCapture() = 0;
    /// [GUI thread]
    virtual vorn::ReturnCode createPlatformMenu(VornDrawing_API::MP1_RECT* rect,
                                                legacy::IMpPlatformMenu** returnMenu) = 0;
    /// [GUI thread]
    virtual vorn::ReturnCode createPlatformTextEdit(VornDrawing_API::MP1_RECT* rect,
                                                    legacy::IMpPlatformText** returnTextEdit) = 0;
    /// [GUI thread]
    virtual vorn::ReturnCode createOkCancelDialog(std::int32_t dialogType,
                                                  legacy::IMpOkCancelDialog** returnDialog) = 0;

    /// {E394AF51-C4D0-4885-84F1-963CA8182964}
    static constexpr vorn::MpGuid guid = MV_IID_GRAPHICS_HOST;

protected:
    ~IMpGraphicsHost() = default;
};

}  // namespace vorn_gui
