// Nanoseconds per sample of the filter, VCA and Pan routines, each beside a
// plain hand-written loop of the same equations over the same buffers, with
// streaming and with static controls; and what modules asleep on static inputs
// cost a running engine.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "engine/SharedTables.h"
#include "engine/harness/EngineHarness.h"
#include "modules/module_test_support.h"
#include "modules/ug_filter_1pole.h"
#include "modules/ug_filter_allpass.h"
#include "modules/ug_filter_biquad.h"
#include "modules/ug_filter_sv.h"
#include "modules/ug_pan.h"
#include "modules/ug_vca.h"

namespace
{
namespace p = engine_test::patch;

constexpr int block = 96;
// One iteration covers 64 × 96 = 6144 samples, which keeps the benchmark loop's own cost small
// beside the work.
constexpr int callsPerIteration = 64;
// Handles of the modules in the test patch, used both to build it and to find its modules and
// buffers afterwards.
constexpr int module = 2;
constexpr int signal = 3;
constexpr int controlA = 4;
constexpr int controlB = 5;
constexpr int sink = 6;
constexpr int sink2 = 7;
constexpr float rate = 44100.0f;
constexpr double twoPi = 6.283185307179586;

// Sixteen blocks of uniform noise. The fixed seed gives a module's benchmark and its hand-written
// loop the same input pattern.
std::vector<float> noise(float low, float high, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(low, high);
    std::vector<float> samples(block * 16);
    for (float& s : samples)
        s = value(random);
    return samples;
}

/// One module fed by pattern sources: noise on pin 0, and on `controlPins` controls in [low, high].
class Bench
{
public:
    // Builds the patch, fills the sources and runs the engine briefly, so that run() and the
    // hand-written loops find a ready module with live buffers. Pins left out of controlPins keep
    // their defaults, and low and high then have no effect.
    Bench(const std::string& id, const std::string& defaults, std::vector<int> controlPins, float low, float high,
          std::vector<int> wiredOutputs)
        : engine(rate, block)
    {
        modules_test::registerModuleKinds();
        std::string modules = p::module(id, module, defaults.empty() ? std::string{} : p::plugs(defaults)) +
                              p::module("Test Pattern Source", signal) + p::module("Test Recorder", sink) +
                              p::module("Test Recorder", sink2);
        std::string lines = p::line(signal, 0, module, 0);
        // Bounds controlPins to two entries; entry i is driven by sources[i].
        const int sources[] = {controlA, controlB};
        for (size_t i = 0; i < controlPins.size(); ++i)
        {
            modules += p::module("Test Pattern Source", sources[i]);
            lines += p::line(sources[i], 0, module, controlPins[i]);
        }
        // Bounds wiredOutputs to four entries. They go in turn to pins 0 and 6 of the first
        // recorder, then to pins 0 and 6 of the second.
        const int sinkPins[][2] = {{sink, 0}, {sink, 6}, {sink2, 0}, {sink2, 6}};
        for (size_t i = 0; i < wiredOutputs.size(); ++i)
            lines += p::line(module, wiredOutputs[i], sinkPins[i][0], sinkPins[i][1]);
        // On failure target stays null and built stays false, which run() and handLoop test before
        // timing anything.
        built = engine.build(p::document(p::modules(modules) + p::lines(lines)));
        if (!built)
            return;
        // Patterns are set before open() and the first blocks, so the buffers hold noise by the
        // time they are read. Seeds 1, 2 and 3 keep the signal and the controls from being copies
        // of one another.
        engine.module<modules_test::PatternSource>(signal)->pattern = noise(-0.5f, 0.5f, 1);
        for (size_t i = 0; i < controlPins.size(); ++i)
            engine.module<modules_test::PatternSource>(sources[i])->pattern = noise(low, high, 2 + i);
        engine.open();
        engine.process(block * 2); // the routine is chosen; the buffers hold noise
        target = engine.module(module);
    }

