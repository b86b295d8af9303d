/*
 * Checks the conversion of half-float pixels into dithered 8-bit sRGB bytes, together with the two
 * tables it rests on. A colour word indexes the sRGB table, whose entry holds the byte in its
 * upper eight bits and a fraction in the lower eight; the dither tile's threshold is added and the
 * sum shifted down by eight. The first tests pin the tables, and later ones use them to work out
 * the expected bytes. Several tests run the encoder twice, with simd::setWide off and then on, and
 * compare whole buffers. That switch is global state, so those tests turn it back on when they
 * finish.
 */
#include "cpugfx/CpuFeatures.h"
#include "cpugfx/HalfFloat.h"
#include "cpugfx/SurfaceEncoder.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

namespace {

using namespace vorn::cpugfx;
using vorn::drawing::RectL;
using vorn::drawing::detail::floatToHalf;

// A source of one colour and a destination that starts all 0xEE, so that
// untouched bytes show.
struct Surfaces {
    // The view structs point into this object's own vectors, so a copied Surfaces would still read
    // and write the buffers of the one it was copied from. Both surfaces are packed, with no
    // padding between rows.
    Surfaces(int sourceWidth, int sourceHeight, int destWidth, int destHeight, std::array<std::uint16_t, 4> pixel)
        : pixels(static_cast<std::size_t>(sourceWidth) * sourceHeight * 4),
          bytes(static_cast<std::size_t>(destWidth) * destHeight * 4, 0xEE) {
        // The pattern repeats every four words, so word i belongs to channel i % 4 of its pixel.
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = pixel[i % 4];
        // The source stride counts pixels while the destination stride counts bytes, hence the
        // factor of 4 on the next line only.
        source = {pixels.data(), sourceWidth, sourceWidth, sourceHeight};
        dest = {bytes.data(), destWidth * 4, destWidth, destHeight, 0};
    }
    // Finds the pixel from the width rather than the stride, which holds only because the
    // destination is packed.
    const std::uint8_t* at(int x, int y) const { return bytes.data() + (y * dest.width + x) * 4; }
    // Counts written pixels by their alpha byte: the encoder writes 255 there whatever the colour,
    // and an untouched pixel still holds 0xEE, which is 238.
    int touched() const {
        int count = 0;
        for (std::size_t i = 0; i < bytes.size(); i += 4)
            count += bytes[i + 3] == 255 ? 1 : 0;
        return count;
    }

