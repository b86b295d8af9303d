// One value sent along a chain of 100 relaying GUI modules, beside a plain loop
// that hands the same value to the same 100 GUI objects directly: the routing
// (nesting guard, echo rule, connection lookup) should stay within a small
// multiple of the calls it makes.

#include "bench_canvas.h"
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "editor/ModuleView.h"
#include "sdk/PluginEditor.h"

namespace {

constexpr int kModules = 100;

struct Canvas : bench::Canvas {
    Canvas() : bench::Canvas(128) {}
};

class Relay final : public MV2::ModuleView {
public:
    using ModuleView::ModuleView;
    std::unique_ptr<MV2::IViewChild> createAdorner(MV2::ViewBase*) override { return nullptr; }
    bool isRackModule() override { return false; }
    void render(Graphics&) override {}
};

/// A display with one float pin, as most GUI modules of a chain are.
struct Display final : vorn::editor::PluginEditor {
    vorn::editor::Pin<float> value;
};

struct Chain {
    Chain() {
        for (int i = 0; i < kModules; ++i) {
            views.push_back(std::make_unique<Relay>(L"", &canvas, i + 1));
            vorn::editor::PluginEditorBase* made = vorn::editor::PluginEditorBase::make<Display>();
            auto* object = static_cast<vorn::api::IEditor*>(made);
            views.back()->queryPluginInterfaces(reinterpret_cast<vorn::IMpUnknown*>(object));
            object->release();
            views.back()->initialize();
        }
        for (int i = 0; i + 1 < kModules; ++i) {
            views[i]->connections.insert({0, {views[i + 1].get(), 0, 0}});
            views[i + 1]->connections.insert({0, {views[i].get(), 0, 0}});
        }
    }
    ~Chain() {
        for (auto& view : views)
            view->preDelete();
    }

    Canvas canvas;
    std::vector<std::unique_ptr<Relay>> views;
};

void BM_ValueAlongRelayingChain(benchmark::State& state) {
    Chain chain;
    float value = 0.0f;
    for (auto _ : state) {
        value += 1.0f;
        chain.views.front()->setPin(nullptr, 0, 0, 0, sizeof value, &value);
    }
    benchmark::DoNotOptimize(value);
}
BENCHMARK(BM_ValueAlongRelayingChain);

void BM_SameSetPinCallsInAPlainLoop(benchmark::State& state) {
    Chain chain;
    std::vector<vorn::api::IEditor*> editors;
    for (auto& view : chain.views)
        editors.push_back(view->editor.get());
    float value = 0.0f;
    for (auto _ : state) {
        value += 1.0f;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(&value);
        for (vorn::api::IEditor* editor : editors) {
            editor->setPin(0, 0, sizeof value, bytes);
            editor->notifyPin(0, 0);
        }
    }
    benchmark::DoNotOptimize(value);
}
BENCHMARK(BM_SameSetPinCallsInAPlainLoop);

}  // namespace
