// 64 band-limited saw Oscillators rendered to memory through the engine's block
// loop, in oscillator samples per CPU second, beside the floor: a plain
// hand-written phase-accumulator saw (no tables, no band limiting) in the same
// binary.

#include "engine/harness/EngineHarness.h"
#include "modules/ug_oscillator2.h"
#include "registry/ModuleAnchors.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr int oscillators = 64;
constexpr int blockSize = 96;
// An iteration renders 16 * 96 = 1,536 samples per oscillator, or 98,304 over all 64.
constexpr int blocksPerIteration = 16;

/// 64 Oscillators playing saws from 2 V to 8.3 V (55 Hz to 3.5 kHz), so every table size is read.
std::string sawPatch()
{
    namespace p = engine_test::patch;
    std::string modules;
    // Handles run from 2 to 65 and pitches from 2.0 to 8.3 in steps of 0.1. Handle 2, the lowest
    // pitch, is the one whose output is checked below.
    for (int i = 0; i < oscillators; ++i) {
        const std::string pitch = std::to_string(2.0 + 0.1 * i);
        modules += p::module("Oscillator", 2 + i,
                             p::plugs(p::pinDefault(0, pitch) + p::pinDefault(2, "1") + p::pinDefault(8, "1")));
    }
    return p::document(p::modules(modules));
}

void oscillatorSaws(benchmark::State& state)
{
    mv_static_library_init_ug_oscillator2();
    mv_static_library_init_ug_default_setter();
    engine_test::EngineHarness engine(44100.0f, blockSize);
    if (!engine.build(sawPatch())) {
        state.SkipWithError("the patch did not build");
        return;
    }
    engine.open();
    engine.process(blockSize * 4);  // past the start-up crossfades
    // The pointer is fetched once and read again after later process calls, so it must stay valid
    // while the engine runs.
    const float* out = engine.audio(2, ug_oscillator2::PN_AUDIO_OUT);
    // Guards against timing silence: a constant output has equal samples 0 and 48. At 55 Hz a
    // period is about 802 samples, so 48 samples move the saw by roughly 6% of its cycle and the
    // two differ.
    if (!out || out[0] == out[blockSize / 2]) {
        state.SkipWithError("the oscillators render nothing");
        return;
    }
    for (auto _ : state) {
        engine.process(blockSize * blocksPerIteration);
        benchmark::DoNotOptimize(out[blockSize - 1]);
    }
    // The cast comes first so that the whole product is computed in 64 bits.
    const auto samples = static_cast<int64_t>(state.iterations()) * blockSize * blocksPerIteration * oscillators;
    state.SetItemsProcessed(samples);
    state.counters["samples_per_cpu_second"] = benchmark::Counter(static_cast<double>(samples), benchmark::Counter::kIsRate);
}
BENCHMARK(oscillatorSaws);

void naivePhaseAccumulatorSaws(benchmark::State& state)
{
    std::array<uint32_t, oscillators> phase{};
    std::array<uint32_t, oscillators> increment{};
    // A full cycle is 2^32 phase steps, so 55 Hz at 44,100 Hz gives an increment of 5,356,535. The
    // frequencies rise linearly, up to 401.5 Hz for the last voice; the work per sample does not
    // depend on them.
    for (int i = 0; i < oscillators; ++i)
        increment[i] = static_cast<uint32_t>(55.0 * (1.0 + i / 10.0) * 4294967296.0 / 44100.0);
    std::vector<float> buffers(static_cast<size_t>(oscillators) * blockSize);
    for (auto _ : state) {
        for (int block = 0; block < blocksPerIteration; ++block) {
            for (int i = 0; i < oscillators; ++i) {
                float* out = buffers.data() + static_cast<size_t>(i) * blockSize;
                uint32_t p = phase[i];
                const uint32_t step = increment[i];
                for (int j = 0; j < blockSize; ++j) {
                    // Scales the phase to a ramp from -0.5 to 0.5.
                    out[j] = static_cast<float>(p) * (1.0f / 4294967296.0f) - 0.5f;
                    // Unsigned overflow wraps the phase to the start of the next cycle, which is
                    // the saw's falling edge, so no branch is needed.
                    p += step;
                }
                // Storing the phase back lets the next block continue the wave where this one
                // ended.
                phase[i] = p;
            }
            benchmark::ClobberMemory();
        }
    }
    const auto samples = static_cast<int64_t>(state.iterations()) * blockSize * blocksPerIteration * oscillators;
    state.SetItemsProcessed(samples);
    state.counters["samples_per_cpu_second"] = benchmark::Counter(static_cast<double>(samples), benchmark::Counter::kIsRate);
}
BENCHMARK(naivePhaseAccumulatorSaws);

}  // namespace
