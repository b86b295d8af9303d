// One pointer move's hover search over 700 structure-view wires with up to
// ten bend points each, beside 700 plain stroke-contains tests of width 29
// (the first step of every wire's classification). The search should stay
// within 3x of the plain tests and well under a tenth of the 16 ms pump period.

#include "bench_canvas.h"
#include "editor/ConnectorViewStruct.h"
#include "editor/ViewBase.h"
#include "foundation/vorn_host_api.h"
#include "frontend-juce/VornJuceHost.h"
#include "tests/editor/stub_presenter.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using vorn::drawing::Point;
using vorn::drawing::Rect;

constexpr int kWires = 700;

class Host final : public vorn::api::IDrawingHost {
public:
    vorn::ReturnCode queryInterface(const vorn::api::Guid* iid, void** out) override {
        *out = nullptr;
        if (*iid != vorn::api::IDrawingHost::guid)
            return -2;
        *out = static_cast<vorn::api::IDrawingHost*>(this);
        return 0;
    }
    std::int32_t addRef() override { return 1; }
    std::int32_t release() override { return 1; }
    vorn::ReturnCode getDrawingFactory(vorn::api::IUnknown** out) override {
        *out = &factory;
        return 0;
    }
    vorn::ReturnCode invalidateRect(const Rect*) override { return 0; }
    vorn::ReturnCode invalidateMeasure() override { return 0; }
    float getRasterizationScale() override { return 1.0f; }
    vorn::jucegfx::Factory factory;
};

struct Canvas : bench::Canvas {
    Canvas() : bench::Canvas(256, "default3") {}
};

/// 700 wires in rows of 35, each zig-zagging through 0 to 10 nodes; half of them curvy.
struct Scene {
    Scene() {
        canvas->Init(new stub::Presenter);
        canvas->setHost(static_cast<vorn::api::IDrawingHost*>(&host));
        for (int i = 0; i < kWires; ++i) {
            const float x = static_cast<float>(i % 35) * 200.0f;
            const float y = static_cast<float>(i / 35) * 100.0f;
            auto* w = static_cast<MV2::ConnectorView2*>(
                canvas->AddChild(std::make_unique<MV2::ConnectorView2>(canvas, 1, 0)));
            w->from = {x, y};
            w->to = {x + 180.0f, y + 40.0f};
            w->lineType = i % 2;
            const int count = i % 11;
            for (int n = 0; n < count; ++n)
                w->nodes.push_back({x + 15.0f * static_cast<float>(n + 1), y + static_cast<float>(n % 2) * 30.0f});
            w->CalcBounds();
            w->GetSegmentGeometrys();
            wires.push_back(w);
        }
    }
    ~Scene() {
        canvas->setHost(nullptr);
        canvas->release();
    }
    Host host;
    Canvas* canvas = new Canvas;
    std::vector<MV2::ConnectorView2*> wires;
};

// A point on the first rows, so every wire near it reaches the stroke tests.
Point pointerAt(int step) { return {90.0f + static_cast<float>(step % 7), 20.0f + static_cast<float>(step % 5)}; }

void wireHoverSearch(benchmark::State& state) {
    Scene scene;
    int step = 0;
    for (auto _ : state) {
        const Point p = pointerAt(step++);
        float nearest = 1000.0f;
        for (MV2::ConnectorView2* w : scene.wires)
            nearest = std::min(nearest, w->hitTestFuzzy(0, p));
        benchmark::DoNotOptimize(nearest);
    }
}
BENCHMARK(wireHoverSearch)->Unit(benchmark::kMicrosecond);

void plainStrokeTests(benchmark::State& state) {
    Scene scene;
    int step = 0;
    for (auto _ : state) {
        const Point p = pointerAt(step++);
        int inside = 0;
        for (MV2::ConnectorView2* w : scene.wires) {
            bool hit = false;
            w->getGeometry()->strokeContainsPoint(p, 29.0f, nullptr, nullptr, &hit);
            inside += hit;
        }
        benchmark::DoNotOptimize(inside);
    }
}
BENCHMARK(plainStrokeTests)->Unit(benchmark::kMicrosecond);

}  // namespace
