#pragma once
// The client faces of a GUI object that a host window attaches: drawing,
// pointer and key input, and the editor face that ties it to a module. Slot
// orders are a binary contract: never insert, remove or reorder a slot.
// Points and rectangles are in client coordinates; every result is a ReturnCode.

#include "foundation/vorn_api.h"
#include "foundation/vorn_drawing_api.h"
#include "foundation/vorn_drawing_types.h"
#include "foundation/vorn_ids.h"
#include "foundation/vorn_string_api.h"

#include <cstdint>

namespace vorn::api {

/// Draws into the host's window.
class IDrawingClient : public IUnknown {
public:
    /// Attaches to `host` (its IDrawingHost, IInputHost, IDialogHost), or detaches on null.
    virtual ReturnCode setHost(IUnknown* host) = 0;
    /// The size the client wants within `available`.
    virtual ReturnCode measure(const vorn::drawing::Size* available, vorn::drawing::Size* desired) = 0;
    /// The rectangle the host gives the client.
    virtual ReturnCode arrange(const vorn::drawing::Rect* finalRect) = 0;
    /// Repaints through `context`.
    virtual ReturnCode render(vorn::drawing::api::IDeviceContext* context) = 0;
    /// The area the client draws in.
    virtual ReturnCode getClipArea(vorn::drawing::Rect* clipArea) = 0;

    static constexpr Guid guid = iid::IDrawingClient;

protected:
    ~IDrawingClient() = default;
};

/// Receives pointer, wheel and key input; `flags` carry buttons and modifiers as the host defines them.
class IInputClient : public IUnknown {
public:
    /// Attaches to `host`, or detaches on null.
    virtual ReturnCode setHost(IUnknown* host) = 0;
    /// The pointer entered (true) or left (false) the client.
    virtual ReturnCode setHover(bool isMouseOverMe) = 0;
    /// 0 when `point` hits the client.
    virtual ReturnCode hitTest(vorn::drawing::Point point, std::int32_t flags) = 0;
    /// A button went down.
    virtual ReturnCode onPointerDown(vorn::drawing::Point point, std::int32_t flags) = 0;
    /// The pointer moved.
    virtual ReturnCode onPointerMove(vorn::drawing::Point point, std::int32_t flags) = 0;
    /// A button went up.
    virtual ReturnCode onPointerUp(vorn::drawing::Point point, std::int32_t flags) = 0;
    /// The wheel turned by `delta` (120 a notch).
    virtual ReturnCode onMouseWheel(vorn::drawing::Point point, std::int32_t flags, std::int32_t delta) = 0;
    /// Adds the client's entries to the host's context `menu`.
    virtual ReturnCode populateContextMenu(vorn::drawing::Point point, IUnknown* menu) = 0;
    /// A character was typed.
    virtual ReturnCode onKeyPress(wchar_t character) = 0;
    /// The tool tip at `point`, into `text`.
    virtual ReturnCode getToolTip(vorn::drawing::Point point, IString* text) = 0;

    static constexpr Guid guid = iid::IInputClient;

protected:
    ~IInputClient() = default;
};

/// The editor face: a GUI tied to a module's pins.
class IEditor : public IUnknown {
public:
    /// Attaches to `host`, or detaches on null.
    virtual ReturnCode setHost(IUnknown* host) = 0;
    /// Called once the host is attached.
    virtual ReturnCode initialize() = 0;
    /// Pin `pinId`, voice `voice`, got `size` bytes of value `data`.
    virtual ReturnCode setPin(std::int32_t pinId, std::int32_t voice, std::int32_t size, const std::uint8_t* data) = 0;
    /// Pin `pinId` of `voice` changed.
    virtual ReturnCode notifyPin(std::int32_t pinId, std::int32_t voice) = 0;

    static constexpr Guid guid = iid::IEditor;

protected:
    ~IEditor() = default;
};

/// An editor that computes outputs from its inputs when the host asks.
class IEditor2 : public IEditor {
public:
    /// Recomputes the outputs.
    virtual ReturnCode process() = 0;

    static constexpr Guid guid = iid::IEditor2;

protected:
    ~IEditor2() = default;
};

/// Called by the host before it repaints, so the client can animate or poll
/// without a timer of its own.
class IGraphicsRedrawClient : public IUnknown {
public:
    /// A repaint may follow.
    virtual void preGraphicsRedraw() = 0;

    static constexpr Guid guid = iid::IGraphicsRedrawClient;

protected:
    ~IGraphicsRedrawClient() = default;
};

}  // namespace vorn::api
