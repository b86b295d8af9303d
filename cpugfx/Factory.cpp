/*
 * Creates the CPU renderer's objects and reports the outcome as a return code, with the object
 * itself in an out pointer. Geometries, bitmaps, stroke styles and render targets are handed this
 * factory's address when they are built. Text formats and image decoding depend on the engine and
 * decoder set on the factory, and without them those calls answer NoSupport. Where a creation is
 * refused here, the out pointer is left null.
 */
#include "cpugfx/Factory.h"

#include "cpugfx/Bitmap.h"
#include "cpugfx/PathGeometry.h"
#include "cpugfx/ImageLimits.h"
#include "cpugfx/PixelKind.h"
#include "cpugfx/RenderTarget.h"
#include "foundation/generic_graphics.h"

#include <exception>
#include <new>

namespace vorn::cpugfx {

namespace api = vorn::drawing::api;

// The cast fixes which address goes into the void pointer: whichever of the three ids was asked
// for, the caller gets an IFactory pointer and must read it back as one.
ReturnCode Factory::queryInterface(const api::Guid* iid, void** returnInterface) {
    *returnInterface = nullptr;
    if (*iid == api::IFactory::guid || *iid == vorn::api::IUnknown::guid || *iid == cpuFactoryId) {
        *returnInterface = static_cast<api::IFactory*>(this);
        return ReturnCodes::Ok;
    }
    return ReturnCodes::NoSupport;
}

ReturnCode Factory::createPathGeometry(api::IPathGeometry** pathGeometry) {
    *pathGeometry = new PathGeometry(this);
    return ReturnCodes::Ok;
}

// The out pointer is cleared first, so it is null when there is no engine; otherwise the engine's
// own code is passed on unchanged.
ReturnCode Factory::createTextFormat(const char* fontFamilyName, drawing::FontWeight fontWeight,
                                     drawing::FontStyle fontStyle, drawing::FontStretch fontStretch, float fontSize,
                                     std::int32_t fontFlags, api::ITextFormat** textFormat) {
    *textFormat = nullptr;
    if (textEngine == nullptr)
        return ReturnCodes::NoSupport;
    return textEngine->createTextFormat(fontFamilyName, fontWeight, fontStyle, fontStretch, fontSize, fontFlags,
                                        textFormat);
}

// Bitmap::create signals failure by a null pointer only, which is turned into Fail here.
ReturnCode Factory::createImage(std::int32_t width, std::int32_t height, std::int32_t flags,
                                api::IBitmap** returnBitmap) {
    *returnBitmap = Bitmap::create(this, width, height, pixelKindFromFlags(flags));
    return *returnBitmap != nullptr ? ReturnCodes::Ok : ReturnCodes::Fail;
}

// Decodes into a temporary image, checks its size against its buffer and the side limit, and only
// then builds the bitmap.
ReturnCode Factory::loadImageU(const char* uri, api::IBitmap** returnBitmap) {
    *returnBitmap = nullptr;
    if (!imageFileDecoder || uri == nullptr)
        return ReturnCodes::NoSupport;
    // The decoder is a replaceable callback and may throw, as may the path conversion and the
    // allocations; standard exceptions end here as Fail.
    try {
        drawing::DecodedImage image;
        // Zero sides are refused before the width is used as a divisor below. Dividing there also
        // avoids overflow in width * height * 4: a 10 by 3 image with 120 elements has 120 / 4 /
        // 10 = 3 rows and passes, while 119 gives 2 and fails.
        if (!imageFileDecoder(std::filesystem::path(uri), image) || image.width == 0 || image.height == 0)
            return ReturnCodes::Fail;
        // A decoder other than ours may hand back a short buffer.
        if (image.pixels.size() / 4 / image.width < image.height)
            return ReturnCodes::Fail;
        // Compared as unsigned, so a side too large for int32 is refused before the casts below
        // could make it negative.
        if (image.width > static_cast<std::uint32_t>(kMaxImageSide) ||
            image.height > static_cast<std::uint32_t>(kMaxImageSide))
            return ReturnCodes::Fail;
        Bitmap* bitmap = Bitmap::create(this, static_cast<std::int32_t>(image.width),
                                        static_cast<std::int32_t>(image.height), kKindHalfRgba);
        if (bitmap == nullptr)
            return ReturnCodes::Fail;
        // Runs before the result is stored, so an exception here still leaves the caller with
        // null.
        drawing::writeDecodedImage(*bitmap, image);
        *returnBitmap = bitmap;
        return ReturnCodes::Ok;
    } catch (const std::exception&) {
        return ReturnCodes::Fail;
    }
}

// No properties means NoSupport, while running out of memory means Fail; the result is null in
// both cases, as it is assigned only once construction succeeds.
ReturnCode Factory::createStrokeStyle(const drawing::StrokeStyleProperties* strokeStyleProperties,
                                      const float* dashes, std::int32_t dashesCount,
                                      api::IStrokeStyle** returnStrokeStyle) {
    *returnStrokeStyle = nullptr;
    if (strokeStyleProperties == nullptr)
        return ReturnCodes::NoSupport;
    try {
        *returnStrokeStyle =
            new mv::generic_graphics::StrokeStyle(this, *strokeStyleProperties, dashes, dashesCount);
    } catch (const std::bad_alloc&) {
        return ReturnCodes::Fail;
    }
    return ReturnCodes::Ok;
}

// The string is left untouched, so callers must go by the return code.
ReturnCode Factory::getFontFamilyName(std::int32_t, vorn::api::IString*) {
    return ReturnCodes::NoSupport;
}

// The same pixel kind that loadImageU gives its bitmaps.
ReturnCode Factory::getPlatformPixelFormat(std::int32_t* returnPixelFormat) {
    *returnPixelFormat = static_cast<std::int32_t>(kKindHalfRgba);
    return ReturnCodes::Ok;
}

ReturnCode Factory::createRichTextFormat(const char*, float, const char*, std::int32_t, drawing::TextAlignment,
                                         drawing::ParagraphAlignment, drawing::WordWrapping, float, float,
                                         api::IRichTextFormat** returnRichTextFormat) {
    *returnRichTextFormat = nullptr;
    return ReturnCodes::NoSupport;
}

// The flags go to RenderTarget::create as they are, whereas createImage first maps them to a pixel
// kind. The trailing float is ignored.
ReturnCode Factory::createCpuRenderTarget(drawing::SizeU size, std::int32_t flags,
                                          api::IBitmapRenderTarget** returnBitmapRenderTarget, float) {
    *returnBitmapRenderTarget = RenderTarget::create(this, size.width, size.height, flags);
    return *returnBitmapRenderTarget != nullptr ? ReturnCodes::Ok : ReturnCodes::Fail;
}

}  // namespace vorn::cpugfx
