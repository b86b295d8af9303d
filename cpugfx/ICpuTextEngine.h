#pragma once
// The renderer's text hook: the factory and the render targets hand text
// requests to the engine wired in here, so the renderer itself knows nothing
// of fonts.

#include "foundation/vorn_drawing_api.h"

#include <cstdint>

namespace vorn::cpugfx {

class ICpuTextEngine {
public:
    virtual ~ICpuTextEngine() = default;

    /// As IFactory::createTextFormat.
    virtual ReturnCode createTextFormat(const char* fontFamilyName, drawing::FontWeight fontWeight,
                                        drawing::FontStyle fontStyle, drawing::FontStretch fontStretch, float fontSize,
                                        std::int32_t fontFlags, drawing::api::ITextFormat** textFormat) = 0;
    /// Draws `length` bytes of UTF-8 text laid out in `layoutRect` with `brush`.
    virtual ReturnCode drawText(drawing::api::IDeviceContext* context, drawing::api::ITextFormat* format,
                                const char* text, std::int32_t length, const drawing::Rect& layoutRect,
                                drawing::api::IBrush* brush, std::int32_t options) = 0;
};

}  // namespace vorn::cpugfx
