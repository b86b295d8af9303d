#pragma once
// The older resource wrappers around current drawing objects. Each holds one
// reference to its current object and the older factory that made it, counts
// from 1 and ends at 0. The device-context bridge finds the current object
// behind an older argument through unwrap(), which knows only live wrappers,
// so a foreign or stale object is never called. GUI thread only.

#include "editor/VornToSDK3Context.h"
#include "foundation/root_operations.h"

#include <cstdint>
#include <vector>

namespace mv::g3 {

/// What a live wrapper stands for.
enum class Kind : std::uint8_t { None, Brush, GradientStops, StrokeStyle, TextFormat, PathGeometry, Bitmap };

/// Records `older` as a live wrapper of `kind` around `current`. // [GUI thread]
void enlist(const void* older, Kind kind, vorn::api::IUnknown* current);
/// Forgets `older`. // [GUI thread]
void discharge(const void* older);
/// The current object behind a live wrapper of `kind`, without a reference; null for anything else. // [GUI thread]
vorn::api::IUnknown* find(const void* older, Kind kind);

/// The current `Current` behind `older`; null for a null, foreign or stale argument. // [GUI thread]
template <class Current>
Current* unwrap(const void* older, Kind kind) {
    return static_cast<Current*>(find(older, kind));
}

/// Writes null, makes the current object, and wraps it on success; a failure
/// keeps its code, and a success without an object is a failure.
template <class Older, class Current, class Make, class Wrap>
vorn::ReturnCode wrapped(Older** out, Make&& make, Wrap&& wrap) {
    *out = nullptr;
    Current* made = nullptr;
    const vorn::ReturnCode result = make(&made);
    if (made == nullptr)
        return result != vorn::ReturnCodes::Ok ? result : vorn::ReturnCodes::Fail;
    if (result != vorn::ReturnCodes::Ok) {
        made->release();
        return result;
    }
    *out = wrap(made);
    return vorn::ReturnCodes::Ok;
}

/// The same for a `Wrapped` made from the current object and the older factory.
template <class Wrapped, class Older, class Current, class Make>
vorn::ReturnCode created(Older** out, Make&& make, VornDrawing_API::IMpFactory* factory) {
    return wrapped<Older, Current>(out, make, [factory](Current* made) { return new Wrapped(made, factory); });
}

/// Root operations of a wrapper with one face and its own id.
template <class Face, class Current>
class Wrapper : public vorn::RefCounted<Wrapper<Face, Current>, Face> {
public:
    vorn::ReturnCode queryInterface(const vorn::MpGuid& iid, void** returnInterface) override {
        *returnInterface = nullptr;
        if (iid != Face::guid && iid != vorn::api::IUnknown::guid && !answersAlso(iid))
            return vorn::ReturnCodes::NoSupport;
        *returnInterface = static_cast<Face*>(this);
        this->addRef();
        return vorn::ReturnCodes::Ok;
    }

    /// The current object, without a reference. // [GUI thread]
    Current* current() const { return current_; }

protected:
    friend class vorn::RefCounted<Wrapper, Face>;

    /// Takes over the reference to `current`; drawn with when `kind` is not None.
    Wrapper(Current* current, VornDrawing_API::IMpFactory* factory, Kind kind = Kind::None)
        : current_(current), factory_(factory), enlisted_(kind != Kind::None) {
        if (enlisted_)
            enlist(static_cast<const Face*>(this), kind, current_);
    }
    virtual ~Wrapper() {
        if (enlisted_)
            discharge(static_cast<const Face*>(this));
        current_->release();
    }
    /// A second id the wrapper answers with the same face.
    virtual bool answersAlso(const vorn::MpGuid&) const { return false; }

    Current* current_;
    VornDrawing_API::IMpFactory* factory_;

private:
    bool enlisted_;
};

/// A wrapper of a resource face: GetFactory gives the older factory it was made with.
template <class Face, class Current>
class ResourceWrapper : public Wrapper<Face, Current> {
public:
    void GetFactory(VornDrawing_API::IMpFactory** returnFactory) override { *returnFactory = this->factory_; }

protected:
    using Wrapper<Face, Current>::Wrapper;
};

}  // namespace mv::g3

