// A real sound server end to end: the patch runner plays the 1 kHz tone through
// the PipeWire driver into the rig's null sink, pw-record reads the sink's
// monitor back, and the recording must equal, float for float, what the same
// patch renders into a driver that keeps its output.

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/MessageIds.h"
#include "engine/SynthRuntime_editor.h"
#include "engine/runtime/RuntimeTestSupport.h"
#include "modules/BuiltInModules.h"
#include "pipewire_test_support.h"
#include "support/rig_processes.h"

namespace
{
using rig::firstChannelOfFloatWav;
using rig::readFile;
using rig::spawn;
using rig::waitFor;

constexpr int rate = 48000;

/// Two output channels of 96 frames, rendered as fast as the engine allows; keeps the first channel
/// until `frames` frames are kept, then ends the run.
class KeepingDriver : public IO_base
{
public:
    explicit KeepingDriver(size_t frames) : wanted_(frames)
    {
        setSampleRate(rate);
        setRealTime(false);
        kept.reserve(frames + blockSize);
    }
    bool Prepare(const std::wstring& id, bool wantInput, bool wantOutput) override
    {
        AllocPluginBuffers(blockSize, 0, 2);
        return IO_base::Prepare(id, wantInput, wantOutput);
    }
    void MakeDriverList() override {}
    int getSampleRate() override { return rate; }
    int getBufferSize() override { return blockSize; }
    int getLatency_ms() override { return 0; }
    void Render() override
    {
        AudioDriverClient* target = client();
        while (target && !target->isProcessingComplete() && !hasError() && kept.size() < wanted_)
            RenderBlock(blockSize);
    }
    void AudioOutput(int count, float** outputs) override { kept.insert(kept.end(), outputs[0], outputs[0] + count); }

