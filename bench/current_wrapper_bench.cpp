// A pass-through module run by the engine through each wrapper, one value
// event per 96-sample block: the current-interface wrapper (events rewritten
// in place into the current layout) beside the older one (events handed over
// as they are). Items are samples.

#include "engine/harness/EngineHarness.h"
#include "sdk/InstallSdkServices.h"
#include "sdk/mvsdk_register.h"
#include "sdk/ug_plugin3.h"
#include "sdk/ug_vorn.h"
#include "sdk/vorn_processor.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

/// A float input of the current SDK that keeps its last value.
class FloatIn final : public vorn::PinBase {
public:
    vorn::PinDatatype getDatatype() const noexcept override { return DT_FLOAT; }
    vorn::PinDirection getDirection() const noexcept override { return vorn::PinDirection::In; }
    // Takes a value only from a PinValue event of exactly four bytes, the size of a float. Any
    // other event leaves the last value standing.
    void preProcessEvent(const vorn::api::Event* event) noexcept override {
        if (event->eventType == vorn::api::EventType::PinValue && event->size == 4)
            std::memcpy(&value, event->data.inlineBytes, 4);
    }
    float value = 0.0f;
};

class CurrentPass : public vorn::Processor {
public:
    vorn::AudioInPin in;
    vorn::AudioOutPin out;
    FloatIn level;

    vorn::ReturnCode open(vorn::api::IUnknown* hostObject) override {
        // The routine and the sleep setting are in place before the base class opens.
        setSubProcess<&CurrentPass::subProcess>();
        setSleep(false);
        return Processor::open(hostObject);
    }
    void subProcess(int sampleFrames) noexcept {
        // Both pointers are advanced by the block position, so a call that covers part of a block
        // copies just that part. The byte count comes from sampleFrames, not from the block size.
        std::memcpy(out.getBuffer() + getBlockPosition(), in.getBuffer() + getBlockPosition(),
                    sizeof(float) * static_cast<std::size_t>(sampleFrames));
    }
};

class OlderPass : public MpBase2 {
public:
    AudioInPin in;
    AudioOutPin out;
    FloatInPin level;

    OlderPass() {
        // These indices must follow the order of the pins in the XML below: In is 0, Out is 1,
        // Level is 2.
        initializePin(0, in);
        initializePin(1, out);
        initializePin(2, level);
    }
    vorn::ReturnCode open() override {
        setSubProcess<&OlderPass::subProcess>();
        setSleep(false);
        return MpBase2::open();
    }
    void subProcess(int sampleFrames) noexcept {
        std::memcpy(out.getBuffer() + getBlockPosition(), in.getBuffer() + getBlockPosition(),
                    sizeof(float) * static_cast<std::size_t>(sampleFrames));
    }
};

// Shared by both registrations, so the same line and the same pin index for Level fit either
// module.
constexpr const char* pins = R"XML(<Audio>
        <Pin name="In" datatype="float" rate="audio"/>
        <Pin name="Out" datatype="float" rate="audio" direction="out"/>
        <Pin name="Level" datatype="float"/>
    </Audio>)XML";

// Runs during static initialization, before any benchmark. The && skips the second registration if
// the first fails, and passThrough tests the result.
const bool registered =
    vorn::Register<CurrentPass>::withXml(
        (std::string(R"(<PluginList><Plugin id="Bench Current Pass" name="Pass">)") + pins + "</Plugin></PluginList>").c_str()) &&
    mvsdk::Register<OlderPass>::withXml(
        (std::string(R"(<PluginList><Plugin id="Bench Older Pass" name="Pass">)") + pins + "</Plugin></PluginList>").c_str());

void passThrough(benchmark::State& state, const char* moduleId) {
    installSdkServices();
    namespace p = engine_test::patch;
    engine_test::EngineHarness engine(44100.0f, 96);
    // Pin 0 of the source (handle 2) feeds pin 0 of the module under test (handle 3). A failed
    // registration ends the test before a build is tried.
    if (!registered || !engine.build(p::document(p::modules(p::module("Test Source", 2) + p::module(moduleId, 3)) +
                                                 p::lines(p::line(2, 0, 3, 0))))) {
        state.SkipWithError("the patch did not build");
        return;
    }
    ug_base* wrapper = engine.module(3);
    engine.open();
    // One untimed block, so that start-up work stays out of the measurement.
    engine.process(96);

    float value = 0.0f;
    for (auto _ : state) {
        // Steps through 0.125, 0.25 and so on up to 1.0, then back to 0. Eighths are exact in a
        // float, so 1.0 is hit exactly, and successive events carry different values.
        value = value < 1.0f ? value + 0.125f : 0.0f;
        // Stamped 48 samples past the wrapper's clock, half a block of 96. Pin 2 is Level, and the
        // size of 4 is what FloatIn accepts.
        wrapper->SetPinValue(wrapper->sampleClock + 48, 2, DT_FLOAT, &value, 4);
        engine.process(96);
    }
    state.SetItemsProcessed(state.iterations() * 96);
}

void currentWrapperPassThrough(benchmark::State& state) {
    passThrough(state, "Bench Current Pass");
}
void olderWrapperPassThrough(benchmark::State& state) {
    passThrough(state, "Bench Older Pass");
}
BENCHMARK(currentWrapperPassThrough);
BENCHMARK(olderWrapperPassThrough);

}  // namespace
