// Several window encoders starting at once: the first use of the sRGB tables
// must build them once, whichever thread comes first.

#include "cpugfx/HalfFloat.h"
#include "cpugfx/SurfaceEncoder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using namespace vorn::cpugfx;

TEST(EncoderFirstUse, ConcurrentFirstCallsAgree) {
    constexpr int kThreads = 6;
    constexpr int kSide = 32;
    std::vector<std::uint16_t> pixels(kSide * kSide * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = vorn::drawing::detail::floatToHalf(static_cast<float>(i % 97) / 96.0f);

    // Each thread writes only its own result vector and all of them read the same pixels, so the
    // encoder's shared state is what the threads contend for.
    std::vector<std::vector<std::uint8_t>> results(kThreads, std::vector<std::uint8_t>(kSide * kSide * 4));
    // A start gate: a thread counts itself in, then spins until the count reaches zero. Without it
    // the first thread could finish its encode before the last one exists.
    std::atomic<int> waiting{kThreads};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            waiting.fetch_sub(1);
            while (waiting.load() > 0) {
            }
            encodeDirtyRect({pixels.data(), kSide, kSide, kSide}, {results[t].data(), kSide * 4, kSide, kSide, 0},
                            {0, 0, kSide, kSide});
        });
    for (std::thread& thread : threads)
        thread.join();

    for (int t = 1; t < kThreads; ++t)
        EXPECT_EQ(results[t], results[0]) << "thread " << t;
    // Read after the joins. 0x3800 is 0.5 as a half float.
    EXPECT_EQ(srgbTable()[0x3800], 48004);
}

}  // namespace