    std::vector<std::uint16_t> pixels;
    std::vector<std::uint8_t> bytes;
    SourceSurface source;
    DestSurface dest;
};

// A neutral pixel with alpha 1. Equal colour words give equal bytes in all three channels, so a
// test can look at one channel and need not care about the channel order.
std::array<std::uint16_t, 4> grey(float v) {
    return {floatToHalf(v), floatToHalf(v), floatToHalf(v), floatToHalf(1.0f)};
}

// The table has one entry for each half from 0 to 0x3C00, which is 1.0, so 0x3C00 + 1 = 15361
// entries. An entry is the sRGB value times 65280, or 255 * 256: linear 0.5 (0x3800) encodes to
// about 0.7354, giving 48004. Ending at 65280 rather than 65535 leaves room for the largest
// threshold, as 65280 + 255 = 65535 still shifts down to 255.
TEST(SrgbTable, HoldsEightPointEightSrgbValues) {
    const auto& table = srgbTable();
    ASSERT_EQ(table.size(), 15361u);
    EXPECT_EQ(table[0x0000], 0);
    EXPECT_EQ(table[0x0400], 51);
    EXPECT_EQ(table[0x3000], 25366);
    EXPECT_EQ(table[0x3800], 48004);
    EXPECT_EQ(table[0x3C00], 65280);
    // Halves of one sign sort like their bit patterns, so a table that never falls means that a
    // brighter input never gives a darker byte under the same threshold.
    for (std::size_t i = 1; i < table.size(); ++i)
        ASSERT_LE(table[i - 1], table[i]) << i;
}

// The tile is 64 by 64, so 4096 thresholds over 256 values make 16 of each. The even spread makes
// the average over a tile match the fraction: an entry with a low byte of 132 rounds up at exactly
// 132 * 16 of the 4096 positions.
TEST(DitherTile, HoldsEveryThresholdSixteenTimes) {
    std::array<int, 256> counts{};
    for (std::uint8_t d : kDitherTile)
        ++counts[d];
    for (int v = 0; v < 256; ++v)
        EXPECT_EQ(counts[v], 16) << v;
}

// Counts and spectrum would both survive a shifted or transposed tile. These leading values fix
// the arrangement itself and show that it is stored row by row, 64 thresholds to a row.
TEST(DitherTile, BeginsItsFirstTwoRowsWithTheFixedThresholds) {
    const struct {
        int row;
        std::vector<int> leading;
    } rows[] = {
        {0, {141, 251, 53, 217, 94, 42, 150, 248, 57, 118, 219, 21, 181, 111, 48, 201}},
        {1, {42, 175, 158, 9, 126, 169, 74, 30}},
    };
    for (const auto& r : rows) {
        const std::uint8_t* row = kDitherTile + r.row * 64;
        EXPECT_EQ(std::vector<int>(row, row + r.leading.size()), r.leading) << "row " << r.row;
    }
}

// Blue noise: the power of the lowest spatial frequencies is a small part of
// the mean power (white noise would put them near 1).
TEST(DitherTile, HasLittleLowFrequencyEnergy) {
    // The mean has to come off first, or the constant part of the tile would enter the power sum
    // below.
    double mean = 0.0;
    for (std::uint8_t d : kDitherTile)
        mean += d;
    mean /= 4096.0;
    // With an unscaled transform, the squared magnitudes over all 4096 frequencies add up to 4096
    // times this sum, so their mean is the sum itself. It can therefore be compared with std::norm
    // below without scaling.
    double meanPower = 0.0;  // Parseval: the mean over all frequencies
    for (std::uint8_t d : kDitherTile)
        meanPower += (d - mean) * (d - mean);

    double lowPower = 0.0;
    int lowCount = 0;
    for (int ky = -4; ky <= 4; ++ky)
        for (int kx = -4; kx <= 4; ++kx) {
            // Keeps the disc of radius 4 without its centre, which is 48 frequencies. Negative
            // ones are needed too, since the transform wraps round and -1 is as low a frequency as
            // 1.
            if ((kx == 0 && ky == 0) || kx * kx + ky * ky > 16)
                continue;
            std::complex<double> sum;
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 64; ++x)
                    sum += (kDitherTile[y * 64 + x] - mean) *
                           std::polar(1.0, -2.0 * std::numbers::pi * (kx * x + ky * y) / 64.0);
            lowPower += std::norm(sum);
            ++lowCount;
        }
    EXPECT_LT(lowPower / lowCount, 0.05 * meanPower);
}

// The source is as large as the tile, so every threshold meets every case. At the top, 65280 + 0
// already shifts to 255, and at the bottom 0 + 255 still shifts to 0. A NaN follows its sign bit:
// 0x7E00 gives 255 and 0xFE00 gives 0.
TEST(EncodeDirtyRect, SaturatesWhateverTheDither) {
    const struct {
        const char* what;
        std::uint16_t half;
        std::uint8_t byte;
    } cases[] = {
        {"one", 0x3C00, 255},       {"above one", floatToHalf(3.0f), 255}, {"infinity", 0x7C00, 255},
        {"NaN", 0x7E00, 255},       {"zero", 0x0000, 0},                   {"negative zero", 0x8000, 0},
        {"negative", floatToHalf(-0.5f), 0}, {"negative NaN", 0xFE00, 0}, {"negative infinity", 0xFC00, 0},
    };
    for (const auto& c : cases) {
        Surfaces s(64, 64, 64, 64, {c.half, c.half, c.half, 0});
        encodeDirtyRect(s.source, s.dest, {0, 0, 64, 64});
        for (int i = 0; i < 64 * 64; ++i)
            for (int channel = 0; channel < 3; ++channel)
                ASSERT_EQ(s.bytes[i * 4 + channel], c.byte) << c.what << " at " << i;
    }
}

