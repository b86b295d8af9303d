// The hand-built voice of a container as an engine patch, played by the patch
// runner (runner/patches/voice_in_container.xml): its gate oscillator's Pitch is
// 1e30 for one block two seconds in, then 0 again; a second later the voices'
// level, read from what the Wave Recorder wrote, is the level they had.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/rig_processes.h"

namespace
{
namespace fs = std::filesystem;

constexpr int rate = 44100;
constexpr int64_t extremeAt = 88224; // the "Test Step" of the patch
constexpr int64_t extremeLength = 96;
// The gate's period at 0 V is 1/13.75 s; eleven of them are 0.8 s, a whole number of samples.
constexpr int64_t levelWindow = rate * 8 / 10;

float levelOf(const std::vector<float>& samples, int64_t end)
{
    double sum = 0.0;
    for (int64_t i = end - levelWindow; i < end; ++i)
        sum += static_cast<double>(samples[static_cast<size_t>(i)]) * samples[static_cast<size_t>(i)];
    return static_cast<float>(std::sqrt(sum / static_cast<double>(levelWindow)));
}
} // namespace

TEST(VoiceInContainerRunner, TheLevelComesBackWithinASecondOfABlockAt1e30)
{
    const fs::path folder = fs::temp_directory_path() / ("voice_runner_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path recording = folder / "voice_in_container.wav";
    std::string patch = rig::readFile(fs::path(MORVALENT_RUNNER_PATCHES) / "voice_in_container.xml");
    const std::string named = "Default=\"voice_in_container.wav\"";
    const size_t at = patch.find(named);
    ASSERT_NE(at, std::string::npos);
    patch.replace(at, named.size(), "Default=\"" + recording.string() + "\"");
    const fs::path patchFile = folder / "voice_in_container.xml";
    std::ofstream(patchFile) << patch;

    const std::string command = "'" + std::string(MORVALENT_PATCH_RUNNER) + "' '" + patchFile.string() +
                                "' --seconds 10 > '" + (folder / "runner.log").string() + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << rig::readFile(folder / "runner.log");
    const std::vector<float> samples = rig::firstChannelOfFloatWav(rig::readFile(recording));
    const int64_t back = extremeAt + extremeLength;
    ASSERT_GE(static_cast<int64_t>(samples.size()), back + rate) << "the recorder's 3.5 s";

    const float level = levelOf(samples, extremeAt);
    EXPECT_NEAR(level, 0.92f, 0.02f) << "the level the voices have on their own";
    EXPECT_NEAR(levelOf(samples, back + rate), level, 0.02f * level);
    fs::remove_all(folder);
}
