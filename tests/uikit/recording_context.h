/*
 * Acts as the drawing device in tests by noting calls instead of rendering them. Code under test
 * gets its factory and brushes from Context and its formats and paths from Factory. Recorded
 * drawing methods go through add, which stores the operation, rectangle, transform and brush
 * colour; the method then fills in details such as stroke width or text on the newest entry. Tests
 * read the entries back with of and texts, or check the counters. Many operations that are not
 * modelled return -2, so a caller sees a failure instead of a silent success.
 */
#pragma once
// A device context, factory, brushes, text formats and path geometries that
// keep every drawing call with its arguments, so tests can read back what a
// form drew without a display. Made objects count references and delete
// themselves at zero; the context and factory belong to the test.

#include "foundation/vorn_drawing_api.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

// Both recording headers name a Factory and a TextFormat; the inner namespace keeps
// them apart in a test program that links files using each.
namespace recording {
// Inline, so tests can write recording::Context without naming this level.
inline namespace context_doubles {

using namespace vorn::drawing;
using vorn::ReturnCode;

template <class Interface>
class Counted : public Interface {
public:
    // Refuses whatever is asked: brushes, formats and geometries are used through the interface
    // they were created with.
    ReturnCode queryInterface(const vorn::api::Guid*, void** out) override {
        *out = nullptr;
        return -2;
    }
    std::int32_t addRef() override { return ++count; }
    std::int32_t release() override {
        // Kept in a local because count cannot be read after delete this.
        const int left = --count;
        if (left == 0)
            delete this;
        return left;
    }
    virtual ~Counted() = default;
    // The first reference belongs to whoever receives the object from a create call.
    std::int32_t count = 1;
};

// Shared refusal for the resources that must implement getFactory. It is undefined at the end of
// the header so the macro does not reach files that include it.
#define RECORDING_FACTORY_OF ReturnCode getFactory(api::IFactory**) override { return -2; }

class Brush final : public Counted<api::ISolidColorBrush> {
public:
    explicit Brush(Color c) : colour(c) {}
    RECORDING_FACTORY_OF
    void setColor(const Color* c) override { colour = *c; }
    // Copied into a Call at each draw, so a later setColor leaves earlier entries as they were.
    Color colour;
};

class TextFormat final : public Counted<api::ITextFormat> {
public:
    TextFormat(std::string f, float s) : family(std::move(f)), size(s) {}
    ReturnCode setTextAlignment(TextAlignment a) override { alignment = static_cast<int>(a); return 0; }
    ReturnCode setParagraphAlignment(ParagraphAlignment) override { return 0; }
    ReturnCode setWordWrapping(WordWrapping w) override { wrapping = static_cast<int>(w); return 0; }
    // A fixed measure that does not depend on installed fonts: 6 units per unit of length, and one
    // line as high as the font size. A length of 5 at size 12 gives 30 by 12. The width argument
    // is ignored, so nothing wraps.
    ReturnCode getTextExtentU(const char*, std::int32_t length, float, Size* extent) override {
        *extent = {static_cast<float>(length) * 6.0f, size};
        return 0;
    }
    ReturnCode getFontMetrics(FontMetrics*) override { return -2; }
    ReturnCode setLineSpacing(float s, float b) override {
        spacing = s;
        baseline = b;
        return 0;
    }
    std::string family;
    float size;
    // -1 here and in the next three fields means the matching setter has not been called.
    int alignment = -1;
    int wrapping = -1;
    float spacing = -1.0f;
    float baseline = -1.0f;
};

// Exists to be created, counted and passed on. Since open refuses and supplies no sink, the
// outline of a path is not recorded.
class PathGeometry final : public Counted<api::IPathGeometry> {
public:
    RECORDING_FACTORY_OF
    ReturnCode open(api::IGeometrySink**) override { return -2; }
    ReturnCode strokeContainsPoint(Point, float, api::IStrokeStyle*, const Matrix3x2*, bool*) override { return -2; }
    ReturnCode fillContainsPoint(Point, const Matrix3x2*, bool*) override { return -2; }
    ReturnCode getWidenedBounds(float, api::IStrokeStyle*, const Matrix3x2*, Rect*) override { return -2; }
};

/// Makes text formats only for the families it knows.
class Factory final : public api::IFactory {
public:
    ReturnCode queryInterface(const vorn::api::Guid*, void** out) override {
        *out = nullptr;
        return -2;
    }
    std::int32_t addRef() override { return ++count; }
    // Nothing is deleted at zero, because Context holds its factory as a plain member.
    std::int32_t release() override { return --count; }
    ReturnCode createPathGeometry(api::IPathGeometry** out) override {
        ++geometriesMade;
        *out = new PathGeometry;
        return 0;
    }
    ReturnCode createTextFormat(const char* family, FontWeight, FontStyle, FontStretch, float size, std::int32_t,
                                api::ITextFormat** out) override {
        // Noted before the lookup, so refused names are listed too and a test can follow the order
        // of fallbacks.
        familiesAsked.emplace_back(family);
        *out = nullptr;
        // An unknown family leaves the output null and returns -1, which is what sends a caller on
        // to its next choice.
        if (families.count(family) == 0)
            return -1;
        auto* format = new TextFormat(family, size);
        // Takes no reference; the format's single one goes to the caller.
        lastFormat = format;
        *out = format;
        return 0;
    }
    ReturnCode createImage(std::int32_t, std::int32_t, std::int32_t, api::IBitmap**) override { return -2; }
    ReturnCode loadImageU(const char*, api::IBitmap**) override { return -2; }
    ReturnCode createStrokeStyle(const StrokeStyleProperties*, const float*, std::int32_t, api::IStrokeStyle**) override { return -2; }
    ReturnCode getFontFamilyName(std::int32_t, vorn::api::IString*) override { return -2; }
    ReturnCode getPlatformPixelFormat(std::int32_t*) override { return -2; }
    ReturnCode createRichTextFormat(const char*, float, const char*, std::int32_t, TextAlignment, ParagraphAlignment,
                                    WordWrapping, float, float, api::IRichTextFormat**) override { return -2; }
    ReturnCode createCpuRenderTarget(SizeU, std::int32_t, api::IBitmapRenderTarget**, float) override { return -2; }

    // A test can change this set before the first draw; emptying it makes every format request
    // fail.
    std::set<std::string> families{"system-ui", "Arial"};
    std::vector<std::string> familiesAsked;
    TextFormat* lastFormat = nullptr;  // valid while a style holds it
    int geometriesMade = 0;
    int count = 1;
};

/// One drawing call with the arguments that matter to the toolkit.
struct Call {
    // Fields that an operation does not set keep their defaults. An ellipse call, for instance,
    // has an empty rect, and a rectangle call has no text.
    std::string op;
    Rect rect;
    Ellipse ellipse;
    std::string text;
    int options = 0;
    Color colour;
    // Kept for comparing addresses. No reference is held, so it must not be followed once the
    // format's owner is gone.
    const api::ITextFormat* format = nullptr;
    // The transform in force when the call was made; rect and ellipse are stored as passed, before
    // it is applied.
    Matrix3x2 transform;
    float strokeWidth = 0.0f;
    float radiusX = 0.0f;
    float radiusY = 0.0f;
};

class Context final : public api::IDeviceContext {
public:
    ReturnCode queryInterface(const vorn::api::Guid* iid, void** out) override {
        if (*iid == api::IDeviceContext::guid || *iid == vorn::api::IUnknown::guid) {
            addRef();
            *out = static_cast<api::IDeviceContext*>(this);
            return 0;
        }
        *out = nullptr;
        return -2;
    }
    std::int32_t addRef() override { return ++count; }
    std::int32_t release() override { return --count; }
    ReturnCode getFactory(api::IFactory** out) override {
        // The reference is counted for balance, but the factory is part of this context and ends
        // with it whatever count remains.
        factory.addRef();
        *out = &factory;
        return 0;
    }
    ReturnCode createBitmapBrush(api::IBitmap*, const BrushProperties*, api::IBitmapBrush**) override { return -2; }
    ReturnCode createSolidColorBrush(const Color* c, const BrushProperties*, api::ISolidColorBrush** out) override {
        // Lets a test see whether a style reuses its brushes or makes new ones for each draw.
        ++brushesMade;
        *out = new Brush(*c);
        return 0;
    }
    ReturnCode createGradientstopCollection(const Gradientstop*, std::uint32_t, ExtendMode, api::IGradientstopCollection**) override { return -2; }
    ReturnCode createLinearGradientBrush(const LinearGradientBrushProperties*, const BrushProperties*, api::IGradientstopCollection*, api::ILinearGradientBrush**) override { return -2; }
    ReturnCode createRadialGradientBrush(const RadialGradientBrushProperties*, const BrushProperties*, api::IGradientstopCollection*, api::IRadialGradientBrush**) override { return -2; }
    // A line keeps its end points as the rectangle {x0, y0, x1, y1}.
    ReturnCode drawLine(Point p0, Point p1, api::IBrush* b, float width, api::IStrokeStyle*) override {
        add("drawLine", {p0.x, p0.y, p1.x, p1.y}, b);
        // add has just pushed the entry, so calls.back() is this call. The same order holds in the
        // other methods that complete an entry.
        calls.back().strokeWidth = width;
        return 0;
    }
    ReturnCode drawRectangle(const Rect* r, api::IBrush* b, float width, api::IStrokeStyle*) override {
        add("drawRectangle", *r, b);
        calls.back().strokeWidth = width;
        return 0;
    }
    ReturnCode fillRectangle(const Rect* r, api::IBrush* b) override { return add("fillRectangle", *r, b); }
    ReturnCode drawRoundedRectangle(const RoundedRect* r, api::IBrush* b, float width, api::IStrokeStyle*) override {
        // Only the rectangle goes through add; both corner radii are filled in afterwards. The
        // filled variant below does not record its radii.
        add("drawRoundedRectangle", r->rect, b);
        calls.back().strokeWidth = width;
        calls.back().radiusX = r->radiusX;
        calls.back().radiusY = r->radiusY;
        return 0;
    }
    ReturnCode fillRoundedRectangle(const RoundedRect* r, api::IBrush* b) override { return add("fillRoundedRectangle", r->rect, b); }
    ReturnCode drawEllipse(const Ellipse* e, api::IBrush* b, float width, api::IStrokeStyle*) override {
        addEllipse("drawEllipse", *e, b);
        calls.back().strokeWidth = width;
        return 0;
    }
    ReturnCode fillEllipse(const Ellipse* e, api::IBrush* b) override { return addEllipse("fillEllipse", *e, b); }
    // The geometry itself and the stroke width are not kept, so a test can check the operation,
    // its colour and its transform.
    ReturnCode drawGeometry(api::IPathGeometry*, api::IBrush* b, float, api::IStrokeStyle*) override { return add("drawGeometry", {}, b); }
    ReturnCode fillGeometry(api::IPathGeometry*, api::IBrush* b, api::IBrush*) override { return add("fillGeometry", {}, b); }
    ReturnCode drawBitmap(api::IBitmap*, const Rect*, float, BitmapInterpolationMode, const Rect*) override { return -2; }
    ReturnCode drawTextU(const char* text, std::uint32_t length, api::ITextFormat* format, const Rect* r,
                         api::IBrush* b, std::int32_t options) override {
        add("drawTextU", *r, b);
        // Copies exactly length characters, so the text needs no terminator at that point and its
        // buffer may be freed after the call.
        calls.back().text.assign(text, length);
        calls.back().options = options;
        calls.back().format = format;
        return 0;
    }
    ReturnCode drawRichTextU(api::IRichTextFormat*, const Rect*, api::IBrush*, std::int32_t) override { return -2; }
    // Replaces the transform rather than combining it. A caller that wants to add an offset reads
    // the old value, sets the sum and puts the old one back.
    ReturnCode setTransform(const Matrix3x2* t) override {
        transform = *t;
        return 0;
    }
    ReturnCode getTransform(Matrix3x2* t) override {
        *t = transform;
        return 0;
    }
    ReturnCode pushAxisAlignedClip(const Rect*) override { return -2; }
    ReturnCode popAxisAlignedClip() override { return -2; }
    // The clip in the current transform's coordinates; transforms here are translations.
    ReturnCode getAxisAlignedClip(Rect* out) override {
        *out = {clip.left - transform._31, clip.top - transform._32, clip.right - transform._31,
                clip.bottom - transform._32};
        // With the clip {0, 0, 200, 100} and a shift of 10 down, the caller gets {0, -10, 200,
        // 90}.
        return 0;
    }
    ReturnCode clear(const Color* c) override {
        add("clear", {}, nullptr);
        // There is no brush to take the colour from, so it is stored here from the argument.
        calls.back().colour = *c;
        return 0;
    }
    ReturnCode beginDraw() override { return -2; }
    ReturnCode endDraw() override { return -2; }
    ReturnCode createCompatibleRenderTarget(Size, std::int32_t, api::IBitmapRenderTarget**) override { return -2; }
    ReturnCode pushClipGeometry(api::IPathGeometry*) override { return -2; }

    /// The calls of one operation, in order.
    std::vector<Call> of(const std::string& op) const {
        // Returned as copies, so a result stays valid when more calls are recorded or calls is
        // cleared.
        std::vector<Call> found;
        std::copy_if(calls.begin(), calls.end(), std::back_inserter(found), [&](const Call& c) { return c.op == op; });
        return found;
    }
    /// The texts drawn, in order.
    std::vector<std::string> texts() const {
        std::vector<std::string> found;
        for (const auto& c : calls)
            if (c.op == "drawTextU")
                found.push_back(c.text);
        return found;
    }

    Factory factory;
    std::vector<Call> calls;
    Rect clip{0, 0, 1000, 1000};  // in device coordinates
    // Public, so a test can set a starting transform and later check that drawing has put it back.
    Matrix3x2 transform;
    int brushesMade = 0;
    int count = 1;

private:
    // Appends one entry and returns 0, which lets the simple fills return its result directly.
    // Transform and colour are copied now because both may change before the test reads them.
    ReturnCode add(const char* op, Rect r, api::IBrush* b) {
        Call c;
        c.op = op;
        c.rect = r;
        c.transform = transform;
        // The cast relies on the brush being a Brush from this header. createSolidColorBrush is
        // the one brush method here that succeeds, so a caller gets no other kind from this
        // context. A null brush leaves the default colour.
        if (b != nullptr)
            c.colour = static_cast<Brush*>(static_cast<api::ISolidColorBrush*>(b))->colour;
        calls.push_back(c);
        return 0;
    }
    // Stores an ellipse with an empty rectangle. The shape is added after add has pushed the
    // entry, so stroke width can then be set on that same entry.
    ReturnCode addEllipse(const char* op, Ellipse e, api::IBrush* b) {
        add(op, {}, b);
        calls.back().ellipse = e;
        return 0;
    }
};

#undef RECORDING_FACTORY_OF

}  // namespace context_doubles
}  // namespace recording
