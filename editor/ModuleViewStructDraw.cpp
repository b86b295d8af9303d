// Drawing of the module box: outline with pin tabs, row shading, pin circles,
// texts and the hosted GUI, dropping detail as the view zooms out.

#include "editor/ModuleBoxResources.h"
#include "editor/ModuleViewStruct.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace MV2 {

namespace dr = vorn::drawing;

// Shared by all module boxes: getDrawingResources looks up one set per factory here, so brushes,
// text formats and cached outlines are not made for each box.
GraphicsResourceCache<sharedGraphicResources_struct> ModuleViewStruct::drawingResourcesCache;

namespace {

// A tab is the arc of radius 6 around the pin point, cut 5 above and below its centre.
constexpr float kTabRadius = 6.0f;
constexpr float kTabOut = 3.3166244f;  // sqrt(6^2 - 5^2)
// Rows are 12 high with the pin at 6, so a cut 5 above and below the pin leaves 1 unit at either
// end: the arc runs from 1 to 11 within its row.
constexpr float kTabInset = 1.0000001f;
// Used twice: as the radius of the small notch between two neighbouring tabs, and as the distance
// along the edge over which the outline slopes into or out of a single tab.
constexpr float kPinch = 1.2f;
constexpr float kCorner = 6.0f;
constexpr float kCornerHandle = 6.0f - 3.3107038f;
constexpr float kPinRadius = 3.1f;
constexpr float kGradientAlpha = 0.85f;

enum class RowKind { input, output, plugin };
struct Row {
    RowKind kind;
    float top;
    float height;
};

/// Draws one side of the outline: down the left edge or up the right edge.
class SideTracer {
public:
    SideTracer(dr::api::IGeometrySink* sink, float edge, bool down) : sink_(sink), edge_(edge), down_(down) {}

    /// `tab` for a pin row whose pin sits on this side; `first`/`last` in travel order.
    void row(const Row& r, bool tab, bool first, bool last) {
        // The same code serves both sides: outer is where the tab's arc is cut, entry and exit are
        // the row's ends in travel order, and step is the sign of y along the way.
        const float outer = down_ ? edge_ - kTabOut : edge_ + kTabOut;
        const float entry = down_ ? r.top : r.top + r.height;
        const float exit = down_ ? r.top + r.height : r.top;
        const float step = down_ ? 1.0f : -1.0f;
        // A row without a tab draws nothing unless it follows a tab; then the outline slopes back
        // to the edge, for example from (-3.3, 11) to (0, 13.2) on the left. The straight run
        // beyond it is drawn by whatever line comes next.
        if (!tab) {
            if (previousTab_)
                line({edge_, entry + step * kPinch});
            previousTab_ = false;
            return;
        }
        // At either end of the side the arc runs to the box corner itself, since there is no
        // neighbour to join. The corner lies 6 from the pin, so it is on the same circle as the
        // cut points.
        const dr::Point start = first ? dr::Point{edge_, entry} : dr::Point{outer, entry + step * kTabInset};
        const dr::Point end = last ? dr::Point{edge_, exit} : dr::Point{outer, exit - step * kTabInset};
        if (!first) {
            // Two tabs in a row are joined by a small arc with the opposite sweep, which spans the
            // 2 units between their cut ends. After a plain row, the line first follows the edge
            // to 1.2 before this row and then slopes out.
            if (previousTab_) {
                arc(start, kPinch, dr::SweepDirection::Clockwise);
            } else {
                line({edge_, entry - step * kPinch});
                line(start);
            }
        }
        arc(end, kTabRadius, dr::SweepDirection::CounterClockwise);
        previousTab_ = true;
    }

