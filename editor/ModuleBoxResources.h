#pragma once
// What every module box drawn through one drawing factory shares: the text
// formats, the pin brushes by datatype and the box outlines by row pattern.

#include "foundation/drawing_graphics.h"

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace MV2 {

struct sharedGraphicResources_struct {
    /// Fill and outline of a pin circle as sRGB 0xRRGGBB, by datatype code; row 14 is the
    /// spare pin of a container IO module.
    struct PinColour {
        std::uint32_t fill;
        std::uint32_t outline;
    };
    static constexpr int kPinColourCount = 15;
    static constexpr int kSparePinColour = 14;
    /// Drawn for codes no row describes.
    static constexpr int kUnknownDatatypeColour = 7;
    static const std::array<PinColour, kPinColourCount> pinColors;

    /// The row of `pinColors` a pin of that datatype is drawn with. // [any thread]
    static int colourRow(int datatype, bool sparePin) noexcept;

    /// Makes the three text formats. // [GUI thread]
    explicit sharedGraphicResources_struct(vorn::drawing::Factory& factory);

    /// Makes the brushes, once. // [GUI thread]
    void initializePinFillBrushes(vorn::drawing::Graphics& graphics);

    vorn::drawing::TextFormat pinTextFormat;
    vorn::drawing::TextFormat pinTextFormatRight;
    vorn::drawing::TextFormat titleTextFormat;
    std::array<vorn::drawing::SolidColorBrush, kPinColourCount> pinFill;
    std::array<vorn::drawing::SolidColorBrush, kPinColourCount> pinFillHover;
    std::array<vorn::drawing::SolidColorBrush, kPinColourCount> pinOutline;
    std::array<vorn::drawing::SolidColorBrush, kPinColourCount> pinOutlineHover;
    vorn::drawing::SolidColorBrush outlineBrush;
    vorn::drawing::SolidColorBrush outlineHoverBrush;
    /// Flat backgrounds of a zoomed-out box and of a muted box, the texts and a partial pin's rim.
    vorn::drawing::SolidColorBrush zoomedOutBrush;
    vorn::drawing::SolidColorBrush mutedBrush;
    vorn::drawing::SolidColorBrush textBrush;
    vorn::drawing::SolidColorBrush partialPinBrush;
    /// CPU meter and hover scope, made on first use (ModuleViewStructCpu.cpp).
    void initializeOverlayResources(vorn::drawing::Graphics& graphics);
    vorn::drawing::TextFormat cpuTextFormat;
    /// By font flags: 0 for text-like values, 1 (size taken as capital height) for numbers.
    std::array<vorn::drawing::TextFormat, 2> scopeTextFormats;
    vorn::drawing::SolidColorBrush cpuBackgroundBrush;
    vorn::drawing::SolidColorBrush cpuScaleBrush;
    /// Instance states 1, 2 and 3.
    std::array<vorn::drawing::SolidColorBrush, 3> cpuStateBrushes;
    vorn::drawing::SolidColorBrush cpuPeakBrush;
    vorn::drawing::SolidColorBrush cpuLoadBrush;
    vorn::drawing::SolidColorBrush scopeBackgroundBrush;
    vorn::drawing::SolidColorBrush scopeCentreBrush;
    vorn::drawing::SolidColorBrush scopeFillBrush;
    vorn::drawing::SolidColorBrush scopeStrokeBrush;
    vorn::drawing::SolidColorBrush scopeTextBrush;
    vorn::drawing::CountedReference<vorn::drawing::api::IStrokeStyle> scopeStrokeStyle;
    bool overlayResourcesInitialised = false;
    /// Outlines by row pattern and width.
    std::unordered_map<std::string, vorn::drawing::PathGeometry> outlineCache;
    bool brushesInitialised = false;
};

/// The colour that, drawn with opacity `a` over `bg`, gives `fg`. // [any thread]
vorn::drawing::Color calcColor(vorn::drawing::Color fg, vorn::drawing::Color bg, float a) noexcept;

}  // namespace MV2

/// One open polyline through `points`; an empty path for no points. // [GUI thread]
vorn::drawing::PathGeometry DataToGraph(vorn::drawing::Graphics& graphics,
                                        const std::vector<vorn::drawing::Point>& points);