namespace mv {

namespace d = vorn::drawing;
namespace da = vorn::drawing::api;
namespace old = VornDrawing_API;

class VornToSDK3Context_base::g3_SolidColorBrush final
    : public g3::ResourceWrapper<old::IMpSolidColorBrush, da::ISolidColorBrush> {
public:
    g3_SolidColorBrush(da::ISolidColorBrush* brush, old::IMpFactory* factory, const old::MP1_COLOR& color);
    void SetColor(const old::MP1_COLOR* color) override;
    old::MP1_COLOR GetColor() override { return color_; }

private:
    old::MP1_COLOR color_;
};

class VornToSDK3Context_base::g3_LinearGradientBrush final
    : public g3::ResourceWrapper<old::IMpLinearGradientBrush, da::ILinearGradientBrush> {
public:
    g3_LinearGradientBrush(da::ILinearGradientBrush* brush, old::IMpFactory* factory);
    void SetStartPoint(old::MP1_POINT point) override;
    void SetEndPoint(old::MP1_POINT point) override;
};

class VornToSDK3Context_base::g3_RadialGradientBrush final
    : public g3::ResourceWrapper<old::IMpRadialGradientBrush, da::IRadialGradientBrush> {
public:
    g3_RadialGradientBrush(da::IRadialGradientBrush* brush, old::IMpFactory* factory);
    void SetCenter(old::MP1_POINT center) override;
    void SetGradientOriginOffset(old::MP1_POINT offset) override;
    void SetRadiusX(float radiusX) override;
    void SetRadiusY(float radiusY) override;
};

/// The older extend and interpolation settings have no current counterpart.
class VornToSDK3Context_base::g3_BitmapBrush final
    : public g3::ResourceWrapper<old::IMpBitmapBrush, da::IBitmapBrush> {
public:
    g3_BitmapBrush(da::IBitmapBrush* brush, old::IMpFactory* factory);
    void SetExtendModeX(std::int32_t) override {}
    void SetExtendModeY(std::int32_t) override {}
    void SetInterpolationMode(std::int32_t) override {}
};

class VornToSDK3Context_base::g3_GradientStopCollection final
    : public g3::ResourceWrapper<old::IMpGradientStopCollection, da::IGradientstopCollection> {
public:
    g3_GradientStopCollection(da::IGradientstopCollection* stops, old::IMpFactory* factory);
};

/// Keeps the older fields and dashes as given: the current style holds fewer.
class VornToSDK3Context_base::g3_StrokeStyle final
    : public g3::ResourceWrapper<old::IMpStrokeStyle, da::IStrokeStyle> {
public:
    g3_StrokeStyle(da::IStrokeStyle* style, old::IMpFactory* factory, const old::MP1_STROKE_STYLE_PROPERTIES& properties,
                   std::vector<float> dashes);
    std::int32_t GetStartCap() override { return properties_.startCap; }
    std::int32_t GetEndCap() override { return properties_.endCap; }
    std::int32_t GetDashCap() override { return properties_.dashCap; }
    float GetMiterLimit() override { return properties_.miterLimit; }
    std::int32_t GetLineJoin() override { return properties_.lineJoin; }
    float GetDashOffset() override { return properties_.dashOffset; }
    std::int32_t GetDashStyle() override { return properties_.dashStyle; }
    std::int32_t GetDashesCount() override { return static_cast<std::int32_t>(dashes_.size()); }
    void GetDashes(float* dashes, std::int32_t dashesCount) override;

private:
    old::MP1_STROKE_STYLE_PROPERTIES properties_;
    std::vector<float> dashes_;
};

class VornToSDK3Context_base::g3_TextFormat final : public g3::Wrapper<old::IMpTextFormat, da::ITextFormat> {
public:
    g3_TextFormat(da::ITextFormat* format, old::IMpFactory* factory);
    vorn::ReturnCode SetTextAlignment(std::int32_t textAlignment) override;
    vorn::ReturnCode SetParagraphAlignment(std::int32_t paragraphAlignment) override;
    vorn::ReturnCode SetWordWrapping(std::int32_t wordWrapping) override;
    /// Laid out 100000 wide, so that nothing wraps.
    vorn::ReturnCode GetTextExtentU(const char* text, std::int32_t length, old::MP1_SIZE* returnSize) override;
    vorn::ReturnCode GetFontMetrics(old::MP1_FONT_METRICS* returnFontMetrics) override;
    vorn::ReturnCode SetLineSpacing(float lineSpacing, float baseline) override;
};

class VornToSDK3Context_base::g3_PathGeometry final
    : public g3::ResourceWrapper<old::IMpPathGeometry, da::IPathGeometry> {
public:
    g3_PathGeometry(da::IPathGeometry* geometry, old::IMpFactory* factory);
    /// -1 and no sink when the current geometry gives none.
    vorn::ReturnCode Open(old::IMpGeometrySink** returnGeometrySink) override;
    vorn::ReturnCode StrokeContainsPoint(old::MP1_POINT point, float strokeWidth, old::IMpStrokeStyle* strokeStyle,
                                         const old::MP1_MATRIX_3X2* worldTransform, bool* returnContains) override;
    vorn::ReturnCode FillContainsPoint(old::MP1_POINT point, const old::MP1_MATRIX_3X2* worldTransform,
                                       bool* returnContains) override;
    vorn::ReturnCode GetWidenedBounds(float strokeWidth, old::IMpStrokeStyle* strokeStyle,
                                      const old::MP1_MATRIX_3X2* worldTransform, old::MP1_RECT* returnBounds) override;
};

/// Negative counts from an older object add nothing.
class VornToSDK3Context_base::g3_GeometrySink final : public g3::Wrapper<old::IMpGeometrySink2, da::IGeometrySink> {
public:
    g3_GeometrySink(da::IGeometrySink* sink, old::IMpFactory* factory);
    void BeginFigure(old::MP1_POINT startPoint, std::int32_t figureBegin) override;
    void AddLines(const old::MP1_POINT* points, std::int32_t pointsCount) override;
    void AddBeziers(const old::MP1_BEZIER_SEGMENT* beziers, std::int32_t beziersCount) override;
    void EndFigure(std::int32_t figureEnd) override;
    vorn::ReturnCode Close() override;
    void AddLine(old::MP1_POINT point) override;
    void AddBezier(const old::MP1_BEZIER_SEGMENT* bezier) override;
    void AddQuadraticBezier(const old::MP1_QUADRATIC_BEZIER_SEGMENT* bezier) override;
    void AddQuadraticBeziers(const old::MP1_QUADRATIC_BEZIER_SEGMENT* beziers, std::int32_t beziersCount) override;
    void AddArc(const old::MP1_ARC_SEGMENT* arc) override;
    void SetFillMode(std::int32_t fillMode) override;

protected:
    /// The first sink version's id, too.
    bool answersAlso(const vorn::MpGuid& iid) const override { return iid == old::IMpGeometrySink::guid; }
};

class VornToSDK3Context_base::g3_Bitmap final : public g3::ResourceWrapper<old::IMpBitmap, da::IBitmap> {
public:
    g3_Bitmap(da::IBitmap* bitmap, old::IMpFactory* factory);
    old::MP1_SIZE GetSizeF() override;
    /// Read and write, whatever the argument.
    vorn::ReturnCode lockPixelsOld(old::IMpBitmapPixels** returnPixels, bool alphaPremultiplied) override;
    void ApplyAlphaCorrection() override {}
    vorn::ReturnCode GetSize(old::MP1_SIZE_U* returnSize) override;
    vorn::ReturnCode lockPixels(old::IMpBitmapPixels** returnPixels, std::int32_t flags) override;
};

/// Holds the current lock, and with it the written pixels, until its last release.
class VornToSDK3Context_base::g3_BitmapPixels final : public g3::Wrapper<old::IMpBitmapPixels, da::IBitmapPixels> {
public:
    g3_BitmapPixels(da::IBitmapPixels* pixels, old::IMpFactory* factory);
    std::uint8_t* getAddress() override;
    std::int32_t getBytesPerRow() override;
    std::int32_t getPixelFormat() override;
};

}  // namespace mv