    void line(dr::Point p) { sink_->addLine(p); }
    void arc(dr::Point to, float radius, dr::SweepDirection sweep) {
        const dr::ArcSegment segment{to, {radius, radius}, 0.0f, sweep, dr::ArcSize::Small};
        sink_->addArc(&segment);
    }

private:
    dr::api::IGeometrySink* sink_;
    float edge_;
    bool down_;
    bool previousTab_ = false;
};

void corner(dr::api::IGeometrySink* sink, dr::Point handle1, dr::Point handle2, dr::Point to) {
    const dr::BezierSegment segment{handle1, handle2, to};
    sink->addBezier(&segment);
}

// Moves the origin by x and y measured in m's own units, before m is applied. With a scale of 2
// and _31 = 10, x = 5 gives 5 * 2 + 10 = 20.
dr::Matrix3x2 translated(const dr::Matrix3x2& m, float x, float y) {
    dr::Matrix3x2 result = m;
    result._31 = x * m._11 + y * m._21 + m._31;
    result._32 = x * m._12 + y * m._22 + m._32;
    return result;
}

/// Restores the transform it found when it goes.
class SavedTransform {
public:
    // Keeps a reference, so the Graphics must outlive the guard. Copying is deleted because a
    // second guard would restore the transform again at another time.
    explicit SavedTransform(dr::Graphics& g) : g_(g), saved_(g.getTransform()) {}
    ~SavedTransform() { g_.setTransform(saved_); }
    SavedTransform(const SavedTransform&) = delete;
    SavedTransform& operator=(const SavedTransform&) = delete;
    const dr::Matrix3x2& saved() const noexcept { return saved_; }

private:
    dr::Graphics& g_;
    dr::Matrix3x2 saved_;
};

/// One row per visible pin, then the hosted GUI's row; a bare box has one 12-unit row.
std::vector<Row> boxRows(const ModuleViewStruct& box, float pluginHeight) {
    std::vector<Row> rows;
    float y = 0.0f;
    for (const pinViewInfo& pin : box.pins) {
        if (!pin.visible)
            continue;
        rows.push_back({pin.direction == 0 ? RowKind::input : RowKind::output, y, ModuleViewStruct::kRowHeight});
        y += ModuleViewStruct::kRowHeight;
    }
    // The GUI row comes after the pins, so a plugin row is the top row only when no pin is
    // visible. The last branch ensures the result is never empty, which CreateModuleOutline needs
    // for front() and back().
    if (pluginHeight > 0.0f)
        rows.push_back({RowKind::plugin, y, pluginHeight + 2.0f * box.pluginMargin});
    else if (rows.empty())
        rows.push_back({RowKind::plugin, 0.0f, ModuleViewStruct::kRowHeight});
    return rows;
}

}  // namespace

