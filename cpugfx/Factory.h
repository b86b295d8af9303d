#pragma once
// The drawing factory of the CPU renderer. Its owner keeps it as a plain
// member for longer than anything made from it, so it counts no references.

#include "cpugfx/ICpuTextEngine.h"
#include "cpugfx/ImageDecode.h"
#include "foundation/vorn_drawing_api.h"

#include <filesystem>
#include <functional>

namespace vorn::cpugfx {

class Factory final : public drawing::api::IFactory {
public:
    /// Answered only by this factory, with itself, uncounted.
    static constexpr api::Guid cpuFactoryId{0x5E0C1A77, 0x2B41, 0x4D6E, {0x9A, 0x13, 0x7C, 0x50, 0xE2, 0x8B, 0x44, 0x06}};

    /// Fills a DecodedImage from a file; true on success. Empty: no decoder.
    std::function<bool(const std::filesystem::path&, drawing::DecodedImage&)> imageFileDecoder;
    /// Where text requests go; not owned; null: no text.
    ICpuTextEngine* textEngine = nullptr;

    /// IFactory and the root id, uncounted; -2 otherwise.
    ReturnCode queryInterface(const api::Guid* iid, void** returnInterface) override;
    /// 1: not counted.
    std::int32_t addRef() override { return 1; }
    /// 1: not counted.
    std::int32_t release() override { return 1; }

    /// An empty path geometry; 0.
    ReturnCode createPathGeometry(drawing::api::IPathGeometry** pathGeometry) override;
    /// Forwarded to the text engine; -2 without one.
    ReturnCode createTextFormat(const char* fontFamilyName, drawing::FontWeight fontWeight,
                                drawing::FontStyle fontStyle, drawing::FontStretch fontStretch, float fontSize,
                                std::int32_t fontFlags, drawing::api::ITextFormat** textFormat) override;
    /// A zeroed bitmap of the kind the flags ask for, sides at least 1; -1 with
    /// a null result past the image limits or out of memory.
    ReturnCode createImage(std::int32_t width, std::int32_t height, std::int32_t flags,
                           drawing::api::IBitmap** returnBitmap) override;
    /// A half-float bitmap decoded from the file at the UTF-8 path; -2 without
    /// a decoder or a path, -1 when decoding or building fails.
    ReturnCode loadImageU(const char* uri, drawing::api::IBitmap** returnBitmap) override;
    /// A stroke style holding a copy of the properties and of `dashesCount`
    /// dashes; -2 without properties.
    ReturnCode createStrokeStyle(const drawing::StrokeStyleProperties* strokeStyleProperties, const float* dashes,
                                 std::int32_t dashesCount, drawing::api::IStrokeStyle** returnStrokeStyle) override;
    /// -2: this renderer lists no font families.
    ReturnCode getFontFamilyName(std::int32_t fontIndex, vorn::api::IString* returnString) override;
    /// 0x208, half-float RGBA; 0.
    ReturnCode getPlatformPixelFormat(std::int32_t* returnPixelFormat) override;
    /// -2: no rich text in this renderer.
    ReturnCode createRichTextFormat(const char* markdownText, float fontSize, const char* fontFamilyName,
                                    std::int32_t fontFlags, drawing::TextAlignment textAlignment,
                                    drawing::ParagraphAlignment paragraphAlignment,
                                    drawing::WordWrapping wordWrapping, float, float,
                                    drawing::api::IRichTextFormat** returnRichTextFormat) override;
    /// A render target of `size` pixels (each side at least 1) of the kind the
    /// flags ask for; -1 with a null result past the image limits or out of memory.
    ReturnCode createCpuRenderTarget(drawing::SizeU size, std::int32_t flags,
                                     drawing::api::IBitmapRenderTarget** returnBitmapRenderTarget, float) override;
};

}  // namespace vorn::cpugfx
