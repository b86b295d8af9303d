/*
 * Builds the drawing resources that module boxes share and turns datatype codes into pin colours.
 * The constructor makes the text formats from a factory, while the brushes wait for
 * initializePinFillBrushes, which needs a graphics object. The sRGB colour table is converted to
 * linear values there, and lighter hover variants are derived from the same rows. Two free
 * functions stand apart from that state: one solves for a translucent colour, the other turns
 * points into an open path.
 */
#include "editor/ModuleBoxResources.h"

#include "foundation/gamma.h"

namespace MV2 {

namespace dr = vorn::drawing;

// The row position is the datatype code, so rows can't be reordered or removed without changing
// what existing codes draw.
const std::array<sharedGraphicResources_struct::PinColour, sharedGraphicResources_struct::kPinColourCount>
    sharedGraphicResources_struct::pinColors{{
        {0x00BB00, 0x008C00},  // enum
        {0xFF0000, 0xBF0000},  // wide text
        {0xFFCC00, 0xBF9900},  // MIDI
        {0x00BCBC, 0x00BCBC},  // double
        {0x555555, 0x404040},  // bool
        {0x0044FF, 0x0033BF},  // audio
        {0x00CCEE, 0x0099B3},  // float
        {0x008989, 0x008989},  // no datatype
        {0xFF8800, 0xBF6600},  // int
        {0xFF8800, 0xBF6600},  // int64
        {0xFF55FF, 0xBF40BF},  // blob
        {0xFF55FF, 0xBF40BF},  // struct
        {0xFF0000, 0xBF0000},  // UTF-8 text
        {0xFF55FF, 0xBF40BF},  // object
        {0xFFFFFF, 0x808080},  // spare container pin
    }};

// The spare flag wins over the datatype. Otherwise codes 0 to 14 map to themselves, and -1 or 15
// falls back to row 7.
int sharedGraphicResources_struct::colourRow(int datatype, bool sparePin) noexcept {
    if (sparePin)
        return kSparePinColour;
    // Datatypes come from documents and descriptions: never index past the table.
    return datatype >= 0 && datatype < kPinColourCount ? datatype : kUnknownDatatypeColour;
}

namespace {

// Each cast keeps the low eight bits after the shift: 0xFFCC00 gives 0xFF, 0xCC and 0x00. The
// channels are then made linear, and alpha is always 1.
dr::Color fromSRGB(std::uint32_t rgb) noexcept {
    return {dr::SRGBPixelToLinear(static_cast<std::uint8_t>(rgb >> 16)),
            dr::SRGBPixelToLinear(static_cast<std::uint8_t>(rgb >> 8)), dr::SRGBPixelToLinear(static_cast<std::uint8_t>(rgb)),
            1.0f};
}

dr::Color towardsWhite(dr::Color c, float amount) noexcept {
    const auto move = [amount](float v) { return v + (1.0f - v) * amount; };
    return {move(c.r), move(c.g), move(c.b), c.a};
}

dr::TextFormat pinFormat(dr::Factory& factory, dr::TextAlignment alignment) {
    dr::TextFormat format = factory.createTextFormat(10.0f, {"Selawik", "Verdana"});
    // A format that could not be made is returned null, without touching its settings.
    if (!format.isNull()) {
        // Line spacing 12 puts each name on its 12-unit pin row.
        format.get()->setLineSpacing(12.0f, 10.0f);
        format.get()->setTextAlignment(alignment);
    }
    return format;
}

}  // namespace

sharedGraphicResources_struct::sharedGraphicResources_struct(dr::Factory& factory)
    : pinTextFormat(pinFormat(factory, dr::TextAlignment::Leading)),
      pinTextFormatRight(pinFormat(factory, dr::TextAlignment::Trailing)),
      titleTextFormat(factory.createTextFormat(12.0f, {})) {
    if (!titleTextFormat.isNull())
        titleTextFormat.get()->setTextAlignment(dr::TextAlignment::Center);
}

void sharedGraphicResources_struct::initializePinFillBrushes(dr::Graphics& graphics) {
    // The brushes come from the first graphics object passed in; later calls return here and keep
    // them.
    if (brushesInitialised)
        return;
    brushesInitialised = true;
    for (int i = 0; i < kPinColourCount; ++i) {
        const dr::Color fill = fromSRGB(pinColors[i].fill);
        const dr::Color rim = fromSRGB(pinColors[i].outline);
        pinFill[i] = graphics.createSolidColorBrush(fill);
        pinFillHover[i] = graphics.createSolidColorBrush(towardsWhite(fill, 0.35f));
        pinOutline[i] = graphics.createSolidColorBrush(rim);
        pinOutlineHover[i] = graphics.createSolidColorBrush(towardsWhite(rim, 0.25f));
    }
    // These greys are given directly as linear values, so they don't go through fromSRGB.
    outlineBrush = graphics.createSolidColorBrush({0.201556f, 0.201556f, 0.201556f, 1.0f});
    outlineHoverBrush = graphics.createSolidColorBrush(dr::Colors::DodgerBlue);
    zoomedOutBrush = graphics.createSolidColorBrush({0.78353f, 0.78353f, 0.78353f, 1.0f});
    mutedBrush = graphics.createSolidColorBrush({0.396755f, 0.396755f, 0.396755f, 1.0f});
    textBrush = graphics.createSolidColorBrush(dr::Colors::Black);
    partialPinBrush = graphics.createSolidColorBrush(dr::Colors::White);
}

dr::Color calcColor(dr::Color fg, dr::Color bg, float a) noexcept {
    // Solves fg = c * a + bg * (1 - a) for c. With fg 0.5, bg 0.8 and a 0.5 it gives (0.5 - 0.4) /
    // 0.5 = 0.2. The opacity must not be zero, and results are not clamped: fg 0 over bg 1 at 0.5
    // gives -1.
    const auto channel = [a](float f, float b) { return (f - b * (1.0f - a)) / a; };
    return {channel(fg.r, bg.r), channel(fg.g, bg.g), channel(fg.b, bg.b), a};
}

}  // namespace MV2

vorn::drawing::PathGeometry DataToGraph(vorn::drawing::Graphics& graphics,
                                        const std::vector<vorn::drawing::Point>& points) {
    namespace dr = vorn::drawing;
    dr::PathGeometry path;
    dr::Factory factory = graphics.getFactory();
    // A nonzero return code means failure, and each failure here or at open gives back a null
    // path.
    if (factory.isNull() || factory.get()->createPathGeometry(path.put()) != 0 || path.isNull())
        return {};
    dr::CountedReference<dr::api::IGeometrySink> sink;
    if (path.get()->open(sink.put()) != 0 || sink.isNull())
        return {};
    // With no points the sink is still opened and closed, so the caller gets a real path without a
    // figure rather than a null one.
    if (!points.empty()) {
        sink.get()->beginFigure(points.front(), dr::FigureBegin::Hollow);
        // The first point already started the figure, so four points add three lines and a single
        // point adds none.
        if (points.size() > 1)
            sink.get()->addLines(points.data() + 1, static_cast<std::uint32_t>(points.size() - 1));
        sink.get()->endFigure(dr::FigureEnd::Open);
    }
    // The geometry can't be drawn until its sink is closed.
    sink.get()->close();
    return path;
}
