/*
 * Creates the drawing objects a view works with and hands them back through out-parameters, with a
 * ReturnCode for the outcome. Path geometries, bitmaps, stroke styles and render targets receive a
 * pointer to the factory, so it has to outlive their use of it; a text format receives only its
 * finished font. The one piece of state is the cached list of installed families, which serves
 * both the match by name for text formats and the lookup by index.
 */
#include "frontend-juce/JuceFactory.h"

#include "foundation/generic_graphics.h"
#include "frontend-juce/InstalledFonts.h"
#include "frontend-juce/JuceBitmap.h"
#include "frontend-juce/JuceGraphicsContext.h"
#include "frontend-juce/JucePathGeometry.h"
#include "frontend-juce/JuceTextFormat.h"
#include "frontend-juce/PixelConversion.h"

#include <algorithm>
#include <climits>

namespace vorn::jucegfx {

using vorn::ReturnCode;
using vorn::ReturnCodes::Fail;
using vorn::ReturnCodes::Ok;
namespace api = vorn::drawing::api;
namespace drawing = vorn::drawing;

namespace {

// A bit of fontFlags, tested with a mask, so other bits may be set beside it.
constexpr std::int32_t kSizeIsCapHeight = 1;

// Stretch 5 and unknown values fall to the default of 1.0, which leaves the font alone. A stretch
// of 3, for example, sets glyphs at 0.75 of their normal width.
float horizontalScale(drawing::FontStretch stretch) noexcept {
    switch (static_cast<std::int32_t>(stretch)) {
    case 1: return 0.5f;
    case 2: return 0.625f;
    case 3: return 0.75f;
    case 4: return 0.875f;
    case 6: return 1.125f;
    case 7: return 1.25f;
    case 8: return 1.5f;
    case 9: return 2.0f;
    default: return 1.0f;
    }
}

// Brings an unsigned size into int range before the cast: 0 becomes 1, and 3000000000 becomes
// INT_MAX instead of turning negative.
int imageExtent(std::uint32_t size) noexcept {
    return size < 1 ? 1 : static_cast<int>(std::min<std::uint32_t>(size, INT_MAX));
}

}  // namespace

ReturnCode Factory::queryInterface(const vorn::api::Guid* iid, void** returnInterface) {
    return vorn::answerQuery<api::IFactory>(this, *iid, returnInterface);
}

ReturnCode Factory::createPathGeometry(api::IPathGeometry** pathGeometry) {
    *pathGeometry = new PathGeometry(this);
    return Ok;
}

// Answers with the installed spelling rather than the caller's, and treats a null name as an empty
// one.
juce::String Factory::typefaceFor(const char* fontFamilyName) {
    const juce::String family = juce::String::fromUTF8(fontFamilyName != nullptr ? fontFamilyName : "");
    if (family.equalsIgnoreCase("system-ui"))
        return juce::Font::getDefaultSansSerifFontName();
    for (const juce::String& installed : fontFamilies())
        if (installed.equalsIgnoreCase(family))
            return installed;
    return juce::Font::getDefaultSansSerifFontName();
}

ReturnCode Factory::createTextFormat(const char* fontFamilyName, drawing::FontWeight fontWeight,
                                     drawing::FontStyle fontStyle, drawing::FontStretch fontStretch, float fontSize,
                                     std::int32_t fontFlags, api::ITextFormat** textFormat) {
    *textFormat = nullptr;
    int styleFlags = juce::Font::plain;
    // 600 is the lowest weight drawn bold; no other weight steps are told apart.
    if (static_cast<std::int32_t>(fontWeight) > 599)
        styleFlags |= juce::Font::bold;
    if (fontStyle == drawing::FontStyle::Oblique || fontStyle == drawing::FontStyle::Italic)
        styleFlags |= juce::Font::italic;
    // The height of 100 is only a reference for measuring; both branches below replace it.
    juce::Font font(typefaceFor(fontFamilyName), 100.0f, styleFlags);

    if ((fontFlags & kSizeIsCapHeight) != 0) {
        // Sized so that a capital H is fontSize pixels tall.
        const float capHeight = measureGlyphTop(font, "H");
        // Cap height grows in proportion to font height, so one measurement is enough: if H is 70
        // tall at height 100 and fontSize is 14, the height becomes 100 * 14 / 70 = 20. Without a
        // measurable H, fontSize is used directly, which avoids dividing by zero.
        const float size = capHeight > 0.0f ? 100.0f * fontSize / capHeight : fontSize;
        font = font.withHeight(size);
    } else {
        font = font.withPointHeight(fontSize);
    }
    const float scale = horizontalScale(fontStretch);
    if (scale != 1.0f)
        font = font.withHorizontalScale(scale);

    *textFormat = new TextFormat(std::move(font));
    return Ok;
}

ReturnCode Factory::createImage(std::int32_t width, std::int32_t height, std::int32_t flags,
                                api::IBitmap** returnBitmap) {
    *returnBitmap = new Bitmap(this, blankImage(width, height, flags), (flags & kEightBitPixelLocks) != 0);
    return Ok;
}

ReturnCode Factory::loadImageU(const char* uri, api::IBitmap** returnBitmap) {
    *returnBitmap = nullptr;
    if (uri == nullptr)
        return Fail;
    const juce::String path = juce::String::fromUTF8(uri);
    // juce::File expects an absolute path, so a relative one is resolved through getChildFile.
    const juce::File file = juce::File::isAbsolutePath(path)
                                ? juce::File(path)
                                : juce::File::getCurrentWorkingDirectory().getChildFile(path);
    if (!file.existsAsFile())
        return Fail;
    juce::Image image = juce::ImageFileFormat::loadFrom(file);
    if (!image.isValid())
        return Fail;
    // Files can decode to other layouts, such as RGB without alpha; converting gives the Bitmap
    // the same format whatever the file.
    if (image.getFormat() != juce::Image::ARGB)
        image = image.convertedToFormat(juce::Image::ARGB);
    *returnBitmap = new Bitmap(this, std::move(image), false);
    return Ok;
}

ReturnCode Factory::createStrokeStyle(const drawing::StrokeStyleProperties* strokeStyleProperties,
                                      const float* dashes, std::int32_t dashesCount,
                                      api::IStrokeStyle** returnStrokeStyle) {
    const drawing::StrokeStyleProperties properties =
        strokeStyleProperties != nullptr ? *strokeStyleProperties : drawing::StrokeStyleProperties{};
    *returnStrokeStyle = new mv::generic_graphics::StrokeStyle(this, properties, dashes, dashesCount);
    return Ok;
}

const juce::StringArray& Factory::fontFamilies() {
    // An empty answer is not kept, so the next call asks again. Once names are there the list
    // stays fixed, and an index keeps naming the same family.
    if (fontFamilies_.isEmpty())
        fontFamilies_ = InstalledFonts::instance().familyNames();
    return fontFamilies_;
}

ReturnCode Factory::getFontFamilyName(std::int32_t fontIndex, vorn::api::IString* returnString) {
    const juce::StringArray& names = fontFamilies();
    if (fontIndex < 0 || fontIndex >= names.size())
        return Fail;
    const juce::String& name = names[fontIndex];
    // The byte count leaves out the terminating zero.
    return returnString->setData(name.toRawUTF8(), static_cast<std::int32_t>(name.getNumBytesAsUTF8()));
}

ReturnCode Factory::getPlatformPixelFormat(std::int32_t* returnPixelFormat) {
    *returnPixelFormat = PixelFormats::Bgra8Linear;
    return Ok;
}

ReturnCode Factory::createCpuRenderTarget(drawing::SizeU size, std::int32_t flags,
                                          api::IBitmapRenderTarget** returnBitmapRenderTarget, float) {
    *returnBitmapRenderTarget =
        new BitmapRenderTarget(this, imageExtent(size.width), imageExtent(size.height), flags);
    return Ok;
}

}  // namespace vorn::jucegfx
