/*
 * Registers the two jack views and implements the size, hit area and drawing they share. All of it
 * works in a 20 by 20 box centred on (10, 10). OnRender paints disc, hole and rim with one
 * recoloured brush, then strokes the outline that hexagon() builds from the radius and the host's
 * handle. A missing outline leaves the rest of the jack drawn, while a missing context or brush
 * fails the render.
 */
#include "modules/PatchPointsGui.h"

#include <cmath>
#include <numbers>

#include "sdk/mvsdk_register.h"

namespace
{
// The descriptions are registered with the audio parts; these are their GUI parts.
const bool registeredIn = mvsdk::Register<PatchPointsGuiIn>::withId(L"MV Patch Point in");
const bool registeredOut = mvsdk::Register<PatchPointsGui>::withId(L"MV Patch Point out");

constexpr float centre = 10.0f;

using namespace VornDrawing_API;

// A closed hexagon of the jack's radius; null when the context's factory makes no path.
vorn_sdk::CountedPtr<IMpPathGeometry> hexagon(IMpDeviceContext& context, float radius, int32_t handle)
{
    IMpFactory* factory = nullptr;
    context.GetFactory(&factory); // no reference of ours
    IMpPathGeometry* rawGeometry = nullptr;
    if (!factory || factory->CreatePathGeometry(&rawGeometry) != vorn::ReturnCodes::Ok || !rawGeometry)
        return {};
    auto geometry = vorn_sdk::CountedPtr<IMpPathGeometry>::adopt(rawGeometry);
    IMpGeometrySink* rawSink = nullptr;
    if (geometry->Open(&rawSink) != vorn::ReturnCodes::Ok || !rawSink)
        return {};
    auto sink = vorn_sdk::CountedPtr<IMpGeometrySink>::adopt(rawSink);
    auto sink2 = vorn_sdk::queryCounted<IMpGeometrySink2>(sink.get(), IMpGeometrySink2::guid);

    // The handle turns each jack a little differently, so neighbours do not look alike.
    const double turn = handle * 0.0001;
    // Six corners lie 60 degrees apart. With radius 9 and handle 0 the first is (10, 19) and the
    // second about (17.8, 14.5); handle 1000 turns them all by 0.1 radian, about 5.7 degrees.
    for (int k = 0; k < 6; ++k)
    {
        const double angle = k * 2.0 * std::numbers::pi / 6.0 + turn;
        const MP1_POINT vertex{centre + radius * static_cast<float>(std::sin(angle)),
                               centre + radius * static_cast<float>(std::cos(angle))};
        if (k == 0)
            sink->BeginFigure(vertex, 0 /* filled */);
        else if (sink2)
            sink2->AddLine(vertex);
        else
            sink->AddLines(&vertex, 1);
    }
    // Five lines join the six corners, so closing the figure adds the sixth side. The sink must be
    // closed before the path can be drawn.
    sink->EndFigure(1 /* closed */);
    sink->Close();
    return geometry;
}
} // namespace

// A call from outside makes the linker keep this object file, and with it the registrations above.
void mv_static_library_init_PatchPointsGui()
{
    (void)registeredIn;
    (void)registeredOut;
}

vorn::ReturnCode PatchPointsGui::measure(VornDrawing_API::MP1_SIZE /*availableSize*/,
                                         VornDrawing_API::MP1_SIZE* returnDesiredSize)
{
    returnDesiredSize->width = 20.0f;
    returnDesiredSize->height = 20.0f;
    return vorn::ReturnCodes::Ok;
}

vorn::ReturnCode PatchPointsGui::hitTest(VornDrawing_API::MP1_POINT point)
{
    // Comparing squares avoids a root. The edge counts as inside: (19, 10) gives 81 and hits, (17,
    // 17) gives 98 and misses.
    const float dx = point.x - centre;
    const float dy = point.y - centre;
    return dx * dx + dy * dy <= radius * radius ? vorn::ReturnCodes::Ok : vorn::ReturnCodes::Fail;
}

vorn::ReturnCode PatchPointsGui::OnRender(IMpDeviceContext* drawingContext)
{
    const auto context = olderContext(drawingContext);
    if (!context)
        return vorn::ReturnCodes::Fail;
    const auto grey = [](uint8_t code) { return srgbColour(code, code, code); };
    const auto brush = solidBrush(*context.get(), grey(255));
    if (!brush)
        return vorn::ReturnCodes::Fail;

    const MP1_ELLIPSE disc{{centre, centre}, 9.0f, 9.0f};
    context->FillEllipse(&disc, brush.get());

    const MP1_COLOR black = grey(0);
    brush->SetColor(&black);
    const MP1_ELLIPSE hole{{centre, centre}, 5.0f, 5.0f};
    context->FillEllipse(&hole, brush.get());

    const MP1_COLOR rimColour = grey(128);
    brush->SetColor(&rimColour);
    // A stroke of width 1 centred on radius 9.5 covers 9 to 10, so it starts at the disc's edge
    // and just reaches the edge of the box.
    const MP1_ELLIPSE rim{{centre, centre}, 9.5f, 9.5f};
    context->DrawEllipse(&rim, brush.get(), 1.0f, nullptr);

    // Stays 0 without a host or when the host gives no handle, which leaves the hexagon unturned.
    int32_t handle = 0;
    int32_t hostHandle = 0;
    if (uiHost.host2 && uiHost.host2->getHandle(hostHandle) == vorn::ReturnCodes::Ok)
        handle = hostHandle;
    if (const auto outline = hexagon(*context.get(), radius, handle))
    {
        const MP1_COLOR outlineColour = grey(100);
        brush->SetColor(&outlineColour);
        context->DrawGeometry(outline.get(), brush.get(), 1.0f, nullptr);
    }
    return vorn::ReturnCodes::Ok;
}
