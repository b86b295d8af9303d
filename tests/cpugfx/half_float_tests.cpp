/*
 * Pins the conversions between float and 16-bit half floats bit by bit. Chosen values fix the
 * rounding rules of floatToHalf, and a round trip over the 16-bit patterns ties it to halfToFloat.
 * The four-lane floatToHalf4 is then held to the scalar result, so a change to the scalar rounding
 * must be made in both.
 */
#include "cpugfx/HalfFloat.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

namespace {

using vorn::drawing::detail::floatToHalf;
using vorn::drawing::detail::floatToHalf4;
using vorn::drawing::detail::halfToFloat;

// One input with the exact bits expected; what names the case in a failure message.
struct HalfCase {
    const char* what;
    float value;
    std::uint16_t half;
};

TEST(FloatToHalf, RoundsAsTheSurfacesExpect) {
    // Ties are settled in two ways. Among normal values they go to the even pattern: 1 + 2^-11
    // lies midway between 0x3C00 and 0x3C01 and gives 0x3C00. Among subnormals, whose step is
    // 2^-24, they go away from zero, so 2^-25 gives 0x0001. Near the top the step is 32, so 65520
    // is midway past 65504 and becomes infinity.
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

// Bit 9, the top mantissa bit, marks a quiet NaN, so a signalling one comes out as 0x7E00 as well.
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
    // The sign bit is tested because -0.0f compares equal to 0.0f.
    EXPECT_TRUE(std::signbit(halfToFloat(0x8000)));
    EXPECT_EQ(halfToFloat(0x3C00), 1.0f);
    // The exponent field is 13 and the mantissa 341, so the value is (1 + 341/1024) / 4.
    EXPECT_EQ(halfToFloat(0x3555), 0.333251953125f);
}

TEST(HalfFloat, EveryPatternSurvivesTheRoundTrip) {
    // The counter is wider than 16 bits; a 16-bit one would wrap to 0 and the loop would never
    // end.
    for (std::uint32_t h = 0; h <= 0xFFFF; ++h) {
        const auto half = static_cast<std::uint16_t>(h);
        const float value = halfToFloat(half);
        // NaNs are left out because the conversion need not keep their mantissa bits.
        if (std::isnan(value))
            continue;
        ASSERT_EQ(floatToHalf(value), half) << std::hex << h;
    }
}

TEST(FloatToHalf, FourAtOnceGiveTheSameBits) {
    // A sweep over every exponent with varied mantissas and signs, four lanes mixing ranges,
    // so that the shared path and the fallback both meet every kind of value.
    std::vector<float> values = {0.0f, -0.0f, 1.0f, 65504.0f, 65519.0f, 65520.0f, 6.1035156e-05f, 6.1e-05f,
                                 std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
    // Needs 64 bits so that the last step can pass 0xFFFFFFFF and end the loop.
    for (std::uint64_t bits = 0; bits <= 0xFFFFFFFFu; bits += 40009)
        values.push_back(std::bit_cast<float>(static_cast<std::uint32_t>(bits)));
    // These exponents run from 2^-27 to 2^17, from below the smallest half to above the largest. A
    // half drops 13 mantissa bits, so 0x1000 is an exact tie with 0x0FFF just under it, and
    // 0x7FF000 rounds up into the next exponent.
    for (std::uint32_t exponent = 100; exponent < 145; ++exponent)
        for (std::uint32_t mantissa : {0u, 0xFFFu, 0x1000u, 0x1FFFu, 0x2000u, 0x3FFFu, 0x7FEFFFu, 0x7FF000u, 0x7FFFFFu})
            values.push_back(std::bit_cast<float>((exponent << 23) | mantissa));
    // The window moves by one value at a time, so values pass through different lanes and next to
    // different neighbours.
    for (std::size_t i = 0; i + 4 <= values.size(); ++i) {
        std::uint16_t four[4];
        floatToHalf4(&values[i], four);
        for (int k = 0; k < 4; ++k)
            ASSERT_EQ(four[k], floatToHalf(values[i + static_cast<std::size_t>(k)])) << values[i + static_cast<std::size_t>(k)];
    }
}

}  // namespace
