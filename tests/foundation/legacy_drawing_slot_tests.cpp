// The table slots of the older drawing interfaces, seen the way a GUI object
// compiled on its own sees them (slot_walk.h).

#include "foundation/vorn_legacy_drawing_api.h"
#include "slot_walk.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using slot_walk::note;
using slot_walk::rootThen;
using slot_walk::slotNames;
using vorn::ReturnCode;
using namespace VornDrawing_API;

// The build stops here unless slot_walk accepts each listed interface. Several of them, such as
// the brushes, IMpTextFormat, IMpPathGeometry and IMpBitmapPixels, have no recorder class below,
// so this check is all these tests say about them.
static_assert(slot_walk::pureInterfaces<IMpDeviceContext, IMpBitmapRenderTarget, IMpDeviceContextExt, IMpFactory,
                                        IMpFactory2, IMpSolidColorBrush, IMpLinearGradientBrush, IMpRadialGradientBrush,
                                        IMpBitmapBrush, IMpGradientStopCollection, IMpStrokeStyle, IMpTextFormat,
                                        IMpGeometrySink, IMpGeometrySink2, IMpPathGeometry, IMpBitmap, IMpBitmapPixels>);

// The three root methods, written once for all the recorders. They hand their name to note and do
// nothing else: no reference is counted and release deletes nothing, so the tests can keep
// recorders as plain local variables. The last body closes itself, so a use of the macro takes no
// semicolon.
#define RECORDING_ROOT                                                                                   \
    ReturnCode queryInterface(const vorn::MpGuid&, void**) override { return note("queryInterface"); } \
    std::int32_t addRef() override { return note("addRef"); }                                          \
    std::int32_t release() override { return note("release"); }

// Records which method a slot leads to. The order of the bodies here has no effect on the table:
// an override takes the slot of the interface method it overrides, so the interface header alone
// decides what the tests see. The override keyword also stops the build when a signature in that
// header changes.
class Target final : public IMpBitmapRenderTarget {
public:
    RECORDING_ROOT
    void GetFactory(IMpFactory**) override { note("GetFactory"); }
    // Parameters stay unnamed because nothing reads them. Out-pointers are left unwritten too, so
    // a caller must not expect an object in them.
    ReturnCode CreateBitmapBrush(IMpBitmap*, const MP1_BITMAP_BRUSH_PROPERTIES*, const MP1_BRUSH_PROPERTIES*, IMpBitmapBrush**) override { return note("CreateBitmapBrush"); }
    ReturnCode CreateSolidColorBrush(const MP1_COLOR*, IMpSolidColorBrush**) override { return note("CreateSolidColorBrush"); }
    ReturnCode CreateGradientStopCollection(const MP1_GRADIENT_STOP*, std::int32_t, IMpGradientStopCollection**) override { return note("CreateGradientStopCollection"); }
    ReturnCode CreateLinearGradientBrush(const MP1_LINEAR_GRADIENT_BRUSH_PROPERTIES*, const MP1_BRUSH_PROPERTIES*, IMpGradientStopCollection*, IMpLinearGradientBrush**) override { return note("CreateLinearGradientBrush"); }
    ReturnCode CreateRadialGradientBrush(const MP1_RADIAL_GRADIENT_BRUSH_PROPERTIES*, const MP1_BRUSH_PROPERTIES*, IMpGradientStopCollection*, IMpRadialGradientBrush**) override { return note("CreateRadialGradientBrush"); }
    ReturnCode DrawLine(MP1_POINT, MP1_POINT, IMpBrush*, float, IMpStrokeStyle*) override { return note("DrawLine"); }
    ReturnCode DrawRectangle(const MP1_RECT*, IMpBrush*, float, IMpStrokeStyle*) override { return note("DrawRectangle"); }
    ReturnCode FillRectangle(const MP1_RECT*, IMpBrush*) override { return note("FillRectangle"); }
    ReturnCode DrawRoundedRectangle(const MP1_ROUNDED_RECT*, IMpBrush*, float, IMpStrokeStyle*) override { return note("DrawRoundedRectangle"); }
    ReturnCode FillRoundedRectangle(const MP1_ROUNDED_RECT*, IMpBrush*) override { return note("FillRoundedRectangle"); }
    ReturnCode DrawEllipse(const MP1_ELLIPSE*, IMpBrush*, float, IMpStrokeStyle*) override { return note("DrawEllipse"); }
    ReturnCode FillEllipse(const MP1_ELLIPSE*, IMpBrush*) override { return note("FillEllipse"); }
    ReturnCode DrawGeometry(IMpPathGeometry*, IMpBrush*, float, IMpStrokeStyle*) override { return note("DrawGeometry"); }
    ReturnCode FillGeometry(IMpPathGeometry*, IMpBrush*, IMpBrush*) override { return note("FillGeometry"); }
    ReturnCode DrawBitmap(IMpBitmap*, const MP1_RECT*, float, std::int32_t, const MP1_RECT*) override { return note("DrawBitmap"); }
    ReturnCode DrawTextU(const char*, std::int32_t, IMpTextFormat*, const MP1_RECT*, IMpBrush*, std::int32_t) override { return note("DrawTextU"); }
    ReturnCode SetTransform(const MP1_MATRIX_3X2*) override { return note("SetTransform"); }
    ReturnCode GetTransform(MP1_MATRIX_3X2*) override { return note("GetTransform"); }
    ReturnCode PushAxisAlignedClip(const MP1_RECT*) override { return note("PushAxisAlignedClip"); }
    ReturnCode PopAxisAlignedClip() override { return note("PopAxisAlignedClip"); }
    ReturnCode GetAxisAlignedClip(MP1_RECT*) override { return note("GetAxisAlignedClip"); }
    ReturnCode Clear(const MP1_COLOR*) override { return note("Clear"); }
    ReturnCode BeginDraw() override { return note("BeginDraw"); }
    ReturnCode EndDraw() override { return note("EndDraw"); }
    ReturnCode CreateCompatibleRenderTarget(MP1_SIZE, IMpBitmapRenderTarget**) override { return note("CreateCompatibleRenderTarget"); }
    // The one method IMpBitmapRenderTarget adds to the device context; it has to come after all 29
    // slots of that interface.
    ReturnCode getBitmap(IMpBitmap**) override { return note("getBitmap"); }
};

