#pragma once

// The filters at an oversampler's boundary, apart from the modules that run
// them: the factor rule, the kernels, the latency figures and one pin's
// streaming state of each filter. Inner samples are at F times the outer rate.
//
// Histories are rings stored twice in a row, so that every window of taps is
// one contiguous run of floats and the dot products need no wrap test.

#include <cstdint>
#include <vector>

#include "engine/EllipticLowPass.h"

namespace oversampling
{
/// Taps of each row of the up-sampler's polyphase kernel.
inline constexpr int upsamplerTaps = 16;
/// Delay of the up-sampler in outer samples (20 samples of priming, kernel centre at tap 7).
inline constexpr int upsamplerDelay = 13;
/// Cut-off of the IIR down-sampler as a fraction of the outer sample rate.
inline constexpr double iirCutoff = 0.46;
/// Pass-band ripple of the IIR down-sampler, in dB.
inline constexpr double iirRippleDb = 1.0;
/// The largest factor and FIR length the editor's settings give; a patch asking for more gets these.
inline constexpr int maxFactor = 32;
inline constexpr int maxFirTaps = 16384;

/// The factor that stands at this rate: f (at most 32) halved until f × rate stays within f × 50 kHz
/// (25 kHz when not `high`); 0 when no oversampling is left. // [any thread]
int calcOversampleFactor(int factor, int sampleRate, bool high) noexcept;

/// The down-sampler's figures for a filter setting and factor. Settings up to 10 are IIR.
struct DownsamplerDesign
{
    bool fir = false;
    int order = 0;     ///< IIR: filter order (3 to 10)
    int taps = 0;      ///< FIR: kernel length, a multiple of 4
    int predelay = 0;  ///< FIR: inner samples that make the total latency whole outer samples
    int latency = 0;   ///< inner samples
    int tail = 0;      ///< FIR: inner samples the filter rings after its input stops
};
/// `upsamplerLatency` is the up-sampler's latency in inner samples (13 × F). // [any thread]
DownsamplerDesign downsamplerDesign(int filterSetting, int factor, int upsamplerLatency) noexcept;
/// F − ((taps / 2 + upsamplerLatency) mod F): 1 to F. // [any thread]
int firPredelay(int taps, int factor, int upsamplerLatency) noexcept;

/// F rows of 16 taps: windowed sinc (row 0 an impulse at tap 7) or, for control
/// voltages, a Gaussian that smooths even row 0. Each row sums to 1. // [thread that builds the graph]
void fillUpsamplerKernel(float* table, int factor, bool gaussian);
/// `count` taps of the FIR down-sampler: a Hann-windowed sinc just below the outer Nyquist
/// frequency, or a normalised Gaussian for control voltages. // [thread that builds the graph]
void fillDownsamplerKernel(float* taps, int count, int factor, int filterSetting, bool gaussian);
/// The elliptic low-pass of the IIR down-sampler at the inner rate. // [thread that builds the graph]
EllipticLowPass downsamplerIir(int order, int factor);

/// One pin of the up-sampler: outer samples in, F times as many inner samples out.
class UpsamplerPin
{
public:
    /// A zeroed history for pieces of up to `blockSize` inner samples. // [thread that builds the graph]
    void prepare(int blockSize, const float* kernel, int factor);
    /// Zeroes the history. // [audio thread]
    void reset() noexcept;
    /// Appends (count + phase) / F outer samples, then writes `count` inner samples, starting at `phase`. // [audio thread]
    void process(const float* outer, float* inner, int count, int phase) noexcept;
    /// The kernel table in use, or null before prepare. // [any thread]
    const float* kernel() const noexcept { return kernel_; }

private:
    std::vector<float> history_; // two copies of a ring of capacity_
    int capacity_ = 0;
    int write_ = 0;
    int read_ = 0;
    int factor_ = 1;
    const float* kernel_ = nullptr;
};

/// One pin of the FIR down-sampler: inner samples in, every F-th filtered sample out.
class FirDecimatorPin
{
public:
    /// A zeroed history; `kernel` has `taps` floats and outlives the pin. // [thread that builds the graph]
    void prepare(int blockSize, const float* kernel, int taps, int factor, int predelay);
    /// Takes `count` inner samples and writes (count + phase) / F outer samples. // [audio thread]
    void process(const float* inner, float* outer, int count, int phase) noexcept;
    /// Moves the ring on as if `count` inner samples had been taken, without filtering. // [audio thread]
    void skip(int count, int phase) noexcept;
    /// The kernel in use, or null before prepare. // [any thread]
    const float* kernel() const noexcept { return kernel_; }

private:
    void append(const float* inner, int count) noexcept;

    std::vector<float> history_;
    int capacity_ = 0;
    int write_ = 0;
    int read_ = 0;
    int taps_ = 0;
    int factor_ = 1;
    const float* kernel_ = nullptr;
};

/// One pin of the IIR down-sampler: up to five biquads in direct form II.
class IirDecimatorPin
{
public:
    struct Stage
    {
        float s1, s2, a0, a1, a2, b0, b1, b2;
    };
    static constexpr int maxStages = 5;

    /// Copies the filter's sections (at most five) and zeroes the states. // [thread that builds the graph]
    void prepare(const EllipticLowPass& filter) noexcept;
    /// Filters `count` inner samples and writes the last sample of each group of F (count + phase) / F outer samples. // [audio thread]
    void process(const float* inner, float* outer, int count, int phase, int factor) noexcept;
    /// Number of stages. // [any thread]
    int stageCount() const noexcept { return stageCount_; }

private:
    Stage stages_[maxStages] = {};
    int stageCount_ = 0;
};
} // namespace oversampling