// Every half pattern in every channel, against the rule spelled out, by the
// plain loop and the wide one, with rectangles that start and end inside a
// group of eight pixels, in both channel orders.
TEST(EncodeDirtyRect, EncodesEveryPatternByTheTableAndTheTile) {
    // The sign is tested first because negative patterns are also numerically above 0x3C00 and
    // would otherwise turn white. The second test also keeps the index inside the table. For
    // 0x3000 the entry is 25366 = 99 * 256 + 22, so thresholds below 234 give 99 and the rest give
    // 100.
    const auto expected = [](std::uint16_t h, int d) {
        if ((h & 0x8000) != 0)
            return 0;
        if (h >= 0x3C00)
            return 255;
        return (srgbTable()[h] + d) >> 8;
    };
    // There are 65536 pixels, one for each 16-bit pattern. The xor and the subtraction only
    // reorder the patterns, so each colour channel sees all of them, while the three words of a
    // pixel mostly differ and a swapped channel shows.
    std::vector<std::uint16_t> pixels(256 * 256 * 4);
    for (int i = 0; i < 256 * 256; ++i) {
        pixels[i * 4 + 0] = static_cast<std::uint16_t>(i);
        pixels[i * 4 + 1] = static_cast<std::uint16_t>(i ^ 0x5A5A);
        pixels[i * 4 + 2] = static_cast<std::uint16_t>(0xFFFF - i);
        pixels[i * 4 + 3] = static_cast<std::uint16_t>(i * 7);
    }
    for (const bool wide : {false, true}) {
        simd::setWide(wide);
        // The full rectangle covers all patterns. The second starts at column 3, and the third is
        // only five pixels wide, too short for a group of eight.
        for (const RectL rect : {RectL{0, 0, 256, 256}, RectL{3, 1, 251, 256}, RectL{9, 0, 14, 3}}) {
            for (const std::int32_t rgba : {0, 1}) {
                std::vector<std::uint8_t> bytes(256 * 256 * 4, 0xEE);
                encodeDirtyRect({pixels.data(), 256, 256, 256}, {bytes.data(), 256 * 4, 256, 256, rgba}, rect);
                for (int i = 0; i < 256 * 256; ++i) {
                    const int x = i % 256, y = i / 256;
                    const bool inside = x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
                    // The threshold follows the position on the surface, not in the rectangle:
                    // column 200 uses tile column 200 & 63 = 8 wherever the rectangle starts. Were
                    // it relative, redrawing a part would give other bytes than drawing the whole.
                    const int d = kDitherTile[(y & 63) * 64 + (x & 63)];
                    for (int c = 0; c < 3; ++c) {
                        // With rgba at 0 the bytes run blue, green, red, so byte 0 comes from
                        // source channel 2.
                        const int channel = rgba != 0 ? c : 2 - c;
                        ASSERT_EQ(bytes[i * 4 + c], inside ? expected(pixels[i * 4 + channel], d) : 0xEE)
                            << "pixel " << i << ", channel " << c << (wide ? ", wide" : ", plain");
                    }
                    ASSERT_EQ(bytes[i * 4 + 3], inside ? 255 : 0xEE);
                }
            }
        }
    }
    // The setting outlasts the test, so the wide loop is switched back on for whatever runs next.
    simd::setWide(true);
}

