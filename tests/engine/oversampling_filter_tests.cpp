// The oversampler's boundary filters on their own: the factor rule, the latency
// figures, the kernels, and what the filters do to sines and impulses.

#include "engine/EllipticLowPass.h"
#include "engine/OversamplingFilters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

using namespace oversampling;

namespace
{
constexpr double pi = std::numbers::pi;
// Counted in inner samples. 96 is a multiple of 2, 4 and 8, the factors run through the pins here,
// so full blocks begin at phase 0.
constexpr int blockSize = 96;

// Turns an amplitude ratio into decibels: 1 gives 0, 0.5 about -6.02. A gain of 0 gives minus
// infinity, which still satisfies an upper limit.
double decibels(double gain)
{
    return 20.0 * std::log10(gain);
}

// Amplitude of a sine from the mean square of the last half of a run, after the filters have settled.
double settledPeak(const std::vector<float>& samples)
{
    double sum = 0.0;
    for (size_t i = samples.size() / 2; i < samples.size(); ++i)
        sum += static_cast<double>(samples[i]) * samples[i];
    // A sine of amplitude A has a mean square of A * A / 2, so the root of twice the mean gives A
    // back. The divisor repeats the loop's range, which for an odd size is the larger half: 5
    // samples start at index 2 and leave 3.
    return std::sqrt(2.0 * sum / static_cast<double>(samples.size() - samples.size() / 2));
}

// Inner samples through a down-sampler in blocks, as the oversampler hands them over.
template <class Decimate>
std::vector<float> decimate(const std::vector<float>& inner, int factor, Decimate&& filter)
{
    // Room for one sample more than the whole groups; the vector is cut to what was really written
    // at the end.
    std::vector<float> outer(inner.size() / factor + 1, 0.0f);
    int phase = 0;
    size_t written = 0;
    for (size_t start = 0; start < inner.size(); start += blockSize)
    {
        const int count = static_cast<int>(std::min<size_t>(blockSize, inner.size() - start));
        filter(inner.data() + start, outer.data() + written, count, phase);
        // The phase is the position inside a group of `factor` inner samples where the block
        // starts. Each completed group yields one outer sample and the remainder carries over: 6
        // samples from phase 3 at factor 4 give 9 / 4 = 2 outputs and a new phase of 1.
        written += static_cast<size_t>((count + phase) / factor);
        phase = (count + phase) % factor;
    }
    outer.resize(written);
    return outer;
}

// The frequency is in cycles per sample of the vector being filled, so 0.05 repeats every 20
// samples. Tests divide by the factor to place an outer-rate frequency in an inner signal.
std::vector<float> sine(size_t count, double frequency)
{
    std::vector<float> samples(count);
    for (size_t i = 0; i < count; ++i)
        samples[i] = static_cast<float>(std::sin(2.0 * pi * frequency * static_cast<double>(i)));
    return samples;
}
} // namespace

// The limit depends on the requested factor: 4x at 96000 is halved once to 2x, a raised rate of
// 192000, yet a request for 2x at 96000 is refused although it means the same rate. Halving down
// to 1 gives 0, the result for no oversampling. Negative requests also give 0, and huge ones end
// at 32.
TEST(OversamplingFactor, HalvesUntilTheRaisedRateStaysWithinTheLimit)
{
    struct Case
    {
        int factor, rate, expected;
    };
    for (const Case& c : {Case{8, 44100, 8}, Case{32, 48000, 32}, Case{2, 96000, 0}, Case{4, 96000, 2},
                          Case{4, 88200, 2}, Case{4, 192000, 0}, Case{3, 96000, 0}, Case{1, 44100, 0},
                          Case{0, 44100, 0}, Case{2, 88200, 0}, Case{4, 88200, 2},
                          Case{1 << 30, 44100, 32}, Case{-5, 44100, 0}})
        EXPECT_EQ(calcOversampleFactor(c.factor, c.rate, true), c.expected) << c.factor << "x at " << c.rate;
    EXPECT_EQ(calcOversampleFactor(2, 44100, false), 0);
}

