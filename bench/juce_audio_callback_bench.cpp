// One JUCE device cycle of 512 and of 4,800 frames through the audio driver:
// the I/O manager, a stand-in engine that writes a constant into both
// channels, and the copy into the device's separate channel buffers. Beside it
// the plain work: the same constants written and the same two buffers copied
// by a bare loop. The driver should cost at most 1.2 times the plain loop.

#include <algorithm>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/AudioDriverClient.h"
#include "engine/UIoManager.h"
#include "frontend-juce/drivers/IO_Juce.h"

namespace
{
class ConstantEngine final : public AudioDriverClient
{
public:
    void process(int count, const float**, float** outputs, int, int outputCount) noexcept override
    {
        for (int c = 0; c < outputCount; ++c)
            std::fill(outputs[c], outputs[c] + count, 0.25f * static_cast<float>(c + 1));
    }
    bool isProcessingComplete() override { return false; }
    void DoAsyncRestart() override {}
    void DoImmediateRestart() override {}
};

// Prepared through its engine buffers alone: the benchmark needs no device.
class DevicelessJuce final : public IO_Juce
{
public:
    bool Prepare(const std::wstring&, bool, bool wantOutput) override
    {
        AllocPluginBuffers(4800, 0, wantOutput ? 2 : 0);
        setRenderBlockSize(4800);
        return true;
    }
};

void BM_JuceAudioCallback(benchmark::State& state)
{
    const int frames = static_cast<int>(state.range(0));
    DevicelessJuce driver;
    ConstantEngine engine;
    UIoManager manager;
    if (!manager.Initialise(&engine, &driver, L"JUCE:default", false, true))
    {
        state.SkipWithError("the driver did not prepare");
        return;
    }
    driver.StartStream();
    std::vector<float> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
    float* outputs[2] = {left.data(), right.data()};
    for (auto _ : state)
    {
        driver.audioDeviceIOCallbackWithContext(nullptr, 0, outputs, 2, frames, {});
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * frames);
    driver.Stop();
    driver.setIoManager(nullptr);
}
BENCHMARK(BM_JuceAudioCallback)->Arg(512)->Arg(4800);

void BM_PlainChannelCopy(benchmark::State& state)
{
    const auto frames = static_cast<size_t>(state.range(0));
    std::vector<float> engineLeft(frames), engineRight(frames), left(frames), right(frames);
    for (auto _ : state)
    {
        for (size_t i = 0; i < frames; ++i)
            engineLeft[i] = 0.25f;
        for (size_t i = 0; i < frames; ++i)
            engineRight[i] = 0.5f;
        benchmark::ClobberMemory();
        for (size_t i = 0; i < frames; ++i)
            left[i] = engineLeft[i];
        for (size_t i = 0; i < frames; ++i)
            right[i] = engineRight[i];
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(frames));
}
BENCHMARK(BM_PlainChannelCopy)->Arg(512)->Arg(4800);
} // namespace
