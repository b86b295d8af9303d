// Nanoseconds per sample of the logic modules' sample-by-sample scans and of the
// arithmetic routines, with streaming inputs and with a static input folded in.

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "engine/harness/EngineHarness.h"
#include "modules/module_test_support.h"

namespace
{
namespace p = engine_test::patch;

// The benchmarks differ in module id, pin defaults and wired pins, and hand these to runModule. It
// builds a patch around one module, fills its sources with noise, opens the engine and runs two
// blocks so the module settles on a routine. After that the engine stands still and the loop calls
// the module's routine directly, so neither the sources nor the engine's scheduling are timed.
constexpr int block = 96;
// One iteration covers 64 * 96 = 6,144 samples, which keeps the loop's own cost small beside the
// work.
constexpr int callsPerIteration = 64;
constexpr int module = 2;

/// Logic-level noise: every few samples a new level, low, high or between the thresholds.
std::vector<float> logicNoise(unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> level(0, 2);
    // 1,536 samples, a multiple of 3. The loop below writes three at a time, so another block size
    // must keep block * 16 divisible by 3 or the last step runs past the end.
    std::vector<float> samples(block * 16);
    const float levels[] = {0.0f, 0.25f, 0.5f};
    for (size_t s = 0; s < samples.size(); s += 3)
        samples[s] = samples[s + 1] = samples[s + 2] = levels[level(random)];
    return samples;
}

/// One module with pattern sources of logic noise on `inputs` and the given pin defaults.
void runModule(benchmark::State& state, const std::string& id, const std::string& pins, std::vector<int> inputs)
{
    modules_test::registerModuleKinds();
    engine_test::EngineHarness engine(44100.0f, block);
    std::string modules = p::module(id, module, pins.empty() ? std::string{} : p::plugs(pins));
    std::string lines;
    for (size_t i = 0; i < inputs.size(); ++i)
    {
        // Sources take handles from 10 upwards, clear of the module's own handle 2.
        modules += p::module("Test Pattern Source", 10 + static_cast<int>(i));
        lines += p::line(10 + static_cast<int>(i), 0, module, inputs[i]);
    }
    if (!engine.build(p::document(p::modules(modules) + p::lines(lines))))
    {
        state.SkipWithError("the patch did not build");
        return;
    }
    // A different seed for each source keeps the inputs from moving in step.
    for (size_t i = 0; i < inputs.size(); ++i)
        engine.module<modules_test::PatternSource>(10 + static_cast<int>(i))->pattern = logicNoise(1 + i);
    engine.open();
    engine.process(block * 2); // the routine is chosen; the inputs hold noise
    ug_base* target = engine.module(module);
    for (auto _ : state)
    {
        for (int i = 0; i < callsPerIteration; ++i)
        {
            // Read again before each call, so a routine that replaces process_function takes
            // effect at the next one.
            const ug_base::process_func_ptr routine = target->process_function;
            (target->*routine)(0, block);
        }
        benchmark::ClobberMemory();
    }
    const auto samples = static_cast<int64_t>(state.iterations()) * callsPerIteration * block;
    state.SetItemsProcessed(samples);
    // kIsRate divides by the elapsed seconds and kInvert turns the result over. For example,
    // 6,144,000 samples in 0.006144 s give 0.006144 / 0.006144 = 1 ns per sample.
    state.counters["ns_per_sample"] = benchmark::Counter(static_cast<double>(samples) * 1e-9,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void andGateFourInputs(benchmark::State& state)
{
    const std::string four = "<Plug AutoCopy=\"1\"/><Plug AutoCopy=\"1\"/><Plug AutoCopy=\"1\"/><Plug AutoCopy=\"1\"/>";
    runModule(state, "AND Gate", four, {1, 2, 3, 4});
}
BENCHMARK(andGateFourInputs);

void notGate(benchmark::State& state)
{
    runModule(state, "NOT Gate", "", {0});
}
BENCHMARK(notGate);

void binaryCounterStreamingClock(benchmark::State& state)
{
    runModule(state, "Binary Counter", "", {0});
}
BENCHMARK(binaryCounterStreamingClock);

void multiplyBothStreaming(benchmark::State& state)
{
    runModule(state, "Multiply", "", {0, 1});
}
BENCHMARK(multiplyBothStreaming);

void multiplyStaticInput2Folded(benchmark::State& state)
{
    // Pin 1 holds a constant 3 and has no line, so noise arrives on pin 0 alone.
    runModule(state, "Multiply", p::pinDefault(1, "3"), {0});
}
BENCHMARK(multiplyStaticInput2Folded);

void divideStaticInput1Folded(benchmark::State& state)
{
    runModule(state, "Divide", p::pinDefault(0, "3"), {1});
}
BENCHMARK(divideStaticInput1Folded);

void quantiserStreaming(benchmark::State& state)
{
    runModule(state, "Quantiser", "", {0, 1});
}
BENCHMARK(quantiserStreaming);
} // namespace
