#pragma once
// Value wrappers through which GUI code draws: Graphics around a device
// context, and the brush it makes.

#include "foundation/vorn_drawing_api.h"

namespace vorn::drawing {

/// Something that holds a brush of the drawing interface.
class IHasBrush {
public:
    /// The held brush, without adding a reference; null when there is none.
    virtual api::IBrush* getBrush() const = 0;

protected:
    ~IHasBrush() = default;
};

/// Holds one counted reference to a solid-colour brush (null when creation
/// failed) and releases it when destroyed.
class SolidColorBrush final : public IHasBrush {
public:
    SolidColorBrush() = default;
    /// Takes over one reference to `brush`.
    explicit SolidColorBrush(api::ISolidColorBrush* brush) noexcept : brush_(brush) {}
    SolidColorBrush(const SolidColorBrush& other) noexcept;
    SolidColorBrush(SolidColorBrush&& other) noexcept;
    SolidColorBrush& operator=(SolidColorBrush other) noexcept;
    ~SolidColorBrush();

    /// The held brush, without adding a reference.
    api::ISolidColorBrush* getBrush() const override { return brush_; }

private:
    api::ISolidColorBrush* brush_ = nullptr;
};

/// Holds one counted reference to a device context and adds conveniences.
class Graphics {
public:
    /// Adds a reference to `context` (may be null).
    explicit Graphics(api::IDeviceContext* context) noexcept;
    Graphics(const Graphics& other) noexcept;
    Graphics& operator=(const Graphics& other) noexcept;
    ~Graphics();

    /// The wrapped context, without adding a reference.
    api::IDeviceContext* get() const noexcept { return context_; }

    /// A brush of `colour` (linear-light r, g, b, a) made by the context with
    /// no brush properties; empty when the context makes none.
    SolidColorBrush createSolidColorBrush(Color colour);

private:
    api::IDeviceContext* context_;
};

}  // namespace vorn::drawing
