// A real sound server end to end through JUCE: the patch runner plays the
// 1 kHz tone with the JUCE driver, whose ALSA device type reaches the rig's
// PipeWire daemon through its ALSA plug-in; pw-record reads the null sink's
// monitor back. ALSA may convert the samples, so the test looks for the tone
// (its peak and its pitch) rather than for the exact floats.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "frontend-juce/drivers/IO_Juce.h"
#include "support/rig_processes.h"

namespace
{
constexpr int rate = 48000;

TEST(JuceTone, ThePatchRunnerPlaysTheToneThroughJuceIntoTheSoundServer)
{
    std::string why;
    if (!rig::daemonAvailable(why))
        GTEST_SKIP() << why << " (without it JUCE has no output device that opens)";
    const char* sink = std::getenv("MORVALENT_RIG_SINK");
    if (!sink || !*sink)
        GTEST_SKIP() << "no MORVALENT_RIG_SINK: the test rig's null sink is not there";

    {
        IO_Juce driver;
        driver.MakeDriverList();
        bool throughPipeWire = false;
        for (const auto& device : driver.descriptions())
            throughPipeWire |= device->getDescription().find(L"PipeWire") != std::wstring::npos;
        ASSERT_TRUE(throughPipeWire) << "JUCE lists no device of the sound server: is pipewire-alsa installed?";
    }

    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("morvalent-juce-tone-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path recording = folder / "monitor.wav";
    const std::string patch = std::string(MORVALENT_TEST_PATCHES) + "/tone_sound_out.xml";

    const pid_t recorder = rig::spawn({"pw-record", "--target", sink, "-P", "{ stream.capture.sink=true }", "--rate",
                                       std::to_string(rate), "--channels", "2", "--format", "f32",
                                       recording.string()});
    ASSERT_GT(recorder, 0) << "pw-record did not start";
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // until it is linked to the monitor
    const pid_t runner = rig::spawn({MORVALENT_PATCH_RUNNER, patch, "--driver", "juce", "--rate",
                                     std::to_string(rate), "--seconds", "1"});
    const int runnerStatus = runner > 0 ? rig::waitFor(runner) : -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::kill(recorder, SIGINT);
    rig::waitFor(recorder);
    ASSERT_EQ(runnerStatus, 0);

    const std::vector<float> recorded = rig::firstChannelOfFloatWav(rig::readFile(recording));
    std::filesystem::remove_all(folder);
    ASSERT_FALSE(recorded.empty()) << "nothing recorded";

    size_t start = 0;
    while (start < recorded.size() && recorded[start] == 0.0f)
        ++start;
    size_t end = start;
    for (size_t i = start; i < recorded.size(); ++i)
        if (recorded[i] != 0.0f)
            end = i + 1;
    ASSERT_GT(end - start, static_cast<size_t>(rate / 2)) << "less than half a second of tone came back";

    // The pitch from the typical distance between two rising zero crossings: a cycle the sound server
    // dropped under load moves a few crossings, not the median.
    float peak = 0.0f;
    std::vector<size_t> periods;
    size_t lastRise = 0;
    for (size_t i = start + 1; i < end; ++i)
    {
        peak = std::max(peak, std::fabs(recorded[i]));
        if (recorded[i - 1] < 0.0f && recorded[i] >= 0.0f)
        {
            if (lastRise > 0)
                periods.push_back(i - lastRise);
            lastRise = i;
        }
    }
    EXPECT_NEAR(peak, 0.5f, 0.01f);
    ASSERT_GT(periods.size(), static_cast<size_t>(rate / 2 / 48)) << "no tone in the recording";
    std::nth_element(periods.begin(), periods.begin() + periods.size() / 2, periods.end());
    EXPECT_EQ(periods[periods.size() / 2], static_cast<size_t>(rate / 1000)) << "samples per cycle of 1 kHz";
}
} // namespace
