// The audio-call marks' slot table, with threads that enter and leave their scopes
// at once, so that slots pass from one thread to the next.

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/AudioCallbackScope.h"

TEST(AudioCallbackThreads, SlotsPassedBetweenThreadsKeepEachThreadsMark)
{
    constexpr int threadCount = 6;
    constexpr int rounds = 20000;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back([&wrong] {
            for (int i = 0; i < rounds; ++i)
            {
                if (audio_callback::inside())
                    ++wrong;
                {
                    audio_callback::Scope outer;
                    audio_callback::Scope inner;
                    if (!audio_callback::inside())
                        ++wrong;
                }
                if (audio_callback::inside())
                    ++wrong;
            }
        });
    // A reserved slot taken and given back on other threads meanwhile.
    threads.emplace_back([&wrong] {
        for (int i = 0; i < rounds / 10; ++i)
        {
            audio_callback::Reserved reserved;
            audio_callback::Scope scope(reserved);
            if (!audio_callback::inside())
                ++wrong;
        }
    });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}
