// One PipeWire cycle of 4,800 frames (100 ms at 48 kHz) through the driver:
// the I/O manager, a stand-in engine that writes a constant into both
// channels, and the interleaving into the stream's buffer. Beside it the plain
// work: the same constants written and the same two buffers interleaved by a
// bare loop. The driver should cost at most 1.2 times the plain loop.

#include <vector>

#include <benchmark/benchmark.h>

#include "engine/UIoManager.h"
#include "frontend-wayland/pipewire_test_support.h"

namespace
{
using namespace pipewire_test;

constexpr int frames = 4800;

void BM_PipeWireCycle(benchmark::State& state)
{
    OfflinePipeWire driver;
    driver.setLatency_ms(100);
    ConstantClient client;
    UIoManager manager;
    if (!manager.Initialise(&client, &driver, L"PipeWire:default", false, true))
    {
        state.SkipWithError("the driver did not prepare");
        return;
    }
    driver.StartStream();
    StreamBuffer buffer(frames, 2);
    for (auto _ : state)
    {
        driver.fillBuffer(&buffer.pw);
        benchmark::DoNotOptimize(buffer.samples.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * frames);
    driver.setIoManager(nullptr);
}
BENCHMARK(BM_PipeWireCycle);

void BM_PlainInterleave(benchmark::State& state)
{
    std::vector<float> left(frames), right(frames), interleaved(2 * frames);
    for (auto _ : state)
    {
        for (int i = 0; i < frames; ++i)
            left[i] = 0.25f;
        for (int i = 0; i < frames; ++i)
            right[i] = 0.5f;
        benchmark::ClobberMemory();
        for (int i = 0; i < frames; ++i)
        {
            interleaved[2 * i] = left[i];
            interleaved[2 * i + 1] = right[i];
        }
        benchmark::DoNotOptimize(interleaved.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * frames);
}
BENCHMARK(BM_PlainInterleave);
} // namespace
