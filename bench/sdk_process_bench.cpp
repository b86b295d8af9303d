// An older-SDK module's process call per block: the split at event times, the
// three event passes and the per-block function, with a host that records nothing.

#include "foundation/vorn_ids.h"
#include "sdk/mp_sdk_audio.h"
#include "tests/sdk/fake_host.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Times the process call of a small gain module driven directly through its plugin interface. The
// benchmark connects two 96-sample buffers, starts the graph with one untimed block and then
// passes the same linked event chain again and again. The module's subProcess multiplies input by
// gain from blockPosition onwards.
class Gain : public MpBase2 {
public:
    AudioInPin in;
    AudioOutPin out;
    FloatInPin gain;

    Gain() {
        // These numbers are the addresses used below: buffers go to 0 and 1, value events to 2.
        initializePin(0, in);
        initializePin(1, out);
        initializePin(2, gain);
    }
    vorn::ReturnCode open() override {
        setSubProcess<&Gain::subProcess>();
        return 0;
    }

private:
    void subProcess(int sampleFrames) {
        const float* source = in.getBuffer() + blockPosition;
        float* target = out.getBuffer() + blockPosition;
        for (int i = 0; i < sampleFrames; ++i)
            target[i] = source[i] * gain.getValue();
    }
};

// range(0): value events per block, spread evenly.
void processBlock(benchmark::State& state) {
    sdk_test::FakeHost host;
    host.record = false;
    // Not deleted directly; the release call at the end gives it up.
    auto* module = new Gain;
    vorn::IMpPlugin2* plugin = module;
    plugin->setHost(host.face());
    plugin->open();
    std::vector<float> input(96, 0.5f), output(96);
    plugin->setBuffer(0, input.data());
    plugin->setBuffer(1, output.data());

    vorn::MpEvent start{0, vorn::MpEventType::GraphStart, -1, 0, 0, 0, nullptr, nullptr};
    plugin->process(96, &start);

    const int count = static_cast<int>(state.range(0));
    // Sized in full before linking, because the next pointers refer to elements of this vector.
    std::vector<vorn::MpEvent> events(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const float value = 0.25f * static_cast<float>(i % 4);
        vorn::MpEvent& event = events[static_cast<std::size_t>(i)];
        // Times stay inside the block: eight events fall at 0, 12, 24 up to 84.
        event = vorn::MpEvent{i * 96 / count, vorn::MpEventType::PinValue, 2, 4, 0, 0, nullptr, nullptr};
        // Copies the float's bit pattern into the parameter, without converting the number.
        std::memcpy(&event.parm3, &value, sizeof value);
        event.next = i + 1 < count ? &events[static_cast<std::size_t>(i + 1)] : nullptr;
    }
    const vorn::MpEvent* chain = count > 0 ? events.data() : nullptr;
    for (auto _ : state) {
        plugin->process(96, chain);
        benchmark::DoNotOptimize(output.data());
    }
    state.SetItemsProcessed(state.iterations() * 96);
    plugin->release();
}
BENCHMARK(processBlock)->Arg(0)->Arg(1)->Arg(8);

}  // namespace