// Besides the geometry this builds leftText, rightText and outlineKey. Boxes with the same
// sequence of rows and the same width share one path through the cache. The names are not part of
// the key, so the texts must be finished before a cache hit returns.
dr::PathGeometry ModuleViewStruct::CreateModuleOutline(dr::Factory& factory) {
    const float w = bounds.right - bounds.left;
    const float h = bounds.bottom - bounds.top;
    const std::vector<Row> rows = boxRows(*this, pluginRect.bottom - pluginRect.top);

    leftText.clear();
    rightText.clear();
    std::string key;
    char number[64];
    bool firstLine = true;
    auto pin = pins.begin();
    for (const Row& r : rows) {
        if (r.kind == RowKind::plugin) {
            std::snprintf(number, sizeof number, "%f", r.height);
            key += number;
            continue;
        }
        // Has no end test: boxRows made one input or output row per visible pin in this same
        // order, so a visible pin is still to come. A change to the filter there must be made here
        // too.
        while (!pin->visible)
            ++pin;
        // The line break goes into both columns so that each name stays level with its own pin.
        // Input A, output B, input C give "A", an empty line, "C" on the left and an empty line,
        // "B", an empty line on the right.
        if (!firstLine) {
            leftText += '\n';
            rightText += '\n';
        }
        firstLine = false;
        (r.kind == RowKind::input ? leftText : rightText) += pin->name;
        // One letter per pin row, then the GUI row's height and the width: an input and an output
        // on a box 60 wide give "BF:60.000000".
        key += r.kind == RowKind::input ? 'B' : 'F';
        ++pin;
    }
    std::snprintf(number, sizeof number, ":%f", w);
    key += number;
    outlineKey = key;

    std::shared_ptr<sharedGraphicResources_struct> shared = getDrawingResources(factory);
    if (shared != nullptr) {
        auto found = shared->outlineCache.find(key);
        if (found != shared->outlineCache.end())
            return found->second;
    }

    dr::PathGeometry path;
    // A failure here or at open returns an empty path that is not cached, so getOutline finds
    // outline still null and tries again next time.
    if (factory.isNull() || factory.get()->createPathGeometry(path.put()) != 0 || path.isNull())
        return {};
    dr::CountedReference<dr::api::IGeometrySink> sinkRef;
    if (path.get()->open(sinkRef.put()) != 0 || sinkRef.isNull())
        return {};
    dr::api::IGeometrySink* sink = sinkRef.get();

    const Row& top = rows.front();
    const Row& bottom = rows.back();
    // A corner is rounded when its row is a pin row with the pin on the opposite side. With the
    // pin on this side the tab forms the corner, and a GUI row keeps square corners.
    const bool roundTopLeft = top.kind == RowKind::output;
    const bool roundBottomLeft = bottom.kind == RowKind::output;
    const bool roundBottomRight = bottom.kind == RowKind::input;
    const bool roundTopRight = top.kind == RowKind::input;

    // Down the left edge.
    if (roundTopLeft) {
        sink->beginFigure({kCorner, 0.0f}, dr::FigureBegin::Filled);
        corner(sink, {kCornerHandle, 0.0f}, {0.0f, kCornerHandle}, {0.0f, kCorner});
    } else {
        sink->beginFigure({0.0f, 0.0f}, dr::FigureBegin::Filled);
    }
    SideTracer left(sink, 0.0f, true);
    for (std::size_t i = 0; i < rows.size(); ++i)
        left.row(rows[i], rows[i].kind == RowKind::input, i == 0, i + 1 == rows.size());
    // A bottom tab already ends at its corner.
    if (roundBottomLeft) {
        left.line({0.0f, h - kCorner});
        corner(sink, {0.0f, h - kCornerHandle}, {kCornerHandle, h}, {kCorner, h});
    } else if (bottom.kind == RowKind::plugin) {
        left.line({0.0f, h});
    }

    // Along the bottom and up the right edge.
    if (roundBottomRight) {
        left.line({w - kCorner, h});
        corner(sink, {w - kCornerHandle, h}, {w, h - kCornerHandle}, {w, h - kCorner});
    } else {
        left.line({w, h});
    }
    SideTracer right(sink, w, false);
    // Runs from the bottom row to the top because this edge is drawn upwards, so the bottom row
    // counts as first.
    for (std::size_t i = rows.size(); i-- > 0;)
        right.row(rows[i], rows[i].kind == RowKind::output, i + 1 == rows.size(), i == 0);
    if (roundTopRight) {
        right.line({w, kCorner});
        corner(sink, {w, kCornerHandle}, {w - kCornerHandle, 0.0f}, {w - kCorner, 0.0f});
    } else if (top.kind == RowKind::plugin) {
        right.line({w, 0.0f});
    }
    // Closing draws the top edge, from the end of the right side back to where the figure began.
    sink->endFigure(dr::FigureEnd::Closed);
    sink->close();

    if (shared != nullptr)
        shared->outlineCache.emplace(key, path);
    return path;
}

// Built once and then kept, so a change of pins, names or size shows only after outline has been
// reset. The pin texts depend on it too, because they are made in the same call.
dr::PathGeometry ModuleViewStruct::getOutline(dr::Factory& factory) {
    if (outline.isNull())
        outline = CreateModuleOutline(factory);
    return outline;
}

// The factory matters only on the first call; after that the box holds on to the set it got.
std::shared_ptr<sharedGraphicResources_struct> ModuleViewStruct::getDrawingResources(dr::Factory& factory) {
    if (resources == nullptr)
        resources = drawingResourcesCache.get(factory);
    return resources;
}

