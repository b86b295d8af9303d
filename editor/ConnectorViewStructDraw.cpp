// Painting a structure-view wire: its brush and width by state, the pixel
// alignment of a level wire, and the markers on the nodes of a selected one.

#include "editor/ConnectorViewStruct.h"

#include "foundation/drawing_utils.h"
#include "foundation/gamma.h"
#include "sdk/PluginEditor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace MV2 {
namespace {

using vorn::drawing::Matrix3x2;

// Must be a valid index of the brush table, since datatypeBrush uses it unchecked for codes out of
// range such as -1.
constexpr int kFallbackDatatype = 7;

// Splits 0xRRGGBB by shifting and letting the byte cast drop the higher bits: 0xBC5C00 gives BC,
// 5C and 00. Each byte is then made linear, the form the brush colours take.
vorn::drawing::Color fromSrgb(std::uint32_t rgb) {
    using vorn::drawing::SRGBPixelToLinear;
    return {SRGBPixelToLinear(static_cast<std::uint8_t>(rgb >> 16)),
            SRGBPixelToLinear(static_cast<std::uint8_t>(rgb >> 8)), SRGBPixelToLinear(static_cast<std::uint8_t>(rgb)),
            1.0f};
}

}  // namespace

sharedGraphicResources_connectors::sharedGraphicResources_connectors(vorn::drawing::Graphics& g) {
    red = g.createSolidColorBrush(vorn::drawing::Colors::Red);
    lime = g.createSolidColorBrush(vorn::drawing::Colors::Lime);
    selectionBlue = g.createSolidColorBrush(vorn::drawing::Colors::DodgerBlue);
    dragOrange = g.createSolidColorBrush(vorn::drawing::Colors::Orange);
    static constexpr std::uint32_t kRgb[kDatatypes] = {0x00A800, 0xBC0000, 0xD9D900, 0x00BCBC, 0x000000,
                                                       0x0000BC, 0x00A8A8, 0x008989, 0xBC5C00, 0xB45E00,
                                                       0xBC00BC, 0xBC00BC, 0xBC0000, 0xBC00BC};
    for (int i = 0; i < kDatatypes; ++i)
        datatypes[i] = g.createSolidColorBrush(fromSrgb(kRgb[i]));
}

const vorn::drawing::SolidColorBrush& sharedGraphicResources_connectors::datatypeBrush(int datatype) const noexcept {
    return datatypes[datatype >= 0 && datatype < kDatatypes ? datatype : kFallbackDatatype];
}

GraphicsResourceCache<sharedGraphicResources_connectors>& drawingResourcesCache() {
    static GraphicsResourceCache<sharedGraphicResources_connectors> cache;
    return cache;
}

// The wire asks the cache once and holds the shared set from then on; the graphics argument
// matters only in that first call.
std::shared_ptr<sharedGraphicResources_connectors> ConnectorView2::getDrawingResources(Graphics& g) {
    if (drawingResources == nullptr)
        drawingResources = drawingResourcesCache().get(g);
    return drawingResources;
}

void ConnectorView2::render(Graphics& g) {
    if (geometry.isNull() || g.get() == nullptr)
        return;
    const std::shared_ptr<sharedGraphicResources_connectors> resources = getDrawingResources(g);
    if (resources == nullptr)
        return;
    auto* context = g.get();
    const bool isSelected = getSelected();

    // A drag takes precedence over highlighting, and highlighting over the datatype colour.
    // Selection replaces the brush last, yet the snap dot of a dragged end is already painted in
    // orange by then.
    const vorn::drawing::SolidColorBrush* brush = nullptr;
    if (draggingFromEnd >= 0) {
        brush = &resources->dragOrange;
        if (snappedToPin && !brush->isNull()) {
            // The dragged end has found a pin it could connect to.
            const vorn::drawing::Ellipse dot{draggingFromEnd == 1 ? to : from, 2.0f, 2.0f};
            context->fillEllipse(&dot, brush->getBrush());
        }
    } else if (highlightFlags == 0) {
        brush = &resources->datatypeBrush(datatype);
    } else if ((highlightFlags & 3) != 0) {
        // Either of the two lowest bits makes the wire red, whatever else is set: flags 6 draw
        // red, flags 4 lime.
        brush = &resources->red;
    } else {
        brush = &resources->lime;
    }
    if (isSelected)
        brush = &resources->selectionBlue;

    float width = isSelected ? (mouseHover ? 4.0f : 3.0f) : (mouseHover ? 3.0f : 2.0f);
    // Only the ends are compared, so a wire that bends between two equally high pins is aligned as
    // well, shifted as a whole.
    const bool level = from.y == to.y;
    Matrix3x2 saved;
    if (level) {
        // A level wire covers whole device pixel rows, so it does not blur across two.
        saved = g.getTransform();
        float scale = 1.0f;
        if (parent != nullptr && parent->getDrawingHost() != nullptr) {
            const auto reported = parent->getDrawingHost()->getRasterizationScale();
            if (reported > 0.0f)
                scale = reported;
        }
        // m maps wire coordinates to device pixels: the current transform followed by the host's
        // scale. Its inverse n brings rounded pixel values back.
        Matrix3x2 m = saved;
        m._11 *= scale;
        m._12 *= scale;
        m._21 *= scale;
        m._22 *= scale;
        m._31 *= scale;
        m._32 *= scale;
        const Matrix3x2 n = vorn::drawing::utils::inverted(m);
        // With no transform and a scale of 1.5, a width of 3 is 4.5 pixels, rounded to 5, which is
        // 3.33 in wire units. The minimum of one pixel keeps a wire visible when zoomed far out.
        const float pixels = std::max(1.0f, std::round(width * m._11));
        width = pixels * n._11;
        // An odd number of pixels must be centred in the middle of a row, an even number on the
        // border between two. Continuing the example, y 10.2 lies at device row 15.3, rounded to
        // 15; the half pixel puts the centre at 15.5, so the stroke fills rows 13 to 18 exactly.
        const float offset = static_cast<long>(pixels) % 2 == 1 ? 0.5f * n._11 : 0.0f;
        const float deviceRow = from.y * m._22 + m._32;
        const float rowY = std::round(deviceRow) * n._22 + n._32;
        const float shift = rowY + offset - from.y;
        Matrix3x2 moved = saved;
        // The shift is in wire units, so it passes through the y row of the matrix: at a zoom of
        // 2, a shift of 0.1 moves the drawing by 0.2.
        moved._31 += shift * saved._21;
        moved._32 += shift * saved._22;
        g.setTransform(moved);
    }
    if (!brush->isNull())
        context->drawGeometry(geometry.get(), brush->getBrush(), width, strokeStyle.get());

    // Drawn while the shifted transform is still set, so the markers stay centred on the aligned
    // wire.
    if (isSelected && !nodes.empty()) {
        const vorn::drawing::SolidColorBrush white = g.createSolidColorBrush(vorn::drawing::Colors::White);
        const vorn::drawing::SolidColorBrush blue = g.createSolidColorBrush(vorn::drawing::Colors::DodgerBlue);
        for (const Point& node : nodes) {
            const vorn::drawing::Ellipse marker{node, 4.0f, 4.0f};
            if (!white.isNull())
                context->fillEllipse(&marker, white.getBrush());
            if (!blue.isNull())
                context->drawEllipse(&marker, blue.getBrush(), 1.0f, nullptr);
        }
    }
    // Later drawing uses the same graphics, so the shift must not outlive this wire.
    if (level)
        g.setTransform(saved);
}

}  // namespace MV2
