// One structure-view frame of 100 module boxes drawn by the CPU renderer, the
// boxes and their layer 1, once with a CPU meter over every box and once
// without: the meters should add less than half the frame time.

#include "bench_canvas.h"
#include "cpugfx/CpuTextEngine.h"
#include "cpugfx/Factory.h"
#include "editor/ModuleViewStruct.h"
#include "editor/ViewBase.h"
#include "engine/cpu_accumulator.h"
#include "registry/InterfaceObject.h"
#include "registry/UgDatabase.h"

#include <benchmark/benchmark.h>
#include <json/value.h>

#include <cmath>
#include <list>
#include <map>
#include <memory>
#include <vector>

namespace {

namespace api = vorn::drawing::api;
using vorn::drawing::CpuTextEngine;

// Ten columns by ten rows. At these pitches the last box ends at x = 15 + 9 * 130 + 72 = 1257 and
// y = 120 + 9 * 170 + 48 = 1698, just inside the 1300 by 1700 target; a larger box or offset needs
// a larger pitch.
constexpr int kBoxes = 100;
constexpr float kPitchX = 130.0f;
constexpr float kPitchY = 170.0f;

using Canvas = bench::Canvas;

// The static initialiser runs once per process, so the second benchmark's scene reuses the kind
// instead of registering it again. The pins are filled in before the description goes to the
// factory.
void registerKind() {
    static const bool done = [] {
        auto* description = new Module_Info(L"Meter Bench Box");
        description->name = L"Meter Bench Box";
        const struct {
            int id;
            EDirection direction;
            const wchar_t* name;
        } pins[] = {{0, DR_IN, L"Signal"}, {1, DR_IN, L"Pitch"}, {2, DR_OUT, L"Left"}, {3, DR_OUT, L"Right"}};
        for (const auto& p : pins) {
            pin_description2 record;
            record.direction = p.direction;
            record.datatype = DT_AUDIO;
            record.name = p.name;
            description->dspPins[p.id] = new InterfaceObject(p.id, record);
        }
        CModuleFactory::Instance()->RegisterModule(description);
        return true;
    }();
    (void)done;
}

// Members are destroyed in reverse order, so the canvas and its boxes go before the views map, the
// JSON records, the CPU figures and the target that they were built with. Keep `canvas` below all
// of these.
struct Scene {
    explicit Scene(bool meters) {
        registerKind();
        factory.textEngine = &engine;
        factory.createCpuRenderTarget({10 * static_cast<unsigned>(kPitchX), 10 * static_cast<unsigned>(kPitchY)}, 0,
                                      target.put(), 1.0f);
        // Sized once up front because boxes are handed addresses of elements; growing the vector
        // later would move them.
        figures.resize(kBoxes);
        for (int i = 0; i < kBoxes; ++i) {
            Json::Value record(Json::objectValue);
            record["type"] = "Meter Bench Box";
            record["handle"] = i + 1;
            record["title"] = "Box " + std::to_string(i);
            records.push_back(record);
            // The view gets a pointer to its record, which stays put because a std::list never
            // moves its elements when more are added.
            auto owned = std::make_unique<MV2::ModuleViewStruct>(&records.back(), &canvas, views);
            // The canvas takes ownership on the next line, so this plain pointer is what the scene
            // keeps for drawing.
            MV2::ModuleViewStruct* box = owned.get();
            canvas.AddChild(std::move(owned));
            // Box 23 is in column 3, row 2: left = 15 + 3 * 130 = 405, top = 120 + 2 * 170 = 460.
            const float left = 15.0f + kPitchX * static_cast<float>(i % 10);
            const float top = 120.0f + kPitchY * static_cast<float>(i / 10);
            box->arrange({left, top, left + 72.0f, top + 48.0f});
            boxes.push_back({box, left, top});
            if (!meters)
                continue;
            // A module's load wanders slowly, its largest block a little above it.
            std::vector<char> states(static_cast<std::size_t>(1 + i % 30), 3);
            cpu_accumulator& f = figures[static_cast<std::size_t>(i)];
            // Two hundred updates give each meter a past to show. Load swings between 0.002 and
            // 0.008 and the peak is 1.3 to 1.7 times that; the 3 * i shift puts neighbouring boxes
            // at different points of the wave.
            for (int k = 0; k < 200; ++k) {
                const float t = static_cast<float>(k + 3 * i);
                const float load = 0.005f + 0.003f * std::sin(0.1f * t);
                f.Update(load, load * (1.5f + 0.2f * std::sin(0.37f * t)), static_cast<int>(states.size()),
                         states.data());
            }
            // Done once during set-up, so the frames time drawing and not the gathering of
            // figures.
            box->OnCpuUpdate(&figures[static_cast<std::size_t>(i)]);
        }
    }
    void frame() {
        vorn::drawing::Graphics graphics(target.get());
        target.get()->beginDraw();
        for (const Placed& p : boxes) {
            // A pure translation: each box draws in its own coordinates, with its top left corner
            // at the origin.
            const vorn::drawing::Matrix3x2 at{1, 0, 0, 1, p.left, p.top};
            graphics.setTransform(at);
            p.box->render(graphics);
            p.box->renderPluginLayer(graphics, 1);
        }
        target.get()->endDraw();
    }

    struct Placed {
        MV2::ModuleViewStruct* box;
        float left, top;
    };

    vorn::cpugfx::Factory factory;
    CpuTextEngine engine{vorn::drawing::findFont};
    // Outlives the boxes, which keep brushes it made.
    vorn::drawing::CountedReference<api::IBitmapRenderTarget> target;
    std::vector<cpu_accumulator> figures;
    std::list<Json::Value> records;
    std::map<int, MV2::ModuleView*> views;
    Canvas canvas;
    std::vector<Placed> boxes;
};

void BM_HundredBoxesWithCpuMeters(benchmark::State& state) {
    Scene scene(true);
    for (auto _ : state)
        scene.frame();
}
BENCHMARK(BM_HundredBoxesWithCpuMeters)->Unit(benchmark::kMillisecond);

void BM_HundredBoxesWithoutMeters(benchmark::State& state) {
    Scene scene(false);
    for (auto _ : state)
        scene.frame();
}
BENCHMARK(BM_HundredBoxesWithoutMeters)->Unit(benchmark::kMillisecond);

}  // namespace
