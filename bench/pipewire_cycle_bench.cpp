// One PipeWire cycle of 4,800 frames (100 ms at 48 kHz) through the driver:
// the I/O manager, a stand-in engine that writes a constant into both
// channels, and the interleaving into the stream's buffer. Beside it the plain
// work: the same constants written and the same two buffers interleaved by a
// bare loop. The driver should cost at most 1.2 times the plain loop.
//
// Then the real engine: a design holding one module of every kind the module
// database has (but the recorder, which writes a file), run by the editor's
// runtime behind the driver, each cycle through the driver's buffer fill as the
// stream's process event calls it, while a GUI-side thread services the queues
// as the application's timer does. 100,000 cycles are timed one by one; the
// counters give the median and the 99.9th percentile of a cycle's time. The
// 99.9th percentile should be at most twice the median: a cycle that takes much
// longer than its neighbours is one that waited on something. After each cycle
// a fixed piece of arithmetic as long as the median cycle is timed the same way
// ("machine_" counters): what the machine alone (interrupts, other processes,
// a hypervisor) adds to the tail at that moment. "page_faults", "preempted"
// and "waited" count what the timed thread met over the cycles. The cycles run
// back to back, so a real-time thread meets the kernel's real-time throttling
// once a second: that shows in the maximum, not in the 99.9th percentile.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <string>
#include <thread>
#include <vector>

#include <tinyxml.h>

#include <benchmark/benchmark.h>

#include "engine/FeedbackTrace.h"
#include "engine/IRuntimeApplication.h"
#include "engine/MvException.h"
#include "engine/SynthRuntime_editor.h"
#include "engine/TinyXmlText.h"
#include "engine/UIoManager.h"
#include "frontend-wayland/pipewire_test_support.h"
#include "fuzz/FuzzStartup.h"

