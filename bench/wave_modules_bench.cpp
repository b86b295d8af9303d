// The Wave Player and Wave Recorder per engine block (96 samples) in a running
// engine: playback with a static or a streaming pitch, and recording with its
// periodic 2,048-byte flushes.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "bench_wave_file.h"
#include "engine/harness/EngineHarness.h"
#include "modules/module_test_support.h"
#include "modules/ug_wave_player.h"
#include "modules/ug_wave_recorder.h"

namespace
{
namespace p = engine_test::patch;

// Measures the cost of one engine block for patches that read or write a wave file. playStereo and
// recordStereo each compose a patch as text and pass it to runBlocks, which replaces the engine at
// regular intervals with the timer paused. The file paths come from benchPath, and each benchmark
// removes its file once runBlocks has destroyed the last engine.
constexpr int blockFrames = 96;
// 2,000 timed blocks are 192,000 frames: 4 s at 48 kHz, about 4.35 s at 44.1 kHz. The untimed
// first block adds 96 more.
constexpr int blocksPerEngine = 2000; // within the player's file and a small recording

std::filesystem::path benchPath(const char* what)
{
    // The process id keeps two runs at the same time from sharing a file.
    return std::filesystem::temp_directory_path() /
           ("morvalent-wave-modules-bench-" + std::to_string(getpid()) + "-" + what + ".wav");
}

std::filesystem::path stereoFile()
{
    const auto path = benchPath("source");
    bench_wave::writeStereoSine(path, 16);
    return path;
}

/// Runs `patch` in fresh engines, timing only the blocks.
void runBlocks(benchmark::State& state, float sampleRate, const std::string& patch)
{
    // The patches name module kinds, so these must be registered before the first build.
    modules_test::registerModuleKinds();
    std::unique_ptr<engine_test::EngineHarness> engine;
    // Starting at the limit makes the first iteration build an engine. With 5,000 iterations,
    // engines are built at 0, 2,000 and 4,000.
    int blocks = blocksPerEngine;
    for (auto _ : state)
    {
        if (blocks == blocksPerEngine)
        {
            state.PauseTiming();
            // The old engine goes before its successor is made. Assigning alone would let both
            // exist for a moment, and successive engines use the same file path.
            engine.reset();
            engine = std::make_unique<engine_test::EngineHarness>(sampleRate, blockFrames);
            engine->build(patch);
            engine->open();
            engine->process(blockFrames); // the file opens here
            blocks = 0;
            state.ResumeTiming();
        }
        engine->process(blockFrames);
        ++blocks;
    }
    // Callers remove the file as soon as this function returns, so the engine must be gone by
    // then.
    engine.reset();
    // Items are frames, not samples: a stereo frame counts once.
    state.SetItemsProcessed(state.iterations() * blockFrames);
}

void playStereo(benchmark::State& state)
{
    const auto path = stereoFile();
    const bool streamingPitch = state.range(0) != 0;
    std::string modules = p::module("Wave Player", 3, p::plugs(p::pinDefault(4, path.string())));
    std::string wires;
    // The extra source, module 2, feeds pin 1 of the player, module 3. Without it that pin stays
    // unwired and the patch has no lines.
    if (streamingPitch)
    {
        modules += p::module("Test Source", 2, p::plugs(p::pinDefault(1, "0.55")));
        wires = p::lines(p::line(2, 0, 3, 1));
    }
    runBlocks(state, 44100.0f, p::document(p::modules(modules) + wires));
    std::filesystem::remove(path);
}

void recordStereo(benchmark::State& state)
{
    const auto path = benchPath("take");
    // The benchmark argument, 0 or 1, becomes the text of the recorder's pin 3.
    const std::string format = std::to_string(state.range(0));
    // Two constant sources, modules 2 and 4, drive the recorder's pins 0 and 1 with values of
    // opposite sign, so the two channels differ.
    runBlocks(state, 48000.0f,
              p::document(p::modules(p::module("Test Source", 2, p::plugs(p::pinDefault(1, "0.3"))) +
                                     p::module("Test Source", 4, p::plugs(p::pinDefault(1, "-0.3"))) +
                                     p::module("Wave Recorder", 3,
                                               p::plugs(p::pinDefault(2, path.string()) + p::pinDefault(3, format) +
                                                        p::pinDefault(4, "0")))) +
                          p::lines(p::line(2, 0, 3, 0) + p::line(4, 0, 3, 1))));
    std::filesystem::remove(path);
}
} // namespace

BENCHMARK(playStereo)->Arg(0)->Arg(1)->ArgName("streamingPitch");
BENCHMARK(recordStereo)->Arg(0)->Arg(1)->ArgName("float");
