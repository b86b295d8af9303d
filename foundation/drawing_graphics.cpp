/*
 * Carries out the reference counting behind the drawing wrappers and forwards drawing calls to the
 * wrapped context. A Factory or Graphics built from a raw pointer adds a reference of its own,
 * while a SolidColorBrush takes over the one it is given. With a null context the Graphics calls
 * do nothing and hand back an empty wrapper or a default value, so callers can test the result
 * instead of the context.
 */
#include "foundation/drawing_graphics.h"

#include <utility>

namespace vorn::drawing {

Factory::Factory(api::IFactory* factory) noexcept {
    if (factory != nullptr) {
        // The reference is added here because put() only exposes the slot, and the base destructor
        // releases whatever the slot holds.
        factory->addRef();
        *put() = factory;
    }
}

TextFormat Factory::createTextFormat(float size, const std::vector<std::string>& families, FontWeight weight,
                                     FontStyle style, FontStretch stretch, std::int32_t flags) {
    TextFormat format;
    if (isNull())
        return format;
    // Success is judged by the filled slot, not by the return code. put() empties the slot before
    // each try.
    const auto attempt = [&](const char* family) {
        get()->createTextFormat(family, weight, style, stretch, size, flags, format.put());
        return !format.isNull();
    };
    for (const std::string& family : families)
        if (attempt(family.c_str()))
            return format;
    attempt("Arial");
    return format;
}

SolidColorBrush::SolidColorBrush(const SolidColorBrush& other) noexcept : brush_(other.brush_) {
    if (brush_ != nullptr)
        brush_->addRef();
}

SolidColorBrush::SolidColorBrush(SolidColorBrush&& other) noexcept : brush_(std::exchange(other.brush_, nullptr)) {}

// The parameter is already a copy or a moved-from source, so after the swap its destructor
// releases the old brush.
SolidColorBrush& SolidColorBrush::operator=(SolidColorBrush other) noexcept {
    std::swap(brush_, other.brush_);
    return *this;
}

SolidColorBrush::~SolidColorBrush() {
    if (brush_ != nullptr)
        brush_->release();
}

Graphics::Graphics(api::IDeviceContext* context) noexcept : context_(context) {
    if (context_ != nullptr)
        context_->addRef();
}

Graphics::Graphics(const Graphics& other) noexcept : Graphics(other.context_) {}

Graphics& Graphics::operator=(const Graphics& other) noexcept {
    // Adding before releasing keeps the context alive on self-assignment when this object holds
    // the last reference.
    if (other.context_ != nullptr)
        other.context_->addRef();
    if (context_ != nullptr)
        context_->release();
    context_ = other.context_;
    return *this;
}

Graphics::~Graphics() {
    if (context_ != nullptr)
        context_->release();
}

SolidColorBrush Graphics::createSolidColorBrush(Color colour) {
    api::ISolidColorBrush* brush = nullptr;
    if (context_ != nullptr)
        context_->createSolidColorBrush(&colour, nullptr, &brush);
    return SolidColorBrush(brush);
}

Factory Graphics::getFactory() {
    Factory factory;
    if (context_ != nullptr)
        context_->getFactory(factory.put());
    return factory;
}

Matrix3x2 Graphics::getTransform() {
    Matrix3x2 transform;
    if (context_ != nullptr)
        context_->getTransform(&transform);
    return transform;
}

void Graphics::setTransform(const Matrix3x2& transform) {
    if (context_ != nullptr)
        context_->setTransform(&transform);
}

Rect Graphics::getAxisAlignedClip() {
    Rect clip;
    if (context_ != nullptr)
        context_->getAxisAlignedClip(&clip);
    return clip;
}

}  // namespace vorn::drawing
