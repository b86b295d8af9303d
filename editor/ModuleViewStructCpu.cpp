// The CPU meter above a module box: the module's load history on a log scale
// from 0.01 % to 100 %, its engine instances' states and the current load.

#include "editor/ModuleBoxResources.h"
#include "editor/ModuleViewStruct.h"
#include "engine/cpu_accumulator.h"
#include "foundation/conversion.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace MV2 {

namespace dr = vorn::drawing;

namespace {

// The rectangle is in box coordinates, where the box's top edge is y = 0, so both vertical limits
// are negative. The height is -12 - (-112) = 100, which gives each of the four decades 25 units.
constexpr float kMeterWidth = 101.0f;
constexpr float kMeterTop = -112.0f;
constexpr float kMeterBottom = -12.0f;
// Instance reports carry at most this many states, whether or not the end mark comes.
constexpr std::size_t kMostStates = 132;
constexpr int kPoints = cpu_accumulator::historySize;

/// The history as meter points, oldest first, thinned where a straight line carries on.
std::vector<dr::Point> graphPoints(const std::array<float, kPoints>& history, int newest, dr::Rect r) {
    const float h = r.bottom - r.top;
    std::array<dr::Point, kPoints> all{};
    // In a ring the slot after the newest value holds the oldest one; with newest = kPoints - 1
    // the modulo wraps this to 0.
    const int oldest = (newest + 1) % kPoints;
    for (int k = 0; k < kPoints; ++k) {
        const float value = history[static_cast<std::size_t>((oldest + k) % kPoints)];
        // Values are decimal exponents of the load: 0 sits on the top edge and each step of -1
        // goes down by h / 4. So -1 lands 25 units down, on the 10% line that RenderCpu draws. The
        // x step is the width over kPoints, which leaves the newest point one step short of the
        // right edge.
        all[static_cast<std::size_t>(k)] = {r.left + static_cast<float>(k) * (r.right - r.left) / kPoints,
                                            r.top - value * h / 4.0f};
    }
    std::vector<dr::Point> kept;
    kept.reserve(kPoints);
    kept.push_back(all.front());
    float slope = 0.0f;
    // Looks one point ahead: p is kept when the point after it strays more than 0.3 from the line
    // through the last kept point. The line starts at a kept point, so a slow drift adds up and is
    // caught too. For a jump from y = 50 to a flat 60, both ends of the jump are kept, and then
    // slope returns to 0 and the flat run is dropped.
    for (std::size_t k = 1; k + 1 < all.size(); ++k) {
        const dr::Point last = kept.back();
        const dr::Point p = all[k];
        // Guards the division by p.x - last.x below.
        if (std::fabs(p.x - last.x) < 0.00001f)
            continue;
        const dr::Point next = all[k + 1];
        if (std::fabs(next.y - (last.y + slope * (next.x - last.x))) > 0.3f) {
            slope = (p.y - last.y) / (p.x - last.x);
            kept.push_back(p);
        }
    }
    // The newest point is kept whatever the slope test said, so the curve reaches the present.
    kept.push_back(all.back());
    return kept;
}

void strokeGraph(dr::Graphics& graphics, const dr::PathGeometry& path, dr::api::IBrush* brush) {
    if (!path.isNull() && brush != nullptr)
        graphics.get()->drawGeometry(path.get(), brush, 1.0f, nullptr);
}

// The size test comes first: a vector that is still empty counts as different, and std::equal
// cannot run past its end.
bool sameHistory(const std::vector<float>& kept, const std::array<float, kPoints>& history) {
    return kept.size() == history.size() && std::equal(history.begin(), history.end(), kept.begin());
}

dr::TextFormat overlayFormat(dr::Factory& factory, std::int32_t fontFlags, dr::TextAlignment alignment) {
    dr::TextFormat format = factory.createTextFormat(9.0f, {}, dr::FontWeight(400), dr::FontStyle::Normal,
                                                     dr::FontStretch(5), fontFlags);
    if (!format.isNull())
        format.get()->setTextAlignment(alignment);
    return format;
}

}  // namespace

