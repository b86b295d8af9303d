#pragma once
// Colour-space conversion between linear-light intensities and 8-bit sRGB
// codes, and the shared gamma tables of GUI code.

#include <cstdint>

namespace vorn::drawing {

/// The 8-bit sRGB code of a linear-light intensity: how many of the 255
/// decision thresholds lie below `value`. At or below the first threshold
/// (also negatives and NaN) 0; above the last (also above 1) 255. // [any thread]
std::uint8_t linearPixelToSRGB(float value) noexcept;

/// The linear-light intensity, 0 to 1, of an 8-bit sRGB code. // [any thread]
float SRGBPixelToLinear(std::uint8_t code) noexcept;

}  // namespace vorn::drawing

namespace mv_sdk {

/// Four tables of 256 floats indexed by an 8-bit code c; entry 0 of each is 0.
/// With s the float 1/255 and D the sRGB decoding, E the encoding:
struct gammaLookupTables {
    gammaLookupTables();

    float toLinear[256];            ///< D(c·s): sRGB to linear light
    float gamma22[256];             ///< (c·s) to the power 2.2
    float toLinearThresholds[256];  ///< D((c - 0.5)·s): decision thresholds
    float gamma22AsSRGB[256];       ///< E((c·s) to the power 2.2)
};

/// Holds the program's one instance of the gamma tables.
struct static_holder {
    /// The shared tables, built on first use, whatever file asks first. // [any thread]
    static const gammaLookupTables& gammaTables();
};

}  // namespace mv_sdk
