#pragma once
// The editor-side host faces a GUI object's pins and parameters talk to, and
// the extra layers and processing hook a client may offer. Slot orders are a
// binary contract: never insert, remove or reorder a slot.

#include "foundation/vorn_api.h"
#include "foundation/vorn_drawing_api.h"
#include "foundation/vorn_ids.h"

#include <cstdint>

namespace vorn::api {

/// Draws the client's extra layers below (-2, -1) or above (1) the normal pass.
class IDrawingLayer : public IUnknown {
public:
    /// Paints `layer` through `context`.
    virtual ReturnCode renderLayer(vorn::drawing::api::IDeviceContext* context, std::int32_t layer) = 0;

    static constexpr Guid guid = iid::IDrawingLayer;

protected:
    ~IDrawingLayer() = default;
};

/// The host a GUI object's pins send their values to.
class IEditorHost : public IUnknown {
public:
    /// Pin `pinId` of `voice` now holds the `size` bytes at `data`.
    virtual ReturnCode setPin(std::int32_t pinId, std::int32_t voice, std::int32_t size, const void* data) = 0;
    /// The document handle of the module the editor belongs to.
    virtual ReturnCode getHandle(std::int32_t& handle) = 0;

    static constexpr Guid guid = iid::IEditorHost;

protected:
    ~IEditorHost() = default;
};

/// Lets a computing GUI object ask to be processed before the next repaint.
class IEditorHost2 : public IUnknown {
public:
    /// The editor's outputs are out of date.
    virtual ReturnCode setDirty() = 0;

    static constexpr Guid guid = iid::IEditorHost2;

protected:
    ~IEditorHost2() = default;
};

/// Writes parameter fields directly, bypassing pins.
class IParameterSetter : public IUnknown {
public:
    /// The handle of the module's parameter `moduleParameterId`, or -1.
    virtual ReturnCode getParameterHandle(std::int32_t moduleParameterId, std::int32_t& parameterHandle) = 0;
    /// Sets one field of a parameter for one voice to the `size` bytes at `data`.
    virtual ReturnCode setParameter(std::int32_t parameterHandle, std::int32_t field, std::int32_t voice,
                                    std::int32_t size, const void* data) = 0;

    static constexpr Guid guid = iid::IParameterSetter;

protected:
    ~IParameterSetter() = default;
};

}  // namespace vorn::api