dr::TextFormat ModuleViewStruct::getPinTextFormat(dr::Factory& factory) {
    const auto shared = getDrawingResources(factory);
    return shared != nullptr ? shared->pinTextFormat : dr::TextFormat{};
}

dr::TextFormat ModuleViewStruct::getTitleTextFormat(dr::Factory& factory) {
    const auto shared = getDrawingResources(factory);
    return shared != nullptr ? shared->titleTextFormat : dr::TextFormat{};
}

namespace {

using BrushRef = dr::CountedReference<dr::api::IBrush>;

/// Audio rows grey; GUI rows bluish, greenish when the GUI computes.
dr::Color rowColour(bool guiRow, bool computes, float t) {
    if (!guiRow) {
        // t runs from 0 at the top of the box to 1 at the bottom, and the grey darkens from 0.943
        // to 0.638 on the way.
        const float g = 0.94267744f - 0.30509394f * t;
        return {g, g, g, kGradientAlpha};
    }
    const float r = 0.77785146f - 0.3777381f * t;
    const float u = 0.93307203f - 0.42124665f * t;
    const float v = 1.1036689f - 0.46608543f * t;
    // Swapping the two stronger channels turns the bluish tint into the greenish one.
    return computes ? dr::Color{r, v, u, kGradientAlpha} : dr::Color{r, u, v, kGradientAlpha};
}

}  // namespace

