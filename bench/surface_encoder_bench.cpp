// The window encoder over a full 1920 × 1200 surface, beside pixman's SRC
// composite of the same size from a8r8g8b8 to x8r8g8b8: a plain memory-bound
// copy. The encoder reads 8 bytes a pixel where the copy reads 4; it should
// take at most 1.5 times as long.
//
// A third case moves the encoder's bytes with nothing computed: the floor
// under any encoder of this surface, which the ratio cannot go below. The
// varied picture is the encoder's worst case; a window-like one shows what
// flat groups of eight save.

#include "cpugfx/HalfFloat.h"
#include "cpugfx/SurfaceEncoder.h"

#include <benchmark/benchmark.h>
#include <emmintrin.h>
#include <pixman.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1200;

void setPixelRate(benchmark::State& state) {
    state.counters["Mpixel/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kWidth * kHeight / 1e6,
                                                    benchmark::Counter::kIsRate);
}

// A varied picture, so that no branch or table line is always the same.
std::vector<std::uint16_t> variedPicture() {
    std::vector<std::uint16_t> pixels(static_cast<std::size_t>(kWidth) * kHeight * 4);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> value(0.0f, 1.0f);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = i % 4 == 3 ? 0x3C00 : vorn::drawing::detail::floatToHalf(value(random));
    return pixels;
}

// The whole picture encoded into a packed buffer of the window's size, once an iteration.
void encodeWholePicture(benchmark::State& state, const std::vector<std::uint16_t>& pixels) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(kWidth) * kHeight * 4);
    const vorn::cpugfx::SourceSurface source{pixels.data(), kWidth, kWidth, kHeight};
    const vorn::cpugfx::DestSurface dest{bytes.data(), kWidth * 4, kWidth, kHeight, 0};
    for (auto _ : state) {
        vorn::cpugfx::encodeDirtyRect(source, dest, {0, 0, kWidth, kHeight});
        benchmark::DoNotOptimize(bytes.data());
        benchmark::ClobberMemory();
    }
    setPixelRate(state);
}

void BM_EncodeDirtyRect(benchmark::State& state) { encodeWholePicture(state, variedPicture()); }
BENCHMARK(BM_EncodeDirtyRect)->Unit(benchmark::kMillisecond);

// What a window mostly holds: flat panels on a flat background, a gradient
// strip, and rows of small two-colour marks standing for text, where groups of
// eight pixels are seldom flat.
std::vector<std::uint16_t> windowLikePicture() {
    using vorn::drawing::detail::floatToHalf;
    std::vector<std::uint16_t> pixels(static_cast<std::size_t>(kWidth) * kHeight * 4);
    const auto put = [&](int x, int y, float r, float g, float b) {
        std::uint16_t* p = pixels.data() + (static_cast<std::size_t>(y) * kWidth + x) * 4;
        p[0] = floatToHalf(r), p[1] = floatToHalf(g), p[2] = floatToHalf(b), p[3] = 0x3C00;
    };
    std::mt19937 random(5);
    std::uniform_int_distribution<int> mark(0, 3);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const bool panel = (x / 320) % 2 == 1 && (y / 200) % 2 == 0;
            if (y >= 1000 && y < 1100)
                put(x, y, x / float(kWidth), 0.3f, 1.0f - x / float(kWidth));
            else if (y % 24 < 12 && x % 640 < 480 && !panel)
                mark(random) == 0 ? put(x, y, 0.9f, 0.9f, 0.9f) : put(x, y, 0.12f, 0.12f, 0.13f);
            else if (panel)
                put(x, y, 0.2f, 0.22f, 0.25f);
            else
                put(x, y, 0.12f, 0.12f, 0.13f);
        }
    return pixels;
}

void BM_EncodeWindowLikeRect(benchmark::State& state) { encodeWholePicture(state, windowLikePicture()); }
BENCHMARK(BM_EncodeWindowLikeRect)->Unit(benchmark::kMillisecond);

void BM_PixmanSrcCopy(benchmark::State& state) {
    std::vector<std::uint32_t> from(static_cast<std::size_t>(kWidth) * kHeight, 0x80402010u);
    std::vector<std::uint32_t> to(static_cast<std::size_t>(kWidth) * kHeight);
    pixman_image_t* source = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, from.data(), kWidth * 4);
    pixman_image_t* dest = pixman_image_create_bits(PIXMAN_x8r8g8b8, kWidth, kHeight, to.data(), kWidth * 4);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, source, nullptr, dest, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    pixman_image_unref(source);
    pixman_image_unref(dest);
    setPixelRate(state);
}
BENCHMARK(BM_PixmanSrcCopy)->Unit(benchmark::kMillisecond);

// The high byte of each half, four pixels a step: the encoder's reads and
// writes with nothing computed, the least any encoder of this surface costs.
void BM_MoveEncoderBytes(benchmark::State& state) {
    const std::vector<std::uint16_t> pixels = variedPicture();
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(kWidth) * kHeight * 4);
    for (auto _ : state) {
        const auto* in = reinterpret_cast<const __m128i*>(pixels.data());
        auto* out = reinterpret_cast<__m128i*>(bytes.data());
        for (std::size_t i = 0; i < bytes.size() / 16; ++i) {
            const __m128i first = _mm_srli_epi16(_mm_loadu_si128(in + 2 * i), 8);
            const __m128i second = _mm_srli_epi16(_mm_loadu_si128(in + 2 * i + 1), 8);
            _mm_storeu_si128(out + i, _mm_packus_epi16(first, second));
        }
        benchmark::DoNotOptimize(bytes.data());
        benchmark::ClobberMemory();
    }
    setPixelRate(state);
}
BENCHMARK(BM_MoveEncoderBytes)->Unit(benchmark::kMillisecond);

}  // namespace
