// The reference workload: 64 voices of band-limited saw through a resonant
// low-pass and an ADSR-driven VCA, each through its voice mute into the voice
// adder and "Sound Out" at 48 kHz, with 64 notes held from MIDI. The engine
// runs it as the patch runner does: the runtime behind the null driver on its
// render-host thread, notes replayed from a MIDI stream; 512 voices are one
// patch of eight such containers.
// Beside it, in the same binary: a hand-written loop doing the same per sample
// with the same wave tables, filter coefficients and gain the modules settle
// on; a plainly written loop of the same job with the simplest correct DSP;
// the same patch once every voice is released and suspended; and the patch in
// the harness's block loop, for profiling. Each iteration is one second of
// audio (the runtime renders ten at a time and each counts a tenth); the
// engine's cost is read against a loop's as the ratio of CPU times.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <numbers>
#include <pthread.h>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "registry/HostControls.h"
#include "engine/IO_None.h"
#include "engine/SynthRuntime_editor.h"
#include "engine/Voice.h"
#include "engine/harness/EngineHarness.h"
#include "engine/runtime/ReplayMidiDriver.h"
#include "engine/runtime/RuntimeTestSupport.h"
#include "engine/ug_container.h"
#include "modules/BuiltInModules.h"
#include "modules/MidiInGui.h"
#include "modules/osc_tables.h"
#include "modules/ug_filter_sv.h"
#include "modules/ug_oscillator2.h"
#include "modules/ug_soundcard_out.h"
#include "modules/ug_vca.h"
#include "sdk/InstallSdkServices.h"
#include "sdk/ug_plugin3.h"

