// An older-SDK module run by the engine through its wrapper, per 96-sample
// block: the due events handed over in place, the module's process and the
// engine's block loop around it.

#include "engine/harness/EngineHarness.h"
#include "sdk/InstallSdkServices.h"
#include "sdk/mvsdk_register.h"
#include "sdk/ug_plugin3.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace {

// Times a gain module inside a running engine instead of calling it directly. The module is
// registered with its XML during static initialisation, a patch connects a source to it, and the
// benchmark queues gain values on the wrapper before each engine block.
class BenchGain : public MpBase2 {
public:
    AudioInPin in;
    AudioOutPin out;
    FloatInPin gain;

    BenchGain() {
        initializePin(0, in);
        initializePin(1, out);
        initializePin(2, gain);
    }
    vorn::ReturnCode open() override {
        setSubProcess<&BenchGain::subProcess>();
        return MpBase2::open();
    }

private:
    void subProcess(int sampleFrames) noexcept {
        const float* source = in.getBuffer() + getBlockPosition();
        float* target = out.getBuffer() + getBlockPosition();
        for (int i = 0; i < sampleFrames; ++i)
            target[i] = source[i] * gain.getValue();
    }
};

// The pin order in the XML has to agree with the indices 0, 1 and 2 in the constructor. The stored
// result is checked before the patch is built.
const bool registered = mvsdk::Register<BenchGain>::withXml(R"XML(<PluginList>
    <Plugin id="Bench SDK Gain" name="Gain"><Audio>
        <Pin name="In" datatype="float" rate="audio"/>
        <Pin name="Out" datatype="float" rate="audio" direction="out"/>
        <Pin name="Gain" datatype="float"/>
    </Audio></Plugin></PluginList>)XML");

// range(0): value events per block, spread evenly.
void wrappedModuleBlock(benchmark::State& state) {
    installSdkServices();
    namespace p = engine_test::patch;
    engine_test::EngineHarness engine(44100.0f, 96);
    // Module 2 is the source and module 3 the gain; the line joins pin 0 to pin 0. A failed build
    // skips the benchmark.
    if (!registered ||
        !engine.build(p::document(p::modules(p::module("Test Source", 2) + p::module("Bench SDK Gain", 3)) +
                                  p::lines(p::line(2, 0, 3, 0))))) {
        state.SkipWithError("the patch did not build");
        return;
    }
    auto* wrapper = engine.module<ug_plugin3Base>(3);
    engine.open();
    // One block runs before timing starts.
    engine.process(96);

    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        for (int i = 0; i < count; ++i) {
            const float value = 0.25f * static_cast<float>(i % 4);
            // Times are absolute, so the clock is read again for each event. Four events land 0,
            // 24, 48 and 72 samples after it.
            wrapper->SetPinValue(wrapper->sampleClock + i * 96 / count, 2, DT_FLOAT, &value, 4);
        }
        engine.process(96);
    }
    state.SetItemsProcessed(state.iterations() * 96);
}
BENCHMARK(wrappedModuleBlock)->Arg(0)->Arg(4)->Arg(16);

}  // namespace
