// One minute of the exported "Tone" design at 48 kHz in blocks of 64: through the
// plug-in runtime in the host stand-in, beside the same engine patch run straight
// through an audio master in its plug-in form.

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "engine/harness/EngineHarness.h"
#include "export/runtime/exported_designs.h"
#include "export/runtime/vorn_host.h"
#include "foundation/conversion.h"

namespace
{
// Gives the price of the plug-in runtime as the difference between two timings of equal length.
// Both benchmarks take their design from exportedDesigns(): one opens it as a library instance,
// the other reads the patch out of its resources and builds it in an EngineHarness. Set-up stays
// outside the timed loops, and a failed set-up is reported through SkipWithError.
constexpr int blockSize = 64;
// 2,880,000 frames, which is exactly 45,000 blocks of 64, so no partial block is left at the end.
constexpr int64_t oneMinute = 48000 * 60;

void BM_ExportedToneThroughTheRuntime(benchmark::State& state)
{
    const vorn_host::ExportedDesigns& designs = vorn_host::exportedDesigns();
    if (!designs.error.empty())
    {
        state.SkipWithError(designs.error.c_str());
        return;
    }
    vorn_host::Library library(designs.tone);
    // Declared after the library whose factory it uses, so it is destroyed first.
    vorn_host::Instance tone(library.factory(), "Tone", 48000.0f, blockSize);
    if (!tone.created() || tone.open() != 0)
    {
        state.SkipWithError("the exported processor does not open");
        return;
    }
    // The instance is opened once and carries its state from one minute into the next.
    for (auto _ : state)
        tone.run(oneMinute, {0, 1}, {}, false);
}
BENCHMARK(BM_ExportedToneThroughTheRuntime)->Unit(benchmark::kMillisecond);

void BM_SamePatchInTheEngineHarness(benchmark::State& state)
{
    const vorn_host::ExportedDesigns& designs = vorn_host::exportedDesigns();
    std::ifstream in(designs.tone / "Contents" / "Resources" / "dsp.mv.xml", std::ios::binary);
    std::string patch{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The bytes as stored are not what build() gets: Scramble changes the string in place first.
    Scramble(patch);
    engine_test::EngineHarness engine(48000.0f, blockSize);
    engine.shell().setEditor(false);
    // The export error is tested first, so after a failed export build() is not called on whatever
    // was read.
    if (!designs.error.empty() || !engine.build(patch))
    {
        state.SkipWithError("the engine patch does not build");
        return;
    }
    engine.open();
    std::vector<float> left(blockSize), right(blockSize);
    float* outputs[2] = {left.data(), right.data()};
    for (auto _ : state)
        for (int64_t done = 0; done < oneMinute; done += blockSize)
            engine.master().DoProcess_plugin(blockSize, nullptr, outputs, 0, 2);
}
BENCHMARK(BM_SamePatchInTheEngineHarness)->Unit(benchmark::kMillisecond);
} // namespace