namespace
{
namespace p = engine_test::patch;

constexpr int voices = 64;
constexpr int rate = 48000;
constexpr int block = 96;
constexpr int blocksPerSecond = rate / block;
constexpr int firstNote = 30;

enum Handle
{
    midiIn = 2,
    noteSource,
    oscillator,
    filter,
    envelope,
    vca,
    sink,
};

std::string voiceModules(int base)
{
    return p::module("Midi to CV", base + noteSource,
                     p::plugs(p::pinDefault(11, std::to_string(voices)) + p::pinDefault(13, "0"))) +
           p::module("Oscillator", base + oscillator, p::plugs(p::pinDefault(2, "1"))) +
           p::module("SV Filter", base + filter,
                     p::plugs(p::pinDefault(1, "1") + p::pinDefault(2, "5") + p::pinDefault(7, "1"))) +
           p::module("ADSR", base + envelope) + p::module("VCA", base + vca);
}

std::string voiceLines(int base)
{
    return p::line(base + noteSource, 4, base + oscillator, 0) + p::line(base + noteSource, 3, base + envelope, 0) +
           p::line(base + oscillator, 3, base + filter, 0) + p::line(base + filter, 3, base + vca, 0) +
           p::line(base + envelope, 6, base + vca, 1);
}

std::string polyphony(int container)
{
    return p::patchManager(p::hostControlParameter(HC_POLYPHONY, 24, std::to_string(voices), container));
}

/// "Sound Out" as the editor writes it: its auto-duplicated pins are in the patch, one wired and the
/// spare. Without them the wire into it has no pin and is dropped: the voices would end in a loose
/// VCA, watched at its inputs, never quiet.
std::string soundOut()
{
    return p::module("Sound Out", sink, p::plugs("<Plug AutoCopy=\"0\"/><Plug AutoCopy=\"0\"/>"));
}

/// The reference patch, its voices summed into "Sound Out". (A recorder there would be cloned into
/// every voice: its input is not linear, so the voices would not be summed.)
std::string referencePatch()
{
    return p::document(p::modules(p::module("MIDI In", midiIn) + voiceModules(0) + soundOut()) +
                           p::lines(p::line(midiIn, 0, noteSource, 0) + voiceLines(0) + p::line(vca, 2, sink, 0)) +
                           polyphony(1),
                       1, "Polyphonic=\"1\"");
}

/// Eight reference containers fed by one MIDI In, summed into one "Sound Out".
constexpr int containers512 = 8;
std::string referencePatch512()
{
    std::string modules = p::module("MIDI In", midiIn) + soundOut();
    std::string lines;
    for (int c = 0; c < containers512; ++c)
    {
        const int id = 100 * (c + 1);
        const int io = id + 1;
        const auto tie = [&](int direction, int datatype, int pin) {
            return p::dynamicPin(direction, datatype,
                                 "TiedTo=\"" + std::to_string(id) + "\" TiedToPinIdx=\"" + std::to_string(pin) + "\"");
        };
        const std::string inside =
            p::modules(p::module("IO Mod", io, p::plugs(tie(1, DT_MIDI, 0) + tie(0, DT_AUDIO, 1))) + voiceModules(id)) +
            p::lines(p::line(io, 0, id + noteSource, 0) + voiceLines(id) + p::line(id + vca, 2, io, 1)) +
            polyphony(id);
        modules += p::module("Container", id, p::plugs(p::dynamicPin(0, DT_MIDI) + p::dynamicPin(1, DT_AUDIO)) + inside,
                             "ExpandInline=\"0\" Polyphonic=\"1\"");
        lines += p::line(midiIn, 0, id, 0) + p::line(id, 1, sink, 0);
    }
    return p::document(p::modules(modules) + p::lines(lines));
}

/// The notes, all at once after `onMs`, released at `offMs` (never when negative).
std::string noteStream(int onMs, int offMs)
{
    std::string text;
    char line[32];
    for (int n = 0; n < voices; ++n)
    {
        std::snprintf(line, sizeof line, "%d 90 %02X 64\n", onMs, firstNote + n);
        text += line;
    }
    for (int n = 0; offMs >= 0 && n < voices; ++n)
    {
        std::snprintf(line, sizeof line, "%d 80 %02X 00\n", offMs, firstNote + n);
        text += line;
    }
    return text;
}

void registerModules()
{
    installSdkServices();
    linkBuiltInModules();
    runtime_test::registerRuntimeTestModules();
}

/// Every module of type T under a container, nested containers included.
template <class T>
void collectModules(ug_container& container, std::vector<T*>& found)
{
    for (Voice* voice : container)
        for (ug_base* module : voice->UGList)
        {
            if (auto* nested = dynamic_cast<ug_container*>(module))
                collectModules(*nested, found);
            else if (auto* typed = dynamic_cast<T*>(module))
                found.push_back(typed);
        }
}

/// The voices' modules of type T under a container.
template <class T>
void collectVoiceModules(ug_container& container, std::vector<T*>& found)
{
    std::vector<T*> all;
    collectModules(container, all);
    for (T* module : all)
        if (module->pp_voice_num > 0)
            found.push_back(module);
}

size_t playingVoices(ug_container* root)
{
    std::vector<ug_oscillator2*> oscillators;
    if (root)
        collectVoiceModules(*root, oscillators);
    size_t playing = 0;
    for (const ug_oscillator2* module : oscillators)
        playing += (module->flags & UgFlags::SUSPENDED) == 0;
    return playing;
}

/// The runtime, held at the end of each stretch the benchmark allows it; the render-host thread waits
/// inside the driver's callback until the next stretch is allowed.
class SteppedRuntime : public SynthRuntime_editor
{
public:
    using SynthRuntime_editor::SynthRuntime_editor;

    void process(int count, const float** inputs, float** outputs, int inputCount, int outputCount) noexcept override
    {
        if (!clockKnown_.load())
        {
            pthread_getcpuclockid(pthread_self(), &renderClock_);
            clockKnown_.store(true);
        }
        for (int64_t allowed = allowed_.load(); rendered_.load() >= allowed && !ending_.load(); allowed = allowed_.load())
            allowed_.wait(allowed);
        SynthRuntime_editor::process(count, inputs, outputs, inputCount, outputCount);
        // This thread alone writes the count: no locked add a block.
        rendered_.store(rendered_.load(std::memory_order_relaxed) + count, std::memory_order_release);
    }
    bool isProcessingComplete() override { return SynthRuntime_editor::isProcessingComplete() || ending_.load(); }