// For the long filters the latency is the predelay plus half the taps, 4 + 256 / 2 = 132, and the
// tail is twice that, 264. A latency of 0 in the table marks a case whose predelay, latency and
// tail are not compared.
TEST(DownsamplerDesign, FirTapsPredelayLatencyAndTail)
{
    struct Case
    {
        int setting, factor, taps, predelay, latency, tail;
    };
    for (const Case& c : {Case{13, 4, 256, 4, 132, 264}, Case{16, 32, 16384, 32, 8224, 16448},
                          Case{20, 2, 20, 0, 0, 0}, Case{20, 8, 40, 0, 0, 0}})
    {
        // The last argument is the up-sampler's delay in inner samples, 13 * 4 = 52 at factor 4.
        // The design needs it to bring the sum of both delays to a multiple of the factor.
        const DownsamplerDesign design = downsamplerDesign(c.setting, c.factor, upsamplerDelay * c.factor);
        EXPECT_TRUE(design.fir);
        EXPECT_EQ(design.taps, c.taps) << c.setting << " at " << c.factor;
        // At factor 4 this is 52 + 132 = 184 inner samples, exactly 46 outer ones. A remainder
        // would leave a delay that cannot be stated in whole outer samples.
        EXPECT_EQ((upsamplerDelay * c.factor + design.latency) % c.factor, 0) << "whole outer samples";
        if (c.latency == 0)
            continue;
        EXPECT_EQ(design.predelay, c.predelay);
        EXPECT_EQ(design.latency, c.latency);
        EXPECT_EQ(design.tail, c.tail);
    }
    EXPECT_EQ(downsamplerDesign(16, 32, 416).latency / 32, 257);
    // A damaged patch cannot ask for more than the longest listed filter.
    EXPECT_EQ(downsamplerDesign(1 << 30, 8, 104).taps, maxFirTaps);
    EXPECT_EQ(downsamplerDesign(1 << 30, 2, 26).taps, maxFirTaps);
}

// Small settings choose the recursive filter, and the setting is its order, raised to at least 3.
// The sections number half the order rounded up: order 7 needs 4, order 10 needs 5.
TEST(DownsamplerDesign, IirOrderStagesAndLatency)
{
    struct Case
    {
        int setting, order, stages;
    };
    for (const Case& c : {Case{1, 3, 2}, Case{3, 3, 2}, Case{7, 7, 4}, Case{9, 9, 5}, Case{10, 10, 5}})
    {
        const DownsamplerDesign design = downsamplerDesign(c.setting, 2, 26);
        EXPECT_FALSE(design.fir);
        EXPECT_EQ(design.order, c.order);
        EXPECT_EQ(design.latency, 2);
        EXPECT_EQ(static_cast<int>(downsamplerIir(design.order, 2).sections.size()), c.stages);
    }
}

TEST(EllipticLowPass, RippleStopBandAndCutoffForEveryOrderAndFactor)
{
    for (int factor : {2, 4, 8, 32})
    {
        const double passEdge = iirCutoff / factor;
        // The stop edge mirrors the pass edge about half the outer rate. With a cut-off of 0.46,
        // factor 2 gives edges of 0.23 and 0.27 of the inner rate. What lies between them folds
        // back above the pass band, so it needs no full attenuation.
        const double stopEdge = (1.0 - iirCutoff) / factor;
        // Reset for each factor, so order 3 has to beat 8 dB on its own and every further order
        // has to add more than 8 dB to the one before.
        double previousAttenuation = 0.0;
        for (int order = 3; order <= 10; ++order)
        {
            const EllipticLowPass filter = downsamplerIir(order, factor);
            SCOPED_TRACE(testing::Message() << "order " << order << ", factor " << factor);
            double low = 0.0, high = -1000.0;
            // Seeded so that the first gain of the sweep replaces the upper extreme. The 401
            // points include both zero frequency and the edge itself.
            for (int i = 0; i <= 400; ++i)
            {
                const double gain = decibels(filter.magnitude(passEdge * i / 400.0));
                low = std::min(low, gain);
                high = std::max(high, gain);
            }
            // The pass band may ripple between 0 and -1 dB, with a tiny allowance for rounding.
            EXPECT_LE(high, 1e-6);
            EXPECT_GE(low, -1.0 - 1e-6);
            // The edge of the ripple band is the cut-off: the gain falls out of it just after.
            EXPECT_LT(decibels(filter.magnitude(passEdge * 1.02)), -1.0);
            for (int i = 0; i <= 400; ++i)
                EXPECT_LE(decibels(filter.magnitude(stopEdge + (0.5 - stopEdge) * i / 400.0)),
                          -filter.stopBandDb + 1e-3);
            EXPECT_GT(filter.stopBandDb, previousAttenuation + 8.0) << "each order buys attenuation";
            previousAttenuation = filter.stopBandDb;
        }
    }
    // Order 7 at 2x: cut-off 0.23 of the inner rate, more than 60 dB of stop band.
    EXPECT_NEAR(decibels(downsamplerIir(7, 2).magnitude(0.23)), -1.0, 1e-6);
    EXPECT_GT(downsamplerIir(7, 2).stopBandDb, 60.0);
}

