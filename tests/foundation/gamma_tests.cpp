/*
 * Checks the conversion between 8-bit sRGB codes and linear light, and a shared set of gamma
 * tables. Encoding yields the number of thresholds that lie strictly below the value; decoding
 * reads a stored level for the code. The two must fit together: a level has to lie above its own
 * threshold and not above the next, or its code would not survive the round trip.
 */
#include "foundation/gamma.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using vorn::drawing::linearPixelToSRGB;
using vorn::drawing::SRGBPixelToLinear;

struct PixelCase {
    float linear;
    int code;
};

// NaN is not above any threshold, so the count stays 0.
TEST(LinearPixelToSRGB, CountsTheThresholdsBelowTheValue) {
    const PixelCase cases[] = {
        {0.214041f, 127},  // equal to T[128] is not below it
        {0.2141f, 128},
        {0.0f, 0},
        {0.000152f, 0},    // at T[1]
        {0.000153f, 1},
        {-1.0f, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {1.0f, 255},
        {1.5f, 255},
        {0.995545f, 254},  // at T[255]
        {0.995546f, 255},
    };
    for (const PixelCase& c : cases)
        EXPECT_EQ(linearPixelToSRGB(c.linear), c.code) << c.linear;
}

TEST(LinearPixelToSRGB, InvertsEveryLevel) {
    for (int code = 0; code < 256; ++code)
        EXPECT_EQ(linearPixelToSRGB(SRGBPixelToLinear(static_cast<std::uint8_t>(code))), code);
}

TEST(SRGBPixelToLinear, ReadsTheStoredLevels) {
    EXPECT_FLOAT_EQ(SRGBPixelToLinear(0), 0.0f);
    EXPECT_FLOAT_EQ(SRGBPixelToLinear(1), 0.000304f);
    EXPECT_FLOAT_EQ(SRGBPixelToLinear(128), 0.215861f);
    EXPECT_FLOAT_EQ(SRGBPixelToLinear(220), 0.715693f);  // kept one unit below the plain rounding
    EXPECT_FLOAT_EQ(SRGBPixelToLinear(255), 1.0f);
}

TEST(SRGBPixelToLinear, ThresholdsKeptOffThePlainRounding) {
    // T[120] = 0.186144 and T[240] = 0.867257 decide codes 119/120 and 239/240.
    EXPECT_EQ(linearPixelToSRGB(0.186144f), 119);
    // One unit in the seventh decimal still makes a different float, just past T[120].
    EXPECT_EQ(linearPixelToSRGB(0.1861441f), 120);
    EXPECT_EQ(linearPixelToSRGB(0.867257f), 239);
    EXPECT_EQ(linearPixelToSRGB(0.8672571f), 240);
}

TEST(GammaLookupTables, OneSharedInstanceOfTheFourTables) {
    const mv_sdk::gammaLookupTables& tables = mv_sdk::static_holder::gammaTables();
    EXPECT_EQ(&tables, &mv_sdk::static_holder::gammaTables());

    EXPECT_EQ(tables.toLinear[0], 0.0f);
    EXPECT_EQ(tables.gamma22[0], 0.0f);
    EXPECT_EQ(tables.toLinearThresholds[0], 0.0f);
    EXPECT_EQ(tables.gamma22AsSRGB[0], 0.0f);

    EXPECT_NEAR(tables.toLinear[128], 0.215861f, 1e-6f);
    EXPECT_NEAR(tables.toLinear[255], 1.0f, 1e-6f);
    EXPECT_NEAR(tables.toLinearThresholds[128], 0.214041f, 1e-6f);
    EXPECT_NEAR(tables.gamma22[128], std::pow(128.0 / 255.0, 2.2), 1e-6);
    // Gamma 2.2 re-encoded as sRGB stays close to, but off, the identity.
    EXPECT_NEAR(tables.gamma22AsSRGB[255], 1.0f, 1e-6f);
    // 128 / 255 is about 0.50196, so this entry lies some 0.004 above the identity.
    EXPECT_NEAR(tables.gamma22AsSRGB[128], 0.505875, 1e-5);
}

}  // namespace