// Runs of one colour, as panels and backgrounds give, with now and then one
// word of a pixel replaced and alpha anything: a group of eight that is flat
// but for one word must still be encoded pixel by pixel.
TEST(EncodeDirtyRect, WideLoopMatchesThePlainOneOverRunsOfColour) {
    // A row of 203 pixels is 25 groups of eight and 3 over, so a full row also ends in a partial
    // group.
    constexpr int kWidth = 203, kHeight = 70;
    // A fixed seed gives the same pixels on each run with the same standard library, so a failing
    // byte can be looked for again.
    std::mt19937 random(11);
    std::uniform_int_distribution<int> pattern(0, 0xFFFF), runLength(1, 40), chance(0, 99), word(0, 3);
    std::vector<std::uint16_t> pixels(kWidth * kHeight * 4);
    std::array<std::uint16_t, 4> colour{};
    // The count starts at 0, so a colour is drawn before the first pixel is written. Runs carry on
    // across row ends, which puts their edges at varying places within the groups.
    for (int i = 0, left = 0; i < kWidth * kHeight; ++i, --left) {
        if (left == 0) {
            // The mask clears the sign and the top exponent bit, leaving patterns below 0x4000, or
            // 2.0. Most of those lie under 1.0 and go through the table rather than saturating.
            for (std::uint16_t& w : colour)
                w = static_cast<std::uint16_t>(chance(random) < 70 ? pattern(random) & 0x3FFF : pattern(random));
            left = runLength(random);
        }
        for (int c = 0; c < 4; ++c)
            pixels[i * 4 + c] = c == 3 ? static_cast<std::uint16_t>(pattern(random)) : colour[c];
        // About three pixels in a hundred get one odd word. It may be the alpha word, which must
        // make no difference to the bytes.
        if (chance(random) < 3)
            pixels[i * 4 + word(random)] = static_cast<std::uint16_t>(pattern(random) & 0x3FFF);
    }
    for (const RectL rect : {RectL{0, 0, kWidth, kHeight}, RectL{5, 3, 198, 61}}) {
        for (const std::int32_t rgba : {0, 1}) {
            std::vector<std::vector<std::uint8_t>> results;
            for (const bool wide : {false, true}) {
                simd::setWide(wide);
                std::vector<std::uint8_t> bytes(kWidth * kHeight * 4, 0xEE);
                encodeDirtyRect({pixels.data(), kWidth, kWidth, kHeight}, {bytes.data(), kWidth * 4, kWidth, kHeight, rgba},
                                rect);
                results.push_back(std::move(bytes));
            }
            for (int i = 0; i < kWidth * kHeight * 4; ++i)
                ASSERT_EQ(results[1][i], results[0][i]) << "byte " << i << ", order " << rgba;
        }
    }
    simd::setWide(true);
}

// Long rows are stored past the caches when the buffer's alignment allows:
// the same bytes as the plain loop, aligned or not.
TEST(EncodeDirtyRect, LongRowsGiveThePlainLoopsBytesWhereverTheBufferLies) {
    // Rows lie 4400 bytes apart, a multiple of 16 but not of 32, so alignment to 32 bytes
    // alternates from row to row within one buffer.
    constexpr int kWidth = 1100, kHeight = 5;
    std::mt19937 random(23);
    std::uniform_int_distribution<int> pattern(0, 0xFFFF);
    std::vector<std::uint16_t> pixels(kWidth * kHeight * 4);
    for (std::uint16_t& w : pixels)
        w = static_cast<std::uint16_t>(pattern(random) & 0x3FFF);
    for (const int offset : {0, 4, 8}) {
        for (const RectL rect : {RectL{0, 0, kWidth, kHeight}, RectL{13, 1, 1090, 4}}) {
            std::vector<std::vector<std::uint8_t>> results;
            for (const bool wide : {false, true}) {
                simd::setWide(wide);
                // The 16 spare bytes make room for the offset. They are compared as well, so a
                // wide store that runs over either end of the surface shows up as a difference.
                std::vector<std::uint8_t> bytes(kWidth * kHeight * 4 + 16, 0xEE);
                encodeDirtyRect({pixels.data(), kWidth, kWidth, kHeight},
                                {bytes.data() + offset, kWidth * 4, kWidth, kHeight, 0}, rect);
                results.push_back(std::move(bytes));
            }
            for (std::size_t i = 0; i < results[0].size(); ++i)
                ASSERT_EQ(results[1][i], results[0][i]) << "byte " << i << ", offset " << offset;
        }
    }
    simd::setWide(true);
}

