// Cost per outer sample of the oversampler's boundary filters (up-sampler, FIR and
// IIR down-samplers) at factors 2, 4, 8 and 32, each beside a plain hand-written
// loop doing the same taps and biquads over the same data.

#include "engine/OversamplingFilters.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

using namespace oversampling;

namespace {

constexpr int blockSize = 96;
constexpr int firSetting = 13; // FIR-Low
constexpr int iirOrder = 7;

// The fixed seed gives the same samples on each call, so a filter and its plain loop work on
// identical data.
std::vector<float> noise(size_t count)
{
    std::vector<float> samples(count);
    uint32_t seed = 12345;
    for (float& s : samples) {
        seed = seed * 1664525u + 1013904223u;
        // Dropping the low 8 bits leaves 24, which a float holds exactly. Dividing by 2^24 and
        // subtracting 0.5 gives values from -0.5 to just under 0.5.
        s = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
    }
    return samples;
}

void upsampler(benchmark::State& state)
{
    const int factor = static_cast<int>(state.range(0));
    // The kernel is a table with one row of upsamplerTaps coefficients for each of the factor
    // positions between two outer samples.
    std::vector<float> kernel(static_cast<size_t>(factor * upsamplerTaps));
    fillUpsamplerKernel(kernel.data(), factor, false);
    UpsamplerPin pin;
    pin.prepare(blockSize, kernel.data(), factor);
    const std::vector<float> outer = noise(blockSize);
    std::vector<float> inner(blockSize);
    for (auto _ : state) {
        // Each call makes 96 inner samples from the next 96 / factor outer ones, so factor calls
        // use up the outer block. The factor must divide 96: at 32 each call takes 3 samples.
        for (int i = 0; i < factor; ++i)
            pin.process(outer.data() + i * (blockSize / factor), inner.data(), blockSize, 0);
        benchmark::DoNotOptimize(inner.data());
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}

void upsamplerLoop(benchmark::State& state)
{
    const int factor = static_cast<int>(state.range(0));
    std::vector<float> kernel(static_cast<size_t>(factor * upsamplerTaps));
    fillUpsamplerKernel(kernel.data(), factor, false);
    const std::vector<float> outer = noise(blockSize);
    std::vector<float> history(blockSize + upsamplerTaps, 0.0f), inner(blockSize);
    for (auto _ : state) {
        for (int piece = 0; piece < factor; ++piece) {
            const int fresh = blockSize / factor;
            std::copy(history.end() - upsamplerTaps, history.end(), history.begin());
            std::copy_n(outer.data() + piece * fresh, fresh, history.begin() + upsamplerTaps);
            for (int i = 0; i < blockSize; ++i) {
                // The + 1 makes the window's last tap fall on fresh sample i / factor, since the
                // fresh samples start at index upsamplerTaps. With factor 4 and i = 6 the window
                // ends at fresh sample 1.
                const float* window = history.data() + i / factor + 1;
                // The remainder picks the kernel row for the position between outer samples:
                // factor 4 and i = 6 use row 2.
                const float* row = kernel.data() + (i % factor) * upsamplerTaps;
                float sum = 0.0f;
                for (int j = 0; j < upsamplerTaps; ++j)
                    sum += window[j] * row[j];
                inner[static_cast<size_t>(i)] = sum;
            }
        }
        benchmark::DoNotOptimize(inner.data());
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}

void firDownsampler(benchmark::State& state)
{
    const int factor = static_cast<int>(state.range(0));
    // The design comes first because it decides the number of taps, which sizes the kernel and is
    // passed on to the pin together with the predelay.
    const DownsamplerDesign design = downsamplerDesign(firSetting, factor, upsamplerDelay * factor);
    std::vector<float> kernel(static_cast<size_t>(design.taps));
    fillDownsamplerKernel(kernel.data(), design.taps, factor, firSetting, false);
    FirDecimatorPin pin;
    pin.prepare(blockSize, kernel.data(), design.taps, factor, design.predelay);
    const std::vector<float> inner = noise(blockSize);
    std::vector<float> outer(blockSize);
    for (auto _ : state) {
        for (int i = 0; i < factor; ++i)
            pin.process(inner.data(), outer.data(), blockSize, 0);
        benchmark::DoNotOptimize(outer.data());
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}

void firDownsamplerLoop(benchmark::State& state)
{
    const int factor = static_cast<int>(state.range(0));
    const DownsamplerDesign design = downsamplerDesign(firSetting, factor, upsamplerDelay * factor);
    std::vector<float> kernel(static_cast<size_t>(design.taps));
    fillDownsamplerKernel(kernel.data(), design.taps, factor, firSetting, false);
    const std::vector<float> input = noise(blockSize);
    // A linear history: the newest block after the taps before it.
    std::vector<float> history(static_cast<size_t>(design.taps + blockSize), 0.0f);
    std::vector<float> outer(blockSize);
    for (auto _ : state) {
        // Each piece writes its 96 / factor results from index 0 again, overwriting those of the
        // piece before. Only the amount of work matters here, not a continuous output.
        for (int piece = 0; piece < factor; ++piece) {
            // Moves the newest taps samples to the front before the next block is written behind
            // them. The ranges overlap when there are more than 96 taps; copying forwards to a
            // lower address is still correct then.
            std::copy(history.end() - design.taps, history.end(), history.begin());
            std::copy(input.begin(), input.end(), history.begin() + design.taps);
            for (int j = 0; j < blockSize / factor; ++j) {
                // Places the last tap on the final inner sample of output j's group. With factor
                // 4, j = 0 ends at inner sample 3 and j = 23 at sample 95, the last element of the
                // history. Sums are worked out only for the samples that are kept.
                const float* window = history.data() + j * factor + factor;
                float sum = 0.0f;
                for (int k = 0; k < design.taps; ++k)
                    sum += window[k] * kernel[static_cast<size_t>(k)];
                outer[static_cast<size_t>(j)] = sum;
            }
        }
        benchmark::DoNotOptimize(outer.data());
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}

void iirDownsampler(benchmark::State& state)
{
    const int factor = static_cast<int>(state.range(0));
    IirDecimatorPin pin;
    pin.prepare(downsamplerIir(iirOrder, factor));
    const std::vector<float> inner = noise(blockSize);
    std::vector<float> outer(blockSize);
    for (auto _ : state) {
        for (int i = 0; i < factor; ++i)
            pin.process(inner.data(), outer.data(), blockSize, 0, factor);
        benchmark::DoNotOptimize(outer.data());
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}

void iirDownsamplerLoop(benchmark::State& state)
{
    const int factor = static_cast<int>(state.range(0));
    const EllipticLowPass filter = downsamplerIir(iirOrder, factor);
    // One biquad with its coefficients and two delayed values. There is no a0, so the recurrence
    // takes it as 1.
    struct Stage {
        float b0, b1, b2, a1, a2, s1, s2;
    };
    std::vector<Stage> stages;
    // Coefficients are narrowed to float once, outside the timing, and the delays start at zero.
    // The delays then carry over between pieces and iterations.
    for (const BiquadSection& s : filter.sections)
        stages.push_back({float(s.b0), float(s.b1), float(s.b2), float(s.a1), float(s.a2), 0.0f, 0.0f});
    const std::vector<float> inner = noise(blockSize);
    std::vector<float> outer(blockSize);
    for (auto _ : state) {
        for (int piece = 0; piece < factor; ++piece) {
            // Unlike the FIR loop, this must run the filter on each inner sample, even those
            // dropped afterwards, because later outputs depend on the stages' state.
            for (int i = 0; i < blockSize; ++i) {
                float x = inner[static_cast<size_t>(i)];
                for (Stage& s : stages) {
                    // Direct form II: the feedback part gives w, and the feedforward part reads
                    // the same two delays. The output x then feeds the next stage.
                    const float w = x - s.a1 * s.s1 - s.a2 * s.s2;
                    x = s.b0 * w + s.b1 * s.s1 + s.b2 * s.s2;
                    // The older delay must take s1 before s1 is overwritten with w.
                    s.s2 = s.s1;
                    s.s1 = w;
                }
                // Keeps the last sample of each group of factor: at factor 8, i = 7 goes to
                // outer[0] and i = 95 to outer[11].
                if (i % factor == factor - 1)
                    outer[static_cast<size_t>(i / factor)] = x;
            }
        }
        benchmark::DoNotOptimize(outer.data());
    }
    state.SetItemsProcessed(state.iterations() * blockSize);
}

} // namespace

// One iteration is one outer block (96 outer samples, F inner blocks); items are outer samples.
BENCHMARK(upsampler)->Arg(2)->Arg(4)->Arg(8)->Arg(32);
BENCHMARK(upsamplerLoop)->Arg(2)->Arg(4)->Arg(8)->Arg(32);
BENCHMARK(firDownsampler)->Arg(2)->Arg(4)->Arg(8)->Arg(32);
BENCHMARK(firDownsamplerLoop)->Arg(2)->Arg(4)->Arg(8)->Arg(32);
BENCHMARK(iirDownsampler)->Arg(2)->Arg(4)->Arg(8)->Arg(32);
BENCHMARK(iirDownsamplerLoop)->Arg(2)->Arg(4)->Arg(8)->Arg(32);
