// Two engines being built at once ask for the same shared tables: one table each, made and
// initialised once. Also run under ThreadSanitizer.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/SharedTables.h"
#include "module_runtime.h"

using namespace enginetest;

namespace
{
struct Result
{
    const float* interpolation = nullptr;
    ULookup* table = nullptr;
    void* memory = nullptr;
    int needsInitialise = 0;
};

// The counter is a start gate: each thread adds itself, then spins until both have arrived, so the
// lookups below overlap as much as possible. It needs two callers, as a lone one would spin
// forever.
void build(ModuleRuntime& run, std::atomic<int>& ready, Result& result)
{
    ready.fetch_add(1);
    while (ready.load() < 2)
    {
    }
    result.interpolation = run.module.GetInterpolationtable();
    run.module.CreateSharedLookup2(L"threads: wave", result.table, 48000, 517, true, SLS_ALL_MODULES);
    run.module.allocateSharedMemory(L"threads: memory", &result.memory, 48000.0f, 64, result.needsInitialise, 1);
}
} // namespace

TEST(SharedTableThreads, TwoBuildsAtOnceShareOneFilledTableAndOneFirstInitialiser)
{
    for (int round = 0; round < 20; ++round)
    {
        ModuleRuntime first;
        ModuleRuntime second;
        Result a;
        Result b;
        // Made anew each round, since a counter left at 2 would let the next pair through without
        // waiting.
        std::atomic<int> ready{0};
        std::thread one([&] { build(first, ready, a); });
        std::thread two([&] { build(second, ready, b); });
        one.join();
        two.join();

        ASSERT_NE(a.interpolation, nullptr);
        EXPECT_EQ(a.interpolation, b.interpolation);
        // Two zeros would pass the equality check on the next line, so this entry of 1 is what
        // shows the table was filled.
        EXPECT_FLOAT_EQ(a.interpolation[3], 1.0f);
        EXPECT_FLOAT_EQ(b.interpolation[16 * 8 + 3], b.interpolation[16 * 8 + 4]);
        EXPECT_EQ(a.table, b.table);
        EXPECT_EQ(a.memory, b.memory);
        // The shared memory outlives a round's runtimes: one of the two builds in round 0 is told
        // to initialise it, and later rounds find it ready.
        if (round == 0)
            EXPECT_EQ(a.needsInitialise + b.needsInitialise, 1);
        else
            EXPECT_EQ(a.needsInitialise + b.needsInitialise, 0);
    }
}