    static constexpr int blockSize = 96;
    std::vector<float> kept;

private:
    size_t wanted_;
};

/// The tone patch rendered into the keeping driver.
std::vector<float> reference(const std::string& xml, size_t frames)
{
    linkBuiltInModules();
    runtime_test::registerRuntimeTestModules();
    runtime_test::FakeApplication application;
    SynthRuntime_editor runtime(&application);
    application.setRuntime(&runtime);
    KeepingDriver driver(frames);
    if (!runtime_test::preparePatch(runtime, driver, xml, SynthRuntime_editor::timingSoundOut))
        return {};
    runtime.StartBackgroundProcessing();
    runtime_test::tickUntil(application, [&] { return application.count(engine_messages::done) > 0; });
    runtime.OnSynthThreadExit();
    return driver.kept;
}

size_t firstSound(const std::vector<float>& samples, size_t from = 0)
{
    for (size_t i = from; i < samples.size(); ++i)
        if (samples[i] != 0.0f)
            return i;
    return samples.size();
}

/// One run of the patch runner through the sound server, recorded from the sink's monitor.
struct PlayedTone
{
    int runnerStatus = -1;
    std::vector<float> recorded;
    /// What the runner reported: graph cycles that ran without its stream.
    unsigned long long missedCycles = 0;
};

PlayedTone playThroughTheSoundServer(const std::string& patch, const char* sink)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("morvalent-tone-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::filesystem::path recording = folder / "monitor.wav";
    const std::filesystem::path report = folder / "runner.txt";

    PlayedTone played;
    const pid_t recorder = spawn({"pw-record", "--target", sink, "-P", "{ stream.capture.sink=true }", "--rate",
                                  std::to_string(rate), "--channels", "2", "--format", "f32",
                                  recording.string()});
    if (recorder <= 0)
        return played;
    std::this_thread::sleep_for(std::chrono::milliseconds(500)); // until it is linked to the monitor
    const pid_t runner = spawn({"sh", "-c", "exec \"$0\" \"$1\" --driver pipewire --rate \"$2\" --seconds 1 >\"$3\"",
                                MORVALENT_PATCH_RUNNER, patch, std::to_string(rate), report.string()});
    played.runnerStatus = runner > 0 ? waitFor(runner) : -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::kill(recorder, SIGINT);
    waitFor(recorder);
    played.recorded = firstChannelOfFloatWav(readFile(recording));
    std::istringstream lines(readFile(report));
    for (std::string line; std::getline(lines, line);)
        std::sscanf(line.c_str(), "pipewire missed-cycles %llu", &played.missedCycles);
    std::filesystem::remove_all(folder);
    return played;
}

/// Where, within [start, end), a run of exact zeros at least a millisecond long begins: a cycle
/// the server played without us. A tone has no such run; `end` when there is none.
size_t firstGap(const std::vector<float>& samples, size_t start, size_t end)
{
    size_t run = 0;
    for (size_t i = start; i < end; ++i)
    {
        run = samples[i] == 0.0f ? run + 1 : 0;
        if (run == static_cast<size_t>(rate / 1000))
            return i + 1 - run;
    }
    return end;
}

TEST(PipeWireTone, ThePatchRunnerPlaysTheToneUnchangedThroughTheSoundServer)
{
    std::string why;
    if (!pipewire_test::daemonAvailable(why))
        GTEST_SKIP() << why;
    const char* sink = std::getenv("MORVALENT_RIG_SINK");
    if (!sink || !*sink)
        GTEST_SKIP() << "no MORVALENT_RIG_SINK: the test rig's null sink is not there";

    const std::string patch = std::string(MORVALENT_TEST_PATCHES) + "/tone_sound_out.xml";
    const std::vector<float> expected = reference(readFile(patch), 2 * rate);
    ASSERT_FALSE(expected.empty());
    const size_t expectedStart = firstSound(expected);

    // A run the sound server itself reports as broken (a cycle without the stream, on a loaded
    // machine) is played again, at most three times in all; any other difference fails at once.
    constexpr int attempts = 3;
    for (int attempt = 1; attempt <= attempts; ++attempt)
    {
        SCOPED_TRACE("run " + std::to_string(attempt));
        const PlayedTone played = playThroughTheSoundServer(patch, sink);
        ASSERT_EQ(played.runnerStatus, 0);
        const std::vector<float>& recorded = played.recorded;
        ASSERT_FALSE(recorded.empty()) << "nothing recorded";

        // Align the first sound of both; the recording loses its last partial quantum, so the comparison
        // ends 0.1 s before the recorded sound does.
        const size_t start = firstSound(recorded);
        ASSERT_LT(start, recorded.size()) << "the recording is silent";
        size_t end = start;
        for (size_t i = start; i < recorded.size(); ++i)
            if (recorded[i] != 0.0f)
                end = i + 1;
        ASSERT_GT(end - start, static_cast<size_t>(rate / 2)) << "less than half a second of tone came back";
        const size_t compared = std::min(end - start - rate / 10, expected.size() - expectedStart);

        size_t differs = compared;
        float peak = 0.0f;
        for (size_t i = 0; i < compared && differs == compared; ++i)
        {
            if (recorded[start + i] != expected[expectedStart + i])
                differs = i;
            peak = std::max(peak, std::fabs(recorded[start + i]));
        }
        if (differs == compared)
        {
            EXPECT_NEAR(peak, 0.5f, 1e-3f);
            return;
        }
        const size_t gap = firstGap(recorded, start, start + compared);
        const bool dropout = played.missedCycles > 0 || gap < start + compared;
        if (!dropout || attempt == attempts)
        {
            FAIL() << "frame " << differs << " after the start: recorded " << recorded[start + differs]
                   << ", rendered " << expected[expectedStart + differs] << " (the server reported "
                   << played.missedCycles << " missed cycles" << (gap < start + compared ? ", and the recording has a gap" : "")
                   << ")";
        }
        std::printf("[ note ] run %d: the sound server dropped a cycle (%llu missed by the stream%s): "
                    "a loaded machine, so the tone is played again\n",
                    attempt, played.missedCycles,
                    gap < start + compared ? (", a gap at frame " + std::to_string(gap - start)).c_str() : "");
    }
}
} // namespace