void sharedGraphicResources_struct::initializeOverlayResources(dr::Graphics& graphics) {
    if (overlayResourcesInitialised)
        return;
    // Set before anything is created, so a creation that fails is not tried again on each paint.
    // Code that draws with these resources must therefore cope with null ones.
    overlayResourcesInitialised = true;
    dr::Factory factory = graphics.getFactory();
    if (!factory.isNull()) {
        cpuTextFormat = overlayFormat(factory, 0, dr::TextAlignment::Trailing);
        // The flag value is both the font flag and the array index; scopeFontFlags returns the
        // same 0 or 1 to pick a format.
        for (std::int32_t flags = 0; flags < 2; ++flags) {
            dr::TextFormat& format = scopeTextFormats[static_cast<std::size_t>(flags)];
            format = overlayFormat(factory, flags, dr::TextAlignment::Leading);
            if (!format.isNull())
                format.get()->setWordWrapping(dr::WordWrapping::NoWrap);
        }
        const dr::StrokeStyleProperties style{dr::CapStyle::Flat, dr::LineJoin::Bevel, 10.0f, dr::DashStyle::Solid,
                                              0.0f};
        factory.get()->createStrokeStyle(&style, nullptr, 0, scopeStrokeStyle.put());
    }
    cpuBackgroundBrush = graphics.createSolidColorBrush({0.0f, 1.0f, 0.0f, 0.125f});
    cpuScaleBrush = graphics.createSolidColorBrush({0.0f, 0.127438f, 0.0f, 1.0f});
    // Indexed by engine state minus one, so states 1, 2 and 3 are grey, dark red and green.
    cpuStateBrushes[0] = graphics.createSolidColorBrush({0.215861f, 0.215861f, 0.215861f, 1.0f});
    cpuStateBrushes[1] = graphics.createSolidColorBrush({0.376262f, 0.023153f, 0.023153f, 1.0f});
    cpuStateBrushes[2] = graphics.createSolidColorBrush({0.0f, 1.0f, 0.0f, 1.0f});
    cpuPeakBrush = graphics.createSolidColorBrush(dr::Colors::Gray);
    cpuLoadBrush = graphics.createSolidColorBrush(dr::Colors::White);
    scopeBackgroundBrush = graphics.createSolidColorBrush({0.0f, 0.0f, 0.0f, 0.4f});
    scopeCentreBrush = graphics.createSolidColorBrush({0.0f, 0.0f, 0.0f, 0.7f});
    scopeFillBrush = graphics.createSolidColorBrush({0.0f, 1.0f, 0.0f, 0.5f});
    scopeStrokeBrush = graphics.createSolidColorBrush(dr::Colors::Lime);
    scopeTextBrush = graphics.createSolidColorBrush(dr::Colors::Yellow);
}

// Keeps the pointer, not a copy, so RenderCpu reads whatever the figures hold at paint time. A
// null argument still repaints the meter but leaves the earlier pointer in place.
void ModuleViewStruct::OnCpuUpdate(cpu_accumulator* figures) {
    invalidateMyRect(GetCpuRect());
    // The document object owns the figures and outlives the box; once shown the meter stays.
    if (figures != nullptr)
        cpuInfo = figures;
}

// Centres the meter over the box, whatever the box's width. A box 60 wide gives left = (60 - 101)
// / 2 = -20.5, so the meter overhangs it by 20.5 on both sides.
IViewChild::Rect ModuleViewStruct::GetCpuRect() const {
    const float left = ((bounds.right - bounds.left) - kMeterWidth) / 2.0f;
    return {left, kMeterTop, left + kMeterWidth, kMeterBottom};
}

