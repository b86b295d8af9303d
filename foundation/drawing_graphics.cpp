#include "foundation/drawing_graphics.h"

#include <utility>

namespace vorn::drawing {

SolidColorBrush::SolidColorBrush(const SolidColorBrush& other) noexcept : brush_(other.brush_) {
    if (brush_ != nullptr)
        brush_->addRef();
}

SolidColorBrush::SolidColorBrush(SolidColorBrush&& other) noexcept : brush_(std::exchange(other.brush_, nullptr)) {}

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
