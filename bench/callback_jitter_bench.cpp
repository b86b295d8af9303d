// The document of many module kinds (tests/engine/runner/patches/many_modules.xml)
// through the PipeWire driver's process path, one 96-frame cycle at a time, as
// the server's data thread would call it. Each of 100,000 cycles is timed; the
// counters give the median and the 99.9th percentile in microseconds and their
// ratio. A callback that allocates, locks or touches files shows in the tail:
// the 99.9th percentile should be at most twice the median.

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/SynthRuntime_editor.h"
#include "engine/runtime/RuntimeTestSupport.h"
#include "frontend-wayland/pipewire_test_support.h"
#include "modules/BuiltInModules.h"
#include "sdk/InstallSdkServices.h"

namespace
{
using namespace pipewire_test;

constexpr int cycles = 100000;
constexpr uint32_t frames = 96;

void BM_ManyModulesCallbackTimes(benchmark::State& state)
{
    installSdkServices();
    linkBuiltInModules();
    runtime_test::registerRuntimeTestModules();
    std::ifstream file(std::string(MORVALENT_RUNNER_PATCHES) + "/many_modules.xml");
    const std::string document(std::istreambuf_iterator<char>(file), {});

    runtime_test::FakeApplication application;
    SynthRuntime_editor runtime(&application);
    application.setRuntime(&runtime);
    OfflinePipeWire driver;
    driver.setSampleRate(48000);
    driver.setLatency_ms(2); // 96-frame blocks
    if (!runtime_test::preparePatch(runtime, driver, document, SynthRuntime_editor::timingSoundOut))
    {
        state.SkipWithError("the document did not build");
        return;
    }
    runtime.StartBackgroundProcessing();
    StreamBuffer buffer(frames, 2);
    std::vector<double> micros(cycles);
    for (auto _ : state)
    {
        for (int i = 0; i < cycles; ++i)
        {
            const auto begin = std::chrono::steady_clock::now();
            driver.fillBuffer(&buffer.pw);
            const auto end = std::chrono::steady_clock::now();
            micros[static_cast<size_t>(i)] = std::chrono::duration<double, std::micro>(end - begin).count();
            // The GUI side's share: what the engine reports is read, so its queue never fills.
            if (i % 64 == 0)
                runtime.serviceQueues();
        }
    }
    runtime.Stop();
    runtime.OnSynthThreadExit();

    std::sort(micros.begin(), micros.end());
    const double median = micros[micros.size() / 2];
    const double tail = micros[micros.size() * 999 / 1000];
    state.counters["median_us"] = median;
    state.counters["p99.9_us"] = tail;
    state.counters["p99.9_over_median"] = median > 0.0 ? tail / median : 0.0;
    state.counters["max_us"] = micros.back();
}
BENCHMARK(BM_ManyModulesCallbackTimes)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace
