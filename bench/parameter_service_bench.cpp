// One application tick's queue service with 1,000 changed monophonic float
// parameters waiting, beside writing the same 1,000 "ppc" records straight
// into the ring: what the waiting-senders path costs over the bare writes.
// Items are records.

#include "foundation/message_queues.h"
#include "parameters/CPatchManager.h"
#include "parameters/ParameterServices.h"
#include "parameters/PatchParameter.h"
#include "registry/InterfaceObject.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int parameterCount = 1000;
constexpr int32_t ringBytes = 1 << 16;

// Supplies the queue and the list of waiting senders to the parameters under test. It installs
// itself as the parameter services on construction and removes itself on destruction, so two of
// them must not overlap in lifetime.
class RunningEngine final : public ParameterServices {
public:
    RunningEngine() { installParameterServices(this); }
    ~RunningEngine() override {
        // Empties the waiting list while the services are still installed.
        users.clear();
        installParameterServices(nullptr);
    }
    vorn::hosting::IWriteableQue* MessageQueToDsp(CPatchManager&) override { return &queue; }
    vorn::hosting::QueuedUsers* PendingDspClients(CPatchManager&) override { return &users; }

    vorn::hosting::interThreadQue queue{ringBytes};
    vorn::hosting::QueuedUsers users{100000, 1};
};

void drain(vorn::hosting::interThreadQue& queue) {
    queue.pollMessage(nullptr);
}

void ServiceChangedParameters(benchmark::State& state) {
    // Declared first so that it is destroyed last: the services stay installed until the
    // parameters and the manager are gone.
    RunningEngine engine;
    CPatchManager manager(nullptr);
    parameter_description description;
    description.datatype = DT_FLOAT;
    std::vector<std::unique_ptr<PatchParameter<float, MetaData_ranged<float>>>> parameters;
    for (int i = 0; i < parameterCount; ++i) {
        auto p = std::make_unique<PatchParameter<float, MetaData_ranged<float>>>(nullptr, description);
        p->setIgnoreProgramChange(false);
        p->setHandle(100 + i);
        p->setPatchManager(&manager);
        p->InitializePatchMemory(true);
        parameters.push_back(std::move(p));
    }

    float value = 0.0f;
    for (auto _ : state) {
        // Setting the values is preparation and stays untimed; only the servicing of the waiting
        // list is measured.
        state.PauseTiming();
        // A new value each round makes every parameter differ from what it held before.
        value += 0.001f;
        for (auto& p : parameters)
            p->SetValueRaw(FT_VALUE, &value, sizeof value, 0, -1);
        state.ResumeTiming();

        engine.users.ServiceWaitersIncremental(&engine.queue, 200000);

        state.PauseTiming();
        drain(engine.queue);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * parameterCount);
}
BENCHMARK(ServiceChangedParameters);

void WriteRecordsDirectly(benchmark::State& state) {
    vorn::hosting::interThreadQue queue(ringBytes);
    constexpr int32_t ppc = 0x70706300;
    float value = 0.0f;
    for (auto _ : state) {
        value += 0.001f;
        vorn::hosting::my_msg_que_output_stream stream(queue);
        // A record is handle, message id, payload length 4 and the float: 16 bytes, so a round
        // writes 16,000 of the ring's 65,536 bytes. The handles 100 to 1,099 match those of the
        // other benchmark.
        for (int i = 0; i < parameterCount; ++i)
            stream << int32_t{100 + i} << ppc << int32_t{4} << value;
        // One Send covers all 1,000 records, and its cost is part of the timed work.
        stream.Send();

        state.PauseTiming();
        // Without emptying the ring between rounds, the fifth round would no longer fit.
        drain(queue);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * parameterCount);
}
BENCHMARK(WriteRecordsDirectly);

} // namespace
