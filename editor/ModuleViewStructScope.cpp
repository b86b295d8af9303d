// The hover scope beside a module box's pin: which pin it follows, what the
// engine is asked for, and the envelope or value text it draws.

#include "editor/ModuleBoxResources.h"
#include "editor/ModuleViewStruct.h"
#include "foundation/RawView.h"
#include "foundation/conversion.h"

#include <cmath>
#include <cstddef>

namespace MV2 {

namespace dr = vorn::drawing;

namespace {

constexpr std::int32_t kHighlightScopeWires = 8;
// The bitwise complement of kHighlightScopeWires: ~8 is -9.
constexpr std::int32_t kClearScopeWires = -9;
constexpr float kNoData = -90.0f;
// Lies below kNoData, so slots that were never written are left out of the drawing.
constexpr float kEmptyRing = -99.0f;
constexpr float kScopeGap = 14.0f;
constexpr float kScopeWidth = 48.0f;
constexpr std::int32_t kClipText = 2;

/// Text-like values are set at their font size; numbers by capital height, so digits fill the scope.
std::int32_t scopeFontFlags(std::uint8_t datatype) {
    // The result is used both as the font flag and as the index into scopeTextFormats, so it must
    // stay 0 or 1.
    switch (datatype) {
    case DT_ENUM:
    case DT_TEXT:
    case DT_BOOL:
    case DT_STRING_UTF8:
        return 0;
    default:
        return 1;
    }
}

std::string formatted(const std::vector<std::uint8_t>& bytes, std::uint8_t datatype) {
    return NiceFormatted(RawView(bytes.data(), bytes.size()), static_cast<EPlugDataType>(datatype));
}

}  // namespace

// In text mode an empty string means no scope, so nothing shows between choosing a pin and the
// arrival of its first value.
bool ModuleViewStruct::hasHoverScope() const {
    return scopePin.index >= 0 && (scopeShowsWaveform || !scopeText.empty());
}

// Depends on the current mode: 24 high for a waveform, 14.4 for text, both centred on the pin's
// row. An input's scope spans x = -62 to -14, an output's w + 14 to w + 62. A pin that is hidden
// or unknown gives an empty rectangle.
IViewChild::Rect ModuleViewStruct::calcScopeRect(int pinIndex) const {
    const float halfHeight = scopeShowsWaveform ? 12.0f : 7.2f;
    float row = 0.0f;
    for (const pinViewInfo& pin : pins) {
        if (!pin.visible)
            continue;
        if (pin.index == pinIndex) {
            const float y = kPinDrawCentre + kRowHeight * row;
            const float w = bounds.right - bounds.left;
            const float left = pin.direction == 0 ? -kScopeGap - kScopeWidth : w + kScopeGap;
            return {left, y - halfHeight, left + kScopeWidth, y + halfHeight};
        }
        row += 1.0f;
    }
    return {};
}

void ModuleViewStruct::onMousePausedOverMe() {
    // fuzzy is compared too, because moving from a pin's circle to its name changes whether a
    // value is shown.
    if (scopePin.index == hoverPin.index && scopePin.fuzzy == hoverPin.fuzzy)
        return;
    IPresenter* presenter = Presenter();
    if (scopePin.index >= 0) {
        if (presenter != nullptr)
            presenter->HighlightConnector(handle, scopePin.index, kClearScopeWires);
        // Must run before the mode is reset below, or the rectangle would be the smaller text one
        // and the edges of an old waveform would stay on screen.
        invalidateMyRect(calcScopeRect(scopePin.index));
    }
    if (hoverPin.index >= 0 && presenter != nullptr)
        presenter->HighlightConnector(handle, hoverPin.index, kHighlightScopeWires);

    scopePin = hoverPin;
    scopeShowsWaveform = false;
    scopeText.clear();
    // Drops the previous pin's envelope. scopeRingStart can stay where it is, since each slot now
    // counts as empty.
    scopeRing.fill(kEmptyRing);

    // Only an audio-side pin hit on its name is worth the engine's trouble.
    std::int32_t request = -1;
    if (scopePin.index >= 0 && !scopePin.fuzzy) {
        // A GUI pin's value is already held in the box, so it is shown at once and the request
        // stays -1.
        if (scopePin.guiPinIndex >= 0)
            scopeText = formatted(guiPinValues[scopePin.guiPinIndex], getPinDatatype(scopePin.index));
        else
            request = scopePin.index;
    }
    // Called with -1 as well, so the presenter also learns when no engine value is wanted.
    if (presenter != nullptr)
        presenter->setHoverScopePin(handle, request);
    invalidateClipArea();
}

void ModuleViewStruct::refreshScopeFromGuiPin(std::int32_t guiPinIndex) {
    // Values of other GUI pins, and fuzzy hits, leave the scope alone.
    if (scopePin.index < 0 || scopePin.fuzzy || scopePin.guiPinIndex != guiPinIndex)
        return;
    scopeText = formatted(guiPinValues[guiPinIndex], getPinDatatype(scopePin.index));
    invalidateMyRect(calcScopeRect(scopePin.index));
}

void ModuleViewStruct::SetHoverScopeText(const char* text) {
    scopeText = text != nullptr ? text : "";
    // The waveform rectangle holds the text one, so it is taken before the mode changes.
    if (hasHoverScope())
        invalidateMyRect(calcScopeRect(scopePin.index));
    scopeShowsWaveform = false;
}

void ModuleViewStruct::SetHoverScopeWaveform(std::vector<float>&& points) {
    // Each block carries one pair of values, the envelope's two edges; a shorter one says nothing.
    if (points.size() < 2)
        return;
    const auto start = static_cast<std::size_t>(scopeRingStart);
    // scopeRingStart marks the oldest pair, which the new one overwrites before the start moves on
    // by two. It must stay even, so that an even position holds a pair's first value and the next
    // one its second.
    scopeRing[start] = points[0];
    scopeRing[start + 1] = points[1];
    scopeRingStart = (scopeRingStart + 2) % static_cast<std::int32_t>(scopeRing.size());
    scopeShowsWaveform = true;
    // Taken in waveform mode: it covers the smaller text rectangle a switch leaves behind.
    invalidateMyRect(calcScopeRect(scopePin.index));
}

void ModuleViewStruct::RenderHoverScope(Graphics& graphics) {
    dr::api::IDeviceContext* context = graphics.get();
    dr::Factory factory = graphics.getFactory();
    const std::shared_ptr<sharedGraphicResources_struct> shared = getDrawingResources(factory);
    if (context == nullptr || shared == nullptr || !hasHoverScope())
        return;
    shared->initializeOverlayResources(graphics);

    const dr::Rect r = calcScopeRect(scopePin.index);
    const dr::RoundedRect background{r, 3.0f, 3.0f};
    if (dr::api::IBrush* brush = shared->scopeBackgroundBrush.getBrush())
        context->fillRoundedRectangle(&background, brush);

    if (!scopeShowsWaveform) {
        const std::int32_t flags = scopeFontFlags(getPinDatatype(scopePin.index));
        dr::api::ITextFormat* format = shared->scopeTextFormats[static_cast<std::size_t>(flags)].get();
        dr::api::IBrush* ink = shared->scopeTextBrush.getBrush();
        if (format == nullptr || ink == nullptr)
            return;
        dr::FontMetrics metrics{};
        if (format->getFontMetrics(&metrics) != 0)
            metrics = {};
        // Centres the capitals, not the line box: the text is moved until half a capital height
        // above the baseline is the middle. With height 14.4, ascent 9 and capital height 6, the
        // shift is 1.2, so capitals run from 4.2 to 10.2 around 7.2.
        const float shift = ((r.bottom - r.top) - 2.0f * metrics.ascent + metrics.capHeight) / 2.0f;
        const dr::Rect box{r.left + 2.0f, r.top + shift, r.right - 2.0f, r.bottom + shift};
        context->drawTextU(scopeText.data(), static_cast<std::uint32_t>(scopeText.size()), format, &box, ink,
                           kClipText);
        return;
    }

    // A value of 1 reaches the top of the scope, 0 the centre line and -1 the bottom.
    const float mid = r.top + (r.bottom - r.top) / 2.0f;
    const float half = (r.bottom - r.top) / 2.0f;
    if (dr::api::IBrush* centre = shared->scopeCentreBrush.getBrush())
        context->drawLine({r.left, mid}, {r.right, mid}, centre, 0.5f, nullptr);

    dr::PathGeometry path;
    dr::CountedReference<dr::api::IGeometrySink> sinkRef;
    if (factory.isNull() || factory.get()->createPathGeometry(path.put()) != 0 || path.isNull() ||
        path.get()->open(sinkRef.put()) != 0 || sinkRef.isNull())
        return;
    dr::api::IGeometrySink* sink = sinkRef.get();

    const float step = (r.right - r.left) / 192.0f;
    const int extra = static_cast<int>(std::lround(1.0f / step));
    // At a width of 48, step is 0.25 and extra is 4, so the window is 400 values or 200 pairs: 192
    // across the scope and 4 more on either side, one unit beyond each edge.
    const int window = 384 + 4 * extra;
    // Counts from the oldest value, so j = 0 is the left end of the trace.
    const auto entry = [this](int j) {
        return scopeRing[static_cast<std::size_t>((scopeRingStart + j) % static_cast<int>(scopeRing.size()))];
    };
    // The first value of each pair traces one edge left to right, the second the other edge back.
    int lastJ = -1;
    float lastX = 0.0f;
    float x = r.left - 1.0f;
    for (int j = 0; j < window; j += 2, x += step) {
        const float v = entry(j);
        // Skipped pairs still advance x through the loop header, so later points keep their place
        // in time.
        if (v <= kNoData)
            continue;
        const dr::Point p{x, mid - v * half};
        if (lastJ < 0)
            sink->beginFigure(p, dr::FigureBegin::Filled);
        else
            sink->addLine(p);
        lastJ = j;
        lastX = x;
    }
    // Nothing to draw, so the sink is closed without a figure. The clip has not been pushed yet,
    // which makes the early return possible.
    if (lastJ < 0) {
        sink->close();
        return;
    }
    x = lastX;
    // Walks the odd positions from the pair before the last one back to the start, stepping x down
    // in time with them. It stops at the first empty slot, and closing the figure joins that point
    // to the first one.
    for (int j = lastJ - 1; j > 0; j -= 2) {
        x -= step;
        const float v = entry(j);
        if (v <= kNoData)
            break;
        sink->addLine({x, mid - v * half});
    }
    sink->endFigure(dr::FigureEnd::Closed);
    sink->close();

    // Cuts off the points beyond the edges, so the figure's closing sides do not show as vertical
    // lines inside the scope.
    context->pushAxisAlignedClip(&r);
    if (dr::api::IBrush* fill = shared->scopeFillBrush.getBrush())
        context->fillGeometry(path.get(), fill, nullptr);
    if (dr::api::IBrush* stroke = shared->scopeStrokeBrush.getBrush())
        context->drawGeometry(path.get(), stroke, 1.0f, shared->scopeStrokeStyle.get());
    context->popAxisAlignedClip();
}

}  // namespace MV2