    /// The audio samples an output of `handle` holds (the pattern sources' outputs are inputs here).
    const float* in(int handle) { return engine.audio(handle, 0); }
    // The const is cast away so that a hand-written loop writes into the very buffer the module's
    // routine uses, which keeps memory placement equal between the two.
    float* out(int pin) { return const_cast<float*>(engine.audio(module, pin)); }

    /// A table the module made. [bench thread]
    const float* table(const wchar_t* name, int key, int size)
    {
        ULookup* found = nullptr;
        // Name, key and size together ask for a table, so they need to agree with what the module
        // itself requested. It is called after the constructor has opened the module.
        target->CreateSharedLookup2(name, found, key, size, false, SLS_ALL_MODULES);
        return found ? found->GetData() : nullptr;
    }

    /// Times the module's own routine. [bench thread]
    void run(benchmark::State& state)
    {
        if (!built || !target)
        {
            state.SkipWithError("the patch did not build");
            return;
        }
        for (auto _ : state)
        {
            // Calls the chosen routine directly through its member pointer, with no engine around
            // it. The input buffers therefore stay the same from call to call, while the module's
            // own state runs on.
            for (int i = 0; i < callsPerIteration; ++i)
                (target->*target->process_function)(0, block);
            // Makes the compiler treat the output buffers as read, so the writes can't be removed.
            benchmark::ClobberMemory();
        }
        perSample(state);
    }

