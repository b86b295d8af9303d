// What the editor's per-module timing and its CPU and hover reports cost: a
// render of 512 streaming Oscillators through the editor's block loop (one
// clock read per module) beside the untimed plug-in walk of the same patch, and
// a callback of a one-module patch in both forms, where the reports are all
// that differs.

#include "engine/MvAudioMaster.h"
#include "engine/harness/EngineHarness.h"
#include "registry/ModuleAnchors.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr int blockSize = 96;
constexpr int blocksPerIteration = 16;

std::string oscillatorPatch(int count)
{
    namespace p = engine_test::patch;
    std::string modules;
    for (int i = 0; i < count; ++i)
        modules += p::module("Oscillator", 2 + i,
                             p::plugs(p::pinDefault(0, std::to_string(2.0 + 0.01 * i)) + p::pinDefault(2, "1")));
    return p::document(p::modules(modules));
}

template <bool editor>
void renderOscillators(benchmark::State& state)
{
    mv_static_library_init_ug_oscillator2();
    mv_static_library_init_ug_default_setter();
    engine_test::EngineHarness engine(44100.0f, blockSize);
    if (!engine.build(oscillatorPatch(static_cast<int>(state.range(0))))) {
        state.SkipWithError("the patch did not build");
        return;
    }
    engine.open();
    engine.process(blockSize * 4);
    MvAudioMaster& master = engine.master();
    for (auto _ : state) {
        for (int block = 0; block < blocksPerIteration; ++block) {
            if constexpr (editor)
                master.DoProcess_editor(blockSize, nullptr, nullptr, 0, 0);
            else
                master.DoProcess_plugin(blockSize, nullptr, nullptr, 0, 0);
        }
        engine.shell().takeGuiRecords();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * blocksPerIteration * blockSize);
}
BENCHMARK(renderOscillators<true>)->Name("oscillators_editor_timed_walk")->Arg(512);
BENCHMARK(renderOscillators<false>)->Name("oscillators_plugin_untimed_walk")->Arg(512);
// Nothing hovered and one module: the editor form's extra work is its timing and reports.
BENCHMARK(renderOscillators<true>)->Name("one_module_editor_callback")->Arg(1);
BENCHMARK(renderOscillators<false>)->Name("one_module_plugin_callback")->Arg(1);

} // namespace
