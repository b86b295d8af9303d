/*
 * Passes calls on older brushes, geometries, text formats, bitmaps and the factory to the current
 * objects behind them, and gives back what the current factory makes inside older wrappers. One
 * static table, keyed by the older object's address, records its kind and current object, so that
 * an older pointer coming in as an argument can be resolved by lookup. Resources start at the
 * factory methods; a path geometry then opens its sink and a bitmap locks its pixels, and both
 * hand their own factory on to the child. The table has no lock, so every use of it must stay on
 * one thread.
 */
#include "editor/VornToSDK3Resources.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace mv::g3 {

namespace {

// The pointer is a plain one and the table adds no reference, so an entry must be discharged
// before its current object goes away. Four wrapper classes share Kind::Brush, so a match on it
// says that the object is a brush, not which sort.
struct Entry {
    Kind kind;
    vorn::api::IUnknown* current;
};

// The map is built on the first call, so it is ready even if that call comes while other statics
// are still being initialised.
std::unordered_map<const void*, Entry>& live() {
    static std::unordered_map<const void*, Entry> wrappers;
    return wrappers;
}

}  // namespace

// Assigning through the index replaces an entry already held for that address. The key is the bare
// address: it must be the same one later given to find, since a pointer to another base of the
// same object could differ and would miss.
void enlist(const void* older, Kind kind, vorn::api::IUnknown* current) {
    live()[older] = Entry{kind, current};
}

// Needed before the wrapper's memory is freed, as a new object may get the same address and would
// then be taken for the old one. An address that is not listed is ignored.
void discharge(const void* older) {
    live().erase(older);
}

// Compares the address and never reads through it, so an object that was not enlisted gives null
// instead of a wrong cast. The kind must match too: a brush asked for as Kind::StrokeStyle gives
// null. No reference is added to the result.
vorn::api::IUnknown* find(const void* older, Kind kind) {
    if (older == nullptr)
        return nullptr;
    const auto found = live().find(older);
    return found != live().end() && found->second.kind == kind ? found->second.current : nullptr;
}

}  // namespace mv::g3

