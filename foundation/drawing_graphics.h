#pragma once
// Value wrappers through which GUI code draws: Graphics around a device
// context, and the brush it makes.

#include "foundation/vorn_drawing_api.h"

#include <string>
#include <utility>
#include <vector>

namespace vorn::drawing {

/// Named colours.
namespace Colors {
inline constexpr Color White{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr Color Black{0.0f, 0.0f, 0.0f, 1.0f};
inline constexpr Color TransparentBlack{0.0f, 0.0f, 0.0f, 0.0f};
inline constexpr Color Red{1.0f, 0.0f, 0.0f, 1.0f};
inline constexpr Color Yellow{1.0f, 1.0f, 0.0f, 1.0f};
inline constexpr Color Lime{0.0f, 1.0f, 0.0f, 1.0f};
inline constexpr Color Gray{0.215861f, 0.215861f, 0.215861f, 1.0f};
inline constexpr Color LightGray{0.651406f, 0.651406f, 0.651406f, 1.0f};
inline constexpr Color DodgerBlue{0.012983f, 0.278894f, 1.0f, 1.0f};
inline constexpr Color DeepSkyBlue{0.0f, 0.520996f, 1.0f, 1.0f};
inline constexpr Color Orange{1.0f, 0.376262f, 0.0f, 1.0f};
}  // namespace Colors

/// Holds one counted reference to an object of the drawing interface, or
/// nothing; releases it when destroyed or replaced.
template <class Interface>
class CountedReference {
public:
    CountedReference() = default;
    CountedReference(const CountedReference& other) noexcept : object_(other.object_) {
        if (object_ != nullptr)
            object_->addRef();
    }
    CountedReference(CountedReference&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    CountedReference& operator=(CountedReference other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~CountedReference() { reset(); }

    /// The held object, without adding a reference.
    Interface* get() const noexcept { return object_; }
    /// Whether nothing is held.
    bool isNull() const noexcept { return object_ == nullptr; }
    /// Releases the held object, if any.
    void reset() noexcept {
        if (object_ != nullptr)
            std::exchange(object_, nullptr)->release();
    }
    /// Releases the held object and hands out the slot for an operation that
    /// returns a new reference through an out pointer.
    Interface** put() noexcept {
        reset();
        return &object_;
    }

private:
    Interface* object_ = nullptr;
};

/// A counted path geometry; empty until assigned.
using PathGeometry = CountedReference<api::IPathGeometry>;
/// A counted text format; empty until assigned.
using TextFormat = CountedReference<api::ITextFormat>;
/// A counted bitmap, possibly empty; copies share one bitmap.
class Bitmap : public CountedReference<api::IBitmap> {
public:
    Bitmap() = default;
    /// Takes over one reference to `bitmap` (may be null).
    explicit Bitmap(api::IBitmap* bitmap) noexcept { *put() = bitmap; }

    /// The size in pixels; {0, 0} when empty.
    SizeU getSizeU() const {
        SizeU size{};
        if (!isNull())
            get()->getSizeU(&size);
        return size;
    }
};
/// A counted factory, with the text-format lookup over a list of families.
class Factory : public CountedReference<api::IFactory> {
public:
    Factory() = default;
    /// Holds `factory` (may be null) with a reference of its own.
    explicit Factory(api::IFactory* factory) noexcept;

    /// A format of the first of `families` the factory makes one for, else of "Arial";
    /// empty when that fails too or there is no factory.
    TextFormat createTextFormat(float size, const std::vector<std::string>& families,
                                FontWeight weight = FontWeight(400), FontStyle style = FontStyle::Normal,
                                FontStretch stretch = FontStretch(5), std::int32_t flags = 0);
};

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
    /// Whether no brush is held.
    bool isNull() const noexcept { return brush_ == nullptr; }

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
    /// The context's factory; empty when it gives none.
    Factory getFactory();
    /// The current transform (identity when there is no context).
    Matrix3x2 getTransform();
    /// Sets the transform.
    void setTransform(const Matrix3x2& transform);
    /// The current clip in the current transform's coordinates.
    Rect getAxisAlignedClip();

private:
    api::IDeviceContext* context_;
};

}  // namespace vorn::drawing