    /// Lets `samples` more render and services the queues every millisecond, as the patch runner
    /// does, until they have; returns the render-host thread's CPU seconds meanwhile. // [benchmark thread]
    double advance(int64_t samples)
    {
        const double before = renderCpuSeconds();
        const int64_t target = allowed_.fetch_add(samples) + samples;
        allowed_.notify_all();
        while (rendered_.load() < target && !SynthRuntime_editor::isProcessingComplete())
        {
            serviceQueues();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return renderCpuSeconds() - before;
    }
    /// Lets the run end. // [benchmark thread]
    void end()
    {
        ending_.store(true);
        allowed_.store(INT64_MAX); // a waiter wakes only for a changed value
        allowed_.notify_all();
    }

private:
    double renderCpuSeconds() const
    {
        timespec now{};
        if (!clockKnown_.load() || clock_gettime(renderClock_, &now) != 0)
            return 0.0;
        return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
    }

    std::atomic<bool> clockKnown_{false};
    clockid_t renderClock_{};
    std::atomic<int64_t> allowed_{0};
    std::atomic<int64_t> rendered_{0};
    std::atomic<bool> ending_{false};
};

/// A patch played by the runtime behind the null driver, as fast as the engine allows.
struct RuntimeRun
{
    RuntimeRun(const std::string& patch, const std::string& notes)
    {
        registerModules();
        std::string error;
        auto stream = runtime_test::ReplayMidiDriver::parseStream(notes, error);
        if (!stream)
            return;
        midi = std::make_unique<runtime_test::ReplayMidiDriver>(std::move(*stream));
        application.midi = midi.get();
        application.setRuntime(&runtime);
        driver.MakeDriverList();
        driver.setSampleRate(rate);
        driver.setRealTime(false);
        driver.setLatency_ms(100);
        try
        {
            if (!runtime_test::preparePatch(runtime, driver, patch, SynthRuntime_editor::timingSoundOut))
                return;
        }
        catch (...)
        {
            return;
        }
        runtime.StartBackgroundProcessing();
        started = true;
    }
    ~RuntimeRun()
    {
        if (!started)
            return;
        runtime.end();
        runtime_test::tickUntil(application, [&] { return !runtime.SynthBuilt(); }, 30000);
        runtime.OnSynthThreadExit();
    }
    /// Renders `samples` more, then forgets the application's records (while the render-host thread
    /// waits); returns the render-host thread's CPU seconds.
    double advance(int64_t samples)
    {
        const double seconds = runtime.advance(samples);
        application.records.clear();
        return seconds;
    }
    /// Whether "Sound Out" took its wired input (read while the render-host thread waits).
    bool outputWired() const
    {
        std::vector<ug_soundcard_out*> outputs;
        if (MvAudioMaster* master = runtime.audioMaster())
            collectModules(*master->rootContainer(), outputs);
        return outputs.size() == 1 && outputs.front()->getAudioOutputCount() == 1;
    }
    /// Voices playing (read while the render-host thread waits between stretches).
    size_t playing() const { return runtime.audioMaster() ? playingVoices(runtime.audioMaster()->rootContainer()) : 0; }

