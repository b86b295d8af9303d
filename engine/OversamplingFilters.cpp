/*
 * Works out oversampling factors, filter kernels and latencies, and streams single pins between
 * the outer rate and F times that rate. downsamplerDesign chooses between IIR and FIR, and its
 * figures size the FIR kernel and pin. Pins point at the kernel tables without copying them, so a
 * table must outlive its pins. Phase is passed by value: the caller has to keep it within 0 to F -
 * 1 and advance it by `count` modulo F between pieces.
 */
#include "engine/OversamplingFilters.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>

namespace oversampling
{
namespace
{
constexpr double pi = std::numbers::pi;
constexpr int upsamplerCentre = 7;
constexpr int upsamplerPriming = 20;

float flushSubnormal(double value) noexcept
{
    // Narrowed first, because a normal double can become a subnormal float, and those can slow the
    // dot products badly.
    const auto narrow = static_cast<float>(value);
    return std::fabs(narrow) < FLT_MIN ? 0.0f : narrow;
}

// Four partial sums: the taps are a multiple of four, and independent sums let the loop vectorise.
float dot(const float* a, const float* b, int count) noexcept
{
    float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f, s3 = 0.0f;
    int k = 0;
    for (; k + 4 <= count; k += 4)
    {
        s0 += a[k] * b[k];
        s1 += a[k + 1] * b[k + 1];
        s2 += a[k + 2] * b[k + 2];
        s3 += a[k + 3] * b[k + 3];
    }
    // Takes up what is left when the count is not a multiple of four.
    for (; k < count; ++k)
        s0 += a[k] * b[k];
    return (s0 + s1) + (s2 + s3);
}
} // namespace

// With factor 8 at 96 kHz and `high` set, the bound is 400000: 8 × 96000 exceeds it, 4 × 96000 =
// 384000 does not, so the result is 4. The products are 64-bit to avoid overflow. A factor of zero
// or less ends as 0 at any positive rate.
int calcOversampleFactor(int factor, int sampleRate, bool high) noexcept
{
    const int64_t limit = high ? 50000 : 25000;
    factor = std::min(factor, maxFactor);
    int64_t d = std::max(factor, 1);
    while (d * sampleRate > limit * factor)
    {
        if (d == 1)
            return 0;
        d >>= 1;
    }
    return d == 1 ? 0 : static_cast<int>(d);
}

int firPredelay(int taps, int factor, int upsamplerLatency) noexcept
{
    if (factor < 1)
        return 0;
    // When the sum already divides evenly the result is a full F, not 0: 64 taps, F = 4 and an
    // up-sampler latency of 52 give 84, remainder 0, so predelay 4.
    return factor - ((taps / 2 + upsamplerLatency) % factor);
}

DownsamplerDesign downsamplerDesign(int filterSetting, int factor, int upsamplerLatency) noexcept
{
    DownsamplerDesign design;
    factor = std::clamp(factor, 1, maxFactor);
    if (filterSetting <= 10)
    {
        design.order = std::clamp(filterSetting, 3, 10);
        design.latency = factor;
        return design;
    }
    // Settings 11 to 19 scale the length with the factor: 12 at F = 4 gives 32 × 4 = 128 taps.
    // From 20 on the setting is itself the length, doubled from F = 4 upwards.
    int taps = 0;
    if (filterSetting < 20)
        taps = std::max(4, (1 << (filterSetting - 7)) * factor);
    else
        taps = factor < 4 ? std::min(filterSetting, maxFirTaps) : 2 * std::min(filterSetting, maxFirTaps / 2);
    // Rounds to the nearest multiple of four, so 101 becomes 100 and 102 becomes 104. The cap is a
    // multiple of four itself, so rounding cannot exceed it.
    taps = (std::min(taps, maxFirTaps) + 2) & ~3;
    design.fir = true;
    design.taps = taps;
    design.predelay = firPredelay(taps, factor, upsamplerLatency);
    design.latency = taps / 2 + design.predelay;
    design.tail = taps + design.predelay + factor;
    return design;
}

void fillUpsamplerKernel(float* table, int factor, bool gaussian)
{
    if (factor < 1)
        return;
    for (int row = 0; row < factor; ++row)
    {
        double taps[upsamplerTaps];
        double sum = 0.0;
        for (int j = 0; j < upsamplerTaps; ++j)
        {
            // Distance from the kernel centre in outer samples; each row shifts it by a further
            // 1/F. It spans just above -8 to 8, where the squared-cosine window falls to zero.
            const double x = j - upsamplerCentre - static_cast<double>(row) / factor;
            const double window = std::cos(pi * x / upsamplerTaps) * std::cos(pi * x / upsamplerTaps);
            double tap = 0.0;
            if (gaussian)
                tap = std::exp(-x * x) / pi * window;
            else if (row == 0)
                tap = j == upsamplerCentre ? 1.0 : 0.0;
            else
                tap = std::sin(pi * x) / (pi * x) * window;
            taps[j] = tap;
            sum += tap;
        }
        // Dividing by the row's sum gives each phase the same gain for a constant signal, so no
        // ripple appears at the inner rate.
        for (int j = 0; j < upsamplerTaps; ++j)
            table[row * upsamplerTaps + j] = flushSubnormal(taps[j] / sum);
    }
}

void fillDownsamplerKernel(float* taps, int count, int factor, int filterSetting, bool gaussian)
{
    factor = std::max(factor, 1);
    // Cut-off in cycles per inner sample: setting 12 at F = 4 gives 0.95 × 0.5 / 4 = 0.11875. From
    // setting 16 on the margin stays at one percent.
    const double c = (1.0 - std::max(17 - filterSetting, 1) * 0.01) * 0.5 / factor;
    std::vector<double> values(static_cast<size_t>(std::max(count, 0)), 0.0);
    double sum = 0.0;
    for (int k = 0; k < count; ++k)
    {
        // The division is in whole numbers, so i hits exactly 0 at the centre tap, which the sinc
        // branch below has to treat apart.
        const double i = count / 2 - k;
        const double window = 0.5 + 0.5 * std::cos(2.0 * pi * i / count);
        double tap = 0.0;
        if (gaussian)
            tap = std::exp(-(2.0 * pi * c * i) * (2.0 * pi * c * i)) / pi * window;
        else if (c < 1e-7)
            tap = 0.0;
        else if (i == 0.0)
            tap = 2.0 * c;
        else
            tap = window * 2.0 * c * std::sin(2.0 * pi * c * i) / (2.0 * pi * c * i);
        values[static_cast<size_t>(k)] = tap;
        sum += tap;
    }
    for (int k = 0; k < count; ++k)
    {
        const double tap = values[static_cast<size_t>(k)];
        // The sinc keeps its natural scale from the 2c factor; only the Gaussian is normalised by
        // its sum.
        taps[k] = gaussian && sum != 0.0 ? flushSubnormal(tap / sum) : static_cast<float>(tap);
    }
}

// At F = 2 the pass band ends at 0.23 and the stop band starts at 0.27 of the inner rate, evenly
// about the outer Nyquist frequency at 0.25.
EllipticLowPass downsamplerIir(int order, int factor)
{
    factor = std::max(factor, 1);
    // The stop band starts where what folds back about the outer Nyquist frequency would land in the pass band.
    return EllipticLowPass::design(order, iirCutoff / factor, (1.0 - iirCutoff) / factor, iirRippleDb);
}

// ---------------------------------------------------------------------------

void UpsamplerPin::prepare(int blockSize, const float* kernel, int factor)
{
    factor_ = std::max(factor, 1);
    kernel_ = kernel;
    // In flight: the priming plus at most one piece of outer samples.
    capacity_ = std::max(blockSize, 1) + upsamplerPriming + upsamplerTaps;
    history_.assign(static_cast<size_t>(2 * capacity_), 0.0f);
    reset();
}

void UpsamplerPin::reset() noexcept
{
    std::fill(history_.begin(), history_.end(), 0.0f);
    // The write position starts 20 ahead of the read position, so a window of 16 is filled before
    // it is read. A sample stored at 20 meets tap 7 once read_ is 13.
    write_ = upsamplerPriming;
    read_ = 0;
}

void UpsamplerPin::process(const float* outer, float* inner, int count, int phase) noexcept
{
    if (capacity_ == 0 || count <= 0)
        return;
    // Equals the number of phase wraps in the loop below, so both ring positions advance alike:
    // count 8, phase 3 and F = 4 give 2.
    const int fresh = (count + phase) / factor_;
    float* history = history_.data();
    for (int i = 0; i < fresh; ++i)
    {
        // Written to both copies, so a window that starts near the ring's end runs on into the
        // second copy.
        history[write_] = history[write_ + capacity_] = outer[i];
        if (++write_ == capacity_)
            write_ = 0;
    }
    for (int i = 0; i < count; ++i)
    {
        inner[i] = dot(history + read_, kernel_ + phase * upsamplerTaps, upsamplerTaps);
        if (++phase == factor_)
        {
            phase = 0;
            if (++read_ == capacity_)
                read_ = 0;
        }
    }
}

// ---------------------------------------------------------------------------

void FirDecimatorPin::prepare(int blockSize, const float* kernel, int taps, int factor, int predelay)
{
    factor_ = std::max(factor, 1);
    kernel_ = kernel;
    taps_ = std::max(taps, 0);
    capacity_ = taps_ + 4 + std::max(blockSize, 1) + std::max(predelay, 0) + factor_;
    history_.assign(static_cast<size_t>(2 * capacity_), 0.0f);
    // The gap between the end of the first window and the write position is the predelay, filled
    // with zeros.
    write_ = taps_ + 4 + std::max(predelay, 0);
    read_ = 4;
}

void FirDecimatorPin::append(const float* inner, int count) noexcept
{
    float* history = history_.data();
    for (int i = 0; i < count; ++i)
    {
        history[write_] = history[write_ + capacity_] = inner[i];
        if (++write_ == capacity_)
            write_ = 0;
    }
}

void FirDecimatorPin::process(const float* inner, float* outer, int count, int phase) noexcept
{
    if (capacity_ == 0 || count <= 0)
        return;
    append(inner, count);
    const int outputs = (count + phase) / factor_;
    const float* history = history_.data();
    for (int j = 0; j < outputs; ++j)
    {
        outer[j] = dot(history + read_, kernel_, taps_);
        read_ += factor_;
        // One subtraction is enough, since the capacity is larger than the factor.
        if (read_ >= capacity_)
            read_ -= capacity_;
    }
}

void FirDecimatorPin::skip(int count, int phase) noexcept
{
    if (capacity_ == 0 || count <= 0)
        return;
    write_ = (write_ + count) % capacity_;
    // The division comes first on purpose, to count whole outputs: count 6, phase 3 and F = 4 give
    // 2 outputs, so the read position moves by 8. The slots passed over keep their old contents.
    read_ = (read_ + (count + phase) / factor_ * factor_) % capacity_;
}

// ---------------------------------------------------------------------------

void IirDecimatorPin::prepare(const EllipticLowPass& filter) noexcept
{
    stageCount_ = std::min(static_cast<int>(filter.sections.size()), maxStages);
    for (int i = 0; i < stageCount_; ++i)
    {
        const BiquadSection& s = filter.sections[static_cast<size_t>(i)];
        // The sections are taken as normalised, with a0 fixed at 1; process does not read it.
        stages_[i] = {0.0f,
                      0.0f,
                      1.0f,
                      static_cast<float>(s.a1),
                      static_cast<float>(s.a2),
                      static_cast<float>(s.b0),
                      static_cast<float>(s.b1),
                      static_cast<float>(s.b2)};
    }
}

void IirDecimatorPin::process(const float* inner, float* outer, int count, int phase, int factor) noexcept
{
    factor = std::max(factor, 1);
    int written = 0;
    for (int i = 0; i < count; ++i)
    {
        float w = inner[i];
        // The filter runs on each inner sample, even those not written out, because its state
        // depends on all of them. With no stages this is plain decimation.
        for (int s = 0; s < stageCount_; ++s)
        {
            Stage& stage = stages_[s];
            const float k = w - stage.a1 * stage.s1 - stage.a2 * stage.s2;
            const float y = stage.b0 * k + stage.b1 * stage.s1 + stage.b2 * stage.s2;
            // The older state must be overwritten first, or both would hold the new value.
            stage.s2 = stage.s1;
            stage.s1 = k;
            w = y;
        }
        if (++phase == factor)
        {
            phase = 0;
            outer[written++] = w;
        }
    }
}
} // namespace oversampling
