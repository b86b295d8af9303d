// The engine's block loop on flat patches: a source feeding a chain of simple
// gain modules. Samples rendered per CPU second with everything streaming, and
// the cost of one block when the source is constant and every module has gone
// to sleep (so the loop only tests sleep bits).

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <tinyxml.h>

#include "engine/MvAudioMaster.h"
#include "engine/SynthRuntime_editor.h"
#include "engine/UPlug.h"
#include "engine/ug_base.h"
#include "registry/UgDatabase.h"

namespace
{
constexpr int blockSize = 96;

// Audio out: a streaming ramp, or a constant (one change, then asleep after a block).
template <bool Streaming>
class BenchSource : public ug_base
{
public:
    // Inside the template the bare class name means the same instantiation, so a copy keeps its
    // Streaming setting.
    ug_base* Create() override { return new BenchSource; }
    void ListInterface2(std::vector<InterfaceObject*>& pins) override
    {
        ListPin(pins, nullptr, L"Out", DR_OUT, DT_AUDIO, L"", L"", 0, L"", &out_);
    }
    void Open() override
    {
        ug_base::Open();
        // The first state is sent from the first process call and not from here, so it can carry
        // the sample clock of that moment.
        SetProcessFunction(&BenchSource::startUp);
    }
    // Runs once: it announces the output state, installs the lasting routine and then calls it for
    // the same offset and frames. Without that direct call the first stretch of output would stay
    // unwritten.
    void startUp(int offset, int frames) noexcept
    {
        GetPlug(static_cast<int>(0))->TransmitState(sampleClock, Streaming ? ST_RUN : ST_ONE_OFF);
        if constexpr (Streaming)
        {
            SetProcessFunction(&BenchSource::ramp);
            ramp(offset, frames);
        }
        else
        {
            SetProcessFunction(&BenchSource::settle);
            // Must come before settle, which counts static_output_count down.
            ResetStaticOutput();
            settle(offset, frames);
        }
    }
    void ramp(int offset, int frames) noexcept
    {
        for (int i = 0; i < frames; ++i)
        {
            // Rises by 0.001 per sample and drops by 2 once past 1, so the ramp stays between
            // about -1 and 1 with a period near 2000 samples. The phase carries over between
            // calls.
            phase_ += 0.001f;
            if (phase_ > 1.0f)
                phase_ -= 2.0f;
            out_[offset + i] = phase_;
        }
    }
    void settle(int offset, int frames) noexcept
    {
        std::fill_n(out_ + offset, frames, 0.25f);
        // The buffer is filled before the count is reduced, so the constant is already in place
        // when the module goes to sleep. With a count of 96, one block of 96 frames brings it to 0
        // and sleep follows.
        static_output_count -= frames;
        if (static_output_count <= 0)
            SleepMode();
    }

private:
    float* out_ = nullptr;
    float phase_ = 0.0f;
};

// Audio in to audio out at half the level; streams while its input streams, else sleeps after one block.
class BenchGain : public ug_base
{
public:
    ug_base* Create() override { return new BenchGain; }
    void ListInterface2(std::vector<InterfaceObject*>& pins) override
    {
        // Listing order sets the pin indices: In is 0 and Out is 1, as onSetPin and the FromPin in
        // flatPatch expect.
        ListPin(pins, nullptr, L"In", DR_IN, DT_AUDIO, L"0", L"", 0, L"", &in_);
        ListPin(pins, nullptr, L"Out", DR_OUT, DT_AUDIO, L"", L"", 0, L"", &out_);
    }
    void Open() override
    {
        ug_base::Open();
        SetProcessFunction(&BenchGain::settle);
        ResetStaticOutput();
    }
    // Chooses the routine from the input's state and passes that state on with the same time
    // stamp, so a change travels down the chain gain by gain.
    void onSetPin(int64_t time, UPlug* pin, state_type state) noexcept override
    {
        // State changes of the module's own output are ignored.
        if (pin->getPlugIndex() != 0)
            return;
        UPlug* out = GetPlug(1);
        if (state == ST_RUN)
        {
            SetProcessFunction(&BenchGain::run);
            out->TransmitState(time, ST_RUN);
            return;
        }
        // Any state but ST_RUN counts as a single change: the new level is announced, and the
        // countdown restarts so that it is written out before the module sleeps again.
        out->TransmitState(time, ST_ONE_OFF);
        SetProcessFunction(&BenchGain::settle);
        ResetStaticOutput();
    }
    void run(int offset, int frames) noexcept
    {
        for (int i = 0; i < frames; ++i)
            out_[offset + i] = in_[offset + i] * 0.5f;
    }
    void settle(int offset, int frames) noexcept
    {
        // The gain is still applied while settling, because a static input has to reach the output
        // buffer: 0.25 from the source becomes 0.125 after one gain and 0.0625 after two.
        run(offset, frames);
        static_output_count -= frames;
        if (static_output_count <= 0)
            SleepMode();
    }

private:
    float* in_ = nullptr;
    float* out_ = nullptr;
};

void registerBenchModules()
{
    // A function-local static is initialized once, so building several engines registers the
    // modules a single time.
    static const bool registered = [] {
        ModuleFactory_RegisterModule(L"Bench Ramp", L"Ramp", L"Bench", nullptr,
                                     []() -> ug_base* { return new BenchSource<true>; }, 0);
        ModuleFactory_RegisterModule(L"Bench Constant", L"Constant", L"Bench", nullptr,
                                     []() -> ug_base* { return new BenchSource<false>; }, 0);
        ModuleFactory_RegisterModule(L"Bench Gain", L"Gain", L"Bench", nullptr,
                                     []() -> ug_base* { return new BenchGain; }, 0);
        return true;
    }();
    (void)registered;
}

// Handle 2 is the source, 3 … the chain of gains.
std::string flatPatch(int gains, bool streaming)
{
    std::string modules =
        std::string("<Module Type=\"") + (streaming ? "Bench Ramp" : "Bench Constant") + "\" Id=\"2\"/>";
    std::string lines;
    for (int i = 0; i < gains; ++i)
    {
        const int id = 3 + i;
        modules += "<Module Type=\"Bench Gain\" Id=\"" + std::to_string(id) + "\"/>";
        // The source's output is pin 0, so its line leaves FromPin out; a gain's output is pin 1
        // and must be named. With two gains the lines run from 2 to 3, then from pin 1 of 3 to 4.
        lines += "<Line From=\"" + std::to_string(id - 1) + "\"" + (i > 0 ? " FromPin=\"1\"" : "") + " To=\"" +
                 std::to_string(id) + "\"/>";
    }
    return "<Document><DSP><Module Type=\"Container\" Id=\"1\"><Modules>" + modules + "</Modules><Lines>" + lines +
           "</Lines></Module></DSP></Document>";
}

// An opened engine with the runtime as its host (its queues take the heartbeat).
struct BenchEngine
{
    BenchEngine(int gains, bool streaming)
    {
        // The module types have to be registered before the graph that names them is built.
        registerBenchModules();
        document.Parse(flatPatch(gains, streaming).c_str());
        master = std::make_unique<MvAudioMaster>(48000.0f, &host, LatencyNone);
        master->setBufferSize(blockSize);
        master->BuildDspGraph(&document, {});
        master->Open();
        // Eight untimed blocks let the first state changes and settling pass before measurement
        // starts.
        for (int i = 0; i < 8; ++i)
            process();
    }
    void process() { master->DoProcess_editor(blockSize, nullptr, nullptr, 0, 0); }

    SynthRuntime_editor host{nullptr};
    TiXmlDocument document;
    std::unique_ptr<MvAudioMaster> master; // last: gone before its host
};

void BM_FlatPatchStreaming(benchmark::State& state)
{
    BenchEngine engine(static_cast<int>(state.range(0)), true);
    for (auto _ : state)
        engine.process();
    // Counts samples of the patch, not of its modules: a block adds 96 whether the chain has 64
    // gains or 512.
    state.counters["samples_per_cpu_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * blockSize, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FlatPatchStreaming)->Arg(64)->Arg(512);

void BM_IdlePatchBlock(benchmark::State& state)
{
    BenchEngine engine(static_cast<int>(state.range(0)), false);
    for (auto _ : state)
        engine.process();
    state.counters["samples_per_cpu_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * blockSize, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_IdlePatchBlock)->Arg(512);
} // namespace
