#pragma once
// The drawing factory on JUCE: one per GUI host view, owned by it, and the
// factory every object made under that view points back to.

#include "foundation/vorn_drawing_api.h"

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

namespace vorn::jucegfx {

/// Makes path geometries, stroke styles, blank and loaded bitmaps. Not counted:
/// addRef and release answer 1 and its owner decides its life.
class Factory final : public vorn::drawing::api::IFactory {
public:
    Factory() = default;
    ~Factory() = default;
    Factory(const Factory&) = delete;
    Factory& operator=(const Factory&) = delete;

    /// Answers IFactory and the root id; -2 otherwise. // [GUI thread]
    vorn::ReturnCode queryInterface(const vorn::api::Guid* iid, void** returnInterface) override;
    /// Returns 1; the owner holds the factory. // [GUI thread]
    std::int32_t addRef() override { return 1; }
    /// Returns 1; never frees the factory. // [GUI thread]
    std::int32_t release() override { return 1; }

    /// An empty even-odd path geometry. // [GUI thread]
    vorn::ReturnCode createPathGeometry(vorn::drawing::api::IPathGeometry** pathGeometry) override;
    /// A format on the installed family of that name in any case (JUCE's
    /// sans-serif for "system-ui" or an unknown family); fontFlags 1 takes the
    /// size as the height of a capital H, else as a point height. // [GUI thread]
    vorn::ReturnCode createTextFormat(const char* fontFamilyName, vorn::drawing::FontWeight fontWeight,
                                      vorn::drawing::FontStyle fontStyle, vorn::drawing::FontStretch fontStretch,
                                      float fontSize, std::int32_t fontFlags,
                                      vorn::drawing::api::ITextFormat** textFormat) override;
    /// A cleared software image, at least 1 by 1; flags 1 single-channel,
    /// flags 4 locks as 8-bit linear pixels. // [GUI thread]
    vorn::ReturnCode createImage(std::int32_t width, std::int32_t height, std::int32_t flags,
                                 vorn::drawing::api::IBitmap** returnBitmap) override;
    /// An image file, relative names from the working directory; -1 and no
    /// bitmap when it is missing or cannot be decoded. // [GUI thread]
    vorn::ReturnCode loadImageU(const char* uri, vorn::drawing::api::IBitmap** returnBitmap) override;
    /// A stroke style holding copies of the properties and dashes. // [GUI thread]
    vorn::ReturnCode createStrokeStyle(const vorn::drawing::StrokeStyleProperties* strokeStyleProperties,
                                       const float* dashes, std::int32_t dashesCount,
                                       vorn::drawing::api::IStrokeStyle** returnStrokeStyle) override;
    /// The UTF-8 name of installed font family `fontIndex`; -1 and the string
    /// untouched when there is no such family. // [GUI thread]
    vorn::ReturnCode getFontFamilyName(std::int32_t fontIndex, vorn::api::IString* returnString) override;
    /// Always 0x904. // [GUI thread]
    vorn::ReturnCode getPlatformPixelFormat(std::int32_t* returnPixelFormat) override;
    /// Markdown drawn in fonts derived from the format createTextFormat makes
    /// for the family, size and flags; -1 and no format when that fails. The
    /// two floats are not used. // [GUI thread]
    vorn::ReturnCode createRichTextFormat(const char* markdownText, float fontSize, const char* fontFamilyName,
                                          std::int32_t fontFlags, vorn::drawing::TextAlignment textAlignment,
                                          vorn::drawing::ParagraphAlignment paragraphAlignment,
                                          vorn::drawing::WordWrapping wordWrapping, float, float,
                                          vorn::drawing::api::IRichTextFormat** returnRichTextFormat) override;
    /// An offscreen target of at least 1 by 1, single-channel for flags 1;
    /// the float is not used. // [GUI thread]
    vorn::ReturnCode createCpuRenderTarget(vorn::drawing::SizeU size, std::int32_t flags,
                                           vorn::drawing::api::IBitmapRenderTarget** returnBitmapRenderTarget,
                                           float) override;

    /// The installed font families, asked of JUCE while none are known. // [GUI thread]
    const juce::StringArray& fontFamilies();

private:
    juce::String typefaceFor(const char* fontFamilyName);

    juce::StringArray fontFamilies_;
};

}  // namespace vorn::jucegfx
