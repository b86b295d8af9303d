// The Wave Player's disk path: one cursor block (about 4,000 samples) read and
// converted per call, for each sample form, from a file that stays in the page cache.

#include "bench_wave_file.h"
#include "modules/wav_file.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

std::filesystem::path benchFile(int bits)
{
    const auto path = std::filesystem::temp_directory_path() /
                      ("morvalent-wav-bench-" + std::to_string(getpid()) + "-" + std::to_string(bits) + ".wav");
    bench_wave::writeStereoSine(path, bits);
    return path;
}

void blockRead(benchmark::State& state)
{
    const int bits = static_cast<int>(state.range(0));
    const auto path = benchFile(bits);
    WavFileStreaming streaming;
    auto cursor = streaming.open(path.string());
    cursor->Reset();
    int64_t samples = 0;
    for (auto _ : state)
    {
        WavSampleBlock block = cursor->GetMoreSamples(false);
        if (block.count <= 0)
        {
            cursor->Reset();
            block = cursor->GetMoreSamples(false);
        }
        benchmark::DoNotOptimize(block.samples[block.count - 1]);
        samples += block.count;
    }
    state.SetItemsProcessed(samples);
    cursor.reset();
    std::filesystem::remove(path);
}
BENCHMARK(blockRead)->Arg(8)->Arg(16)->Arg(24)->Arg(32);

} // namespace
