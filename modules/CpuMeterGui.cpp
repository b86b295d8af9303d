/*
 * Draws a level bar with a text read-out and asks for new frames from a repeating timer. OnTimer
 * just invalidates; the drawing and the decay of level both happen in OnRender, so the bar falls
 * with frames drawn, not with time passed. Font and brush are requested again in each OnRender
 * call: without a text format only the read-out is left out, while without a brush the call fails.
 */
#include "modules/CpuMeterGui.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "sdk/mvsdk_register.h"

namespace
{
const char* const cpuMeterXml = R"XML(<?xml version="1.0" encoding="UTF-8"?>
<PluginList>
  <Plugin id="MV CPU Meter" name="CPU Meter" category="Debug">
    <GUI graphicsApi="VornGui" />
  </Plugin>
</PluginList>
)XML";

const bool registered = mvsdk::Register<CpuMeterGui>::withXml(cpuMeterXml);
} // namespace

void mv_static_library_init_CpuMeterGui()
{
    (void)registered;
}

CpuMeterGui::CpuMeterGui()
{
    StartTimer(20);
}

bool CpuMeterGui::OnTimer()
{
    invalidateAll();
    return true;
}

vorn::ReturnCode CpuMeterGui::OnRender(VornDrawing_API::IMpDeviceContext* drawingContext)
{
    using namespace VornDrawing_API;
    const auto context = olderContext(drawingContext);
    if (!context)
        return vorn::ReturnCodes::Fail;
    const MP1_RECT& rect = getRect();
    const float width = rect.right - rect.left;
    const float height = rect.bottom - rect.top;
    // Paired with the pop at the end; a return between the two would leave the clip on the
    // context.
    context->PushAxisAlignedClip(&rect);

    vorn_sdk::CountedPtr<IMpTextFormat> format;
    IMpFactory* rawFactory = nullptr;
    if (getGuiHost() && getGuiHost()->GetDrawingFactory(&rawFactory) == vorn::ReturnCodes::Ok && rawFactory)
    {
        const auto factory = vorn_sdk::CountedPtr<IMpFactory>::adopt(rawFactory);
        IMpTextFormat* rawFormat = nullptr;
        if (factory->CreateTextFormat("Arial", nullptr, 400, 0, 5, 12.0f, nullptr, &rawFormat) ==
            vorn::ReturnCodes::Ok)
            format = vorn_sdk::CountedPtr<IMpTextFormat>::adopt(rawFormat);
    }

    const auto brush = solidBrush(*context.get(), srgbColour(0, 128, 0));
    if (brush)
    {
        // The level decays towards 0 between feeds; an overload shows red and full.
        float shown = std::max(std::min(level, 2.0f) - 0.001f - 0.01f, 0.0f);
        MP1_COLOR barColour = srgbColour(0, 128, 0);
        if (shown > 1.0f)
        {
            barColour = srgbColour(255, 0, 0);
            shown = 1.0f;
        }
        brush->SetColor(&barColour);
        // Storing the clamped value carries the decay over to the next frame: a level of 1.5 gives
        // 1.489, shows red and is stored as 1.0, and the next frame gives 0.989 in green.
        level = shown;

        // The y axis runs downwards, so a higher level moves the top edge up: a level of 0.25 in a
        // height of 100 puts it at 75.
        const MP1_RECT bar{0.0f, (1.0f - level) * height, width, height};
        context->FillRectangle(&bar, brush.get());
        const MP1_COLOR peakColour = srgbColour(0, 255, 0);
        brush->SetColor(&peakColour);
        const MP1_RECT peak{0.0f, height, width, height};
        context->FillRectangle(&peak, brush.get());

        if (format)
        {
            char text[32];
            std::snprintf(text, sizeof text, "%0.1f", 0.0);
            const MP1_COLOR black = srgbColour(0, 0, 0);
            brush->SetColor(&black);
            const MP1_RECT textRect{10.0f, height - 20.0f, 10010.0f, height - 20.0f + 10000.0f};
            context->DrawTextU(text, static_cast<int32_t>(std::strlen(text)), format.get(), &textRect, brush.get(), 0);
        }
    }
    context->PopAxisAlignedClip();
    return brush ? vorn::ReturnCodes::Ok : vorn::ReturnCodes::Fail;
}