    // Static and shared with handLoop, so both sides of a comparison are scaled alike. For
    // example, 1000 iterations are 6,144,000 samples, or 0.006144 units; in 6.144 ms that is a
    // rate of 1, and so 1 ns per sample.
    static void perSample(benchmark::State& state)
    {
        const auto samples = static_cast<int64_t>(state.iterations()) * callsPerIteration * block;
        state.SetItemsProcessed(samples);
        // Samples in units of 1e9, inverted over the time: nanoseconds per sample.
        state.counters["ns_per_sample"] = benchmark::Counter(static_cast<double>(samples) * 1e-9,
                                                             benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    engine_test::EngineHarness engine;
    // Points to a module inside engine, so it must not be used after this object is gone.
    ug_base* target = nullptr;
    bool built = false;
};

/// Runs a hand-written loop `callsPerIteration` times per iteration.
template <class Loop>
void handLoop(benchmark::State& state, Bench& bench, Loop loop)
{
    // Makes the same number of calls per iteration as Bench::run. The loop is a template
    // parameter, so its body can be inlined, and filter state captured by reference carries on
    // from call to call.
    if (!bench.built)
    {
        state.SkipWithError("the patch did not build");
        return;
    }
    for (auto _ : state)
    {
        for (int i = 0; i < callsPerIteration; ++i)
            loop();
        benchmark::ClobberMemory();
    }
    Bench::perSample(state);
}

float interpolate(const float* t, float x)
{
    // The cast truncates, so x must not be negative. At x = 2.25 the result is t[2] plus a quarter
    // of the step to t[3]. At x = 512 it still reads t[513], which is why tables with 512 steps
    // are requested with 514 entries.
    const auto i = static_cast<int>(x);
    return t[i] + (x - static_cast<float>(i)) * (t[i + 1] - t[i]);
}

// ---------------------------------------------------------------------------
// State-variable filter

const std::vector<int> allFour = {ug_filter_sv::PN_LOW_PASS, ug_filter_sv::PN_HI_PASS, ug_filter_sv::PN_BAND_PASS,
                                  ug_filter_sv::PN_BAND_REJECT};

void svAllStreaming(benchmark::State& state)
{
    // Both controls stream between 0.3 and 0.7, and all four outputs are wired, as the loop below
    // writes all four.
    Bench bench("SV Filter", "", {ug_filter_sv::PN_PITCH, ug_filter_sv::PN_RESONANCE}, 0.3f, 0.7f, allFour);
    bench.run(state);
}
BENCHMARK(svAllStreaming);

void svAllStreamingLoop(benchmark::State& state)
{
    Bench bench("SV Filter", "", {ug_filter_sv::PN_PITCH, ug_filter_sv::PN_RESONANCE}, 0.3f, 0.7f, allFour);
    // The cutoff table is keyed by 44100, the rate the engine runs at; the resonance limit is
    // asked for with -1.
    const float* cutoff = bench.table(L"ug_filter_sv Cutoff", 44100, 514);
    const float* limit = bench.table(L"ug_filter_sv Resonance Limit", -1, 514);
    const float* x = bench.in(signal);
    const float* pitch = bench.in(controlA);
    const float* resonance = bench.in(controlB);
    float* lp = bench.out(ug_filter_sv::PN_LOW_PASS);
    float* hp = bench.out(ug_filter_sv::PN_HI_PASS);
    float* bp = bench.out(ug_filter_sv::PN_BAND_PASS);
    float* br = bench.out(ug_filter_sv::PN_BAND_REJECT);
    // The filter's state is kept outside the lambda, so it survives from one block to the next.
    float low = 0.0f, band = 0.0f;
    handLoop(state, bench, [&] {
        for (int j = 0; j < block; ++j)
        {
            // The upper limit keeps q above zero, at 2 - 1.9984 = 0.0016, and the index into the
            // limit table at 511 or less.
            const float r = std::clamp(resonance[j], 0.0f, 0.9992f);
            // The limit is read at a truncated index and the cutoff is interpolated; the smaller
            // one wins. With r = 0.5 the limit comes from entry 256 and q is 1.
            const float f = std::min(limit[static_cast<int>(512.0f * r)], interpolate(cutoff, 512.0f * pitch[j]));
            const float q = 2.0f - 2.0f * r;
            // Order matters: low moves with the old band, h uses the new low, and band is updated
            // last from h.
            low += f * band;
            const float h = x[j] - q * band - low;
            band += f * h;
            lp[j] = low;
            hp[j] = h;
            bp[j] = band;
            br[j] = h + low;
        }
    });
}
BENCHMARK(svAllStreamingLoop);

void svLowPassStatic(benchmark::State& state)
{
    Bench bench("SV Filter", "", {}, 0, 0, {ug_filter_sv::PN_LOW_PASS});
    bench.run(state);
}
BENCHMARK(svLowPassStatic);

void svLowPassStaticLoop(benchmark::State& state)
{
    Bench bench("SV Filter", "", {}, 0, 0, {ug_filter_sv::PN_LOW_PASS});
    const float* x = bench.in(signal);
    float* lp = bench.out(ug_filter_sv::PN_LOW_PASS);
    // 440 Hz as a coefficient: 2π × 440 / 44100 is about 0.0627. The q of 1 below equals a
    // resonance of 0.5 in the streaming loop.
    const auto f = static_cast<float>(twoPi * 440.0 / rate);
    const float q = 1.0f;
    float low = 0.0f, band = 0.0f;
    handLoop(state, bench, [&] {
        for (int j = 0; j < block; ++j)
        {
            low += f * band;
            // The same step as in the streaming loop with h folded in, since only the low-pass
            // output is written.
            band += f * (x[j] - q * band - low);
            lp[j] = low;
        }
    });
}
BENCHMARK(svLowPassStaticLoop);

// ---------------------------------------------------------------------------
// Ladder

float ladder(float s, float p, float k, float feedback, float (&y)[8]) noexcept
{
    // y: xPrev, y1, y1Prev, y2, y2Prev, y3, y3Prev, y4
    const float x = s - feedback * y[7];
    // A stage adds its input to its previous input, scales by p and subtracts k times its own last
    // output. Odd entries still hold old outputs on the right-hand side, and even entries hold the
    // previous inputs.
    y[1] = (x + y[0]) * p - k * y[1];
    y[3] = (y[1] + y[2]) * p - k * y[3];
    y[5] = (y[3] + y[4]) * p - k * y[5];
    const float v = (y[5] + y[6]) * p - k * y[7];
    // A cubic soft limit: 1 becomes about 0.833, and 2 becomes about 0.667.
    const float w = v - v * v * v * 0.16666667f;
    // Beyond the square root of 6, about 2.45, the cubic changes sign: 3 would give -1.5. Such
    // results become 0, so the feedback isn't driven the wrong way.
    y[7] = (w < 0.0f) != (v < 0.0f) ? 0.0f : w;
    // The history is stored last, because the stages above still need the previous inputs. y[7]
    // feeds back into the next sample.
    y[0] = x;
    y[2] = y[1];
    y[4] = y[3];
    y[6] = y[5];
    return y[7];
}

void moogStreaming(benchmark::State& state)
{
    Bench bench("Moog Filter", "", {ug_filter_biquad::PN_PITCH, ug_filter_biquad::PN_RESONANCE}, 0.3f, 0.7f,
                {ug_filter_biquad::PN_OUTPUT});
    bench.run(state);
}
BENCHMARK(moogStreaming);

void moogStreamingLoop(benchmark::State& state)
{
    Bench bench("Moog Filter", "", {ug_filter_biquad::PN_PITCH, ug_filter_biquad::PN_RESONANCE}, 0.3f, 0.7f,
                {ug_filter_biquad::PN_OUTPUT});
    const float* scale = bench.table(L"Moog LP Scale", 44100, 514);
    const float* ks = bench.table(L"Moog LP kp", 44100, 514);
    const float* x = bench.in(signal);
    const float* pitch = bench.in(controlA);
    const float* resonance = bench.in(controlB);
    float* out = bench.out(ug_filter_biquad::PN_OUTPUT);
    float y[8] = {};
    handLoop(state, bench, [&] {
        for (int j = 0; j < block; ++j)
        {
            // Capping pitch at 1 keeps the index at 512 or below, within what interpolate can read
            // from 514 entries.
            const float a = std::min(1.0f, pitch[j]) * 512.0f;
            const float k = interpolate(ks, a);
            // Feedback is the table's scale for this pitch times the resonance, while p follows
            // from k as (1 + k) / 2.
            const float feedback = interpolate(scale, a) * resonance[j];
            out[j] = ladder(x[j], (1.0f + k) * 0.5f, k, feedback, y);
        }
    });
}
BENCHMARK(moogStreamingLoop);

void moogStatic(benchmark::State& state)
{
    Bench bench("Moog Filter", "", {}, 0, 0, {ug_filter_biquad::PN_OUTPUT});
    bench.run(state);
}
BENCHMARK(moogStatic);

void moogStaticLoop(benchmark::State& state)
{
    Bench bench("Moog Filter", "", {}, 0, 0, {ug_filter_biquad::PN_OUTPUT});
    // Coefficients are read from the module after the constructor has run it, so both versions
    // filter with the same numbers. A failed build leaves target null, the cast then gives null,
    // and handLoop skips the run.
    auto* moog = dynamic_cast<ug_filter_biquad*>(bench.target);
    const float p = moog ? moog->p : 0.0f;
    const float k = moog ? moog->k : 0.0f;
    const float feedback = moog ? moog->feedback : 0.0f;
    const float* x = bench.in(signal);
    float* out = bench.out(ug_filter_biquad::PN_OUTPUT);
    float y[8] = {};
    handLoop(state, bench, [&] {
        for (int j = 0; j < block; ++j)
            out[j] = ladder(x[j], p, k, feedback, y);
    });
}
BENCHMARK(moogStaticLoop);

// ---------------------------------------------------------------------------
// One pole

void onePoleStreaming(benchmark::State& state)
{
    Bench bench("1 Pole LP", "", {ug_filter_1pole::PN_PITCH}, 0.3f, 0.7f, {ug_filter_1pole::PN_OUTPUT});
    bench.run(state);
}
BENCHMARK(onePoleStreaming);

void onePoleStreamingLoop(benchmark::State& state)
{
    Bench bench("1 Pole LP", "", {ug_filter_1pole::PN_PITCH}, 0.3f, 0.7f, {ug_filter_1pole::PN_OUTPUT});
    const float* poles = bench.table(L"1 pole l", 44100, 514);
    const float* x = bench.in(signal);
    const float* pitch = bench.in(controlA);
    float* out = bench.out(ug_filter_1pole::PN_OUTPUT);
    float s = 0.0f;
    handLoop(state, bench, [&] {
        for (int j = 0; j < block; ++j)
        {
            const float a = interpolate(poles, 512.0f * pitch[j]);
            // Keeps the fraction a of the distance between state and input: with a = 0.9, s = 1
            // and x = 0 the new state is 0.9.
            s = (s - x[j]) * a + x[j];
            out[j] = s;
        }
    });
}
BENCHMARK(onePoleStreamingLoop);

void onePoleStatic(benchmark::State& state)
{
    Bench bench("1 Pole LP", "", {}, 0, 0, {ug_filter_1pole::PN_OUTPUT});
    bench.run(state);
}
BENCHMARK(onePoleStatic);

void onePoleStaticLoop(benchmark::State& state)
{
    Bench bench("1 Pole LP", "", {}, 0, 0, {ug_filter_1pole::PN_OUTPUT});
    // The pole for 440 Hz, exp(-0.0627), is about 0.939. It is computed once, so the loop measures
    // the filter step alone.
    const auto a = static_cast<float>(std::exp(-twoPi * 440.0 / rate));
    const float* x = bench.in(signal);
    float* out = bench.out(ug_filter_1pole::PN_OUTPUT);
    float s = 0.0f;
    handLoop(state, bench, [&] {
        for (int j = 0; j < block; ++j)
        {
            s = (s - x[j]) * a + x[j];
            out[j] = s;
        }
    });
}
BENCHMARK(onePoleStaticLoop);

// ---------------------------------------------------------------------------
// All pass

void allPassStreaming(benchmark::State& state)
{
    Bench bench("All Pass", "", {ug_filter_allpass::PN_PITCH, ug_filter_allpass::PN_RESONANCE}, 0.3f, 0.7f,
                {ug_filter_allpass::PN_OUTPUT});
    bench.run(state);
}
BENCHMARK(allPassStreaming);

void allPassStreamingLoop(benchmark::State& state)
{
    Bench bench("All Pass", "", {ug_filter_allpass::PN_PITCH, ug_filter_allpass::PN_RESONANCE}, 0.3f, 0.7f,
                {ug_filter_allpass::PN_OUTPUT});
    const float* expTable = bench.table(L"ug_filter_allpass A", -1, 514);
    const float* cosTable = bench.table(L"ug_filter_allpass B", -1, 514);
    const float* x = bench.in(signal);
    const float* pitch = bench.in(controlA);
    const float* resonance = bench.in(controlB);
    float* out = bench.out(ug_filter_allpass::PN_OUTPUT);
    float z1 = 0.0f, z2 = 0.0f;
    handLoop(state, bench, [&] {
        for (int j = 0; j < block; ++j)
        {
            // With resonance between 0.3 and 0.7, q runs from 0.95 to 1.55, so the clamp doesn't
            // take effect on this input.
            const float q = std::clamp(1.5f * resonance[j] + 0.5f, 0.5f, 4.0f);
            // Frequency as a fraction of the sample rate, doubling for each 0.1 of pitch: 0.5
            // gives 440 Hz or about 0.00998, and 0.7 gives 1760 Hz or about 0.0399. The exp2 is
            // evaluated per sample and is part of the cost.
            const float fn = std::min(0.5f, static_cast<float>(440.0 * std::exp2(10.0 * pitch[j] - 5.0) / rate));
            // The caps on fn and bw also bound the table lookups: fn reaches at most index 256,
            // and bw at most 512.
            const float bw = std::min(1.0f, q * fn);
            const float c1 = interpolate(cosTable, 512.0f * fn) * interpolate(expTable, 0.5f * bw * 512.0f);
            const float c2 = interpolate(expTable, 512.0f * bw);
            // Two delays shared by both halves of the filter: w takes the feedback part, and the
            // output combines w with the same delayed values and coefficients in reverse order.
            const float w = x[j] + c1 * z1 - c2 * z2;
            out[j] = c2 * w + z2 - c1 * z1;
            // z2 has to take the old z1 before z1 is overwritten.
            z2 = z1;
            z1 = w;
        }
    });
}
BENCHMARK(allPassStreamingLoop);

void allPassStatic(benchmark::State& state)
{
    Bench bench("All Pass", "", {}, 0, 0, {ug_filter_allpass::PN_OUTPUT});
    bench.run(state);
}
BENCHMARK(allPassStatic);

void allPassStaticLoop(benchmark::State& state)
{
    Bench bench("All Pass", "", {}, 0, 0, {ug_filter_allpass::PN_OUTPUT});
    // Takes the module's own coefficients, so the loop leaves out the lookups that the streaming
    // version does per sample.
    auto* allPass = dynamic_cast<ug_filter_allpass*>(bench.target);
    const float c1 = allPass ? allPass->c1 : 0.0f;
    const float c2 = allPass ? allPass->c2 : 0.0f;
    const float* x = bench.in(signal);
    float* out = bench.out(ug_filter_allpass::PN_OUTPUT);
    float z1 = 0.0f, z2 = 0.0f;
    handLoop(state, bench, [&] {
        for (int j = 0; j < block; ++j)
        {
            const float w = x[j] + c1 * z1 - c2 * z2;
            out[j] = c2 * w + z2 - c1 * z1;
            z2 = z1;
            z1 = w;
        }
    });
}
BENCHMARK(allPassStaticLoop);

// ---------------------------------------------------------------------------
// VCA and Pan

float tableGain(const float* t, float volume)
{
    // 400 table steps per unit of volume: 0.5 lands on entry 200, and 3.0 on the last one used,
    // 1200.
    const float c = volume * 400.0f;
    // Written as a negated test so that NaN also ends here, along with zero and negative volume,
    // before the cast to an index.
    if (!(c > 0.0f))
        return t[0];
    // Below this limit the index is at most 1199, so interpolate reads no further than t[1200].
    if (c >= 1200.0f)
        return t[1200];
    return interpolate(t, c);
}

void vcaStreaming(benchmark::State& state)
{
    // Volumes from 0.2 to 1.0 use entries 80 to 400 of the curve, so neither end of tableGain is
    // reached.
    Bench bench("VCA", "", {ug_vca::PN_VOLUME}, 0.2f, 1.0f, {ug_vca::PN_OUTPUT});
    bench.run(state);
}
BENCHMARK(vcaStreaming);

void vcaStreamingLoop(benchmark::State& state)
{
    Bench bench("VCA", "", {ug_vca::PN_VOLUME}, 0.2f, 1.0f, {ug_vca::PN_OUTPUT});
    const float* curve = bench.table(L"UVCA Trunc Exp Curve", -1, ug_vca::curveSize);
    const float* x = bench.in(signal);
    const float* volume = bench.in(controlA);
    float* out = bench.out(ug_vca::PN_OUTPUT);
    handLoop(state, bench, [&] {
        for (int j = 0; j < block; ++j)
            out[j] = x[j] * tableGain(curve, volume[j]);
    });
}
BENCHMARK(vcaStreamingLoop);

void vcaStatic(benchmark::State& state)
{
    Bench bench("VCA", "", {}, 0, 0, {ug_vca::PN_OUTPUT});
    bench.run(state);
}
BENCHMARK(vcaStatic);

void vcaStaticLoop(benchmark::State& state)
{
    Bench bench("VCA", "", {}, 0, 0, {ug_vca::PN_OUTPUT});
    // Works out to about 0.525. The loop is left with one multiplication per sample.
    const float gain = 1.0f - (1.0f - std::exp(-0.6f)) * 1.0523957f;
    const float* x = bench.in(signal);
    float* out = bench.out(ug_vca::PN_OUTPUT);
    handLoop(state, bench, [&] {
        for (int j = 0; j < block; ++j)
            out[j] = x[j] * gain;
    });
}
BENCHMARK(vcaStaticLoop);

void panStreaming(benchmark::State& state)
{
    // The range covers both controls and goes past their useful ends on purpose of neither: pan
    // above 0.5 is clamped, and negative volume takes the first entry of the curve.
    Bench bench("Pan", "", {ug_pan::PN_PAN, ug_pan::PN_VOLUME}, -0.4f, 0.9f, {ug_pan::PN_LEFT_OUT, ug_pan::PN_RIGHT_OUT});
    bench.run(state);
}
BENCHMARK(panStreaming);

void panStreamingLoop(benchmark::State& state)
{
    Bench bench("Pan", "", {ug_pan::PN_PAN, ug_pan::PN_VOLUME}, -0.4f, 0.9f, {ug_pan::PN_LEFT_OUT, ug_pan::PN_RIGHT_OUT});
    const float* law = bench.table(L"Sin Equal Power Curve", -1, ug_pan::lawSize);
    const float* db = bench.table(L"db Curve", -1, ug_vca::curveSize);
    const float* x = bench.in(signal);
    const float* pan = bench.in(controlA);
    const float* volume = bench.in(controlB);
    float* left = bench.out(ug_pan::PN_LEFT_OUT);
    float* right = bench.out(ug_pan::PN_RIGHT_OUT);
    handLoop(state, bench, [&] {
        for (int j = 0; j < block; ++j)
        {
            // Pan -0.5 gives 1 (full left), 0 gives 0.5, and 0.5 or more gives 0.
            const float a = std::clamp(0.5f - pan[j], 0.0f, 1.0f);
            const float v = tableGain(db, volume[j]);
            // The two sides read the same curve from opposite ends: at pan 0.25, a is 0.25, so
            // left uses index 128 and right 384. The volume gain is looked up once and shared.
            left[j] = x[j] * interpolate(law, a * 512.0f) * v;
            right[j] = x[j] * interpolate(law, (1.0f - a) * 512.0f) * v;
        }
    });
}
BENCHMARK(panStreamingLoop);

void panStatic(benchmark::State& state)
{
    Bench bench("Pan", "", {}, 0, 0, {ug_pan::PN_LEFT_OUT, ug_pan::PN_RIGHT_OUT});
    bench.run(state);
}
BENCHMARK(panStatic);

void panStaticLoop(benchmark::State& state)
{
    Bench bench("Pan", "", {}, 0, 0, {ug_pan::PN_LEFT_OUT, ug_pan::PN_RIGHT_OUT});
    auto* pan = dynamic_cast<ug_pan*>(bench.target);
    // Gains as the module worked them out, pan and volume already combined, which leaves one
    // multiplication per side.
    const float lg = pan ? pan->leftGain : 0.0f;
    const float rg = pan ? pan->rightGain : 0.0f;
    const float* x = bench.in(signal);
    float* left = bench.out(ug_pan::PN_LEFT_OUT);
    float* right = bench.out(ug_pan::PN_RIGHT_OUT);
    handLoop(state, bench, [&] {
        for (int j = 0; j < block; ++j)
        {
            left[j] = x[j] * lg;
            right[j] = x[j] * rg;
        }
    });
}
BENCHMARK(panStaticLoop);

// ---------------------------------------------------------------------------
// Sleep

/// A running engine with `asleep` filters, VCAs and Pans on static inputs, per block.
void sleepingModules(benchmark::State& state)
{
    modules_test::registerModuleKinds();
    const auto asleep = static_cast<int>(state.range(0));
    std::string modules;
    const char* kinds[] = {"SV Filter", "Moog Filter", "1 Pole LP", "All Pass", "VCA", "Pan"};
    // Cycles through the six kinds, so 60 modules are ten of each. Handles start at 10, and pin 0
    // gets a fixed default with no line attached, so nothing streams.
    for (int i = 0; i < asleep; ++i)
        modules += p::module(kinds[i % 6], 10 + i, p::plugs(p::pinDefault(0, "1")));
    engine_test::EngineHarness engine(rate, block);
    if (!engine.build(p::document(p::modules(modules))))
    {
        state.SkipWithError("the patch did not build");
        return;
    }
    engine.open();
    // 200 blocks are 19,200 samples, about 0.44 seconds at this rate.
    engine.process(block * 200); // every one has settled and sleeps
    for (auto _ : state)
        engine.process(block);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * block);
}
// The run with 0 modules gives the engine's own cost per block; the difference to the run with 60
// is what the sleeping modules add.
BENCHMARK(sleepingModules)->Arg(0)->Arg(60);

} // namespace