    runtime_test::FakeApplication application;
    std::unique_ptr<runtime_test::ReplayMidiDriver> midi;
    SteppedRuntime runtime{&application};
    IO_None driver;
    bool started = false;
};

/// Seconds the runtime renders between two pauses. At each pause the render-host thread waits, and it
/// comes back to cold caches and a wake-up; a patch runner renders without pausing. Idle, one pause a
/// second of audio was a tenth of the figure.
constexpr int stretchSeconds = 10;

/// The patch started and `settle` seconds rendered, after which between `fewestVoices` and `mostVoices`
/// must play; null, with the benchmark skipped, when it does not get there.
std::unique_ptr<RuntimeRun> settledRun(benchmark::State& state, const std::string& patch, const std::string& notes,
                                       int settle, size_t fewestVoices, size_t mostVoices)
{
    auto run = std::make_unique<RuntimeRun>(patch, notes);
    if (!run->started)
    {
        state.SkipWithError("the reference patch did not start");
        return nullptr;
    }
    run->advance(static_cast<int64_t>(settle) * rate);
    if (!run->outputWired())
    {
        state.SkipWithError("the voices do not reach \"Sound Out\"");
        return nullptr;
    }
    if (run->playing() < fewestVoices || run->playing() > mostVoices)
    {
        state.SkipWithError(("voices playing: " + std::to_string(run->playing())).c_str());
        return nullptr;
    }
    return run;
}

/// The render-host thread's CPU seconds for a second of audio, over one stretch.
double secondOf(RuntimeRun& run)
{
    return run.advance(int64_t{stretchSeconds} * rate) / stretchSeconds;
}

/// Per iteration a stretch of audio, timed by the render-host thread's CPU time (the engine's, without
/// the stand-in application's queue servicing) and reported per second.
void runThroughTheRuntime(benchmark::State& state, const std::string& patch, const std::string& notes, int settle,
                          size_t fewestVoices, size_t mostVoices)
{
    const std::unique_ptr<RuntimeRun> run = settledRun(state, patch, notes, settle, fewestVoices, mostVoices);
    if (!run)
        return;
    for (auto _ : state)
        state.SetIterationTime(secondOf(*run));
    state.counters["voices"] = static_cast<double>(run->playing());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * rate);
}

/// Suspended voices that the voice refresh has resumed, in a container at one time: one every four
/// blocks, each until its monitor's next level report (six block ends) suspends it again.
constexpr size_t refreshedAtOnce = 2;

void engineReferenceVoices(benchmark::State& state)
{
    runThroughTheRuntime(state, referencePatch(), noteStream(10, -1), 1, voices, voices + refreshedAtOnce);
}
BENCHMARK(engineReferenceVoices)->Unit(benchmark::kMillisecond)->Iterations(20)->UseManualTime();

void engineReferenceVoices512(benchmark::State& state)
{
    runThroughTheRuntime(state, referencePatch512(), noteStream(10, -1), 1, containers512 * voices,
                         containers512 * (voices + refreshedAtOnce));
}
BENCHMARK(engineReferenceVoices512)->Unit(benchmark::kMillisecond)->Iterations(4)->UseManualTime();

void engineReferenceIdle(benchmark::State& state)
{
    // Released after a second; the releases end and every voice is suspended well within four more.
    // The voice refresh then resumes one suspended voice every four blocks, each for a few blocks.
    // The streaming patch renders a stretch after each idle one: on a shared machine the speed of a
    // core drifts within a minute, and the share is read from stretches taken side by side. Each
    // patch first renders a little untimed: the other one has just pushed its modules out of the
    // caches, which a patch running alone does not see (the idle one warms up over a whole sweep
    // of the voice refresh, about two seconds).
    const std::unique_ptr<RuntimeRun> idle = settledRun(state, referencePatch(), noteStream(10, 1000), 5, 0, refreshedAtOnce);
    const std::unique_ptr<RuntimeRun> streaming =
        idle ? settledRun(state, referencePatch(), noteStream(10, -1), 1, voices, voices + refreshedAtOnce) : nullptr;
    if (!streaming)
        return;
    double idleSeconds = 0.0;
    double streamingSeconds = 0.0;
    for (auto _ : state)
    {
        idle->advance(3 * rate);
        const double second = secondOf(*idle);
        state.SetIterationTime(second);
        idleSeconds += second;
        streaming->advance(rate);
        streamingSeconds += secondOf(*streaming);
    }
    state.counters["voices"] = static_cast<double>(idle->playing());
    state.counters["percent_of_streaming"] = streamingSeconds > 0.0 ? 100.0 * idleSeconds / streamingSeconds : 0.0;
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * rate);
}
BENCHMARK(engineReferenceIdle)->Unit(benchmark::kMillisecond)->Iterations(30)->UseManualTime();

