#include "frontend-juce/JuceFactory.h"

#include "foundation/generic_graphics.h"
#include "frontend-juce/JuceBitmap.h"
#include "frontend-juce/JucePathGeometry.h"
#include "frontend-juce/PixelConversion.h"

#include <algorithm>

namespace vorn::jucegfx {

using vorn::ReturnCode;
using vorn::ReturnCodes::Fail;
using vorn::ReturnCodes::NoSupport;
using vorn::ReturnCodes::Ok;
namespace api = vorn::drawing::api;
namespace drawing = vorn::drawing;

namespace {

constexpr std::int32_t kSingleChannel = 1;
constexpr std::int32_t kEightBitPixels = 4;

}  // namespace

ReturnCode Factory::queryInterface(const vorn::api::Guid* iid, void** returnInterface) {
    return vorn::answerQuery<api::IFactory>(this, *iid, returnInterface);
}

ReturnCode Factory::createPathGeometry(api::IPathGeometry** pathGeometry) {
    *pathGeometry = new PathGeometry(this);
    return Ok;
}

ReturnCode Factory::createTextFormat(const char*, drawing::FontWeight, drawing::FontStyle, drawing::FontStretch,
                                     float, std::int32_t, api::ITextFormat** textFormat) {
    *textFormat = nullptr;
    return NoSupport;
}

ReturnCode Factory::createImage(std::int32_t width, std::int32_t height, std::int32_t flags,
                                api::IBitmap** returnBitmap) {
    const auto format = (flags & kSingleChannel) != 0 ? juce::Image::SingleChannel : juce::Image::ARGB;
    juce::Image image(format, std::max(width, 1), std::max(height, 1), true, juce::SoftwareImageType());
    *returnBitmap = new Bitmap(this, std::move(image), (flags & kEightBitPixels) != 0);
    return Ok;
}

ReturnCode Factory::loadImageU(const char* uri, api::IBitmap** returnBitmap) {
    *returnBitmap = nullptr;
    if (uri == nullptr)
        return Fail;
    const juce::String path = juce::String::fromUTF8(uri);
    const juce::File file = juce::File::isAbsolutePath(path)
                                ? juce::File(path)
                                : juce::File::getCurrentWorkingDirectory().getChildFile(path);
    if (!file.existsAsFile())
        return Fail;
    juce::Image image = juce::ImageFileFormat::loadFrom(file);
    if (!image.isValid())
        return Fail;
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
    if (fontFamilies_.isEmpty())
        fontFamilies_ = juce::Font::findAllTypefaceNames();
    return fontFamilies_;
}

ReturnCode Factory::getFontFamilyName(std::int32_t fontIndex, vorn::api::IString* returnString) {
    const juce::StringArray& names = fontFamilies();
    if (fontIndex < 0 || fontIndex >= names.size())
        return Fail;
    const juce::String& name = names[fontIndex];
    return returnString->setData(name.toRawUTF8(), static_cast<std::int32_t>(name.getNumBytesAsUTF8()));
}

ReturnCode Factory::getPlatformPixelFormat(std::int32_t* returnPixelFormat) {
    *returnPixelFormat = PixelFormats::Bgra8Linear;
    return Ok;
}

ReturnCode Factory::createRichTextFormat(const char*, float, const char*, std::int32_t, drawing::TextAlignment,
                                         drawing::ParagraphAlignment, drawing::WordWrapping, float, float,
                                         api::IRichTextFormat** returnRichTextFormat) {
    *returnRichTextFormat = nullptr;
    return NoSupport;
}

ReturnCode Factory::createCpuRenderTarget(drawing::SizeU, std::int32_t,
                                          api::IBitmapRenderTarget** returnBitmapRenderTarget, float) {
    *returnBitmapRenderTarget = nullptr;
    return NoSupport;
}

}  // namespace vorn::jucegfx