// Implements a single method beyond the root and can still be instantiated, so the extension
// interface does not carry the device context's methods. Its table is a separate, short one.
class Ext final : public IMpDeviceContextExt {
public:
    RECORDING_ROOT
    ReturnCode CreateBitmapRenderTarget(MP1_SIZE_L, bool, IMpBitmapRenderTarget**) override { return note("CreateBitmapRenderTarget"); }
};

// One object serves for both factory interfaces: GetFontFamilyName is what the second one adds,
// and the test walks the same recorder once as IMpFactory and once as IMpFactory2.
class Factory final : public IMpFactory2 {
public:
    RECORDING_ROOT
    ReturnCode CreatePathGeometry(IMpPathGeometry**) override { return note("CreatePathGeometry"); }
    ReturnCode CreateTextFormat(const char*, void*, std::int32_t, std::int32_t, std::int32_t, float, const char*, IMpTextFormat**) override { return note("CreateTextFormat"); }
    ReturnCode CreateImage(std::int32_t, std::int32_t, IMpBitmap**) override { return note("CreateImage"); }
    ReturnCode LoadImageU(const char*, IMpBitmap**) override { return note("LoadImageU"); }
    ReturnCode CreateStrokeStyle(const MP1_STROKE_STYLE_PROPERTIES*, const float*, std::int32_t, IMpStrokeStyle**) override { return note("CreateStrokeStyle"); }
    ReturnCode GetFontFamilyName(std::int32_t, vorn::IString*) override { return note("GetFontFamilyName"); }
};

class Style final : public IMpStrokeStyle {
public:
    RECORDING_ROOT
    void GetFactory(IMpFactory**) override { note("GetFactory"); }
    std::int32_t GetStartCap() override { return note("GetStartCap"); }
    std::int32_t GetEndCap() override { return note("GetEndCap"); }
    std::int32_t GetDashCap() override { return note("GetDashCap"); }
    // The result of note is converted explicitly because this getter returns float. No expectation
    // looks at the number; the recorded name is what counts.
    float GetMiterLimit() override { return static_cast<float>(note("GetMiterLimit")); }
    std::int32_t GetLineJoin() override { return note("GetLineJoin"); }
    float GetDashOffset() override { return static_cast<float>(note("GetDashOffset")); }
    std::int32_t GetDashStyle() override { return note("GetDashStyle"); }
    std::int32_t GetDashesCount() override { return note("GetDashesCount"); }
    void GetDashes(float*, std::int32_t) override { note("GetDashes"); }
};

class Sink final : public IMpGeometrySink2 {
public:
    RECORDING_ROOT
    void BeginFigure(MP1_POINT, std::int32_t) override { note("BeginFigure"); }
    void AddLines(const MP1_POINT*, std::int32_t) override { note("AddLines"); }
    void AddBeziers(const MP1_BEZIER_SEGMENT*, std::int32_t) override { note("AddBeziers"); }
    void EndFigure(std::int32_t) override { note("EndFigure"); }
    ReturnCode Close() override { return note("Close"); }
    void AddLine(MP1_POINT) override { note("AddLine"); }
    void AddBezier(const MP1_BEZIER_SEGMENT*) override { note("AddBezier"); }
    void AddQuadraticBezier(const MP1_QUADRATIC_BEZIER_SEGMENT*) override { note("AddQuadraticBezier"); }
    void AddQuadraticBeziers(const MP1_QUADRATIC_BEZIER_SEGMENT*, std::int32_t) override { note("AddQuadraticBeziers"); }
    void AddArc(const MP1_ARC_SEGMENT*) override { note("AddArc"); }
    void SetFillMode(std::int32_t) override { note("SetFillMode"); }
};

