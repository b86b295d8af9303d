// The cursor's per-block path runs on the audio thread: it must not allocate.
// This file replaces the global allocation functions of the test program to count calls.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "modules/allocation_counter.h"
#include "modules/wav_file.h"
#include "modules/wave_bytes.h"

namespace
{
std::atomic<long> allocations{0};
} // namespace

long allocationsSoFar()
{
    return allocations.load();
}

void* operator new(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* memory = std::malloc(size == 0 ? 1 : size))
        return memory;
    throw std::bad_alloc();
}

// The non-throwing form too (the engine's sorts use it): its memory comes back through the
// operator delete below, which must free what this file allocated.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size == 0 ? 1 : size);
}

void operator delete(void* memory, const std::nothrow_t&) noexcept
{
    std::free(memory);
}

void operator delete(void* memory) noexcept
{
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}

namespace
{
using WavCursorAllocationTest = WaveFolder;

TEST_F(WavCursorAllocationTest, ResetAndBlockReadsAllocateNothing)
{
    struct Form
    {
        uint32_t tag, channels, bits;
    };
    for (const Form form : {Form{1, 2, 16}, Form{1, 1, 8}, Form{1, 2, 24}, Form{1, 1, 32}, Form{3, 2, 32}})
    {
        const uint32_t frames = 6000;
        WaveBytes wave;
        wave.fmt(form.tag, form.channels, 44100, form.bits)
            .data(std::string(frames * form.channels * form.bits / 8, '\x11'))
            .smpl(1000, 3000);
        WavFileStreaming streaming;
        auto cursor = streaming.open(writeFile("file.wav", wave.bytes()));
        ASSERT_NE(cursor, nullptr);

        const long before = allocations.load();
        int64_t handedOut = 0;
        for (int pass = 0; pass < 2; ++pass)
        {
            cursor->Reset();
            for (int block = 0; block < 20; ++block)
                handedOut += cursor->GetMoreSamples(block < 10).count;
        }
        EXPECT_EQ(allocations.load(), before) << form.bits << " bits, " << form.channels << " channels";
        EXPECT_GT(handedOut, 0);
    }
}
} // namespace
