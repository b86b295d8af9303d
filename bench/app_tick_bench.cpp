// One application tick delivering 10,000 engine records (8,000 "cput" to the
// application, 2,000 "hvsw" of 512 floats to a document object), beside the
// runtime's own queue service handing the same records to a receiver that
// drops them: what the application's dispatch costs. Target: at most 2x.
// Items are records.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/MorvalentApp.h"
#include "document/CContainer.h"
#include "document/MorvalentDoc.h"
#include "engine/MessageIds.h"
#include "engine/SynthRuntime_editor.h"

namespace
{
constexpr int kRecords = 10000;
// Every fifth record is a wave, starting with the first: 2,000 of the 10,000, which leaves 8,000
// for the CPU history.
constexpr int kWaveEvery = 5;
constexpr int kWaveFloats = 512;

// Writes each record as two pushes, header then payload, and calls Send once after the last
// record. Both benchmarks use it, so their queues carry the same mix and sizes.
void fill(vorn::hosting::IWriteableQue& queue, int32_t waveHandle)
{
    const std::vector<uint16_t> cpu(16, 1000);
    const std::vector<float> wave(kWaveFloats, 0.25f);
    for (int i = 0; i < kRecords; ++i)
    {
        if (i % kWaveEvery == 0)
        {
            // The third field is the byte length of what follows it, and that includes the fourth
            // field, the float count: 4 + 512 * 4 = 2052. Changing the payload means changing
            // both.
            const int32_t header[4] = {waveHandle, engine_messages::hoverWave, 4 + kWaveFloats * 4, kWaveFloats};
            queue.pushString(sizeof header, header);
            queue.pushString(kWaveFloats * 4, wave.data());
        }
        else
        {
            // The 32 bytes are the 16 two-byte values of `cpu`; this record has no count field of
            // its own.
            const int32_t header[3] = {engine_messages::masterHandle, engine_messages::cpuHistory, 32};
            queue.pushString(sizeof header, header);
            queue.pushString(32, cpu.data());
        }
    }
    queue.Send();
}

// Returns false for each record without reading its stream, so the baseline holds no dispatch
// work. The other overrides are the least the interface needs.
class DroppingReceiver final : public IRuntimeApplication
{
public:
    bool onQueMessageReady(int, int, vorn::hosting::my_input_stream&) override { return false; }
    std::wstring ResolveFilename(const std::wstring& name, const std::wstring&) override { return name; }
    std::wstring getDefaultPath(const std::wstring&) override { return {}; }
    void MvMessageBox(const std::wstring&, const std::wstring&, int) override {}
    void DeferredMessageBox(const wchar_t*, int) override {}
    void DoImmediateRestartAsync() override {}
    bool OnTimer() override { return true; }
    IMidiDriver* midiDriver() override { return nullptr; }
    std::string midiOutputDeviceId() override { return {}; }
    std::string midiInputDeviceIds() override { return {}; }
};

void ApplicationTick(benchmark::State& state)
{
    MorvalentApp app;
    app.createNewDocument();
    app.Document()->OnNewDocument();
    // Waves carry the root container's handle so that they are addressed to an object the document
    // really has.
    const int32_t rootHandle = app.Document()->root()->handle;
    app.OnTimer(); // the graph is no longer stale
    vorn::hosting::IWriteableQue& queue = *app.engineRuntime().MessageQueToGui();
    for (auto _ : state)
    {
        state.PauseTiming();
        // Filling happens with the clock stopped; only the tick that delivers the records is
        // timed.
        fill(queue, rootHandle);
        state.ResumeTiming();
        app.OnTimer();
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(ApplicationTick)->Unit(benchmark::kMicrosecond);

void RuntimeServiceToADroppingReceiver(benchmark::State& state)
{
    // Declared before the runtime, which is given its address, so it is destroyed after it.
    DroppingReceiver receiver;
    SynthRuntime_editor runtime(&receiver);
    vorn::hosting::IWriteableQue& queue = *runtime.MessageQueToGui();
    for (auto _ : state)
    {
        state.PauseTiming();
        // There is no document here to take a handle from, and the receiver ignores its arguments.
        fill(queue, 8);
        state.ResumeTiming();
        runtime.serviceQueues();
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(RuntimeServiceToADroppingReceiver)->Unit(benchmark::kMicrosecond);
} // namespace
