#pragma once

// An elliptic (Cauer) low-pass of order 1 to 10 as second-order sections, for
// the oversampler's down-sampler. Designed from the analog prototype through
// Jacobi elliptic functions (computed by Landen's transformation), moved to the
// digital domain by the bilinear transform with a pre-warped pass-band edge.
// An elliptic filter has the steepest transition for its order, which is what
// lets a short IIR filter protect the pass band from what folds back.

#include <vector>

struct BiquadSection
{
    // a0 is 1: the sections are normalised.
    double b0 = 1.0, b1 = 0.0, b2 = 0.0;
    double a1 = 0.0, a2 = 0.0;
};

struct EllipticLowPass
{
    /// Pass-band ripple and the attenuation the stop band reached, in dB.
    double rippleDb = 0.0;
    double stopBandDb = 0.0;
    /// ceil(order / 2) sections; a first-order one (odd orders) comes last.
    std::vector<BiquadSection> sections;

    /// Designs the filter. Frequencies are fractions of the sample rate (0 < passEdge < stopEdge < 0.5):
    /// the gain stays within `rippleDb` of 0 dB up to `passEdge` and is at most -stopBandDb from
    /// `stopEdge` on; order outside 1..10 is clamped. // [thread that builds the graph]
    static EllipticLowPass design(int order, double passEdge, double stopEdge, double rippleDb);

    /// Magnitude of the response at a frequency (fraction of the sample rate). // [any thread]
    double magnitude(double frequency) const;
};
