// The colour dialog's drawing (2,304 square cells, 96 bands, outlines, markers and
// buttons) beside cairo's image backend filling the same shapes at 316 × 316. The
// dialog should take no longer than cairo.

#include "cpugfx/Factory.h"
#include "cpugfx/RenderTarget.h"
#include "frontend-wayland/window/Connection.h"
#include "frontend-wayland/window/InputDispatch.h"
#include "frontend-wayland/window/WaylandColorDialog.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <array>

namespace {

using vorn::wayland::WaylandColorDialog;

// The dialog is built once, outside the timed loop, but the render target is made and released in
// each pass. Target creation is therefore part of the measured time, as surface creation is in the
// cairo benchmark.
void BM_ColourDialogDraw(benchmark::State& state)
{
    vorn::wayland::Connection connection;
    vorn::wayland::InputDispatch input;
    vorn::cpugfx::Factory factory;
    // Given back with release() after the loop, not deleted, and while connection, input and
    // factory still exist.
    auto* dialog = new WaylandColorDialog(connection, input, nullptr, factory, nullptr, {0.2f, 0.6f, 0.9f, 0.7f});
    for (auto _ : state) {
        vorn::drawing::api::IBitmapRenderTarget* made = nullptr;
        factory.createCpuRenderTarget({316, 316}, 0, &made, 0.0f);
        // The cast gives null both when nothing was made and when the target is of another type,
        // so one test covers the two.
        auto* target = dynamic_cast<vorn::cpugfx::RenderTarget*>(made);
        if (target == nullptr) {
            state.SkipWithError("no render target");
            // Breaking instead of returning lets control reach dialog->release().
            break;
        }
        target->beginDraw();
        dialog->draw(*target);
        target->endDraw();
        benchmark::DoNotOptimize(target->bitmap().data());
        target->release();
    }
    dialog->release();
}
BENCHMARK(BM_ColourDialogDraw)->Unit(benchmark::kMillisecond);

void BM_CairoSameShapes(benchmark::State& state)
{
    const double cw = 200.0 / 48, ch = 200.0 / 48;
    for (auto _ : state) {
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 316, 316);
        cairo_t* cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 0.16, 0.17, 0.19);
        cairo_paint(cr);
        for (int j = 0; j < 48; ++j)
            for (int k = 0; k < 48; ++k) {
                // Colour is taken at the cell's centre: red runs from 0.5/48 to 47.5/48 across,
                // and green falls by the same steps going down.
                cairo_set_source_rgb(cr, (k + 0.5) / 48, 1.0 - (j + 0.5) / 48, 0.3);
                const double left = 20 + k * cw, top = 20 + j * ch;
                cairo_move_to(cr, left, top);
                // Cells reach one pixel past their step, so neighbours overlap: the first spans 20
                // to 25.17 and the second starts at 24.17. Without this, antialiased edges at
                // fractional positions would let the background show through as seams.
                cairo_line_to(cr, left + cw + 1, top);
                cairo_line_to(cr, left + cw + 1, top + ch + 1);
                cairo_line_to(cr, left, top + ch + 1);
                cairo_close_path(cr);
                cairo_fill(cr);
            }
        for (int n = 0; n < 48; ++n) {
            cairo_set_source_rgb(cr, n / 48.0, 0.5, 1.0 - n / 48.0);
            cairo_rectangle(cr, 232, 20 + n * ch, 26, ch + 1);
            cairo_fill(cr);
            // Bit 2 of n flips after four rows, so rows 0 to 3 use 0.75, rows 4 to 7 use 0.55, and
            // so on.
            cairo_set_source_rgb(cr, (n & 4) != 0 ? 0.55 : 0.75, 0.6, 0.6);
            cairo_rectangle(cr, 270, 20 + n * ch, 26, ch + 1);
            cairo_fill(cr);
        }
        cairo_set_source_rgb(cr, 0.38, 0.39, 0.43);
        cairo_set_line_width(cr, 1.0);
        const std::array<std::array<double, 4>, 4> outlines{
            {{20, 20, 200, 200}, {232, 20, 26, 200}, {270, 20, 26, 200}, {20, 230, 90, 24}}};
        for (const auto& r : outlines) {
            cairo_rectangle(cr, r[0], r[1], r[2], r[3]);
            cairo_stroke(cr);
        }
        cairo_set_source_rgb(cr, 0.92, 0.93, 0.95);
        cairo_set_line_width(cr, 2.0);
        cairo_rectangle(cr, 150, 60, 10, 10);
        cairo_stroke(cr);
        cairo_rectangle(cr, 230, 100, 30, 4);
        cairo_stroke(cr);
        cairo_rectangle(cr, 268, 80, 30, 4);
        cairo_stroke(cr);
        for (double left : {204.0, 102.0}) {
            cairo_set_source_rgb(cr, 0.24, 0.25, 0.28);
            cairo_rectangle(cr, left, 266, 92, 30);
            cairo_fill(cr);
            cairo_set_source_rgb(cr, 0.38, 0.39, 0.43);
            // The line width is context state and still 2.0 from the markers on the first pass, so
            // it has to be set back here.
            cairo_set_line_width(cr, 1.0);
            cairo_rectangle(cr, left, 266, 92, 30);
            cairo_stroke(cr);
        }
        // Cairo requires a flush before the pixels are read directly, so that pending drawing has
        // reached them.
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
}
BENCHMARK(BM_CairoSameShapes)->Unit(benchmark::kMillisecond);

} // namespace
