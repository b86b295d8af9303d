#pragma once

// The source file of the wave-file benchmarks: long enough that a run never
// reaches its end, small enough to stay in the page cache.

#include <cmath>
#include <cstddef>
#include <filesystem>

#include "modules/wav_file.h"

namespace bench_wave
{

/// Writes 200,000 frames of a stereo sine (peak 0.8) at 44.1 kHz to `path`, with `bits` per sample.
inline void writeStereoSine(const std::filesystem::path& path, int bits)
{
    WavFile file;
    file.numChannels() = 2;
    file.sampleRate() = 44100;
    file.samples().resize(2 * 200000);
    for (size_t i = 0; i < file.samples().size(); ++i)
        file.samples()[i] = 0.8f * std::sin(0.001f * static_cast<float>(i));
    file.write(path, bits);
}

} // namespace bench_wave
