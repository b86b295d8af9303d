#pragma once

// The jacks of the patch points on the panel: a white disc with a black centre,
// a grey rim and a hexagon turned a little by the module's handle, so that
// neighbouring jacks do not look stamped from one die. A cable may start or
// end wherever the disc is.

#include "sdk/MpGuiGfxBase.h"

/// Link anchor of this file (see registry/ModuleAnchors.h).
void mv_static_library_init_PatchPointsGui();

/// The jack of "MV Patch Point out".
class PatchPointsGui : public vorn_gui::MpGuiGfxBase
{
public:
    /// A jack of radius 9. [GUI thread]
    PatchPointsGui() = default;

    /// Always 20 by 20. [GUI thread]
    vorn::ReturnCode measure(VornDrawing_API::MP1_SIZE availableSize,
                             VornDrawing_API::MP1_SIZE* returnDesiredSize) override;
    /// 0 inside the disc around (10, 10), -1 outside. [GUI thread]
    vorn::ReturnCode hitTest(VornDrawing_API::MP1_POINT point) override;
    /// Draws the jack; -1 when the context is not an older drawing context. [GUI thread]
    vorn::ReturnCode OnRender(VornDrawing_API::IMpDeviceContext* drawingContext) override;

protected:
    float radius = 9.0f;
};

/// The jack of "MV Patch Point in": looks and behaves as the output's.
class PatchPointsGuiIn : public PatchPointsGui
{
};
