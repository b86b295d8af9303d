#pragma once

// "CPU Meter": a debugging panel element that redraws itself every 20 ms and
// shows a bar with a read-out. Nothing feeds it a level, so it shows "0.0" and
// an empty bar.

#include "foundation/TimerManager.h"
#include "sdk/MpGuiGfxBase.h"

/// Link anchor of this file (see registry/ModuleAnchors.h).
void mv_static_library_init_CpuMeterGui();

class CpuMeterGui : public vorn_gui::MpGuiGfxBase, public mv_sdk::TimerClient
{
public:
    /// Starts the 20 ms timer. [GUI thread]
    CpuMeterGui();

    /// Asks for a redraw of the whole module; keeps running. [GUI thread]
    bool OnTimer() override;
    /// Draws the bar and the read-out inside the module's rectangle. [GUI thread]
    vorn::ReturnCode OnRender(VornDrawing_API::IMpDeviceContext* drawingContext) override;

    /// The bar's height as a fraction of the module's. [GUI thread]
    float getLevel() const { return level; }

private:
    float level = 0.0f;
};
