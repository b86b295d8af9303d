// The cursor's per-block path runs on the audio thread: it must not allocate.

#include <gtest/gtest.h>

#include "support/allocation_counter.h"
#include "modules/wav_file.h"
#include "modules/wave_bytes.h"

namespace
{
using WavCursorAllocationTest = WaveFolder;

TEST_F(WavCursorAllocationTest, ResetAndBlockReadsAllocateNothing)
{
    struct Form
    {
        uint32_t tag, channels, bits;
    };
    // Each row is tag, channels and bits, so {1, 2, 24} gives 6000 * 2 * 24 / 8 = 36000 bytes of
    // data.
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

        // The count is taken after open, which may allocate; no assertion runs before the
        // comparison, so gtest's own allocations stay out of it.
        const long before = allocationsSoFar();
        int64_t handedOut = 0;
        // The second pass covers a Reset from a used state. In each pass ten requests follow the
        // loop, then ten let playback run past it.
        for (int pass = 0; pass < 2; ++pass)
        {
            cursor->Reset();
            for (int request = 0; request < 20; ++request)
                handedOut += cursor->GetMoreSamples(request < 10).count;
        }
        EXPECT_EQ(allocationsSoFar(), before) << form.bits << " bits, " << form.channels << " channels";
        EXPECT_GT(handedOut, 0);
    }
}
} // namespace