namespace
{
using namespace pipewire_test;

constexpr int frames = 4800;

void BM_PipeWireCycle(benchmark::State& state)
{
    OfflinePipeWire driver;
    driver.setLatency_ms(100);
    ConstantClient client;
    UIoManager manager;
    if (!manager.Initialise(&client, &driver, L"PipeWire:default", false, true))
    {
        state.SkipWithError("the driver did not prepare");
        return;
    }
    driver.StartStream();
    StreamBuffer buffer(frames, 2);
    for (auto _ : state)
    {
        driver.fillBuffer(&buffer.pw);
        benchmark::DoNotOptimize(buffer.samples.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * frames);
    driver.setIoManager(nullptr);
}
BENCHMARK(BM_PipeWireCycle);

void BM_PlainInterleave(benchmark::State& state)
{
    std::vector<float> left(frames), right(frames), interleaved(2 * frames);
    for (auto _ : state)
    {
        for (int i = 0; i < frames; ++i)
            left[i] = 0.25f;
        for (int i = 0; i < frames; ++i)
            right[i] = 0.5f;
        benchmark::ClobberMemory();
        for (int i = 0; i < frames; ++i)
        {
            interleaved[2 * i] = left[i];
            interleaved[2 * i + 1] = right[i];
        }
        benchmark::DoNotOptimize(interleaved.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * frames);
}
BENCHMARK(BM_PlainInterleave);
// ---------------------------------------------------------------------------
// Every module kind through the runtime

constexpr int cycleRate = 48000;
constexpr size_t timedCycles = 100000;

/// The application as the runtime sees it in a cycle: the records that come are counted and dropped.
class CyclingApplication final : public IRuntimeApplication
{
public:
    bool onQueMessageReady(int32_t, int32_t, vorn::hosting::my_input_stream&) override
    {
        ++records;
        return false;
    }
    std::wstring ResolveFilename(const std::wstring& name, const std::wstring&) override { return name; }
    std::wstring getDefaultPath(const std::wstring&) override { return {}; }
    void MvMessageBox(const std::wstring&, const std::wstring&, int) override {}
    void DeferredMessageBox(const wchar_t*, int) override { messages.fetch_add(1); }
    void DoImmediateRestartAsync() override {}
    bool OnTimer() override
    {
        if (runtime)
            runtime->serviceQueues();
        return true;
    }
    IMidiDriver* midiDriver() override { return nullptr; }
    std::string midiOutputDeviceId() override { return {}; }
    std::string midiInputDeviceIds() override { return {}; }

    SynthRuntime_editor* runtime = nullptr;
    int64_t records = 0; ///< GUI side only
    std::atomic<int> messages{0};
};

/// The stream-less driver that also tells when the runtime has started it.
class CyclingPipeWire final : public OfflinePipeWire
{
public:
    bool StartStream() override
    {
        OfflinePipeWire::StartStream();
        started.store(true, std::memory_order_release);
        return true;
    }
    std::atomic<bool> started{false};
};

/// The stream's data thread asks for real-time scheduling; so does the thread standing in for it.
bool askRealTime()
{
    sched_param param{};
    param.sched_priority = std::min(70, sched_get_priority_max(SCHED_FIFO));
    return pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
}

void dropRealTime()
{
    sched_param param{};
    pthread_setschedparam(pthread_self(), SCHED_OTHER, &param);
}

int64_t nanosecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
}

/// Sorts the times and gives the value at a fraction of the way through them.
double percentile(std::vector<int64_t>& times, double fraction)
{
    std::sort(times.begin(), times.end());
    const auto at = static_cast<size_t>(fraction * static_cast<double>(times.size() - 1) + 0.5);
    return static_cast<double>(times[std::min(at, times.size() - 1)]);
}

/// Arithmetic on a line of floats that no module touches: the yardstick of the machine.
class FixedWork
{
public:
    void resize(size_t length) { line_.assign(std::max<size_t>(length, 16), 0.5f); }
    size_t size() const { return line_.size(); }
    void run()
    {
        float sum = 0.0f;
        for (float& x : line_)
        {
            x = x * 0.999f + 0.0005f;
            sum += x;
        }
        benchmark::DoNotOptimize(sum);
    }

private:
    std::vector<float> line_;
};

void BM_EveryKindCycle(benchmark::State& state)
{
    const int latencyMs = static_cast<int>(state.range(0));
    fuzz::startAsThePrograms();
    // Every kind but the recorder, which writes a file of its own (and, rendering far faster than the clock,
    // would overflow its ring and end the run).
    std::vector<std::string> kinds = fuzz::moduleKindIds();
    std::erase_if(kinds, [](const std::string& kind) { return fuzz::kindWritesFiles(kind); });
    const std::string text = fuzz::everyKindPatch(kinds);
    auto patch = std::make_unique<TiXmlDocument>();
    if (!parseTinyXml(*patch, text))
    {
        state.SkipWithError("the design does not parse");
        return;
    }

    CyclingApplication application;
    SynthRuntime_editor runtime(&application);
    application.runtime = &runtime;
    CyclingPipeWire driver;
    driver.MakeDriverList();
    driver.setSampleRate(cycleRate);
    driver.setRealTime(true);
    driver.setLatency_ms(latencyMs);
    // The driver opens channels for the sound modules the design has, as the editor does.
    int timing = 0;
    if (text.find("Type=\"Sound Out\"") != std::string::npos)
        timing |= SynthRuntime_editor::timingSoundOut;
    if (text.find("Type=\"Sound In\"") != std::string::npos)
        timing |= SynthRuntime_editor::timingSoundIn;
    runtime.setPendingPatch(std::move(patch));
    runtime.Init(&driver, driver.descriptions().front()->getUniqueID(), timing, LatencyNone);
    try
    {
        if (!runtime.prepareToPlay())
        {
            state.SkipWithError("the design did not prepare");
            return;
        }
    }
    catch (const FeedbackTrace&)
    {
        state.SkipWithError("the design has a feedback loop");
        return;
    }
    catch (const MvException&)
    {
        state.SkipWithError("the design did not build");
        return;
    }
    runtime.StartBackgroundProcessing();
    // The render-host thread opens the engine, then starts the stream.
    const auto startDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!driver.started.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < startDeadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!driver.started.load(std::memory_order_acquire))
    {
        state.SkipWithError("the engine did not start within 30 s");
        runtime.Stop();
        return;
    }

    std::atomic<bool> guiStop{false};
    std::thread gui([&] {
        while (!guiStop.load(std::memory_order_acquire))
        {
            runtime.serviceQueues();
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
        }
    });

    const int cycleFrames = IO_PipeWire::blockFor(latencyMs, cycleRate);
    StreamBuffer buffer(static_cast<uint32_t>(cycleFrames), 2, static_cast<uint64_t>(cycleFrames));
    // Past the first run, which learns the modules' latencies and is rebuilt with them, and a second of the
    // run after: what a run does once at its start is not a cycle's steady cost. Paced loosely, as the
    // server would, so the worker that swaps the engines gets its turn.
    int steadyCycles = 0;
    const auto warmDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (steadyCycles < cycleRate / cycleFrames && std::chrono::steady_clock::now() < warmDeadline)
    {
        driver.fillBuffer(&buffer.pw);
        steadyCycles = runtime.runtimeState() == RuntimeRunning ? steadyCycles + 1 : 0;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }

    const bool realTime = askRealTime();
    // The yardstick is made as long as the median cycle.
    std::vector<int64_t> times(timedCycles);
    std::vector<int64_t> machineTimes(timedCycles);
    constexpr size_t calibrationCycles = 1000;
    for (size_t i = 0; i < calibrationCycles; ++i)
    {
        const auto start = std::chrono::steady_clock::now();
        driver.fillBuffer(&buffer.pw);
        times[i] = nanosecondsSince(start);
    }
    std::vector<int64_t> sample(times.begin(), times.begin() + calibrationCycles);
    const double cycleGuess = percentile(sample, 0.5);
    FixedWork yardstick;
    yardstick.resize(4096);
    for (int round = 0; round < 4; ++round)
    {
        for (size_t i = 0; i < calibrationCycles; ++i)
        {
            const auto start = std::chrono::steady_clock::now();
            yardstick.run();
            sample[i] = nanosecondsSince(start);
        }
        const double took = std::max(percentile(sample, 0.5), 1.0);
        yardstick.resize(static_cast<size_t>(static_cast<double>(yardstick.size()) * cycleGuess / took));
    }

    // Page faults and preemptions of this thread over the timed cycles: a fault is memory touched for the
    // first time on the audio path, a preemption time the thread did not have.
    rusage before{};
    getrusage(RUSAGE_THREAD, &before);
    for (auto _ : state)
    {
        for (size_t i = 0; i < timedCycles; ++i)
        {
            auto start = std::chrono::steady_clock::now();
            driver.fillBuffer(&buffer.pw);
            times[i] = nanosecondsSince(start);
            start = std::chrono::steady_clock::now();
            yardstick.run();
            machineTimes[i] = nanosecondsSince(start);
        }
        benchmark::DoNotOptimize(buffer.samples.data());
        benchmark::ClobberMemory();
    }
    rusage after{};
    getrusage(RUSAGE_THREAD, &after);
    if (realTime)
        dropRealTime();
    const bool stillRunning = runtime.runtimeState() == RuntimeRunning;

    const double median = percentile(times, 0.5);
    const double tail = percentile(times, 0.999);
    const double machineMedian = percentile(machineTimes, 0.5);
    const double machineTail = percentile(machineTimes, 0.999);
    state.counters["modules"] = static_cast<double>(kinds.size());
    state.counters["frames"] = cycleFrames;
    state.counters["median_us"] = median / 1000.0;
    state.counters["p99.9_us"] = tail / 1000.0;
    state.counters["max_us"] = static_cast<double>(times.back()) / 1000.0;
    state.counters["p99.9/median"] = median > 0.0 ? tail / median : 0.0;
    state.counters["machine_median_us"] = machineMedian / 1000.0;
    state.counters["machine_p99.9_us"] = machineTail / 1000.0;
    state.counters["machine_p99.9/median"] = machineMedian > 0.0 ? machineTail / machineMedian : 0.0;
    state.counters["realtime"] = realTime ? 1 : 0;
    state.counters["page_faults"] = static_cast<double>(after.ru_minflt - before.ru_minflt + after.ru_majflt -
                                                        before.ru_majflt);
    state.counters["preempted"] = static_cast<double>(after.ru_nivcsw - before.ru_nivcsw);
    state.counters["waited"] = static_cast<double>(after.ru_nvcsw - before.ru_nvcsw);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(timedCycles) *
                            cycleFrames);

    guiStop.store(true, std::memory_order_release);
    gui.join();
    // Stopping fades the engine out over further cycles: a stand-in for the server keeps asking for them.
    std::atomic<bool> feedStop{false};
    std::thread feeder([&] {
        StreamBuffer ending(static_cast<uint32_t>(cycleFrames), 2, static_cast<uint64_t>(cycleFrames));
        while (!feedStop.load(std::memory_order_acquire))
        {
            driver.fillBuffer(&ending.pw);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    runtime.Stop();
    feedStop.store(true, std::memory_order_release);
    feeder.join();
    if (!stillRunning)
        state.SkipWithError("the engine stopped or was rebuilt while it was timed");
}
// 10 ms cycles (480 frames), as a low-latency setting asks of the server, and the application's 100 ms.
BENCHMARK(BM_EveryKindCycle)->Arg(10)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
