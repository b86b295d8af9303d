// One pointer move's hover search over 600 children (400 module views, 200
// wires), and one snapped drag step of 50 selected modules whose moves reach
// their wires. Each should take well under a tenth of the 16 ms pump period.

#include "bench_canvas.h"
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "editor/ConnectorView.h"
#include "editor/ModuleView.h"
#include "editor/ViewBase.h"
#include "tests/editor/stub_presenter.h"

namespace {

using vorn::drawing::Point;
using vorn::drawing::Rect;
using vorn::drawing::Size;

using Canvas = bench::Canvas;

// A module reduced to a handle and a rectangle. Drawing and pointer handlers do nothing, so the
// time measured is the canvas's own.
class Module final : public MV2::ModuleView {
public:
    // There is no JSON model to read from, so handle and bounds are set by hand.
    Module(Canvas& canvas, int h, Rect r) : ModuleView(nullptr, &canvas) {
        handle = h;
        bounds = r;
    }
    void render(Graphics&) override {}
    // Takes the new rectangle exactly as given, which lets the drag benchmark return modules to
    // where they began.
    void OnMoved(Rect& r) override { bounds = r; }
    void OnNodesMoved(std::vector<Point>&) override {}
    std::unique_ptr<MV2::IViewChild> createAdorner(MV2::ViewBase*) override { return nullptr; }
    bool isRackModule() override { return false; }
    std::int32_t setHover(bool) override { return 0; }
    std::int32_t onPointerDown(Point, int) override { return 0; }
    std::int32_t onPointerMove(Point, int) override { return 0; }
};

class Wire final : public MV2::ConnectorViewBase {
public:
    Wire(Canvas& canvas, Rect r) : ConnectorViewBase(nullptr, &canvas) { bounds = r; }
    void render(Graphics&) override {}
    void OnModuleMoved() override { ++moves; }
    int moves = 0;
};

/// Moves the selected modules as the document would, telling the canvas.
class Presenter final : public stub::Presenter {
public:
    // The drag benchmark moves the pointer by exactly this much, so each move is worth one whole
    // step.
    std::int32_t GetSnapSize() override { return 12; }
    // Works on a copy of each layout rectangle and reports the result to the canvas by handle,
    // leaving the module itself to be updated from there.
    void DragSelection(Size step) override {
        for (Module* m : selection) {
            Rect r = m->getLayoutRect();
            r.left += step.width;
            r.right += step.width;
            r.top += step.height;
            r.bottom += step.height;
            canvas->OnChangedChildPosition(m->getModuleHandle(), r);
        }
    }
    Canvas* canvas = nullptr;
    std::vector<Module*> selection;
};

struct Scene {
    Canvas canvas;
    Presenter* presenter = new Presenter;

    explicit Scene(int selected) {
        canvas.Init(presenter);
        presenter->canvas = &canvas;
        for (int i = 0; i < 400; ++i) {
            // Modules are 40 wide on a 60 grid, 20 to a row, which leaves gaps of 20 between them.
            const float x = static_cast<float>((i % 20) * 60);
            const float y = static_cast<float>((i / 20) * 60);
            auto* m = static_cast<Module*>(
                canvas.AddChild(std::make_unique<Module>(canvas, 10 + i, Rect{x, y, x + 40, y + 40})));
            if (i < selected) {
                m->setSelected(true);
                presenter->selection.push_back(m);
            }
        }
        for (int i = 0; i < 200; ++i) {
            // Each wire bridges the gap to the right of a module: wire 0 covers x 40 to 60, y 20
            // to 22. The 200 wires fill the first ten rows.
            const float x = static_cast<float>((i % 20) * 60 + 40);
            const float y = static_cast<float>((i / 20) * 60 + 20);
            canvas.AddChild(std::make_unique<Wire>(canvas, Rect{x, y, x + 20, y + 2}));
        }
    }
};

void BM_HoverSearchOfOnePointerMove(benchmark::State& state) {
    Scene scene(0);
    bool flip = false;
    for (auto _ : state) {
        // Alternates between module 0, which covers (20, 20), and module 110 at column 10, row 5,
        // which covers (610, 310), so every move has a new module to find.
        flip = !flip;
        scene.canvas.onPointerMove(flip ? Point{610, 310} : Point{20, 20}, 0);
        benchmark::DoNotOptimize(scene.canvas.getHover());
    }
}
BENCHMARK(BM_HoverSearchOfOnePointerMove);

void BM_SnappedDragStepOf50Modules(benchmark::State& state) {
    Scene scene(50);
    // Presses on the centre of module 0, one of the 50 selected, before timing begins.
    scene.canvas.onPointerDown({20, 20}, 0x11);
    bool flip = false;
    for (auto _ : state) {
        // One step right, then one step back, so the layout does not drift however many iterations
        // run.
        flip = !flip;
        scene.canvas.onPointerMove(flip ? Point{32, 20} : Point{20, 20}, 0x11);
    }
    scene.canvas.onPointerUp({20, 20}, 0x10);
}
BENCHMARK(BM_SnappedDragStepOf50Modules);

}  // namespace
