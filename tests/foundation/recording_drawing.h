/*
 * Lets a test call through an interface pointer and learn which method the call landed in. Each
 * method passes its own name to slot_walk::note and, if it returns a value, mostly hands back what
 * note returned; RenderTarget's addRef and release return a real count instead. lastCall is shared
 * by all these classes, so a test has to read it before making the next call on one of them. The
 * operations common to the classes come from macros, which are redefined after RenderTarget.
 * Output pointers are not written, so callers must initialise their own variables and not expect
 * an object back.
 */
#pragma once
// Test implementations of the drawing interfaces whose every operation notes
// its own name in lastCall, so a test can see which operation a table slot
// reaches. They never read their arguments and never delete themselves.

#include "foundation/vorn_drawing_api.h"
#include "slot_walk.h"

#include <cstdint>

// Both recording headers name a Factory and a TextFormat; the inner namespace keeps
// them apart in a test program that links files using each.
namespace recording {
// Being inline, it lets tests write recording::Factory without the inner name, while the linker
// still sees the full one.
inline namespace drawing_doubles {

using namespace vorn::drawing;
using vorn::ReturnCode;
using slot_walk::lastCall;
using slot_walk::note;

// The root operations, counted so that wrappers can be checked too.
#define RECORDING_ROOT                                                       \
    ReturnCode queryInterface(const vorn::api::Guid*, void**) override {     \
        return note(__func__);                                               \
    }                                                                        \
    std::int32_t addRef() override {                                         \
        note(__func__);                                                      \
        return ++count;                                                      \
    }                                                                        \
    std::int32_t release() override {                                        \
        note(__func__);                                                      \
        return --count;                                                      \
    }                                                                        \
    ReturnCode getFactory(api::IFactory**) override { return note(__func__); } \
    std::int32_t count = 1;

// Differs from the other classes here in three ways: it keeps a real reference count, it remembers
// two of the pointers it is given, and it is not final, so a test can derive from it. The count
// starts at 1, as for a newly created object; addRef then returns 2 and the matching release 1.
// Reaching 0 deletes nothing, so the count can still be read after a wrapper has let go.
class RenderTarget : public api::IBitmapRenderTarget {
public:
    // Expands to the counting version, which already contains getFactory and the count field. A
    // macro is expanded where it is used, so the redefinition further down does not change this
    // class.
    RECORDING_ROOT
    ReturnCode createBitmapBrush(api::IBitmap*, const BrushProperties*, api::IBitmapBrush**) override { return note(__func__); }
    ReturnCode createSolidColorBrush(const Color*, const BrushProperties*, api::ISolidColorBrush**) override { return note(__func__); }
    ReturnCode createGradientstopCollection(const Gradientstop*, std::uint32_t, ExtendMode, api::IGradientstopCollection**) override { return note(__func__); }
    ReturnCode createLinearGradientBrush(const LinearGradientBrushProperties*, const BrushProperties*, api::IGradientstopCollection*, api::ILinearGradientBrush**) override { return note(__func__); }
    ReturnCode createRadialGradientBrush(const RadialGradientBrushProperties*, const BrushProperties*, api::IGradientstopCollection*, api::IRadialGradientBrush**) override { return note(__func__); }
    ReturnCode drawLine(Point, Point, api::IBrush*, float, api::IStrokeStyle*) override { return note(__func__); }
    ReturnCode drawRectangle(const Rect*, api::IBrush*, float, api::IStrokeStyle*) override { return note(__func__); }
    // Keeps the address only, so a test can check that a wrapper passed on the same rectangle. It
    // is valid no longer than the caller's Rect, and the next call overwrites it.
    ReturnCode fillRectangle(const Rect* rect, api::IBrush*) override {
        lastRect = rect;
        return note(__func__);
    }
    ReturnCode drawRoundedRectangle(const RoundedRect*, api::IBrush*, float, api::IStrokeStyle*) override { return note(__func__); }
    ReturnCode fillRoundedRectangle(const RoundedRect*, api::IBrush*) override { return note(__func__); }
    ReturnCode drawEllipse(const Ellipse*, api::IBrush*, float, api::IStrokeStyle*) override { return note(__func__); }
    ReturnCode fillEllipse(const Ellipse*, api::IBrush*) override { return note(__func__); }
    ReturnCode drawGeometry(api::IPathGeometry*, api::IBrush*, float, api::IStrokeStyle*) override { return note(__func__); }
    ReturnCode fillGeometry(api::IPathGeometry*, api::IBrush*, api::IBrush*) override { return note(__func__); }
    ReturnCode drawBitmap(api::IBitmap*, const Rect*, float, BitmapInterpolationMode, const Rect*) override { return note(__func__); }
    ReturnCode drawTextU(const char*, std::uint32_t, api::ITextFormat*, const Rect*, api::IBrush*, std::int32_t) override { return note(__func__); }
    ReturnCode drawRichTextU(api::IRichTextFormat*, const Rect*, api::IBrush*, std::int32_t) override { return note(__func__); }
    // Nothing is stored: getTransform does not return a matrix set here, and pushed clips need not
    // be matched by pops.
    ReturnCode setTransform(const Matrix3x2*) override { return note(__func__); }
    ReturnCode getTransform(Matrix3x2*) override { return note(__func__); }
    ReturnCode pushAxisAlignedClip(const Rect*) override { return note(__func__); }
    ReturnCode popAxisAlignedClip() override { return note(__func__); }
    ReturnCode getAxisAlignedClip(Rect*) override { return note(__func__); }
    ReturnCode clear(const Color*) override { return note(__func__); }
    ReturnCode beginDraw() override { return note(__func__); }
    ReturnCode endDraw() override { return note(__func__); }
    // Writes no target through the last parameter, so the caller's pointer keeps the value it had
    // before the call.
    ReturnCode createCompatibleRenderTarget(Size, std::int32_t, api::IBitmapRenderTarget**) override { return note(__func__); }
    // Remembers the geometry without taking a reference, so the caller must keep it alive for as
    // long as lastGeometry is used.
    ReturnCode pushClipGeometry(api::IPathGeometry* geometry) override {
        lastGeometry = geometry;
        return note(__func__);
    }
    ReturnCode getBitmap(api::IBitmap**) override { return note(__func__); }

    // Both pointers stay null until their method is first called, so null after a call means that
    // it went elsewhere or passed null.
    const Rect* lastRect = nullptr;
    api::IPathGeometry* lastGeometry = nullptr;
};

#undef RECORDING_ROOT
// From here on the name stands for the uncounted version, where addRef and release return note's
// result and not a count. A test that checks reference counts therefore needs RenderTarget. The
// old definition has to be removed first, because a macro may not be redefined with a different
// body. __func__ works inside the macro because it is resolved in the method that the expansion
// creates, so it gives queryInterface, addRef or release.
#define RECORDING_ROOT                                                       \
    ReturnCode queryInterface(const vorn::api::Guid*, void**) override {     \
        return note(__func__);                                               \
    }                                                                        \
    std::int32_t addRef() override { return note(__func__); }                \
    std::int32_t release() override { return note(__func__); }

// For interfaces that have getFactory; on others the override keyword would stop the build.
// RECORDING_ROOT is looked up only when this macro is used, so both must stay defined until the
// last class below.
#define RECORDING_RESOURCE \
    RECORDING_ROOT         \
    ReturnCode getFactory(api::IFactory**) override { return note(__func__); }

// The create and load methods only note the call. Their result says nothing about an object having
// been made, and the out pointer is left as it was.
class Factory final : public api::IFactory {
public:
    RECORDING_ROOT
    ReturnCode createPathGeometry(api::IPathGeometry**) override { return note(__func__); }
    ReturnCode createTextFormat(const char*, FontWeight, FontStyle, FontStretch, float, std::int32_t, api::ITextFormat**) override { return note(__func__); }
    ReturnCode createImage(std::int32_t, std::int32_t, std::int32_t, api::IBitmap**) override { return note(__func__); }
    ReturnCode loadImageU(const char*, api::IBitmap**) override { return note(__func__); }
    ReturnCode createStrokeStyle(const StrokeStyleProperties*, const float*, std::int32_t, api::IStrokeStyle**) override { return note(__func__); }
    // Leaves the string untouched, so a test can check that the call arrived but not read a name
    // from it.
    ReturnCode getFontFamilyName(std::int32_t, vorn::api::IString*) override { return note(__func__); }
    ReturnCode getPlatformPixelFormat(std::int32_t*) override { return note(__func__); }
    ReturnCode createRichTextFormat(const char*, float, const char*, std::int32_t, TextAlignment, ParagraphAlignment, WordWrapping, float, float, api::IRichTextFormat**) override { return note(__func__); }
    ReturnCode createCpuRenderTarget(SizeU, std::int32_t, api::IBitmapRenderTarget**, float) override { return note(__func__); }
};

// The setters keep no state, so a text extent or metrics query afterwards reports nothing about
// them and leaves its output structure unchanged.
class TextFormat final : public api::ITextFormat {
public:
    RECORDING_ROOT
    ReturnCode setTextAlignment(TextAlignment) override { return note(__func__); }
    ReturnCode setParagraphAlignment(ParagraphAlignment) override { return note(__func__); }
    ReturnCode setWordWrapping(WordWrapping) override { return note(__func__); }
    ReturnCode getTextExtentU(const char*, std::int32_t, float, Size*) override { return note(__func__); }
    ReturnCode getFontMetrics(FontMetrics*) override { return note(__func__); }
    ReturnCode setLineSpacing(float, float) override { return note(__func__); }
};

// Its getTextExtentU notes the same text as the one in TextFormat, because __func__ carries no
// class name. A test has to know from its own pointer which of the two it called.
class RichTextFormat final : public api::IRichTextFormat {
public:
    RECORDING_ROOT
    ReturnCode getTextExtentU(Size*) override { return note(__func__); }
};

// No pixel memory stands behind this object: getAddress leaves the caller's pointer unset, so it
// must not be followed.
class BitmapPixels final : public api::IBitmapPixels {
public:
    RECORDING_ROOT
    ReturnCode getAddress(std::uint8_t**) override { return note(__func__); }
    ReturnCode getBytesPerRow(std::int32_t*) override { return note(__func__); }
    ReturnCode getPixelFormat(std::int32_t*) override { return note(__func__); }
};

// Most methods return nothing, so lastCall is the only sign that they were reached. The plural
// forms are noted under their own names and are not split into single calls: addLines with three
// points notes addLines once, not addLine three times.
class GeometrySink final : public api::IGeometrySink {
public:
    RECORDING_ROOT
    void beginFigure(Point, FigureBegin) override { note(__func__); }
    void endFigure(FigureEnd) override { note(__func__); }
    void setFillMode(FillMode) override { note(__func__); }
    ReturnCode close() override { return note(__func__); }
    void addLine(Point) override { note(__func__); }
    void addLines(const Point*, std::uint32_t) override { note(__func__); }
    void addBezier(const BezierSegment*) override { note(__func__); }
    void addBeziers(const BezierSegment*, std::uint32_t) override { note(__func__); }
    void addQuadraticBezier(const QuadraticBezierSegment*) override { note(__func__); }
    void addQuadraticBeziers(const QuadraticBezierSegment*, std::uint32_t) override { note(__func__); }
    void addArc(const ArcSegment*) override { note(__func__); }
};

// A lock does not hand out a BitmapPixels object; a test that needs one creates it itself.
class Bitmap final : public api::IBitmap {
public:
    RECORDING_RESOURCE
    ReturnCode getSizeU(SizeU*) override { return note(__func__); }
    ReturnCode lockPixels(api::IBitmapPixels**, std::int32_t) override { return note(__func__); }
};

// open supplies no sink, and the hit tests leave their bool unwritten, so a caller must not branch
// on it.
class PathGeometry final : public api::IPathGeometry {
public:
    RECORDING_RESOURCE
    ReturnCode open(api::IGeometrySink**) override { return note(__func__); }
    ReturnCode strokeContainsPoint(Point, float, api::IStrokeStyle*, const Matrix3x2*, bool*) override { return note(__func__); }
    ReturnCode fillContainsPoint(Point, const Matrix3x2*, bool*) override { return note(__func__); }
    ReturnCode getWidenedBounds(float, api::IStrokeStyle*, const Matrix3x2*, Rect*) override { return note(__func__); }
};

class SolidColorBrush final : public api::ISolidColorBrush {
public:
    RECORDING_RESOURCE
    void setColor(const Color*) override { note(__func__); }
};

// Both setters take a single Point, so the compiler could not notice two swapped slots; only the
// noted name tells them apart.
class LinearGradientBrush final : public api::ILinearGradientBrush {
public:
    RECORDING_RESOURCE
    void setStartPoint(Point) override { note(__func__); }
    void setEndPoint(Point) override { note(__func__); }
};

// The same holds for the two Point setters and the two float setters: a call meant for setRadiusX
// that lands in setRadiusY would run without complaint and show only in lastCall.
class RadialGradientBrush final : public api::IRadialGradientBrush {
public:
    RECORDING_RESOURCE
    void setCenter(Point) override { note(__func__); }
    void setGradientOriginOffset(Point) override { note(__func__); }
    void setRadiusX(float) override { note(__func__); }
    void setRadiusY(float) override { note(__func__); }
};

#undef RECORDING_RESOURCE
#undef RECORDING_ROOT

}  // namespace drawing_doubles
}  // namespace recording