/// The reference patch in the harness's block loop, with its 64 notes held and settled at sustain:
/// the settled values the hand-written loop takes, and a profile without the runtime's threads.
struct ReferencePatch
{
    ReferencePatch() : engine(static_cast<float>(rate), block)
    {
        registerModules();
        if (!engine.build(referencePatch()))
            return;
        engine.open();
        auto* host = dynamic_cast<ug_plugin3Base*>(engine.module(midiIn));
        source = host ? dynamic_cast<MidiIn*>(host->GetVornPlugin()) : nullptr;
        if (!source)
            return;
        run(1);
        for (int n = 0; n < voices; ++n)
            send({0x90, static_cast<uint8_t>(firstNote + n), 100});
        run(blocksPerSecond); // attack and decay settle
        built = true;
    }
    void send(const std::vector<uint8_t>& message)
    {
        source->midiInputBuffer()->Add(blocksRun * block, message.data(), static_cast<int32_t>(message.size()));
    }
    void run(int blocks)
    {
        for (int i = 0; i < blocks; ++i, ++blocksRun)
            engine.process(block);
    }
    template <class T>
    std::vector<T*> voiceModules()
    {
        std::vector<T*> found;
        collectVoiceModules(*engine.root(), found);
        return found;
    }

    engine_test::EngineHarness engine;
    MidiIn* source = nullptr;
    int64_t blocksRun = 0;
    bool built = false;
};

void harnessReferenceVoices(benchmark::State& state)
{
    ReferencePatch patch;
    if (!patch.built)
    {
        state.SkipWithError("the reference patch did not build");
        return;
    }
    for (auto _ : state)
        patch.run(blocksPerSecond);
    state.counters["voices"] = static_cast<double>(playingVoices(patch.engine.root()));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * rate);
}
BENCHMARK(harnessReferenceVoices)->Unit(benchmark::kMillisecond)->Iterations(60);

/// One voice as the modules run it once settled: table saw, fixed low-pass, static gain.
struct HandVoice
{
    const float* table = nullptr;
    uint32_t phase = 0;
    uint32_t increment = 0;
    float f = 0.0f;
    float q = 0.0f;
    float low = 0.0f;
    float band = 0.0f;
    float gain = 0.0f;
};

/// Each voice's settled table, increment, coefficients and gain, taken from the modules.
std::vector<HandVoice> settledVoices(ReferencePatch& patch)
{
    const auto oscillators = patch.voiceModules<ug_oscillator2>();
    const auto filters = patch.voiceModules<ug_filter_sv>();
    const auto gains = patch.voiceModules<ug_vca>();
    std::vector<HandVoice> hand;
    for (size_t v = 0; v < oscillators.size() && v < filters.size() && v < gains.size(); ++v)
    {
        if (oscillators[v]->flags & UgFlags::SUSPENDED)
            continue; // a reserve voice that plays no note
        HandVoice voice;
        voice.table = oscillators[v]->ReadingTable() ? osc_tables::Samples(oscillators[v]->ReadingTable())
                                                     : osc_tables::ZeroSamples();
        voice.increment = oscillators[v]->FixedIncrement();
        voice.f = filters[v]->freqFactor;
        voice.q = filters[v]->damping;
        voice.gain = gains[v]->gain; // of the envelope held at sustain
        hand.push_back(voice);
    }
    return hand;
}

/// One second of the voices, block by block, summed.
void runHandVoices(std::vector<HandVoice>& hand, std::vector<float>& voiceBlock, std::vector<float>& sum)
{
    for (int b = 0; b < blocksPerSecond; ++b)
    {
        std::fill(sum.begin(), sum.end(), 0.0f);
        for (HandVoice& voice : hand)
        {
            uint32_t phase = voice.phase;
            for (int j = 0; j < block; ++j)
            {
                voiceBlock[j] = osc_tables::ReadInterpolated(voice.table, phase);
                phase += voice.increment;
            }
            voice.phase = phase;
            float l = voice.low;
            float band = voice.band;
            for (int j = 0; j < block; ++j)
            {
                l += voice.f * band;
                const float h = voiceBlock[j] - voice.q * band - l;
                band += voice.f * h;
                voiceBlock[j] = l;
            }
            voice.low = l;
            voice.band = band;
            for (int j = 0; j < block; ++j)
                sum[j] += voiceBlock[j] * voice.gain;
        }
        benchmark::DoNotOptimize(sum.data());
    }
}

