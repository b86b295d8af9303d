#include "cpugfx/HalfFloat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using vorn::drawing::detail::floatToHalf;
using vorn::drawing::detail::halfToFloat;

struct HalfCase {
    const char* what;
    float value;
    std::uint16_t half;
};

TEST(FloatToHalf, RoundsAsTheSurfacesExpect) {
    const HalfCase cases[] = {
        {"one", 1.0f, 0x3C00},
        {"largest finite", 65504.0f, 0x7BFF},
        {"65519 rounds down to the largest finite", 65519.0f, 0x7BFF},
        {"65520 rounds up to infinity", 65520.0f, 0x7C00},
        {"far above the range", 1e10f, 0x7C00},
        {"infinity", std::numeric_limits<float>::infinity(), 0x7C00},
        {"negative infinity", -std::numeric_limits<float>::infinity(), 0xFC00},
        {"negative zero keeps its sign", -0.0f, 0x8000},
        {"zero", 0.0f, 0x0000},
        {"normal tie goes to even (down)", 1.0f + std::ldexp(1.0f, -11), 0x3C00},
        {"normal tie goes to even (up)", 1.0f + 3 * std::ldexp(1.0f, -11), 0x3C02},
        {"smallest normal", std::ldexp(1.0f, -14), 0x0400},
        {"smallest subnormal", std::ldexp(1.0f, -24), 0x0001},
        {"subnormal tie 2^-25 rounds away from zero", std::ldexp(1.0f, -25), 0x0001},
        {"subnormal tie 3·2^-25 rounds away from zero", 3 * std::ldexp(1.0f, -25), 0x0002},
        {"negative subnormal tie", -std::ldexp(1.0f, -25), 0x8001},
        {"2^-26 is zero", std::ldexp(1.0f, -26), 0x0000},
        {"subnormal rounding carries into the normal range", std::ldexp(1.0f, -14) - std::ldexp(1.0f, -30), 0x0400},
        {"float subnormal is zero", std::numeric_limits<float>::denorm_min(), 0x0000},
    };
    for (const HalfCase& c : cases)
        EXPECT_EQ(floatToHalf(c.value), c.half) << c.what;
}

TEST(FloatToHalf, NaNStaysAQuietNaNWithItsSign) {
    EXPECT_EQ(floatToHalf(std::numeric_limits<float>::quiet_NaN()), 0x7E00);
    EXPECT_EQ(floatToHalf(-std::numeric_limits<float>::quiet_NaN()), 0xFE00);
    EXPECT_EQ(floatToHalf(std::numeric_limits<float>::signaling_NaN()), 0x7E00);
}

TEST(HalfToFloat, IsExact) {
    EXPECT_EQ(halfToFloat(0x0001), std::ldexp(1.0f, -24));
    EXPECT_EQ(halfToFloat(0x03FF), std::ldexp(1023.0f, -24));
    EXPECT_EQ(halfToFloat(0x7C00), std::numeric_limits<float>::infinity());
    EXPECT_EQ(halfToFloat(0xFC00), -std::numeric_limits<float>::infinity());
    EXPECT_TRUE(std::isnan(halfToFloat(0x7E00)));
    EXPECT_TRUE(std::signbit(halfToFloat(0x8000)));
    EXPECT_EQ(halfToFloat(0x3C00), 1.0f);
    EXPECT_EQ(halfToFloat(0x3555), 0.333251953125f);
}

TEST(HalfFloat, EveryPatternSurvivesTheRoundTrip) {
    for (std::uint32_t h = 0; h <= 0xFFFF; ++h) {
        const auto half = static_cast<std::uint16_t>(h);
        const float value = halfToFloat(half);
        if (std::isnan(value))
            continue;
        ASSERT_EQ(floatToHalf(value), half) << std::hex << h;
    }
}

}  // namespace
