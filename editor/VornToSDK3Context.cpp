/*
 * Lets drawing code written against the older interfaces draw through a current device context.
 * Drawing calls unwrap their old brushes, styles, bitmaps and geometries, reread the old records
 * as current ones and pass the call to context_; creation calls run the current creation and wrap
 * what it makes together with the shared factory. VornToSDK3Context_base holds these calls,
 * VornToSDK3Context uses them for one render, and g3_BitmapRenderTarget uses them for an offscreen
 * target that it owns. UniversalGraphicsContext2 contains a bridge and hands out either the
 * current context or the old faces, depending on the id asked for.
 */
#include "editor/VornToSDK3Context.h"

#include "editor/VornToSDK3Resources.h"

#include <cstring>

namespace mv {

namespace {

// The interface type and the Kind tag describe the same wrapper and have to agree. These five
// helpers keep such pairs in one place; the text format is unwrapped directly in DrawTextU.
da::IBrush* currentBrush(old::IMpBrush* brush) {
    return g3::unwrap<da::IBrush>(brush, g3::Kind::Brush);
}

da::IStrokeStyle* currentStyle(old::IMpStrokeStyle* style) {
    return g3::unwrap<da::IStrokeStyle>(style, g3::Kind::StrokeStyle);
}

da::IPathGeometry* currentGeometry(old::IMpPathGeometry* geometry) {
    return g3::unwrap<da::IPathGeometry>(geometry, g3::Kind::PathGeometry);
}

da::IBitmap* currentBitmap(old::IMpBitmap* bitmap) {
    return g3::unwrap<da::IBitmap>(bitmap, g3::Kind::Bitmap);
}

da::IGradientstopCollection* currentStops(old::IMpGradientStopCollection* stops) {
    return g3::unwrap<da::IGradientstopCollection>(stops, g3::Kind::GradientStops);
}

// The records share one layout (checked where they are declared).
template <class Current, class Older>
const Current* same(const Older* value) {
    // Reads the caller's record in place, with no copy, and a null pointer stays null. It holds
    // only for records whose two declarations have the same fields in the same order and size.
    return reinterpret_cast<const Current*>(value);
}

// Chosen for pointers to non-const records, through which the context writes its answer straight
// into the caller's memory, as in GetTransform.
template <class Current, class Older>
Current* same(Older* value) {
    return reinterpret_cast<Current*>(value);
}

d::Point point(old::MP1_POINT p) {
    return {p.x, p.y};
}

}  // namespace

// -- extension ---------------------------------------------------------------------

vorn::ReturnCode VornToSDK3Context_base::ExtAdapter::queryInterface(const vorn::MpGuid& iid, void** returnInterface) {
    return owner_->queryInterface(iid, returnInterface);
}

std::int32_t VornToSDK3Context_base::ExtAdapter::addRef() {
    // References taken through this face are the owner's; the adapter keeps no count of its own.
    return owner_->addRef();
}

std::int32_t VornToSDK3Context_base::ExtAdapter::release() {
    // With an offscreen target this can be the last reference, which deletes the owner, so owner_
    // must not be used after the call.
    return owner_->release();
}

vorn::ReturnCode VornToSDK3Context_base::ExtAdapter::CreateBitmapRenderTarget(old::MP1_SIZE_L size, bool,
                                                                              old::IMpBitmapRenderTarget** returnTarget) {
    // The whole-number size becomes a float size, so 100 by 50 turns into 100.0 by 50.0, and the
    // unnamed bool has no effect. From there on it is the same path as
    // CreateCompatibleRenderTarget.
    return owner_->makeRenderTarget({static_cast<float>(size.width), static_cast<float>(size.height)}, returnTarget);
}

// -- device context ------------------------------------------------------------------

VornToSDK3Context_base::VornToSDK3Context_base(da::IDeviceContext* context, old::IMpFactory* factory,
                                               vorn::api::IUnknown* universal)
    : context_(context), factory_(factory), universal_(universal) {}

void VornToSDK3Context_base::GetFactory(old::IMpFactory** returnFactory) {
    *returnFactory = factory_;
}

// The old bitmap-brush properties are not carried over: the parameter is unnamed, and only the
// general brush properties reach the current context.
vorn::ReturnCode VornToSDK3Context_base::CreateBitmapBrush(old::IMpBitmap* bitmap,
                                                           const old::MP1_BITMAP_BRUSH_PROPERTIES*,
                                                           const old::MP1_BRUSH_PROPERTIES* brushProperties,
                                                           old::IMpBitmapBrush** returnBrush) {
    *returnBrush = nullptr;
    da::IBitmap* current = currentBitmap(bitmap);
    if (current == nullptr)
        return vorn::ReturnCodes::Fail;
    // The lambda makes the current brush, and the template arguments name the wrapper class, the
    // old interface given to the caller and the current interface wrapped. The gradient and render
    // target creations follow this pattern.
    return g3::created<g3_BitmapBrush, old::IMpBitmapBrush, da::IBitmapBrush>(
        returnBrush,
        [&](da::IBitmapBrush** made) {
            return context_->createBitmapBrush(current, same<d::BrushProperties>(brushProperties), made);
        },
        factory_);
}

vorn::ReturnCode VornToSDK3Context_base::CreateSolidColorBrush(const old::MP1_COLOR* color,
                                                               old::IMpSolidColorBrush** returnBrush) {
    *returnBrush = nullptr;
    // The colour is dereferenced for the wrapper further down, so null has to be refused before
    // anything is created.
    if (color == nullptr)
        return vorn::ReturnCodes::Fail;
    const d::BrushProperties properties;  // opacity 1, the identity
    // g3::wrapped is used because this wrapper's constructor takes the colour besides the brush
    // and the factory, so it needs its own construction step.
    return g3::wrapped<old::IMpSolidColorBrush, da::ISolidColorBrush>(
        returnBrush,
        [&](da::ISolidColorBrush** made) {
            return context_->createSolidColorBrush(same<d::Color>(color), &properties, made);
        },
        [&](da::ISolidColorBrush* made) { return new g3_SolidColorBrush(made, factory_, *color); });
}

vorn::ReturnCode VornToSDK3Context_base::CreateGradientStopCollection(
    const old::MP1_GRADIENT_STOP* gradientStops, std::int32_t gradientStopsCount,
    old::IMpGradientStopCollection** returnCollection) {
    // A negative count becomes 0; cast directly, -1 would turn into 4294967295 stops.
    const std::uint32_t count = gradientStopsCount > 0 ? static_cast<std::uint32_t>(gradientStopsCount) : 0u;
    return g3::created<g3_GradientStopCollection, old::IMpGradientStopCollection, da::IGradientstopCollection>(
        returnCollection,
        [&](da::IGradientstopCollection** made) {
            // The old call has no parameter for the extend mode, so Clamp is fixed here: beyond
            // the first and last stop the end colours continue.
            return context_->createGradientstopCollection(same<d::Gradientstop>(gradientStops), count,
                                                          d::ExtendMode::Clamp, made);
        },
        factory_);
}

vorn::ReturnCode VornToSDK3Context_base::CreateLinearGradientBrush(
    const old::MP1_LINEAR_GRADIENT_BRUSH_PROPERTIES* properties, const old::MP1_BRUSH_PROPERTIES* brushProperties,
    old::IMpGradientStopCollection* gradientStopCollection, old::IMpLinearGradientBrush** returnBrush) {
    *returnBrush = nullptr;
    // The brush is built from the current collection, so the old wrapper is opened first; a null
    // result fails with the brush pointer cleared.
    da::IGradientstopCollection* stops = currentStops(gradientStopCollection);
    if (stops == nullptr)
        return vorn::ReturnCodes::Fail;
    return g3::created<g3_LinearGradientBrush, old::IMpLinearGradientBrush, da::ILinearGradientBrush>(
        returnBrush,
        [&](da::ILinearGradientBrush** made) {
            return context_->createLinearGradientBrush(same<d::LinearGradientBrushProperties>(properties),
                                                       same<d::BrushProperties>(brushProperties), stops, made);
        },
        factory_);
}

vorn::ReturnCode VornToSDK3Context_base::CreateRadialGradientBrush(
    const old::MP1_RADIAL_GRADIENT_BRUSH_PROPERTIES* properties, const old::MP1_BRUSH_PROPERTIES* brushProperties,
    old::IMpGradientStopCollection* gradientStopCollection, old::IMpRadialGradientBrush** returnBrush) {
    *returnBrush = nullptr;
    da::IGradientstopCollection* stops = currentStops(gradientStopCollection);
    if (stops == nullptr)
        return vorn::ReturnCodes::Fail;
    return g3::created<g3_RadialGradientBrush, old::IMpRadialGradientBrush, da::IRadialGradientBrush>(
        returnBrush,
        [&](da::IRadialGradientBrush** made) {
            return context_->createRadialGradientBrush(same<d::RadialGradientBrushProperties>(properties),
                                                       same<d::BrushProperties>(brushProperties), stops, made);
        },
        factory_);
}

vorn::ReturnCode VornToSDK3Context_base::DrawLine(old::MP1_POINT point0, old::MP1_POINT point1, old::IMpBrush* brush,
                                                  float strokeWidth, old::IMpStrokeStyle* strokeStyle) {
    // None of the drawing calls test the unwrapped objects; a null brush or style goes on to the
    // context, whose return code comes back unchanged.
    return context_->drawLine(point(point0), point(point1), currentBrush(brush), strokeWidth, currentStyle(strokeStyle));
}

vorn::ReturnCode VornToSDK3Context_base::DrawRectangle(const old::MP1_RECT* rect, old::IMpBrush* brush,
                                                       float strokeWidth, old::IMpStrokeStyle* strokeStyle) {
    return context_->drawRectangle(same<d::Rect>(rect), currentBrush(brush), strokeWidth, currentStyle(strokeStyle));
}

vorn::ReturnCode VornToSDK3Context_base::FillRectangle(const old::MP1_RECT* rect, old::IMpBrush* brush) {
    return context_->fillRectangle(same<d::Rect>(rect), currentBrush(brush));
}

vorn::ReturnCode VornToSDK3Context_base::DrawRoundedRectangle(const old::MP1_ROUNDED_RECT* roundedRect,
                                                              old::IMpBrush* brush, float strokeWidth,
                                                              old::IMpStrokeStyle* strokeStyle) {
    return context_->drawRoundedRectangle(same<d::RoundedRect>(roundedRect), currentBrush(brush), strokeWidth,
                                          currentStyle(strokeStyle));
}

vorn::ReturnCode VornToSDK3Context_base::FillRoundedRectangle(const old::MP1_ROUNDED_RECT* roundedRect,
                                                              old::IMpBrush* brush) {
    return context_->fillRoundedRectangle(same<d::RoundedRect>(roundedRect), currentBrush(brush));
}

vorn::ReturnCode VornToSDK3Context_base::DrawEllipse(const old::MP1_ELLIPSE* ellipse, old::IMpBrush* brush,
                                                     float strokeWidth, old::IMpStrokeStyle* strokeStyle) {
    return context_->drawEllipse(same<d::Ellipse>(ellipse), currentBrush(brush), strokeWidth, currentStyle(strokeStyle));
}

vorn::ReturnCode VornToSDK3Context_base::FillEllipse(const old::MP1_ELLIPSE* ellipse, old::IMpBrush* brush) {
    return context_->fillEllipse(same<d::Ellipse>(ellipse), currentBrush(brush));
}

vorn::ReturnCode VornToSDK3Context_base::DrawGeometry(old::IMpPathGeometry* geometry, old::IMpBrush* brush,
                                                      float strokeWidth, old::IMpStrokeStyle* strokeStyle) {
    return context_->drawGeometry(currentGeometry(geometry), currentBrush(brush), strokeWidth,
                                  currentStyle(strokeStyle));
}

vorn::ReturnCode VornToSDK3Context_base::FillGeometry(old::IMpPathGeometry* geometry, old::IMpBrush* brush,
                                                      old::IMpBrush* opacityBrush) {
    return context_->fillGeometry(currentGeometry(geometry), currentBrush(brush), currentBrush(opacityBrush));
}

vorn::ReturnCode VornToSDK3Context_base::DrawBitmap(old::IMpBitmap* bitmap, const old::MP1_RECT* destinationRectangle,
                                                    float opacity, std::int32_t interpolationMode,
                                                    const old::MP1_RECT* sourceRectangle) {
    // The interpolation mode is converted by number without a range check, so the old values have
    // to match those of the current enumeration.
    return context_->drawBitmap(currentBitmap(bitmap), same<d::Rect>(destinationRectangle), opacity,
                                static_cast<d::BitmapInterpolationMode>(interpolationMode),
                                same<d::Rect>(sourceRectangle));
}

vorn::ReturnCode VornToSDK3Context_base::DrawTextU(const char* text, std::int32_t textLength,
                                                   old::IMpTextFormat* textFormat, const old::MP1_RECT* layoutRect,
                                                   old::IMpBrush* defaultForegroundBrush, std::int32_t options) {
    // Taken as an unsigned count, a negative length would read far past the text.
    std::uint32_t length = 0;
    // A count of 5 with "Hello world" passes on the first 5 bytes, while -1 measures the text and
    // passes 11. A negative count with null text stays 0, because strlen must not be given null.
    if (textLength >= 0)
        length = static_cast<std::uint32_t>(textLength);
    else if (text != nullptr)
        length = static_cast<std::uint32_t>(std::strlen(text));
    return context_->drawTextU(text, length, g3::unwrap<da::ITextFormat>(textFormat, g3::Kind::TextFormat),
                               same<d::Rect>(layoutRect), currentBrush(defaultForegroundBrush), options);
}

vorn::ReturnCode VornToSDK3Context_base::SetTransform(const old::MP1_MATRIX_3X2* transform) {
    return context_->setTransform(same<d::Matrix3x2>(transform));
}

vorn::ReturnCode VornToSDK3Context_base::GetTransform(old::MP1_MATRIX_3X2* returnTransform) {
    return context_->getTransform(same<d::Matrix3x2>(returnTransform));
}

vorn::ReturnCode VornToSDK3Context_base::PushAxisAlignedClip(const old::MP1_RECT* clipRect) {
    // The clip stack belongs to the context and nothing is counted here, so the caller has to
    // match each push with PopAxisAlignedClip.
    return context_->pushAxisAlignedClip(same<d::Rect>(clipRect));
}

vorn::ReturnCode VornToSDK3Context_base::PopAxisAlignedClip() {
    return context_->popAxisAlignedClip();
}

vorn::ReturnCode VornToSDK3Context_base::GetAxisAlignedClip(old::MP1_RECT* returnClipRect) {
    return context_->getAxisAlignedClip(same<d::Rect>(returnClipRect));
}

vorn::ReturnCode VornToSDK3Context_base::Clear(const old::MP1_COLOR* clearColor) {
    return context_->clear(same<d::Color>(clearColor));
}

vorn::ReturnCode VornToSDK3Context_base::BeginDraw() {
    return context_->beginDraw();
}

vorn::ReturnCode VornToSDK3Context_base::EndDraw() {
    return context_->endDraw();
}

vorn::ReturnCode VornToSDK3Context_base::CreateCompatibleRenderTarget(old::MP1_SIZE desiredSize,
                                                                      old::IMpBitmapRenderTarget** returnTarget) {
    return makeRenderTarget({desiredSize.width, desiredSize.height}, returnTarget);
}

vorn::ReturnCode VornToSDK3Context_base::getBitmap(old::IMpBitmap** returnBitmap) {
    *returnBitmap = nullptr;
    return vorn::ReturnCodes::Fail;
}

// Common end of both render target creations. The new wrapper is itself a bridge, so old code can
// draw on it, and it carries the same factory.
vorn::ReturnCode VornToSDK3Context_base::makeRenderTarget(d::Size size, old::IMpBitmapRenderTarget** returnTarget) {
    return g3::created<g3_BitmapRenderTarget, old::IMpBitmapRenderTarget, da::IBitmapRenderTarget>(
        returnTarget, [&](da::IBitmapRenderTarget** made) { return context_->createCompatibleRenderTarget(size, 0, made); },
        factory_);
}

// -- per-render bridge and its universal object ----------------------------------------

vorn::ReturnCode VornToSDK3Context::queryInterface(const vorn::MpGuid& iid, void** returnInterface) {
    *returnInterface = nullptr;
    // The extension has its own face, so it cannot share the cast used for the device context. The
    // pointers given out by this bridge add no reference, unlike those of g3_BitmapRenderTarget.
    if (iid == old::IMpDeviceContextExt::guid) {
        *returnInterface = ext();
        return vorn::ReturnCodes::Ok;
    }
    if (iid == old::IMpDeviceContext::guid || iid == vorn::api::IUnknown::guid) {
        *returnInterface = static_cast<old::IMpDeviceContext*>(this);
        return vorn::ReturnCodes::Ok;
    }
    if (universal_ == nullptr)
        return vorn::ReturnCodes::NoSupport;
    // Ids the bridge does not know go to the universal object, through which old code can reach
    // the current device context. UniversalGraphicsContext2 answers by itself and does not query
    // the bridge, so the two cannot call each other endlessly.
    return universal_->queryInterface(&iid, returnInterface);
}

// The bridge gets this object as its universal object while it is still being constructed, so the
// bridge may store the pointer but must not call through it yet. Being a member, the bridge lives
// exactly as long as this object.
UniversalGraphicsContext2::UniversalGraphicsContext2(da::IDeviceContext* context, old::IMpFactory* factory)
    : context_(context), bridge_(context, factory, this) {}

vorn::ReturnCode UniversalGraphicsContext2::queryInterface(const vorn::api::Guid* iid, void** returnInterface) {
    *returnInterface = nullptr;
    // These two ids go to the real context, so the caller talks to it directly and any reference
    // added is the context's own.
    if (*iid == da::IDeviceContext::guid || *iid == da::IResource::guid)
        return context_->queryInterface(iid, returnInterface);
    // The bridge's faces are given out without adding a reference, so they are good only while
    // this object exists.
    if (*iid == old::IMpDeviceContext::guid) {
        *returnInterface = static_cast<old::IMpDeviceContext*>(&bridge_);
        return vorn::ReturnCodes::Ok;
    }
    if (*iid == old::IMpDeviceContextExt::guid) {
        *returnInterface = bridge_.ext();
        return vorn::ReturnCodes::Ok;
    }
    if (*iid == vorn::api::IUnknown::guid) {
        *returnInterface = static_cast<vorn::api::IUnknown*>(this);
        return vorn::ReturnCodes::Ok;
    }
    return vorn::ReturnCodes::NoSupport;
}

// -- offscreen bridge ---------------------------------------------------------------------

g3_BitmapRenderTarget::g3_BitmapRenderTarget(da::IBitmapRenderTarget* target, old::IMpFactory* factory)
    : VornToSDK3Context_base(target, factory, nullptr), target_(target) {}

// The constructor adds no reference, so this gives back the one handed over when the wrapper was
// made.
g3_BitmapRenderTarget::~g3_BitmapRenderTarget() {
    target_->release();
}

vorn::ReturnCode g3_BitmapRenderTarget::queryInterface(const vorn::MpGuid& iid, void** returnInterface) {
    *returnInterface = nullptr;
    if (iid == old::IMpBitmapRenderTarget::guid || iid == old::IMpDeviceContext::guid ||
        iid == vorn::api::IUnknown::guid)
        *returnInterface = static_cast<old::IMpBitmapRenderTarget*>(this);
    else if (iid == old::IMpDeviceContextExt::guid)
        *returnInterface = ext();
    else
        return vorn::ReturnCodes::NoSupport;
    // Reached on success only, since the refusal has returned above. It covers the extension face
    // too, because that face releases on this object.
    addRef();
    return vorn::ReturnCodes::Ok;
}

std::int32_t g3_BitmapRenderTarget::release() {
    // The new count is kept in a local because refCount_ is gone after the delete; going from 1 to
    // 0 deletes the object and still returns 0.
    const std::int32_t count = --refCount_;
    if (count == 0)
        delete this;
    return count;
}

vorn::ReturnCode g3_BitmapRenderTarget::getBitmap(old::IMpBitmap** returnBitmap) {
    *returnBitmap = nullptr;
    void* face = nullptr;
    if (target_->queryInterface(&da::IBitmapRenderTarget::guid, &face) != vorn::ReturnCodes::Ok || face == nullptr)
        return vorn::ReturnCodes::NoSupport;
    auto* target = static_cast<da::IBitmapRenderTarget*>(face);
    const vorn::ReturnCode result = g3::created<g3_Bitmap, old::IMpBitmap, da::IBitmap>(
        returnBitmap, [&](da::IBitmap** made) { return target->getBitmap(made); }, factory_);
    // Gives back the reference gained by the query. It has to follow the creation, whose lambda
    // still uses this pointer, and it runs whatever the result was.
    target->release();
    return result;
}

}  // namespace mv