void handWrittenReferenceVoices(benchmark::State& state)
{
    ReferencePatch patch;
    if (!patch.built)
    {
        state.SkipWithError("the reference patch did not build");
        return;
    }
    std::vector<HandVoice> hand = settledVoices(patch);
    std::vector<float> voiceBlock(block);
    std::vector<float> sum(block);
    for (auto _ : state)
        runHandVoices(hand, voiceBlock, sum);
    state.counters["voices"] = static_cast<double>(hand.size());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * rate);
}
BENCHMARK(handWrittenReferenceVoices)->Unit(benchmark::kMillisecond)->Iterations(60);

void handWrittenReferenceVoices512(benchmark::State& state)
{
    ReferencePatch patch;
    if (!patch.built)
    {
        state.SkipWithError("the reference patch did not build");
        return;
    }
    std::vector<HandVoice> hand;
    const std::vector<HandVoice> one = settledVoices(patch);
    for (int c = 0; c < containers512; ++c)
        hand.insert(hand.end(), one.begin(), one.end());
    std::vector<float> voiceBlock(block);
    std::vector<float> sum(block);
    for (auto _ : state)
        runHandVoices(hand, voiceBlock, sum);
    state.counters["voices"] = static_cast<double>(hand.size());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * rate);
}
BENCHMARK(handWrittenReferenceVoices512)->Unit(benchmark::kMillisecond)->Iterations(10);
// The same job written plainly with the simplest correct DSP, one voice at a time over blocks of 64: a
// PolyBLEP saw, a topology-preserving state-variable low-pass, a linear-segment envelope.
constexpr int plainBlock = 64;
constexpr int plainBlocksPerSecond = rate / plainBlock;

struct PlainVoice
{
    // saw
    float phase = 0.0f;
    float increment = 0.0f;
    // low-pass
    float a1 = 0.0f;
    float a2 = 0.0f;
    float a3 = 0.0f;
    float s1 = 0.0f;
    float s2 = 0.0f;
    // envelope: the level moves by `slope` a sample for `remaining` samples, then the next segment starts
    float level = 0.0f;
    float slope = 0.0f;
    int remaining = 0;
    int segment = 0;
    float sustain = 0.0f;
};

constexpr int attackSamples = rate / 100;
constexpr int decaySamples = rate / 10;

void nextSegment(PlainVoice& voice)
{
    ++voice.segment;
    if (voice.segment == 1)
    {
        voice.slope = (voice.sustain - voice.level) / decaySamples;
        voice.remaining = decaySamples;
    }
    else
    {
        voice.level = voice.sustain;
        voice.slope = 0.0f;
        voice.remaining = 1 << 30; // held
    }
}

/// A voice per held note, its cutoff and damping those of the modules' filter, its sustain the VCA's gain.
std::vector<PlainVoice> plainVoices(const std::vector<HandVoice>& hand)
{
    std::vector<PlainVoice> plain;
    for (size_t v = 0; v < hand.size(); ++v)
    {
        PlainVoice voice;
        const double hz = 440.0 * std::exp2((firstNote + static_cast<int>(v % voices) - 69) / 12.0);
        voice.increment = static_cast<float>(hz / rate);
        const double cutoff = std::asin(std::min(1.0, hand[v].f * 0.5)) / std::numbers::pi;
        const double g = std::tan(std::numbers::pi * std::min(cutoff, 0.49));
        const double k = hand[v].q;
        voice.a1 = static_cast<float>(1.0 / (1.0 + g * (g + k)));
        voice.a2 = static_cast<float>(g * voice.a1);
        voice.a3 = static_cast<float>(g * voice.a2);
        voice.sustain = hand[v].gain;
        voice.slope = 1.0f / attackSamples;
        voice.remaining = attackSamples;
        plain.push_back(voice);
    }
    return plain;
}

float polyBlep(float t, float dt)
{
    if (t < dt)
    {
        t /= dt;
        return t + t - t * t - 1.0f;
    }
    if (t > 1.0f - dt)
    {
        t = (t - 1.0f) / dt;
        return t * t + t + t + 1.0f;
    }
    return 0.0f;
}

