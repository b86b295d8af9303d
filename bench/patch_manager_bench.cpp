// Loading a container's parameters into its patch manager: adding them, binding
// them to their modules, registering their handles, then finding each by
// (module, id) and by handle. The indexes beside the ordered registry keep this
// linear in the number of parameters.

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <vector>

#include "foundation/UniqueSnowflake.h"
#include "parameters/CPatchManager.h"
#include "parameters/PatchParameter.h"

namespace
{
constexpr int32_t kParametersPerModule = 8;

void BM_LoadAndFindParameters(benchmark::State& state)
{
    const auto count = static_cast<int32_t>(state.range(0));
    // Modules are opaque to the manager: distinct addresses stand in for them.
    std::vector<char> moduleSlots(static_cast<std::size_t>(count / kParametersPerModule + 1));
    for (auto _ : state)
    {
        UniqueSnowflakeOwner owner(1u);
        CPatchManager manager(nullptr);
        std::map<int32_t, CUG*> modules;
        std::vector<std::pair<PatchParameter_base*, int32_t>> pairs;
        for (int32_t i = 0; i < count; ++i)
        {
            auto p = std::make_unique<PatchParameter<float, MetaData_ranged<float>>>();
            p->setHandle(1000000 + i);
            p->setParameterId(i % kParametersPerModule);
            const int32_t moduleHandle = i / kParametersPerModule;
            modules.emplace(moduleHandle, reinterpret_cast<CUG*>(&moduleSlots[static_cast<std::size_t>(moduleHandle)]));
            pairs.emplace_back(p.get(), moduleHandle);
            manager.AddParameter(std::move(p));
        }
        manager.InitModulePointers(modules, pairs);
        manager.RegisterHandles(&owner, true);
        for (const auto& [parameter, moduleHandle] : pairs)
        {
            benchmark::DoNotOptimize(manager.GetParameter(modules[moduleHandle], parameter->getId()));
            benchmark::DoNotOptimize(manager.GetParameter(parameter->handle));
        }
    }
    state.SetComplexityN(count);
}
} // namespace

BENCHMARK(BM_LoadAndFindParameters)->RangeMultiplier(4)->Range(256, 16384)->Complexity();