// Draws back to front: background and rim, the GUI's layer -1, pin circles, texts, then the GUI
// itself. Detail goes in steps as z falls: texts at 0.5, the gradient below 0.3, outlines and pin
// rims at 0.25, pin circles at 0.1.
void ModuleViewStruct::render(Graphics& graphics) {
    dr::api::IDeviceContext* context = graphics.get();
    dr::Factory factory = graphics.getFactory();
    const std::shared_ptr<sharedGraphicResources_struct> shared = getDrawingResources(factory);
    if (context == nullptr || shared == nullptr)
        return;
    shared->initializePinFillBrushes(graphics);
    // Must come before the texts are drawn, since building the outline also fills leftText and
    // rightText.
    dr::PathGeometry shape = getOutline(factory);

    const float w = bounds.right - bounds.left;
    const float h = bounds.bottom - bounds.top;
    const dr::Matrix3x2 transform = graphics.getTransform();
    // Takes the horizontal scale as the zoom, which holds while the view is scaled evenly and not
    // rotated.
    const float z = transform._11;
    vorn::api::IDrawingHost* host = parent != nullptr ? parent->getDrawingHost() : nullptr;
    const float reported = host != nullptr ? host->getRasterizationScale() : 1.0f;
    // A missing host or a scale that is not positive counts as 1, because the snapping below
    // divides by it.
    const float scale = reported > 0.0f ? reported : 1.0f;
    const float d = z * scale;

    // Background.
    BrushRef gradient;
    // Borrowed pointer. When it refers to the gradient made below, the gradient variable above
    // owns the brush, which is why that one is declared outside the branch.
    dr::api::IBrush* background = nullptr;
    if (z < 0.3f) {
        background = shared->zoomedOutBrush.getBrush();
    } else if (muted) {
        background = shared->mutedBrush.getBrush();
    } else {
        const bool computes = static_cast<bool>(editor2);
        std::vector<dr::Gradientstop> stops;
        int k = 0;
        bool previousGui = false;
        for (const pinViewInfo& pin : pins) {
            if (!pin.visible)
                continue;
            if (k == 0) {
                stops.push_back({0.0f, rowColour(pin.isGuiPin, computes, 0.0f)});
            } else if (pin.isGuiPin != previousGui) {
                // Two stops at the same position make a hard edge where audio and GUI rows meet.
                // With h = 48 and two audio rows above a GUI row, t = 12 * 2 / 48 = 0.5.
                const float t = kRowHeight * static_cast<float>(k) / h;
                stops.push_back({t, rowColour(previousGui, computes, t)});
                stops.push_back({t, rowColour(pin.isGuiPin, computes, t)});
            }
            previousGui = pin.isGuiPin;
            ++k;
        }
        // Ends the last run of rows at the bottom. With no visible pin this is the single stop, so
        // the box gets one flat colour, the ramp's darkest grey with less blue when the GUI
        // computes.
        if (k > 0)
            stops.push_back({1.0f, rowColour(previousGui, computes, 1.0f)});
        else
            stops.push_back({1.0f, {0.6375835f, 0.6375835f, computes ? 0.5118254f : 0.6375835f, kGradientAlpha}});
        dr::CountedReference<dr::api::IGradientstopCollection> collection;
        const dr::LinearGradientBrushProperties line{{0.0f, 0.0f}, {0.0f, h}};
        dr::api::ILinearGradientBrush* made = nullptr;
        // If either step fails, gradient stays null: the fill is skipped and the rim is still
        // drawn.
        if (context->createGradientstopCollection(stops.data(), static_cast<std::uint32_t>(stops.size()),
                                                  dr::ExtendMode::Clamp, collection.put()) == 0 &&
            !collection.isNull() &&
            context->createLinearGradientBrush(&line, nullptr, collection.get(), &made) == 0 && made != nullptr)
            *gradient.put() = made;
        background = gradient.get();
    }

    // Shape.
    if (z <= 0.25f) {
        const dr::Rect whole{0.0f, 0.0f, w, h};
        if (background != nullptr)
            context->fillRectangle(&whole, background);
    } else if (!shape.isNull()) {
        // The rim is a whole number of device pixels, at least one and about twice as wide under
        // the mouse: d = 1.4 gives 1, or 3 when hovered.
        const int pixels = std::max(1, static_cast<int>(std::lround(hover ? 2.0f * d : d)));
        // Snap to whole device pixels, centring odd strokes on a pixel.
        const float offset = pixels % 2 != 0 ? 0.5f : 0.0f;
        dr::Matrix3x2 snapped = transform;
        // Snapping works in device pixels and converts back. With _31 = 10.3, scale = 2 and an odd
        // stroke: 20.6 rounds to 21, plus 0.5 is 21.5, which gives 10.75.
        snapped._31 = (std::round(transform._31 * scale) + offset) / scale;
        snapped._32 = (std::round(transform._32 * scale) + offset) / scale;
        // Ends with this block, so the GUI, pins and texts below use the unsnapped transform.
        SavedTransform restore(graphics);
        graphics.setTransform(snapped);
        if (background != nullptr)
            context->fillGeometry(shape.get(), background, nullptr);
        dr::api::IBrush* rim = hover ? shared->outlineHoverBrush.getBrush() : shared->outlineBrush.getBrush();
        // Dividing by d cancels zoom and display scale, so the stroke comes out exactly that many
        // device pixels wide.
        if (rim != nullptr)
            context->drawGeometry(shape.get(), rim, static_cast<float>(pixels) / d, nullptr);
    }

    if (drawingLayer) {
        // Layer -1 lies beneath pins and texts, so it is drawn here and renderPluginLayer skips
        // it.
        SavedTransform restore(graphics);
        graphics.setTransform(translated(transform, pluginRect.left, pluginRect.top));
        guiCall([&] { drawingLayer->renderLayer(context, -1); });
    }

    // Pin circles.
    if (z > 0.1f) {
        int k = 0;
        for (const pinViewInfo& pin : pins) {
            if (!pin.visible)
                continue;
            const int row =
                sharedGraphicResources_struct::colourRow(pin.datatype, pin.autoDuplicate && pin.isContainerIoPlug);
            // The circle lights up for a fuzzy hit; a hit on the pin's name has fuzzy false and
            // feeds the hover scope instead.
            const bool lit = hoverPin.index == pin.index && hoverPin.fuzzy;
            const dr::Ellipse circle{{pin.direction == 0 ? 0.0f : w, kPinDrawCentre + kRowHeight * static_cast<float>(k)},
                                     kPinRadius, kPinRadius};
            if (dr::api::IBrush* fill = (lit ? shared->pinFillHover : shared->pinFill)[row].getBrush())
                context->fillEllipse(&circle, fill);
            if (z > 0.25f) {
                dr::api::IBrush* rim = pin.partial ? shared->partialPinBrush.getBrush()
                                                   : (lit ? shared->pinOutlineHover : shared->pinOutline)[row].getBrush();
                if (rim != nullptr)
                    context->drawEllipse(&circle, rim, 1.0f, nullptr);
            }
            ++k;
        }
    }

    // Texts.
    dr::api::IBrush* ink = shared->textBrush.getBrush();
    if (z > 0.5f && ink != nullptr) {
        const float x = kPinDrawCentre + static_cast<float>(textIndent);
        // One rectangle serves both columns, each drawn as a single block of lines. Names meet
        // their pins only while the formats' line spacing equals the row height.
        const dr::Rect sides{x, -0.5f, w - x, h};
        if (!shared->pinTextFormat.isNull() && !leftText.empty())
            context->drawTextU(leftText.data(), static_cast<std::uint32_t>(leftText.size()),
                               shared->pinTextFormat.get(), &sides, ink, 0);
        if (!shared->pinTextFormatRight.isNull() && !rightText.empty())
            context->drawTextU(rightText.data(), static_cast<std::uint32_t>(rightText.size()),
                               shared->pinTextFormatRight.get(), &sides, ink, 0);
        if (!shared->titleTextFormat.isNull() && !title.empty()) {
            dr::Size extent{};
            shared->titleTextFormat.get()->getTextExtentU(title.data(), static_cast<std::int32_t>(title.size()),
                                                          100000.0f, &extent);
            // Widens the band when the title needs more than w - 10. For w = 60 and a title 80
            // wide, e = (80 - 50) / 2 + 1 = 16 on both sides; a title that fits gets just the 1.
            const float e = std::max(0.0f, extent.width - (w - 10.0f)) / 2.0f + 1.0f;
            const dr::Rect band{x - e, -16.5f, w - x + e, h};
            context->drawTextU(title.data(), static_cast<std::uint32_t>(title.size()), shared->titleTextFormat.get(),
                               &band, ink, 0);
        }
    }

    // The hosted GUI.
    if (drawingClient || legacyGraphics) {
        // Puts the origin at the GUI's top left corner, so the client draws from its own (0, 0).
        SavedTransform restore(graphics);
        graphics.setTransform(translated(transform, pluginRect.left, pluginRect.top));
        if (drawingClient) {
            if (drawingLayer)
                guiCall([&] { drawingLayer->renderLayer(context, 0); });
            else
                guiCall([&] { drawingClient->render(context); });
        } else {
            renderLegacyClient(graphics);
        }
    }
}

// The CPU meter and hover scope count as layers too, so a box without a layered GUI can still need
// renderPluginLayer.
bool ModuleViewStruct::hasRenderLayers() const {
    return static_cast<bool>(drawingLayer) || cpuInfo != nullptr || hasHoverScope();
}

void ModuleViewStruct::renderPluginLayer(Graphics& graphics, int layer) {
    if (drawingLayer) {
        if (layer == -1)
            return;
        // Restored at the end of this block: the meter and the scope below are laid out in box
        // coordinates, not the GUI's.
        SavedTransform restore(graphics);
        graphics.setTransform(translated(restore.saved(), pluginRect.left, pluginRect.top));
        guiCall([&] { drawingLayer->renderLayer(graphics.get(), layer); });
    }
    // Layer 1 carries the box's own overlays, drawn after the GUI's content for that layer, with
    // the scope above the meter.
    if (layer != 1)
        return;
    if (cpuInfo != nullptr)
        RenderCpu(graphics);
    if (hasHoverScope())
        RenderHoverScope(graphics);
}

}  // namespace MV2