// The kernel is a table with one row of upsamplerTaps weights per inner phase, so row 1 at factor
// 2 computes the value halfway between two outer samples.
TEST(UpsamplerKernel, SincRowsInterpolateAndGaussianRowsSmooth)
{
    std::vector<float> sinc(2 * upsamplerTaps), gaussian(2 * upsamplerTaps);
    fillUpsamplerKernel(sinc.data(), 2, false);
    fillUpsamplerKernel(gaussian.data(), 2, true);
    // Exact equality is intended: a single 1 at tap 7 passes the original sample through unaltered
    // at phase 0.
    for (int j = 0; j < upsamplerTaps; ++j)
        EXPECT_EQ(sinc[j], j == 7 ? 1.0f : 0.0f) << "row 0 is the sample itself";
    // An unwindowed sinc would give 2 / pi = 0.6366 half a sample from its centre, so this pins
    // down the finished row rather than the bare formula.
    EXPECT_NEAR(sinc[upsamplerTaps + 7], 0.630263f, 1e-5f);
    EXPECT_FLOAT_EQ(sinc[upsamplerTaps + 7], sinc[upsamplerTaps + 8]);
    for (int j = 1; j < 8; ++j)
        EXPECT_FLOAT_EQ(sinc[upsamplerTaps + 7 - j], sinc[upsamplerTaps + 8 + j]) << "symmetric about 7.5";
    EXPECT_LT(gaussian[7], 0.9f) << "even phase 0 of a control voltage is smoothed";
    for (int row = 0; row < 2; ++row)
    {
        double sumSinc = 0.0, sumGaussian = 0.0;
        for (int j = 0; j < upsamplerTaps; ++j)
        {
            sumSinc += sinc[row * upsamplerTaps + j];
            sumGaussian += gaussian[row * upsamplerTaps + j];
            EXPECT_GE(gaussian[row * upsamplerTaps + j], 0.0f) << "a Gaussian never rings";
        }
        // A row that sums to 1 leaves a constant input at its level. If the rows had different
        // sums, a constant would come out rippling from phase to phase.
        EXPECT_NEAR(sumSinc, 1.0, 1e-6);
        EXPECT_NEAR(sumGaussian, 1.0, 1e-6);
    }
}

TEST(UpsamplerPin, DelaysByThirteenOuterSamplesAndInterpolatesAPassBandSine)
{
    for (int factor : {2, 4, 8})
    {
        std::vector<float> kernel(static_cast<size_t>(factor * upsamplerTaps));
        fillUpsamplerKernel(kernel.data(), factor, false);
        UpsamplerPin pin;
        pin.prepare(blockSize, kernel.data(), factor);

        // Outer sine at 0.05 of the outer rate, up-sampled in pieces of one inner block.
        const int outerCount = 1200;
        const std::vector<float> outer = sine(outerCount, 0.05);
        std::vector<float> inner(static_cast<size_t>(outerCount * factor));
        int phase = 0, position = 0;
        // 1200 outer samples make 2400, 4800 or 9600 inner ones, all multiples of 96, so the last
        // full block ends exactly at the end of the buffer.
        for (int start = 0; start < outerCount * factor; start += blockSize)
        {
            pin.process(outer.data() + position, inner.data() + start, blockSize, phase);
            // Moves on by the outer samples that the block used up: 96 / 4 = 24 at factor 4.
            position += (blockSize + phase) / factor;
            phase = (blockSize + phase) % factor;
        }
        const int delay = upsamplerDelay * factor;
        double worst = 0.0;
        // Skips the delay and 64 further outer samples, because the sine begins out of silence and
        // the filter's history is not yet filled.
        for (int i = delay + 64 * factor; i < outerCount * factor; ++i)
        {
            // Time is counted back to the outer rate. At factor 4 the delay is 52, so inner sample
            // 52 matches outer sample 0 and sample 56 matches outer sample 1.
            const double expected = std::sin(2.0 * pi * 0.05 * (i - delay) / factor);
            worst = std::max(worst, std::fabs(inner[static_cast<size_t>(i)] - expected));
        }
        EXPECT_LT(worst, 0.01) << factor << "x: the interpolated sine, 13 outer samples late";
    }
}

