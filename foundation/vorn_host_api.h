#pragma once
// The host faces a GUI client calls back on: repaint requests and the drawing
// factory, and pointer capture. Slot orders are a binary contract: never
// insert, remove or reorder a slot. Every result is a ReturnCode.

#include "foundation/vorn_api.h"
#include "foundation/vorn_drawing_types.h"
#include "foundation/vorn_ids.h"

namespace vorn::api {

/// The window a drawing client paints into.
class IDrawingHost : public IUnknown {
public:
    /// The drawing factory, as a new reference.
    virtual ReturnCode getDrawingFactory(IUnknown** factory) = 0;
    /// Marks `rect` for repainting (null: the whole client); the host later calls render.
    virtual ReturnCode invalidateRect(const vorn::drawing::Rect* rect) = 0;
    /// The client's desired size changed.
    virtual ReturnCode invalidateMeasure() = 0;
    /// Device pixels per client unit; fractional on scaled outputs (1.25, 1.5).
    virtual float getRasterizationScale() = 0;

    static constexpr Guid guid = iid::IDrawingHost;

protected:
    ~IDrawingHost() = default;
};

/// Pointer capture of the window an input client sits in.
class IInputHost : public IUnknown {
public:
    /// The client gets pointer events even from outside its area.
    virtual ReturnCode setCapture() = 0;
    /// Whether the client holds the capture.
    virtual ReturnCode getCapture(bool& isCaptured) = 0;
    /// Ends the capture; harmless when there is none.
    virtual ReturnCode releaseCapture() = 0;

    static constexpr Guid guid = iid::IInputHost;

protected:
    ~IInputHost() = default;
};

}  // namespace vorn::api
