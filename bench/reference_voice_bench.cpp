// The reference workload: 64 voices of band-limited saw through a resonant
// low-pass and an ADSR-driven VCA, summed by the voice adder at 48 kHz, with
// 64 notes held from MIDI. Beside it, in the same binary, a hand-written loop
// doing the same per sample with the same wave tables, filter coefficients and
// gain the modules settle on; the same patch once every voice is released and
// suspended; and 512 voices as eight such containers. Each iteration is one
// second of audio; the engine's cost is read against the loop's as the ratio
// of their CPU times.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "registry/HostControls.h"
#include "engine/Voice.h"
#include "engine/harness/EngineHarness.h"
#include "engine/harness/TestModules.h"
#include "engine/ug_container.h"
#include "modules/BuiltInModules.h"
#include "modules/MidiInGui.h"
#include "modules/osc_tables.h"
#include "modules/ug_filter_sv.h"
#include "modules/ug_oscillator2.h"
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

std::string referencePatch()
{
    return p::document(
        p::modules(p::module("MIDI In", midiIn) +
                   p::module("Midi to CV", noteSource, p::plugs(p::pinDefault(11, std::to_string(voices)) + p::pinDefault(13, "0"))) +
                   p::module("Oscillator", oscillator, p::plugs(p::pinDefault(2, "1"))) +
                   p::module("SV Filter", filter,
                             p::plugs(p::pinDefault(1, "1") + p::pinDefault(2, "5") + p::pinDefault(7, "1"))) +
                   p::module("ADSR", envelope) + p::module("VCA", vca) + p::module("Test Recorder", sink)) +
        p::lines(p::line(midiIn, 0, noteSource, 0) + p::line(noteSource, 4, oscillator, 0) +
                 p::line(noteSource, 3, envelope, 0) + p::line(oscillator, 3, filter, 0) +
                 p::line(filter, 3, vca, 0) + p::line(envelope, 6, vca, 1) + p::line(vca, 2, sink, 0)) +
        p::patchManager(p::hostControlParameter(HC_POLYPHONY, 24, std::to_string(voices), 1)),
        1, "Polyphonic=\"1\"");
}

/// The reference patch with its 64 notes held and settled at sustain.
struct ReferencePatch
{
    ReferencePatch() : engine(static_cast<float>(rate), block)
    {
        installSdkServices();
        linkBuiltInModules();
        if (!engine.build(referencePatch()))
            return;
        engine.open();
        auto* host = dynamic_cast<ug_plugin3Base*>(engine.module(midiIn));
        source = host ? dynamic_cast<MidiIn*>(host->GetVornPlugin()) : nullptr;
        if (!source)
            return;
        run(1);
        for (int n = 0; n < voices; ++n)
            send({0x90, static_cast<uint8_t>(30 + n), 100});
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
        engine.module<engine_test::TestRecorder>(sink)->samples.clear();
    }
    template <class T>
    std::vector<T*> voiceModules()
    {
        std::vector<T*> found;
        for (Voice* voice : *engine.root())
            for (ug_base* module : voice->UGList)
                if (auto* typed = dynamic_cast<T*>(module); typed && typed->pp_voice_num > 0)
                    found.push_back(typed);
        return found;
    }

    engine_test::EngineHarness engine;
    MidiIn* source = nullptr;
    int64_t blocksRun = 0;
    bool built = false;
};

void engineReferenceVoices(benchmark::State& state)
{
    ReferencePatch patch;
    if (!patch.built)
    {
        state.SkipWithError("the reference patch did not build");
        return;
    }
    for (auto _ : state)
        patch.run(blocksPerSecond);
    size_t playing = 0;
    for (const ug_oscillator2* module : patch.voiceModules<ug_oscillator2>())
        playing += (module->flags & UgFlags::SUSPENDED) == 0;
    state.counters["voices"] = static_cast<double>(playing);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * rate);
}
BENCHMARK(engineReferenceVoices)->Unit(benchmark::kMillisecond)->Iterations(60);

// 512 voices: a container holds at most 128, so eight of the reference containers play side by side.
constexpr int containers512 = 8;

void engineReferenceVoices512(benchmark::State& state)
{
    std::vector<std::unique_ptr<ReferencePatch>> patches;
    for (int c = 0; c < containers512; ++c)
    {
        patches.push_back(std::make_unique<ReferencePatch>());
        if (!patches.back()->built)
        {
            state.SkipWithError("the reference patch did not build");
            return;
        }
    }
    for (auto _ : state)
        for (auto& patch : patches)
            patch->run(blocksPerSecond);
    state.counters["voices"] = static_cast<double>(containers512 * voices);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * rate);
}
BENCHMARK(engineReferenceVoices512)->Unit(benchmark::kMillisecond)->Iterations(10);

void engineReferenceIdle(benchmark::State& state)
{
    ReferencePatch patch;
    if (!patch.built)
    {
        state.SkipWithError("the reference patch did not build");
        return;
    }
    for (int n = 0; n < voices; ++n)
        patch.send({0x80, static_cast<uint8_t>(30 + n), 0});
    patch.run(4 * blocksPerSecond); // releases end, voices are suspended
    for (auto _ : state)
        patch.run(blocksPerSecond);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * rate);
}
BENCHMARK(engineReferenceIdle)->Unit(benchmark::kMillisecond)->Iterations(60);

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
} // namespace