// Random words of every kind (in range, negative, above one, NaN; alpha 0,
// partial or 1), one colour repeated now and then so that some groups of eight
// are flat, over odd sizes, padded strides on both sides and destinations at
// every alignment of a pixel: the wide loop gives the plain loop's bytes, and
// the padding is left alone.
TEST(EncodeDirtyRect, WideLoopMatchesThePlainOneOverRandomSurfaces) {
    // Source padding counts pixels and destination padding counts bytes. Both the byte paddings
    // and the offsets are multiples of 4, so pixels stay aligned to their own size in every row.
    const struct {
        int width, height, sourcePad, destPadBytes, destOffset;
        RectL rect;
    } cases[] = {
        {1, 1, 0, 0, 0, {0, 0, 1, 1}},
        {7, 3, 1, 4, 4, {0, 0, 7, 3}},
        {17, 5, 3, 12, 8, {1, 0, 16, 5}},
        {33, 9, 0, 0, 12, {0, 0, 33, 9}},
        {97, 4, 5, 36, 0, {8, 1, 95, 4}},
        {1031, 3, 9, 20, 4, {0, 0, 1031, 3}},  // long enough for stores past the caches
        {1029, 3, 2, 0, 0, {3, 0, 1027, 3}},
    };
    std::mt19937 random(31);
    // The upper bound is inclusive, so exactly 1.0 (0x3C00) can turn up, the last pattern with a
    // table entry.
    std::uniform_int_distribution<int> pattern(0, 0xFFFF), inRange(0, 0x3C00), chance(0, 99);
    const std::uint16_t alphas[] = {0x0000, 0x3400, 0x3C00};
    for (const auto& c : cases) {
        const int sourceStride = c.width + c.sourcePad;
        const int destStride = c.width * 4 + c.destPadBytes;
        std::vector<std::uint16_t> pixels(static_cast<std::size_t>(sourceStride) * c.height * 4);
        std::array<std::uint16_t, 4> repeated{};
        // Runs over the padding pixels too, so they hold varied colours, and a loop that took its
        // pixels from the wrong stride would produce other bytes.
        for (std::size_t i = 0; i < pixels.size() / 4; ++i) {
            if (chance(random) < 30) {
                std::copy(repeated.begin(), repeated.end(), pixels.begin() + static_cast<std::ptrdiff_t>(i) * 4);
                continue;
            }
            for (int w = 0; w < 3; ++w)
                pixels[i * 4 + w] = static_cast<std::uint16_t>(chance(random) < 80 ? inRange(random) : pattern(random));
            // Alpha 0, 0.25 or 1; the result is opaque in each case.
            pixels[i * 4 + 3] = alphas[chance(random) % 3];
            if (chance(random) < 10)
                std::copy(pixels.begin() + static_cast<std::ptrdiff_t>(i) * 4,
                          pixels.begin() + static_cast<std::ptrdiff_t>(i) * 4 + 4, repeated.begin());
        }
        for (const std::int32_t rgba : {0, 1}) {
            std::vector<std::vector<std::uint8_t>> results;
            for (const bool wide : {false, true}) {
                simd::setWide(wide);
                std::vector<std::uint8_t> bytes(static_cast<std::size_t>(destStride) * c.height + 16, 0xEE);
                encodeDirtyRect({pixels.data(), sourceStride, c.width, c.height},
                                {bytes.data() + c.destOffset, destStride, c.width, c.height, rgba}, c.rect);
                results.push_back(std::move(bytes));
            }
            for (std::size_t i = 0; i < results[0].size(); ++i)
                ASSERT_EQ(results[1][i], results[0][i])
                    << "byte " << i << ", width " << c.width << ", offset " << c.destOffset << ", order " << rgba;
        }
    }
    simd::setWide(true);
}

// Linear 0.5 has the table entry 48004 = 187 * 256 + 132. A threshold of 124 or more carries the
// sum to 188 * 256, a smaller one leaves it at 187. There are 132 thresholds from 124 to 255, each
// present 16 times, hence the count at the end.
TEST(EncodeDirtyRect, DithersAFlatHalfBetweenItsTwoNearestBytes) {
    Surfaces s(64, 64, 64, 64, grey(0.5f));
    encodeDirtyRect(s.source, s.dest, {0, 0, 64, 64});
    int high = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const std::uint8_t expected = kDitherTile[y * 64 + x] >= 124 ? 188 : 187;
            ASSERT_EQ(s.at(x, y)[0], expected);
            high += expected == 188 ? 1 : 0;
        }
    EXPECT_EQ(high, 132 * 16);
}

// One saturated channel and two at zero make the bytes independent of the dither, so they can be
// written out literally.
TEST(EncodeDirtyRect, WritesTheChannelOrderAskedForAndOpaqueAlpha) {
    const std::array<std::uint16_t, 4> red{0x3C00, 0, 0, 0};  // alpha 0 is not read
    Surfaces bgr(1, 1, 1, 1, red);
    encodeDirtyRect(bgr.source, bgr.dest, {0, 0, 1, 1});
    EXPECT_EQ(std::vector<std::uint8_t>(bgr.bytes.begin(), bgr.bytes.end()), (std::vector<std::uint8_t>{0, 0, 255, 255}));

    Surfaces rgb(1, 1, 1, 1, red);
    rgb.dest.rgbaOrder = 1;
    encodeDirtyRect(rgb.source, rgb.dest, {0, 0, 1, 1});
    EXPECT_EQ(std::vector<std::uint8_t>(rgb.bytes.begin(), rgb.bytes.end()), (std::vector<std::uint8_t>{255, 0, 0, 255}));
}

