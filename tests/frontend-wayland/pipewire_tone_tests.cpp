// A real sound server end to end: the patch runner plays the 1 kHz tone through
// the PipeWire driver into the rig's null sink, a recorder in the test reads the
// sink's monitor back, and the recording must equal, float for float, what the
// same patch renders into a driver that keeps its output.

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

#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>

#include <atomic>

namespace
{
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

/// Records the first channel of a sink's monitor into memory it sized beforehand, and counts the
/// frames the server's clock moved on by in cycles it did not call the recorder: a recorder
/// starved on a loaded machine loses them, and the recording then jumps at a cycle's edge.
class MonitorRecorder
{
public:
    MonitorRecorder(const char* sink, size_t capacity) : samples_(capacity)
    {
        pw_init(nullptr, nullptr);
        loop_ = pw_thread_loop_new("tone recorder", nullptr);
        if (!loop_ || pw_thread_loop_start(loop_) != 0)
            return;
        pw_properties* properties =
            pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Capture", PW_KEY_NODE_NAME,
                              "morvalent-tone-recorder", PW_KEY_TARGET_OBJECT, sink, "stream.capture.sink", "true",
                              nullptr);
        pw_thread_loop_lock(loop_);
        stream_ = pw_stream_new_simple(pw_thread_loop_get_loop(loop_), "tone recorder", properties, &events, this);
        if (stream_)
        {
            uint8_t podBuffer[1024];
            spa_pod_builder builder{};
            spa_pod_builder_init(&builder, podBuffer, sizeof podBuffer);
            spa_audio_info_raw info{};
            info.format = SPA_AUDIO_FORMAT_F32;
            info.rate = rate;
            info.channels = 2;
            info.position[0] = SPA_AUDIO_CHANNEL_FL;
            info.position[1] = SPA_AUDIO_CHANNEL_FR;
            const spa_pod* params[1] = {spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &info)};
            const auto flags = static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS |
                                                            PW_STREAM_FLAG_RT_PROCESS);
            if (pw_stream_connect(stream_, PW_DIRECTION_INPUT, PW_ID_ANY, flags, params, 1) < 0)
            {
                pw_stream_destroy(stream_);
                stream_ = nullptr;
            }
        }
        pw_thread_loop_unlock(loop_);
    }
    ~MonitorRecorder()
    {
        stop();
        if (loop_)
            pw_thread_loop_destroy(loop_);
    }
    MonitorRecorder(const MonitorRecorder&) = delete;
    MonitorRecorder& operator=(const MonitorRecorder&) = delete;

    /// True once the recorder has been called by the graph, that is linked to the monitor (10 s at most).
    bool waitUntilRunning() const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (stream_ && calls_.load() == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return calls_.load() > 0;
    }
    /// Ends the recording; what it kept.
    std::vector<float> stop()
    {
        if (stream_)
        {
            pw_thread_loop_lock(loop_);
            pw_stream_disconnect(stream_);
            pw_stream_destroy(stream_);
            pw_thread_loop_unlock(loop_);
            stream_ = nullptr;
        }
        if (loop_)
            pw_thread_loop_stop(loop_);
        std::vector<float> kept(samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(count_.load()));
        return kept;
    }
    uint64_t lostFrames() const { return lost_.load(); }

private:
    static void onProcess(void* data)
    {
        auto& self = *static_cast<MonitorRecorder*>(data);
        pw_buffer* buffer = pw_stream_dequeue_buffer(self.stream_);
        if (!buffer)
            return;
        const spa_buffer& held = *buffer->buffer;
        uint32_t frames = 0;
        if (held.n_datas > 0 && held.datas[0].data && held.datas[0].chunk)
        {
            const spa_data& plane = held.datas[0];
            const auto* samples = static_cast<const float*>(plane.data) + plane.chunk->offset / sizeof(float);
            frames = plane.chunk->size / (2 * sizeof(float));
            size_t at = self.count_.load(std::memory_order_relaxed);
            for (uint32_t i = 0; i < frames && at < self.samples_.size(); ++i)
                self.samples_[at++] = samples[2 * i];
            self.count_.store(at, std::memory_order_release);
        }
        pw_time time{};
        if (pw_stream_get_time_n(self.stream_, &time, sizeof time) == 0 && time.ticks != 0 &&
            time.rate.denom == static_cast<uint32_t>(rate))
        {
            if (self.nextTicks_ != 0 && time.ticks > self.nextTicks_)
                self.lost_.fetch_add(time.ticks - self.nextTicks_);
            self.nextTicks_ = time.ticks + frames;
        }
        self.calls_.fetch_add(1);
        pw_stream_queue_buffer(self.stream_, buffer);
    }

    static constexpr pw_stream_events events = [] {
        pw_stream_events e{};
        e.version = PW_VERSION_STREAM_EVENTS;
        e.process = &MonitorRecorder::onProcess;
        return e;
    }();

    pw_thread_loop* loop_ = nullptr;
    pw_stream* stream_ = nullptr;
    std::vector<float> samples_;
    std::atomic<size_t> count_{0};
    std::atomic<uint64_t> calls_{0};
    std::atomic<uint64_t> lost_{0};
    uint64_t nextTicks_ = 0;
};

/// One run of the patch runner through the sound server, recorded from the sink's monitor.
struct PlayedTone
{
    int runnerStatus = -1;
    std::vector<float> recorded;
    /// What the runner reported: graph cycles that ran without its stream.
    unsigned long long missedCycles = 0;
    /// Frames of the monitor the recorder missed while the server went on.
    unsigned long long recorderLost = 0;
};

PlayedTone playThroughTheSoundServer(const std::string& patch, const char* sink)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("morvalent-tone-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const std::filesystem::path report = folder / "runner.txt";

    PlayedTone played;
    MonitorRecorder recorder(sink, 4 * rate);
    if (!recorder.waitUntilRunning())
        return played;
    const pid_t runner = spawn({"sh", "-c", "exec \"$0\" \"$1\" --driver pipewire --rate \"$2\" --seconds 1 >\"$3\"",
                                MORVALENT_PATCH_RUNNER, patch, std::to_string(rate), report.string()});
    played.runnerStatus = runner > 0 ? waitFor(runner) : -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the last cycles reach the monitor
    played.recorded = recorder.stop();
    played.recorderLost = recorder.lostFrames();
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

    // A run the sound server itself reports as broken (a cycle that went on without the player or
    // the recorder, on a loaded machine) is played again; any other difference fails at once. A run
    // takes a few seconds, and on a machine loaded beyond its cores several in a row can break, so
    // broken runs are played again for two minutes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    for (int attempt = 1;; ++attempt)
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
        const bool dropout = played.missedCycles > 0 || played.recorderLost > 0 || gap < start + compared;
        if (!dropout || std::chrono::steady_clock::now() >= deadline)
        {
            FAIL() << "frame " << differs << " after the start: recorded " << recorded[start + differs]
                   << ", rendered " << expected[expectedStart + differs] << " (the server reported "
                   << played.missedCycles << " missed cycles of the player, " << played.recorderLost
                   << " frames the recorder missed" << (gap < start + compared ? ", and the recording has a gap" : "")
                   << ")";
        }
        std::printf("[ note ] run %d: the sound server went on without a stream (%llu cycles missed by the player, "
                    "%llu frames by the recorder%s): a loaded machine, so the tone is played again\n",
                    attempt, played.missedCycles, played.recorderLost,
                    gap < start + compared ? (", a gap at frame " + std::to_string(gap - start)).c_str() : "");
    }
}
} // namespace