class Bitmap final : public IMpBitmap {
public:
    RECORDING_ROOT
    void GetFactory(IMpFactory**) override { note("GetFactory"); }
    // The comma runs note first and then yields a zeroed MP1_SIZE, because the method has to
    // return a structure.
    MP1_SIZE GetSizeF() override { return note("GetSizeF"), MP1_SIZE{}; }
    // lockPixelsOld and lockPixels are separate slots, 5 and 8 counted from zero, and differ in
    // the last parameter: a bool here, an std::int32_t there. Dropping the old one would move
    // every later method up by one slot.
    ReturnCode lockPixelsOld(IMpBitmapPixels**, bool) override { return note("lockPixelsOld"); }
    void ApplyAlphaCorrection() override { note("ApplyAlphaCorrection"); }
    ReturnCode GetSize(MP1_SIZE_U*) override { return note("GetSize"); }
    ReturnCode lockPixels(IMpBitmapPixels**, std::int32_t) override { return note("lockPixels"); }
};

TEST(LegacyDrawingSlots, DeviceContextRenderTargetAndExtension) {
    Target target;
    // rootThen puts the three root names in front of the 26 given, 29 in all. The order of this
    // list is the contract: a program compiled on its own calls by position, so swapping two
    // methods with like signatures would reach the wrong one without any error from the compiler.
    const std::vector<std::string> context = rootThen(
        {"GetFactory", "CreateBitmapBrush", "CreateSolidColorBrush", "CreateGradientStopCollection",
         "CreateLinearGradientBrush", "CreateRadialGradientBrush", "DrawLine", "DrawRectangle", "FillRectangle",
         "DrawRoundedRectangle", "FillRoundedRectangle", "DrawEllipse", "FillEllipse", "DrawGeometry", "FillGeometry",
         "DrawBitmap", "DrawTextU", "SetTransform", "GetTransform", "PushAxisAlignedClip", "PopAxisAlignedClip",
         "GetAxisAlignedClip", "Clear", "BeginDraw", "EndDraw", "CreateCompatibleRenderTarget"});
    // The count is taken from the list, so a name added above also makes the walk one slot longer.
    EXPECT_EQ(slotNames<IMpDeviceContext>(&target, context.size()), context);
    // The derived interface must repeat the context's slots unchanged and append its own, which
    // gives 30.
    std::vector<std::string> withBitmap = context;
    withBitmap.push_back("getBitmap");
    EXPECT_EQ(slotNames<IMpBitmapRenderTarget>(&target, withBitmap.size()), withBitmap);
    Ext ext;
    // Three root slots and one of its own make 4.
    EXPECT_EQ(slotNames<IMpDeviceContextExt>(&ext, 4), rootThen({"CreateBitmapRenderTarget"}));
}

TEST(LegacyDrawingSlots, FactoryAndResources) {
    Factory factory;
    const std::vector<std::string> all = rootThen(
        {"CreatePathGeometry", "CreateTextFormat", "CreateImage", "LoadImageU", "CreateStrokeStyle", "GetFontFamilyName"});
    // IMpFactory ends before GetFontFamilyName, so it gets the first 8 of the 9 names. The
    // parentheses matter: with braces, std::vector would deduce a list of two iterators instead of
    // copying the range.
    EXPECT_EQ(slotNames<IMpFactory>(&factory, 8), std::vector(all.begin(), all.begin() + 8));
    EXPECT_EQ(slotNames<IMpFactory2>(&factory, 9), all);

    Style style;
    // This count is written by hand and has to move with the list: 3 root slots and 10 own ones.
    EXPECT_EQ(slotNames<IMpStrokeStyle>(&style, 13),
              rootThen({"GetFactory", "GetStartCap", "GetEndCap", "GetDashCap", "GetMiterLimit", "GetLineJoin",
                        "GetDashOffset", "GetDashStyle", "GetDashesCount", "GetDashes"}));
    Sink sink;
    // Eleven own methods follow the root. Plural and single forms sit apart: AddLines is slot 4
    // and AddLine slot 8, counted from zero.
    EXPECT_EQ(slotNames<IMpGeometrySink2>(&sink, 14),
              rootThen({"BeginFigure", "AddLines", "AddBeziers", "EndFigure", "Close", "AddLine", "AddBezier",
                        "AddQuadraticBezier", "AddQuadraticBeziers", "AddArc", "SetFillMode"}));
    Bitmap bitmap;
    EXPECT_EQ(slotNames<IMpBitmap>(&bitmap, 9),
              rootThen({"GetFactory", "GetSizeF", "lockPixelsOld", "ApplyAlphaCorrection", "GetSize", "lockPixels"}));
}

}  // namespace