// The region written is the overlap of the rectangle, the source and the destination. From {-10,
// -10, 5, 5} columns and rows 0 to 4 remain, 25 pixels. A lastColumn of -1 marks the cases with no
// overlap, where there is no pixel to look at.
TEST(EncodeDirtyRect, ClipsToBothSurfaces) {
    const struct {
        const char* what;
        int sourceWidth, destWidth;
        RectL rect;
        int touched;
        int lastColumn;
    } cases[] = {
        {"negative corner", 100, 100, {-10, -10, 5, 5}, 25, 4},
        {"past both, dest narrower", 100, 80, {0, 0, 200, 50}, 80 * 50, 79},
        {"past both, source narrower", 60, 80, {0, 0, 200, 50}, 60 * 50, 59},
        {"empty", 100, 100, {5, 5, 5, 9}, 0, -1},
        {"inverted", 100, 100, {9, 0, 5, 9}, 0, -1},
        {"outside", 100, 100, {150, 0, 160, 9}, 0, -1},
    };
    for (const auto& c : cases) {
        Surfaces s(c.sourceWidth, 100, c.destWidth, 100, grey(1.0f));
        encodeDirtyRect(s.source, s.dest, c.rect);
        EXPECT_EQ(s.touched(), c.touched) << c.what;
        if (c.lastColumn >= 0) {
            EXPECT_EQ(s.at(c.lastColumn, 0)[3], 255) << c.what;
            EXPECT_EQ(s.at(0, 0)[0], 255) << c.what;
        }
    }
}

// Right and bottom are exclusive: {3, 4, 5, 6} covers columns 3 and 4 and rows 4 and 5. The two
// untouched pixels checked lie just left of it and just past its right edge.
TEST(EncodeDirtyRect, WritesOnlyTheRectangleAtTheSamePlace) {
    Surfaces s(10, 10, 10, 10, grey(1.0f));
    encodeDirtyRect(s.source, s.dest, {3, 4, 5, 6});
    EXPECT_EQ(s.touched(), 4);
    EXPECT_EQ(s.at(3, 4)[3], 255);
    EXPECT_EQ(s.at(4, 5)[3], 255);
    EXPECT_EQ(s.at(2, 4)[3], 0xEE);
    EXPECT_EQ(s.at(5, 5)[3], 0xEE);
}

// The first call has a real destination, so a stray write would be counted. The second has none,
// so the encoder has to return before it stores anything.
TEST(EncodeDirtyRect, DoesNothingWithoutPixels) {
    Surfaces s(4, 4, 4, 4, grey(1.0f));
    SourceSurface noSource = s.source;
    noSource.pixels = nullptr;
    encodeDirtyRect(noSource, s.dest, {0, 0, 4, 4});
    DestSurface noDest = s.dest;
    noDest.bytes = nullptr;
    encodeDirtyRect(s.source, noDest, {0, 0, 4, 4});
    EXPECT_EQ(s.touched(), 0);
}

TEST(EncodeDirtyRect, HonoursBothStrides) {
    // Source rows 8 pixels apart, destination rows 40 bytes apart.
    std::vector<std::uint16_t> pixels(8 * 2 * 4, 0);
    // If the source stride were taken to be the width, row 1 would be read from pixel 3 onwards,
    // where all is zero, and the green below would be missing.
    for (int x = 0; x < 3; ++x)
        pixels[(8 + x) * 4 + 1] = 0x3C00;  // green in row 1
    std::vector<std::uint8_t> bytes(40 * 2, 0);
    encodeDirtyRect({pixels.data(), 8, 3, 2}, {bytes.data(), 40, 3, 2, 1}, {0, 0, 3, 2});
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bytes[40 + 1], 255);
    EXPECT_EQ(bytes[40 + 2 * 4 + 1], 255);
    // Byte 12 would begin a fourth pixel in row 0, which is inside the stride but outside the
    // width of 3.
    EXPECT_EQ(bytes[12], 0) << "nothing past the width";
}

}  // namespace
