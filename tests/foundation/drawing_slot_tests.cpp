// The table slots of the drawing interface, seen the way a plug-in file
// compiled on its own sees them.
//
// Under the Itanium C++ ABI that GCC follows on x86-64, an object of a class
// with virtual operations starts with a pointer to its table; the table holds
// one plain function pointer per slot, in declaration order (bases first),
// and each function takes the object as its first argument. Reading that
// table and calling through it is what C code or another compiler does with
// these interfaces. The walk below calls every slot with the object alone:
// the recording operations never read their other arguments, so under the
// x86-64 calling convention this reaches the operation without touching them.

#include "recording_drawing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace vorn::drawing;

void* const* slotTable(const void* object) {
    return *static_cast<void* const* const*>(object);
}

template <class Interface>
std::vector<std::string> slotNames(Interface* object, std::size_t count) {
    using AnySlot = void (*)(void*);
    std::vector<std::string> names;
    for (std::size_t slot = 0; slot < count; ++slot) {
        recording::lastCall = nullptr;
        reinterpret_cast<AnySlot>(slotTable(object)[slot])(object);
        names.emplace_back(recording::lastCall != nullptr ? recording::lastCall : "?");
    }
    return names;
}

const std::vector<std::string> kRoot{"queryInterface", "addRef", "release"};

std::vector<std::string> rootThen(std::vector<std::string> rest) {
    std::vector<std::string> names = kRoot;
    names.insert(names.end(), rest.begin(), rest.end());
    return names;
}

TEST(DrawingSlots, FillRectangleAndPushClipGeometryThroughTheTable) {
    recording::RenderTarget target;
    api::IDeviceContext* context = &target;

    using FillRectangle = vorn::ReturnCode (*)(api::IDeviceContext*, const Rect*, api::IBrush*);
    const Rect rect{1, 2, 3, 4};
    EXPECT_EQ(reinterpret_cast<FillRectangle>(slotTable(context)[11])(context, &rect, nullptr), 0);
    EXPECT_STREQ(recording::lastCall, "fillRectangle");
    EXPECT_EQ(target.lastRect, &rect);

    using PushClipGeometry = vorn::ReturnCode (*)(api::IDeviceContext*, api::IPathGeometry*);
    recording::PathGeometry geometry;
    EXPECT_EQ(reinterpret_cast<PushClipGeometry>(slotTable(context)[30])(context, &geometry), 0);
    EXPECT_STREQ(recording::lastCall, "pushClipGeometry");
    EXPECT_EQ(target.lastGeometry, &geometry);
}

TEST(DrawingSlots, DeviceContextAndBitmapRenderTarget) {
    recording::RenderTarget target;
    const auto expected = rootThen({"getFactory", "createBitmapBrush", "createSolidColorBrush",
                                    "createGradientstopCollection", "createLinearGradientBrush",
                                    "createRadialGradientBrush", "drawLine", "drawRectangle", "fillRectangle",
                                    "drawRoundedRectangle", "fillRoundedRectangle", "drawEllipse", "fillEllipse",
                                    "drawGeometry", "fillGeometry", "drawBitmap", "drawTextU", "drawRichTextU",
                                    "setTransform", "getTransform", "pushAxisAlignedClip", "popAxisAlignedClip",
                                    "getAxisAlignedClip", "clear", "beginDraw", "endDraw",
                                    "createCompatibleRenderTarget", "pushClipGeometry", "getBitmap"});
    EXPECT_EQ(slotNames<api::IBitmapRenderTarget>(&target, expected.size()), expected);
}

TEST(DrawingSlots, FactoryAndTextFormats) {
    recording::Factory factory;
    const auto factorySlots = rootThen({"createPathGeometry", "createTextFormat", "createImage", "loadImageU",
                                        "createStrokeStyle", "getFontFamilyName", "getPlatformPixelFormat",
                                        "createRichTextFormat", "createCpuRenderTarget"});
    EXPECT_EQ(slotNames<api::IFactory>(&factory, factorySlots.size()), factorySlots);

    recording::TextFormat textFormat;
    const auto textFormatSlots = rootThen({"setTextAlignment", "setParagraphAlignment", "setWordWrapping",
                                           "getTextExtentU", "getFontMetrics", "setLineSpacing"});
    EXPECT_EQ(slotNames<api::ITextFormat>(&textFormat, textFormatSlots.size()), textFormatSlots);

    recording::RichTextFormat richText;
    EXPECT_EQ(slotNames<api::IRichTextFormat>(&richText, 4), rootThen({"getTextExtentU"}));
}

TEST(DrawingSlots, GeometriesAndBitmaps) {
    recording::GeometrySink sink;
    const auto sinkSlots = rootThen({"beginFigure", "endFigure", "setFillMode", "close", "addLine", "addLines",
                                     "addBezier", "addBeziers", "addQuadraticBezier", "addQuadraticBeziers",
                                     "addArc"});
    EXPECT_EQ(slotNames<api::IGeometrySink>(&sink, sinkSlots.size()), sinkSlots);

    recording::PathGeometry path;
    const auto pathSlots =
        rootThen({"getFactory", "open", "strokeContainsPoint", "fillContainsPoint", "getWidenedBounds"});
    EXPECT_EQ(slotNames<api::IPathGeometry>(&path, pathSlots.size()), pathSlots);

    recording::Bitmap bitmap;
    EXPECT_EQ(slotNames<api::IBitmap>(&bitmap, 6), rootThen({"getFactory", "getSizeU", "lockPixels"}));

    recording::BitmapPixels pixels;
    EXPECT_EQ(slotNames<api::IBitmapPixels>(&pixels, 6),
              rootThen({"getAddress", "getBytesPerRow", "getPixelFormat"}));
}

TEST(DrawingSlots, BrushSetters) {
    recording::SolidColorBrush solid;
    EXPECT_EQ(slotNames<api::ISolidColorBrush>(&solid, 5), rootThen({"getFactory", "setColor"}));

    recording::LinearGradientBrush linear;
    EXPECT_EQ(slotNames<api::ILinearGradientBrush>(&linear, 6),
              rootThen({"getFactory", "setStartPoint", "setEndPoint"}));

    recording::RadialGradientBrush radial;
    EXPECT_EQ(slotNames<api::IRadialGradientBrush>(&radial, 8),
              rootThen({"getFactory", "setCenter", "setGradientOriginOffset", "setRadiusX", "setRadiusY"}));
}

}  // namespace
