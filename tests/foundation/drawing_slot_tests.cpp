// The table slots of the drawing interface, seen the way a plug-in file
// compiled on its own sees it (slot_walk.h).

#include "recording_drawing.h"
#include "slot_walk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace vorn::drawing;
using slot_walk::rootThen;
using slot_walk::slotNames;
using slot_walk::slotTable;

TEST(DrawingSlots, FillRectangleAndPushClipGeometryThroughTheTable) {
    recording::RenderTarget target;
    // The pointer is converted to the interface type first, so that the table read is the one a
    // user of that interface sees.
    api::IDeviceContext* context = &target;

    using FillRectangle = vorn::ReturnCode (*)(api::IDeviceContext*, const Rect*, api::IBrush*);
    // The rectangle is recognised by its address below, which shows that the pointer arrives in
    // the right argument and is passed on unchanged.
    const Rect rect{1, 2, 3, 4};
    // Three root slots come first, and fillRectangle is the ninth call after them, so it sits at
    // index 3 + 8 = 11. The object is passed as an explicit first argument, which relies on the
    // platform passing "this" in the same way.
    EXPECT_EQ(reinterpret_cast<FillRectangle>(slotTable(context)[11])(context, &rect, nullptr), 0);
    EXPECT_STREQ(recording::lastCall, "fillRectangle");
    EXPECT_EQ(target.lastRect, &rect);

    using PushClipGeometry = vorn::ReturnCode (*)(api::IDeviceContext*, api::IPathGeometry*);
    recording::PathGeometry geometry;
    // pushClipGeometry is the 28th call after the three root slots: 3 + 27 = 30.
    EXPECT_EQ(reinterpret_cast<PushClipGeometry>(slotTable(context)[30])(context, &geometry), 0);
    EXPECT_STREQ(recording::lastCall, "pushClipGeometry");
    EXPECT_EQ(target.lastGeometry, &geometry);
}

TEST(DrawingSlots, DeviceContextAndBitmapRenderTarget) {
    recording::RenderTarget target;
    // The names stand in table order, and their position is the contract: a plug-in compiled
    // separately calls by index, so inserting or moving one shifts every call behind it. The
    // bitmap target's own getBitmap comes last, after the drawing calls, so one walk covers both
    // interfaces.
    const auto expected = rootThen({"getFactory", "createBitmapBrush", "createSolidColorBrush",
                                    "createGradientstopCollection", "createLinearGradientBrush",
                                    "createRadialGradientBrush", "drawLine", "drawRectangle", "fillRectangle",
                                    "drawRoundedRectangle", "fillRoundedRectangle", "drawEllipse", "fillEllipse",
                                    "drawGeometry", "fillGeometry", "drawBitmap", "drawTextU", "drawRichTextU",
                                    "setTransform", "getTransform", "pushAxisAlignedClip", "popAxisAlignedClip",
                                    "getAxisAlignedClip", "clear", "beginDraw", "endDraw",
                                    "createCompatibleRenderTarget", "pushClipGeometry", "getBitmap"});
    // A table does not record its own length, so the walk is told how many slots to call.
    EXPECT_EQ(slotNames<api::IBitmapRenderTarget>(&target, expected.size()), expected);
}

TEST(DrawingSlots, FactoryAndTextFormats) {
    recording::Factory factory;
    // There is no getFactory here, so createPathGeometry takes index 3, directly behind the root
    // slots.
    const auto factorySlots = rootThen({"createPathGeometry", "createTextFormat", "createImage", "loadImageU",
                                        "createStrokeStyle", "getFontFamilyName", "getPlatformPixelFormat",
                                        "createRichTextFormat", "createCpuRenderTarget"});
    EXPECT_EQ(slotNames<api::IFactory>(&factory, factorySlots.size()), factorySlots);

    recording::TextFormat textFormat;
    const auto textFormatSlots = rootThen({"setTextAlignment", "setParagraphAlignment", "setWordWrapping",
                                           "getTextExtentU", "getFontMetrics", "setLineSpacing"});
    EXPECT_EQ(slotNames<api::ITextFormat>(&textFormat, textFormatSlots.size()), textFormatSlots);

    recording::RichTextFormat richText;
    // The count 4 is the three root slots plus one. getTextExtentU is at index 3 here but at index
    // 6 in the plain text format, so the two tables cannot stand in for each other.
    EXPECT_EQ(slotNames<api::IRichTextFormat>(&richText, 4), rootThen({"getTextExtentU"}));
}

TEST(DrawingSlots, GeometriesAndBitmaps) {
    recording::GeometrySink sink;
    // Each single call is followed by its plural form, as in addLine at index 7 and addLines at
    // index 8.
    const auto sinkSlots = rootThen({"beginFigure", "endFigure", "setFillMode", "close", "addLine", "addLines",
                                     "addBezier", "addBeziers", "addQuadraticBezier", "addQuadraticBeziers",
                                     "addArc"});
    EXPECT_EQ(slotNames<api::IGeometrySink>(&sink, sinkSlots.size()), sinkSlots);

    recording::PathGeometry path;
    const auto pathSlots =
        rootThen({"getFactory", "open", "strokeContainsPoint", "fillContainsPoint", "getWidenedBounds"});
    EXPECT_EQ(slotNames<api::IPathGeometry>(&path, pathSlots.size()), pathSlots);

    recording::Bitmap bitmap;
    // Six slots are the three root ones and three more, with getFactory ahead of the bitmap's own
    // calls.
    EXPECT_EQ(slotNames<api::IBitmap>(&bitmap, 6), rootThen({"getFactory", "getSizeU", "lockPixels"}));

    recording::BitmapPixels pixels;
    // Unlike the bitmap, its pixels have no getFactory, so getAddress is at index 3.
    EXPECT_EQ(slotNames<api::IBitmapPixels>(&pixels, 6),
              rootThen({"getAddress", "getBytesPerRow", "getPixelFormat"}));
}

TEST(DrawingSlots, BrushSetters) {
    recording::SolidColorBrush solid;
    // In the brushes getFactory takes index 3 and the setters start at index 4.
    EXPECT_EQ(slotNames<api::ISolidColorBrush>(&solid, 5), rootThen({"getFactory", "setColor"}));

    recording::LinearGradientBrush linear;
    EXPECT_EQ(slotNames<api::ILinearGradientBrush>(&linear, 6),
              rootThen({"getFactory", "setStartPoint", "setEndPoint"}));

    recording::RadialGradientBrush radial;
    // setRadiusX is at index 6 and setRadiusY at index 7. Swapping them would make a separately
    // compiled caller set the wrong radius without any error.
    EXPECT_EQ(slotNames<api::IRadialGradientBrush>(&radial, 8),
              rootThen({"getFactory", "setCenter", "setGradientOriginOffset", "setRadiusX", "setRadiusY"}));
}

}  // namespace