TEST(FirDecimatorPin, PassesThePassBandRejectsWhatWouldAliasAndKeepsTheLatency)
{
    const int factor = 4;
    // By the table in the design test this is 256 taps with a predelay of 4 and a latency of 132
    // inner samples.
    const DownsamplerDesign design = downsamplerDesign(13, factor, upsamplerDelay * factor);
    std::vector<float> kernel(static_cast<size_t>(design.taps));
    fillDownsamplerKernel(kernel.data(), design.taps, factor, 13, false);
    // Builds a new pin for each signal, so no history from one measurement reaches the next.
    auto run = [&](const std::vector<float>& inner) {
        FirDecimatorPin pin;
        pin.prepare(blockSize, kernel.data(), design.taps, factor, design.predelay);
        return decimate(inner, factor, [&](const float* in, float* out, int count, int phase) {
            pin.process(in, out, count, phase);
        });
    };
    const size_t innerCount = 16384;
    // The input has amplitude 1, so the settled level in decibels is the filter's gain at that
    // frequency. 16384 inner samples leave 4096 outer ones, of which the last 2048 are measured.
    EXPECT_NEAR(decibels(settledPeak(run(sine(innerCount, 0.1 / factor)))), 0.0, 0.1);
    // 0.45 lies close to the outer Nyquist limit of 0.5, where the filter begins to fall, hence
    // the wider tolerance.
    EXPECT_NEAR(decibels(settledPeak(run(sine(innerCount, 0.45 / factor)))), 0.0, 0.5);
    // 0.6 and 0.9 of the outer rate would fold back to 0.4 and 0.1.
    EXPECT_LT(decibels(settledPeak(run(sine(innerCount, 0.6 / factor)))), -60.0);
    EXPECT_LT(decibels(settledPeak(run(sine(innerCount, 0.9 / factor)))), -60.0);

    // An impulse at the first inner sample of a group leaves at outer sample latency / F.
    std::vector<float> impulse(2048, 0.0f);
    impulse[0] = 1.0f;
    const std::vector<float> response = run(impulse);
    const auto peak = std::max_element(response.begin(), response.end()) - response.begin();
    // 132 / 4 = 33, which is a whole number because the design aligns the delays.
    EXPECT_EQ(peak, design.latency / factor);
}

TEST(IirDecimatorPin, PassesThePassBandAndRejectsWhatWouldAlias)
{
    for (int order : {3, 7, 10})
    {
        const int factor = 2;
        auto run = [&](const std::vector<float>& inner) {
            IirDecimatorPin pin;
            pin.prepare(downsamplerIir(order, factor));
            return decimate(inner, factor, [&](const float* in, float* out, int count, int phase) {
                pin.process(in, out, count, phase, factor);
            });
        };
        const double attenuation = downsamplerIir(order, factor).stopBandDb;
        const size_t innerCount = 32768;
        SCOPED_TRACE(order);
        // The pass band may dip by 1 dB by design; the extra 0.05 dB covers the measurement.
        EXPECT_GT(decibels(settledPeak(run(sine(innerCount, 0.1 / factor)))), -1.05);
        // 0.6 of the outer rate is 0.3 of the inner one, beyond the stop edge of 0.27, so the
        // design's own stop-band figure applies with half a decibel of slack.
        EXPECT_LT(decibels(settledPeak(run(sine(innerCount, 0.6 / factor)))), -attenuation + 0.5);
        EXPECT_LT(decibels(settledPeak(run(sine(innerCount, 0.95 / factor)))), -attenuation + 0.5);
    }
}

TEST(BoundaryFilters, UpThenDownIsAWholeNumberOfOuterSamplesLate)
{
    const int factor = 4;
    std::vector<float> upKernel(static_cast<size_t>(factor * upsamplerTaps));
    fillUpsamplerKernel(upKernel.data(), factor, false);
    const DownsamplerDesign design = downsamplerDesign(13, factor, upsamplerDelay * factor);
    std::vector<float> downKernel(static_cast<size_t>(design.taps));
    fillDownsamplerKernel(downKernel.data(), design.taps, factor, 13, false);
    UpsamplerPin up;
    up.prepare(blockSize, upKernel.data(), factor);
    FirDecimatorPin down;
    down.prepare(blockSize, downKernel.data(), design.taps, factor, design.predelay);

    // The inner vector holds a single block and is overwritten on each pass; both filters keep
    // what they need of earlier blocks themselves.
    std::vector<float> outer(400, 0.0f), result(400, 0.0f), inner(blockSize);
    outer[10] = 1.0f;
    int phase = 0, in = 0, out = 0;
    // Runs 16 blocks of 24 outer samples, 384 in all, which stays inside the 400 and reaches well
    // past the expected peak. The phase remains 0 because 96 is a multiple of 4.
    while (in + blockSize / factor < static_cast<int>(outer.size()))
    {
        up.process(outer.data() + in, inner.data(), blockSize, phase);
        down.process(inner.data(), result.data() + out, blockSize, phase);
        in += blockSize / factor;
        out += blockSize / factor;
    }
    const auto peak = std::max_element(result.begin(), result.end()) - result.begin();
    // The two delays add up to (52 + 132) / 4 = 46, so the impulse from sample 10 peaks at 56.
    EXPECT_EQ(peak, 10 + (upsamplerDelay * factor + design.latency) / factor);
    EXPECT_GT(result[static_cast<size_t>(peak)], 0.9f);
}
