// Locking a bitmap's pixels for reading and writing, in both locked formats,
// against a floor loop that does only the table conversions over JUCE's
// BitmapData into a buffer it keeps. Every pixel is changed while locked, so
// the lock stores all of them back as the floor does.

#include "frontend-juce/VornJuceHost.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

using vorn::jucegfx::PixelTables;
namespace api = vorn::drawing::api;

// Both sides of the comparison start from the same seeded picture, made by noiseImage.
// lockAndTouch times one lockPixels-to-release round trip for each iteration, and the two floor
// functions convert the rows to linear values in a staging buffer, change one byte per pixel and
// convert them back. The image lives outside the timed loop, so a pass converts whatever the pass
// before it left behind. Floors and locks must touch the same byte of a pixel and cover the same
// pixels, or their times stop being comparable.
constexpr int kSize = 1024;

juce::Image noiseImage() {
    juce::Image image(juce::Image::ARGB, kSize, kSize, true, juce::SoftwareImageType());
    // The fixed seed gives all four benchmarks identical pixels. Alpha is random too, and JUCE
    // stores ARGB colours premultiplied, so colour bytes are scaled down by their alpha.
    juce::Random random(42);
    juce::Image::BitmapData data(image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            data.setPixelColour(x, y, juce::Colour(static_cast<juce::uint32>(random.nextInt())));
    return image;
}

void lockAndTouch(benchmark::State& state, bool eightBit) {
    vorn::jucegfx::Factory factory;
    auto* bitmap = new vorn::jucegfx::Bitmap(&factory, noiseImage(), eightBit);
    for (auto _ : state) {
        api::IBitmapPixels* pixels = nullptr;
        bitmap->lockPixels(&pixels, 3);
        std::uint8_t* bytes = nullptr;
        pixels->getAddress(&bytes);
        // Bytes per pixel: four 8-bit channels or four 16-bit halves. The loop treats the locked
        // rows as one unbroken run, 4,194,304 bytes for the first format and 8,388,608 for the
        // second, and flips the lowest bit of the first byte in each pixel.
        const std::size_t step = eightBit ? 4 : 8;
        for (std::size_t i = 0; i < static_cast<std::size_t>(kSize) * kSize * step; i += step)
            bytes[i] ^= 1;
        benchmark::DoNotOptimize(bytes);
        // Releasing inside the loop puts the end of the lock in the measured time and lets the
        // next iteration lock afresh. The address in bytes must not be used after this.
        pixels->release();
    }
    // The bitmap was given a pointer to the factory, so it is released while that local is still
    // alive.
    bitmap->release();
    state.SetItemsProcessed(state.iterations() * kSize * kSize);
}

void floorEightBit(benchmark::State& state) {
    juce::Image image = noiseImage();
    const PixelTables& tables = PixelTables::instance();
    // Allocated once, so the floor pays for no allocation per pass.
    std::vector<std::uint8_t> staging(static_cast<std::size_t>(kSize) * kSize * 4);
    for (auto _ : state) {
        juce::Image::BitmapData data(image, juce::Image::BitmapData::readWrite);
        std::uint8_t* out = staging.data();
        for (int y = 0; y < kSize; ++y) {
            // Rows are fetched by line pointer because JUCE's line stride may exceed kSize * 4,
            // while staging is packed without gaps.
            const std::uint8_t* in = data.getLinePointer(y);
            for (int x = 0; x < kSize; ++x, in += 4, out += 4) {
                out[0] = tables.srgbToLinear8[in[0]];
                out[1] = tables.srgbToLinear8[in[1]];
                out[2] = tables.srgbToLinear8[in[2]];
                // Alpha is copied as it is; the sRGB curve applies to the colour channels.
                out[3] = in[3];
            }
        }
        for (std::size_t i = 0; i < staging.size(); i += 4)
            staging[i] ^= 1;
        const std::uint8_t* in = staging.data();
        for (int y = 0; y < kSize; ++y) {
            std::uint8_t* line = data.getLinePointer(y);
            for (int x = 0; x < kSize; ++x, in += 4, line += 4) {
                line[0] = tables.linear8ToSrgb[in[0]];
                line[1] = tables.linear8ToSrgb[in[1]];
                line[2] = tables.linear8ToSrgb[in[2]];
                line[3] = in[3];
            }
        }
        benchmark::DoNotOptimize(staging.data());
    }
    state.SetItemsProcessed(state.iterations() * kSize * kSize);
}

void floorHalves(benchmark::State& state) {
    juce::Image image = noiseImage();
    const PixelTables& tables = PixelTables::instance();
    std::vector<std::uint16_t> staging(static_cast<std::size_t>(kSize) * kSize * 4);
    for (auto _ : state) {
        juce::Image::BitmapData data(image, juce::Image::BitmapData::readWrite);
        std::uint16_t* out = staging.data();
        for (int y = 0; y < kSize; ++y) {
            const std::uint8_t* in = data.getLinePointer(y);
            for (int x = 0; x < kSize; ++x, in += 4, out += 4) {
                // Halves 0 and 2 take bytes 2 and 0, so red and blue trade places here, and the
                // return pass undoes the swap with the same crossed indexes.
                out[0] = tables.srgbToLinearHalf[in[2]];
                out[1] = tables.srgbToLinearHalf[in[1]];
                out[2] = tables.srgbToLinearHalf[in[0]];
                out[3] = tables.alphaToHalf[in[3]];
            }
        }
        // Viewed as bytes, a pixel is 8 long, so this flips the same byte as lockAndTouch does
        // with its step of 8.
        auto* bytes = reinterpret_cast<std::uint8_t*>(staging.data());
        for (std::size_t i = 0; i < staging.size() * 2; i += 8)
            bytes[i] ^= 1;
        const std::uint16_t* in = staging.data();
        for (int y = 0; y < kSize; ++y) {
            std::uint8_t* line = data.getLinePointer(y);
            for (int x = 0; x < kSize; ++x, in += 4, line += 4) {
                // The 16-bit pattern of the half is itself the table index, so no arithmetic on
                // half floats is needed.
                line[0] = tables.halfToSrgb[in[2]];
                line[1] = tables.halfToSrgb[in[1]];
                line[2] = tables.halfToSrgb[in[0]];
                line[3] = tables.halfToAlpha[in[3]];
            }
        }
        benchmark::DoNotOptimize(staging.data());
    }
    state.SetItemsProcessed(state.iterations() * kSize * kSize);
}

void lockEightBit(benchmark::State& state) {
    lockAndTouch(state, true);
}

void lockHalves(benchmark::State& state) {
    lockAndTouch(state, false);
}

}  // namespace

BENCHMARK(lockEightBit)->Name("bitmap_lock_0x904")->Unit(benchmark::kMillisecond);
BENCHMARK(floorEightBit)->Name("bitmap_floor_0x904")->Unit(benchmark::kMillisecond);
BENCHMARK(lockHalves)->Name("bitmap_lock_0x208")->Unit(benchmark::kMillisecond);
BENCHMARK(floorHalves)->Name("bitmap_floor_0x208")->Unit(benchmark::kMillisecond);