void ModuleViewStruct::RenderCpu(Graphics& graphics) {
    dr::api::IDeviceContext* context = graphics.get();
    dr::Factory factory = graphics.getFactory();
    const std::shared_ptr<sharedGraphicResources_struct> shared = getDrawingResources(factory);
    if (context == nullptr || shared == nullptr || cpuInfo == nullptr)
        return;
    shared->initializePinFillBrushes(graphics);
    shared->initializeOverlayResources(graphics);
    const cpu_accumulator& figures = *cpuInfo;

    const dr::Rect r = GetCpuRect();
    const float h = r.bottom - r.top;
    // Must be paired with popAxisAlignedClip at the end; the early return above comes before the
    // push, and nothing may return in between.
    context->pushAxisAlignedClip(&r);
    if (dr::api::IBrush* background = shared->cpuBackgroundBrush.getBrush())
        context->fillRectangle(&r, background);

    dr::api::ITextFormat* format = shared->cpuTextFormat.get();
    if (dr::api::IBrush* scale = shared->cpuScaleBrush.getBrush()) {
        static constexpr const char* labels[] = {"", "10%", "1%", "0.1%"};
        for (int i = 3; i >= 1; --i) {
            // Rounds to a whole unit and adds a half, so a line of width 1 fills one unit row
            // instead of straddling two. For i = 1: -112 + 25 = -87, drawn at -86.5.
            const float y = std::floor(r.top + static_cast<float>(i) * h / 4.0f + 0.5f) + 0.5f;
            context->drawLine({r.left + 24.0f, y}, {r.right, y}, scale, 1.0f, nullptr);
            if (format != nullptr) {
                const dr::Rect box{r.left + 2.0f, y - 5.0f, r.left + 22.0f, y + 7.0f};
                const std::string_view label = labels[i];
                context->drawTextU(label.data(), static_cast<std::uint32_t>(label.size()), format, &box, scale, 0);
            }
        }
    }

    float x = r.left + 1.0f;
    float y = r.top + 1.0f;
    const std::size_t count = std::min(figures.instanceStates.size(), kMostStates);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t state = figures.instanceStates[i];
        // Ends the list at the first value outside 1 to 3, which also keeps state - 1 a valid
        // brush index.
        if (state < 1 || state > 3)
            break;
        const dr::Rect square{x, y, x + 4.0f, y + 4.0f};
        if (dr::api::IBrush* brush = shared->cpuStateBrushes[state - 1u].getBrush())
            context->fillRectangle(&square, brush);
        x += 5.0f;
        // Squares are 4 wide with a gap of 1. Starting 1 in from the left, 20 fit in a row of 101,
        // so the full 132 states take seven rows.
        if (x > r.right - 5.0f) {
            x = r.left + 1.0f;
            y += 5.0f;
        }
    }

    // graphPoints uses this as a ring position, so an index out of range is pulled back to the
    // nearest valid slot.
    const int newest = std::clamp(figures.ringIndex, 0, kPoints - 1);
    CpuGraphs& kept = cpuGraphs;
    // The paths are reused while the shared resources, newest slot, rectangle and both histories
    // are unchanged. The resources are held weakly, so this cache does not keep an old set alive,
    // and a replaced set forces a rebuild. The cheap tests come before the comparison of the
    // histories.
    const bool same = kept.resources.lock() == shared && kept.newest == newest && kept.rect.left == r.left &&
                      kept.rect.top == r.top && kept.rect.right == r.right && kept.rect.bottom == r.bottom &&
                      sameHistory(kept.peaks, figures.peakHistory) && sameHistory(kept.loads, figures.displayHistory);
    if (!same) {
        kept.peakPath = DataToGraph(graphics, graphPoints(figures.peakHistory, newest, r));
        kept.loadPath = DataToGraph(graphics, graphPoints(figures.displayHistory, newest, r));
        kept.peaks.assign(figures.peakHistory.begin(), figures.peakHistory.end());
        kept.loads.assign(figures.displayHistory.begin(), figures.displayHistory.end());
        kept.newest = newest;
        kept.rect = r;
        kept.resources = shared;
    }
    // Peaks go first so that the load curve stays visible where the two overlap.
    strokeGraph(graphics, kept.peakPath, shared->cpuPeakBrush.getBrush());
    strokeGraph(graphics, kept.loadPath, shared->cpuLoadBrush.getBrush());

    dr::api::IBrush* ink = shared->textBrush.getBrush();
    if (format != nullptr && ink != nullptr) {
        // slow is a fraction of full load: 0.05 is shown as 5 percent. The format aligns to the
        // trailing edge, so the number ends at the meter's right side.
        const std::string load = WStringToUtf8(FloatToString(figures.slow * 100.0f, 4)) + " %";
        const dr::Rect box{r.right - 40.0f, r.bottom - 12.0f, r.right, r.bottom};
        context->drawTextU(load.data(), static_cast<std::uint32_t>(load.size()), format, &box, ink, 0);
    }
    context->popAxisAlignedClip();
}

}  // namespace MV2