void runPlainVoices(std::vector<PlainVoice>& plain, std::vector<float>& sum)
{
    for (int b = 0; b < plainBlocksPerSecond; ++b)
    {
        std::fill(sum.begin(), sum.end(), 0.0f);
        float* out = sum.data();
        for (PlainVoice& voice : plain)
        {
            float phase = voice.phase;
            const float increment = voice.increment;
            const float a1 = voice.a1, a2 = voice.a2, a3 = voice.a3;
            float s1 = voice.s1, s2 = voice.s2;
            for (int j = 0; j < plainBlock;)
            {
                // the samples left in the envelope's segment, in this block
                const int count = std::min(plainBlock - j, voice.remaining);
                const int end = j + count;
                float level = voice.level;
                const float slope = voice.slope;
                for (; j < end; ++j)
                {
                    const float saw = 2.0f * phase - 1.0f - polyBlep(phase, increment);
                    phase += increment;
                    if (phase >= 1.0f)
                        phase -= 1.0f;

                    const float v3 = saw - s2;
                    const float v1 = a1 * s1 + a2 * v3;
                    const float v2 = s2 + a2 * s1 + a3 * v3;
                    s1 = 2.0f * v1 - s1;
                    s2 = 2.0f * v2 - s2;

                    level += slope;
                    out[j] += v2 * level;
                }
                voice.level = level;
                voice.remaining -= count;
                if (voice.remaining == 0)
                    nextSegment(voice);
            }
            voice.phase = phase;
            voice.s1 = s1;
            voice.s2 = s2;
        }
        benchmark::DoNotOptimize(sum.data());
    }
}

void plainReferenceVoices(benchmark::State& state, int copies)
{
    ReferencePatch patch;
    if (!patch.built)
    {
        state.SkipWithError("the reference patch did not build");
        return;
    }
    std::vector<HandVoice> hand;
    const std::vector<HandVoice> one = settledVoices(patch);
    for (int c = 0; c < copies; ++c)
        hand.insert(hand.end(), one.begin(), one.end());
    std::vector<PlainVoice> plain = plainVoices(hand);
    std::vector<float> sum(plainBlock);
    runPlainVoices(plain, sum); // attack and decay settle
    for (auto _ : state)
        runPlainVoices(plain, sum);
    state.counters["voices"] = static_cast<double>(plain.size());
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * rate);
}

void plainReferenceVoices64(benchmark::State& state)
{
    plainReferenceVoices(state, 1);
}
BENCHMARK(plainReferenceVoices64)->Unit(benchmark::kMillisecond)->Iterations(60);

void plainReferenceVoices512(benchmark::State& state)
{
    plainReferenceVoices(state, containers512);
}
BENCHMARK(plainReferenceVoices512)->Unit(benchmark::kMillisecond)->Iterations(10);

/// The patches and notes the patch runner plays for the comparison with another program, and the
/// voices' settled cutoff (Hz), filter Q and sustain gain, for that program's patch to match.
bool writePatches(const std::string& folder)
{
    ReferencePatch patch;
    if (!patch.built)
        return false;
    const std::vector<HandVoice> settled = settledVoices(patch);
    if (settled.empty())
        return false;
    const HandVoice& voice = settled.front();
    const double cutoff = std::asin(std::min(1.0, voice.f * 0.5)) * rate / std::numbers::pi;
    const auto write = [&](const std::string& name, const std::string& text) {
        std::ofstream file(folder + "/" + name);
        file << text;
        return static_cast<bool>(file);
    };
    return write("reference-64.xml", referencePatch()) && write("reference-512.xml", referencePatch512()) &&
           write("notes.txt", noteStream(10, -1)) &&
           write("voice.txt", std::to_string(cutoff) + " " + std::to_string(1.0 / voice.q) + " " +
                                  std::to_string(voice.gain) + "\n");
}
} // namespace

/// `--write-patches FOLDER` writes what writePatches writes; anything else runs the benchmarks.
int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--write-patches")
        return writePatches(argv[2]) ? 0 : 1;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