namespace mv {

using Base = VornToSDK3Context_base;

// -- brushes and stops -------------------------------------------------------

Base::g3_SolidColorBrush::g3_SolidColorBrush(da::ISolidColorBrush* brush, old::IMpFactory* factory,
                                             const old::MP1_COLOR& color)
    : ResourceWrapper(brush, factory, g3::Kind::Brush), color_(color) {}

// A null colour leaves both the kept copy and the current brush as they were.
void Base::g3_SolidColorBrush::SetColor(const old::MP1_COLOR* color) {
    if (color == nullptr)
        return;
    // The copy changes together with the current brush; setting only one of them would let the two
    // disagree.
    color_ = *color;
    current_->setColor(reinterpret_cast<const d::Color*>(color));
}

Base::g3_LinearGradientBrush::g3_LinearGradientBrush(da::ILinearGradientBrush* brush, old::IMpFactory* factory)
    : ResourceWrapper(brush, factory, g3::Kind::Brush) {}

// A point passed by value is rebuilt from x and y in that order, so unlike the pointer casts used
// for larger records this does not lean on the memory layout.
void Base::g3_LinearGradientBrush::SetStartPoint(old::MP1_POINT point) {
    current_->setStartPoint({point.x, point.y});
}

void Base::g3_LinearGradientBrush::SetEndPoint(old::MP1_POINT point) {
    current_->setEndPoint({point.x, point.y});
}

Base::g3_RadialGradientBrush::g3_RadialGradientBrush(da::IRadialGradientBrush* brush, old::IMpFactory* factory)
    : ResourceWrapper(brush, factory, g3::Kind::Brush) {}

void Base::g3_RadialGradientBrush::SetCenter(old::MP1_POINT center) {
    current_->setCenter({center.x, center.y});
}

void Base::g3_RadialGradientBrush::SetGradientOriginOffset(old::MP1_POINT offset) {
    current_->setGradientOriginOffset({offset.x, offset.y});
}

void Base::g3_RadialGradientBrush::SetRadiusX(float radiusX) {
    current_->setRadiusX(radiusX);
}

void Base::g3_RadialGradientBrush::SetRadiusY(float radiusY) {
    current_->setRadiusY(radiusY);
}

Base::g3_BitmapBrush::g3_BitmapBrush(da::IBitmapBrush* brush, old::IMpFactory* factory)
    : ResourceWrapper(brush, factory, g3::Kind::Brush) {}

// Stops have a kind of their own, so a lookup for a brush does not match them, nor the other way
// round.
Base::g3_GradientStopCollection::g3_GradientStopCollection(da::IGradientstopCollection* stops,
                                                           old::IMpFactory* factory)
    : ResourceWrapper(stops, factory, g3::Kind::GradientStops) {}

// -- stroke style and text format ---------------------------------------------

Base::g3_StrokeStyle::g3_StrokeStyle(da::IStrokeStyle* style, old::IMpFactory* factory,
                                     const old::MP1_STROKE_STYLE_PROPERTIES& properties, std::vector<float> dashes)
    : ResourceWrapper(style, factory, g3::Kind::StrokeStyle), properties_(properties), dashes_(std::move(dashes)) {}

// Writes at most the number of dashes kept and does not report how many. With two kept and four
// asked for, the caller's last two elements stay untouched.
void Base::g3_StrokeStyle::GetDashes(float* dashes, std::int32_t dashesCount) {
    if (dashes == nullptr || dashesCount <= 0)
        return;
    // The sign was tested first because -1 cast to size_t becomes a huge number, and min would
    // then let the whole kept list through.
    const auto count = std::min(dashes_.size(), static_cast<std::size_t>(dashesCount));
    std::copy_n(dashes_.begin(), count, dashes);
}

Base::g3_TextFormat::g3_TextFormat(da::ITextFormat* format, old::IMpFactory* factory)
    : Wrapper(format, factory, g3::Kind::TextFormat) {}

// The number is cast without a range check, here and in the next two setters, so a value outside
// the enumeration reaches the current format unchanged.
vorn::ReturnCode Base::g3_TextFormat::SetTextAlignment(std::int32_t textAlignment) {
    return current_->setTextAlignment(static_cast<d::TextAlignment>(textAlignment));
}

vorn::ReturnCode Base::g3_TextFormat::SetParagraphAlignment(std::int32_t paragraphAlignment) {
    return current_->setParagraphAlignment(static_cast<d::ParagraphAlignment>(paragraphAlignment));
}

vorn::ReturnCode Base::g3_TextFormat::SetWordWrapping(std::int32_t wordWrapping) {
    return current_->setWordWrapping(static_cast<d::WordWrapping>(wordWrapping));
}

// The current call takes one argument more than the older one; it gets the fixed 100000. The
// length goes through as given, negative values included.
vorn::ReturnCode Base::g3_TextFormat::GetTextExtentU(const char* text, std::int32_t length, old::MP1_SIZE* returnSize) {
    return current_->getTextExtentU(text, length, 100000.0f, reinterpret_cast<d::Size*>(returnSize));
}

vorn::ReturnCode Base::g3_TextFormat::GetFontMetrics(old::MP1_FONT_METRICS* returnFontMetrics) {
    return current_->getFontMetrics(reinterpret_cast<d::FontMetrics*>(returnFontMetrics));
}

vorn::ReturnCode Base::g3_TextFormat::SetLineSpacing(float lineSpacing, float baseline) {
    return current_->setLineSpacing(lineSpacing, baseline);
}

// -- path geometry and its sink ------------------------------------------------

namespace {

da::IStrokeStyle* currentStyle(old::IMpStrokeStyle* style) {
    return g3::unwrap<da::IStrokeStyle>(style, g3::Kind::StrokeStyle);
}

// A null matrix stays null through the cast, so the current geometry sees that none was given.
const d::Matrix3x2* currentMatrix(const old::MP1_MATRIX_3X2* matrix) {
    return reinterpret_cast<const d::Matrix3x2*>(matrix);
}

// Keeps a negative count from wrapping round when made unsigned: 3 stays 3, but -1 gives 0 where a
// plain cast would give 4294967295 elements to read.
std::uint32_t countOf(std::int32_t count) {
    return count > 0 ? static_cast<std::uint32_t>(count) : 0u;
}

}  // namespace

Base::g3_PathGeometry::g3_PathGeometry(da::IPathGeometry* geometry, old::IMpFactory* factory)
    : ResourceWrapper(geometry, factory, g3::Kind::PathGeometry) {}

// Success is judged by the sink pointer, not by the code that open returns; the pointer starts
// null so that a call which sets nothing counts as a failure. The caller's result is cleared first
// and stays null in that case.
vorn::ReturnCode Base::g3_PathGeometry::Open(old::IMpGeometrySink** returnGeometrySink) {
    *returnGeometrySink = nullptr;
    da::IGeometrySink* sink = nullptr;
    current_->open(&sink);
    if (sink == nullptr)
        return vorn::ReturnCodes::Fail;
    *returnGeometrySink = new g3_GeometrySink(sink, factory_);
    return vorn::ReturnCodes::Ok;
}

vorn::ReturnCode Base::g3_PathGeometry::StrokeContainsPoint(old::MP1_POINT point, float strokeWidth,
                                                            old::IMpStrokeStyle* strokeStyle,
                                                            const old::MP1_MATRIX_3X2* worldTransform,
                                                            bool* returnContains) {
    return current_->strokeContainsPoint({point.x, point.y}, strokeWidth, currentStyle(strokeStyle),
                                         currentMatrix(worldTransform), returnContains);
}

vorn::ReturnCode Base::g3_PathGeometry::FillContainsPoint(old::MP1_POINT point, const old::MP1_MATRIX_3X2* worldTransform,
                                                          bool* returnContains) {
    return current_->fillContainsPoint({point.x, point.y}, currentMatrix(worldTransform), returnContains);
}

// The bounds are written straight into the caller's record through the cast, so there is no copy
// back afterwards.
vorn::ReturnCode Base::g3_PathGeometry::GetWidenedBounds(float strokeWidth, old::IMpStrokeStyle* strokeStyle,
                                                         const old::MP1_MATRIX_3X2* worldTransform,
                                                         old::MP1_RECT* returnBounds) {
    return current_->getWidenedBounds(strokeWidth, currentStyle(strokeStyle), currentMatrix(worldTransform),
                                      reinterpret_cast<d::Rect*>(returnBounds));
}

// No kind is given, because no call here takes a sink as an argument and has to find the current
// one from it.
Base::g3_GeometrySink::g3_GeometrySink(da::IGeometrySink* sink, old::IMpFactory* factory) : Wrapper(sink, factory) {}

void Base::g3_GeometrySink::BeginFigure(old::MP1_POINT startPoint, std::int32_t figureBegin) {
    current_->beginFigure({startPoint.x, startPoint.y}, static_cast<d::FigureBegin>(figureBegin));
}

// The whole array is reinterpreted in place, so both point types must have the same size as well
// as the same member order; otherwise everything after the first point would be misread.
void Base::g3_GeometrySink::AddLines(const old::MP1_POINT* points, std::int32_t pointsCount) {
    current_->addLines(reinterpret_cast<const d::Point*>(points), countOf(pointsCount));
}

void Base::g3_GeometrySink::AddBeziers(const old::MP1_BEZIER_SEGMENT* beziers, std::int32_t beziersCount) {
    current_->addBeziers(reinterpret_cast<const d::BezierSegment*>(beziers), countOf(beziersCount));
}

void Base::g3_GeometrySink::EndFigure(std::int32_t figureEnd) {
    current_->endFigure(static_cast<d::FigureEnd>(figureEnd));
}

// The other sink methods here return nothing, so this code is the caller's one chance to learn
// from the sink that building the path failed.
vorn::ReturnCode Base::g3_GeometrySink::Close() {
    return current_->close();
}

void Base::g3_GeometrySink::AddLine(old::MP1_POINT point) {
    current_->addLine({point.x, point.y});
}

void Base::g3_GeometrySink::AddBezier(const old::MP1_BEZIER_SEGMENT* bezier) {
    current_->addBezier(reinterpret_cast<const d::BezierSegment*>(bezier));
}

void Base::g3_GeometrySink::AddQuadraticBezier(const old::MP1_QUADRATIC_BEZIER_SEGMENT* bezier) {
    current_->addQuadraticBezier(reinterpret_cast<const d::QuadraticBezierSegment*>(bezier));
}

void Base::g3_GeometrySink::AddQuadraticBeziers(const old::MP1_QUADRATIC_BEZIER_SEGMENT* beziers,
                                                std::int32_t beziersCount) {
    current_->addQuadraticBeziers(reinterpret_cast<const d::QuadraticBezierSegment*>(beziers), countOf(beziersCount));
}

void Base::g3_GeometrySink::AddArc(const old::MP1_ARC_SEGMENT* arc) {
    current_->addArc(reinterpret_cast<const d::ArcSegment*>(arc));
}

void Base::g3_GeometrySink::SetFillMode(std::int32_t fillMode) {
    current_->setFillMode(static_cast<d::FillMode>(fillMode));
}

// -- bitmap and its pixels ------------------------------------------------------

Base::g3_Bitmap::g3_Bitmap(da::IBitmap* bitmap, old::IMpFactory* factory)
    : ResourceWrapper(bitmap, factory, g3::Kind::Bitmap) {}

// The signature has no room for a return code, so a failed query gives a default-made size.
// Otherwise whole pixels become floats, 640 by 480 giving 640.0 and 480.0; the conversion is exact
// up to 16777216.
old::MP1_SIZE Base::g3_Bitmap::GetSizeF() {
    d::SizeU size;
    if (current_->getSizeU(&size) != vorn::ReturnCodes::Ok)
        return {};
    return {static_cast<float>(size.width), static_cast<float>(size.height)};
}

// The bool has no effect: either value locks with flags 3.
vorn::ReturnCode Base::g3_Bitmap::lockPixelsOld(old::IMpBitmapPixels** returnPixels, bool) {
    return lockPixels(returnPixels, 3);
}

vorn::ReturnCode Base::g3_Bitmap::GetSize(old::MP1_SIZE_U* returnSize) {
    return current_->getSizeU(reinterpret_cast<d::SizeU*>(returnSize));
}

vorn::ReturnCode Base::g3_Bitmap::lockPixels(old::IMpBitmapPixels** returnPixels, std::int32_t flags) {
    return g3::created<g3_BitmapPixels, old::IMpBitmapPixels, da::IBitmapPixels>(
        returnPixels, [&](da::IBitmapPixels** made) { return current_->lockPixels(made, flags); }, factory_);
}

Base::g3_BitmapPixels::g3_BitmapPixels(da::IBitmapPixels* pixels, old::IMpFactory* factory) : Wrapper(pixels, factory) {}

// The older call returns the value itself, so the current return code is dropped. The local starts
// at null, which is what the caller gets if the current object writes nothing; the next two
// getters do the same with 0.
std::uint8_t* Base::g3_BitmapPixels::getAddress() {
    std::uint8_t* address = nullptr;
    current_->getAddress(&address);
    return address;
}

std::int32_t Base::g3_BitmapPixels::getBytesPerRow() {
    std::int32_t bytesPerRow = 0;
    current_->getBytesPerRow(&bytesPerRow);
    return bytesPerRow;
}

std::int32_t Base::g3_BitmapPixels::getPixelFormat() {
    std::int32_t pixelFormat = 0;
    current_->getPixelFormat(&pixelFormat);
    return pixelFormat;
}

// -- factory ------------------------------------------------------------------

namespace {

/// The current string face of an older string result, for the current factory to fill.
class OlderString final : public vorn::api::IString {
public:
    // Holds the older string without a reference, so this adapter must not be used after the call
    // that supplied the string.
    explicit OlderString(vorn::IString* older) : older_(older) {}
    vorn::ReturnCode queryInterface(const vorn::api::Guid* iid, void** returnInterface) override {
        *returnInterface = nullptr;
        // Only the current string id and the root id are answered; the result was cleared
        // beforehand, so a refusal leaves null.
        if (*iid != vorn::api::IString::guid && *iid != vorn::api::IUnknown::guid)
            return vorn::ReturnCodes::NoSupport;
        *returnInterface = this;
        return vorn::ReturnCodes::Ok;
    }
    // The count is constant because the object lives on the stack of GetFontFamilyName: release
    // must not delete it, and a reference does not prolong its life.
    std::int32_t addRef() override { return 1; }
    std::int32_t release() override { return 1; }
    // Data goes directly into the older string, so nothing has to be copied once the current
    // factory returns.
    vorn::ReturnCode setData(const char* data, std::int32_t size) override { return older_->setData(data, size); }
    std::int32_t getSize() override { return older_->getSize(); }
    const char* getData() override { return older_->getData(); }

private:
    vorn::IString* older_;
};

}  // namespace

vorn::ReturnCode VornToSDK3Factory::queryInterface(const vorn::MpGuid& iid, void** returnInterface) {
    *returnInterface = nullptr;
    // One pointer answers all three ids, so the older factory and the root must begin at the same
    // address as IMpFactory2.
    if (iid == old::IMpFactory2::guid || iid == old::IMpFactory::guid || iid == vorn::api::IUnknown::guid) {
        *returnInterface = static_cast<old::IMpFactory2*>(this);
        return vorn::ReturnCodes::Ok;
    }
    // What comes back here belongs to the current factory, not to this bridge, and follows that
    // object's counting.
    return factory_->queryInterface(&iid, returnInterface);
}

vorn::ReturnCode VornToSDK3Factory::CreatePathGeometry(old::IMpPathGeometry** returnPathGeometry) {
    // The types name the wrapper to build, the older interface to return and the current interface
    // to make. The wrapper is given this bridge as its factory, and since addRef here counts
    // nothing it cannot keep the bridge alive: the owner must not delete the bridge while such
    // wrappers still use it.
    return g3::created<Base::g3_PathGeometry, old::IMpPathGeometry, da::IPathGeometry>(
        returnPathGeometry, [&](da::IPathGeometry** made) { return factory_->createPathGeometry(made); }, this);
}

vorn::ReturnCode VornToSDK3Factory::CreateTextFormat(const char* fontFamilyName, void*, std::int32_t fontWeight,
                                                     std::int32_t fontStyle, std::int32_t fontStretch, float fontSize,
                                                     const char*, old::IMpTextFormat** returnTextFormat) {
    return g3::created<Base::g3_TextFormat, old::IMpTextFormat, da::ITextFormat>(
        returnTextFormat,
        [&](da::ITextFormat** made) {
            return factory_->createTextFormat(fontFamilyName, static_cast<d::FontWeight>(fontWeight),
                                              static_cast<d::FontStyle>(fontStyle),
                                              static_cast<d::FontStretch>(fontStretch), fontSize, 2, made);
        },
        this);
}

vorn::ReturnCode VornToSDK3Factory::CreateImage(std::int32_t width, std::int32_t height, old::IMpBitmap** returnBitmap) {
    return g3::created<Base::g3_Bitmap, old::IMpBitmap, da::IBitmap>(
        returnBitmap, [&](da::IBitmap** made) { return factory_->createImage(width, height, 4, made); }, this);
}

// Uses the same wrapper as CreateImage, so loaded and blank bitmaps are both enlisted under
// Kind::Bitmap.
vorn::ReturnCode VornToSDK3Factory::LoadImageU(const char* uri, old::IMpBitmap** returnBitmap) {
    return g3::created<Base::g3_Bitmap, old::IMpBitmap, da::IBitmap>(
        returnBitmap, [&](da::IBitmap** made) { return factory_->loadImageU(uri, made); }, this);
}

vorn::ReturnCode VornToSDK3Factory::CreateStrokeStyle(const old::MP1_STROKE_STYLE_PROPERTIES* strokeStyleProperties,
                                                      const float* dashes, std::int32_t dashesCount,
                                                      old::IMpStrokeStyle** returnStrokeStyle) {
    // Copied so that null can stand for the default properties, and so that the wrapper can keep
    // the full older record, including what the current one cannot hold.
    const old::MP1_STROKE_STYLE_PROPERTIES older = strokeStyleProperties != nullptr ? *strokeStyleProperties
                                                                                     : old::MP1_STROKE_STYLE_PROPERTIES{};
    // Filled member by member, since the two records differ in their caps and a pointer cast would
    // put values in the wrong members.
    d::StrokeStyleProperties properties;
    properties.capStyle = static_cast<d::CapStyle>(older.startCap);
    properties.lineJoin = static_cast<d::LineJoin>(older.lineJoin);
    properties.miterLimit = older.miterLimit;
    properties.dashStyle = static_cast<d::DashStyle>(older.dashStyle);
    properties.dashOffset = older.dashOffset;
    // The dashes are needed twice, for the current style and for GetDashes later, when the
    // caller's array may be gone. A null array or a count of zero or less leaves this empty.
    std::vector<float> kept;
    if (dashes != nullptr && dashesCount > 0)
        kept.assign(dashes, dashes + dashesCount);

    // Takes a lambda of its own to build the wrapper because the constructor needs the older
    // properties and the dashes as well. The making step must run first: it reads the dashes that
    // the building step moves away.
    return g3::wrapped<old::IMpStrokeStyle, da::IStrokeStyle>(
        returnStrokeStyle,
        [&](da::IStrokeStyle** made) {
            // An empty vector's data() need not be null, so null is passed explicitly, together
            // with a count of 0.
            return factory_->createStrokeStyle(&properties, kept.empty() ? nullptr : kept.data(),
                                               static_cast<std::int32_t>(kept.size()), made);
        },
        [&](da::IStrokeStyle* made) { return new Base::g3_StrokeStyle(made, this, older, std::move(kept)); });
}

vorn::ReturnCode VornToSDK3Factory::GetFontFamilyName(std::int32_t fontIndex, vorn::IString* returnString) {
    if (returnString == nullptr)
        return vorn::ReturnCodes::Fail;
    // The adapter lasts only for this call, so the current factory must fill it before returning
    // and must not keep the pointer.
    OlderString current(returnString);
    return factory_->getFontFamilyName(fontIndex, &current);
}

}  // namespace mv
