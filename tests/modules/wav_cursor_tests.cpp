// Streaming a WAVE file block by block: block sizes, the history and look-ahead
// around each block, the sampler loop, and files that change or end early.

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "modules/wav_file.h"
#include "modules/wave_bytes.h"

namespace
{
// Counted in floats, not frames: blocks are interleaved, so four frames of two channels make
// eight. The tests read this many floats before samples[0] and after the last counted one, so both
// margins must be readable.
constexpr int stereoHistory = 8; // four stereo frames

class WavCursorTest : public WaveFolder
{
protected:
    /// A 16-bit file of counting samples, with an optional loop after the data.
    std::unique_ptr<WavFileCursor> openCounting(int channels, int frames, std::optional<std::pair<int, int>> loop = {})
    {
        WaveBytes wave;
        wave.fmt(1, channels, 44100, 16).data(countingPcm16(channels * frames));
        // Both values are frames, and the second is the first frame not played: {100, 200} repeats
        // frames 100 to 199.
        if (loop)
            wave.smpl(loop->first, loop->second);
        // The shrinking test cuts this file by its name, so the two must stay in step. A null
        // cursor is passed back for the caller to assert on.
        auto cursor = streaming.open(writeFile("counting.wav", wave.bytes()));
        if (cursor)
            cursor->Reset();
        return cursor;
    }

    /// Every sample handed out, in order, until the data ends or `maxBlocks` blocks were read.
    static std::vector<float> playAll(WavFileCursor& cursor, bool followLoop, int maxBlocks = 1000)
    {
        std::vector<float> played;
        // A followed loop never runs out of data, so the block limit is what ends playback there.
        for (int i = 0; i < maxBlocks; ++i)
        {
            const WavSampleBlock served = cursor.GetMoreSamples(followLoop);
            if (served.count <= 0)
                break;
            played.insert(played.end(), served.samples, served.samples + served.count);
        }
        return played;
    }

    // Takes sample indices, not frames, and leaves `end` out: stereo frames 100 to 199 are
    // countingRange(200, 400).
    static std::vector<float> countingRange(int64_t first, int64_t end)
    {
        std::vector<float> samples;
        for (int64_t i = first; i < end; ++i)
            samples.push_back(countingSample(i));
        return samples;
    }

    // Belongs to the fixture, so it outlives the cursors that are locals of a test body. Its
    // loopCount and frameCount are read after an open.
    WavFileStreaming streaming;
};

TEST_F(WavCursorTest, StereoFileStreamsInBlocksWithFourFramesOfContextEachSide)
{
    const int total = 2 * 10000;
    auto cursor = openCounting(2, 10000);
    ASSERT_NE(cursor, nullptr);

    // The first block starts at the first sample and holds back eight samples of look-ahead.
    WavSampleBlock served = cursor->GetMoreSamples(false);
    // 4072 is a full block of 4080 less the eight samples held back. Nothing precedes the file's
    // start, so the history must be zeros.
    ASSERT_EQ(served.count, 4072);
    EXPECT_EQ(served.samples[0], countingSample(0));
    for (int i = -stereoHistory; i < 0; ++i)
        EXPECT_EQ(served.samples[i], 0.0f);

    // File index of the first sample the coming block should hold.
    int64_t next = 4072;
    std::vector<int> counts{served.count};
    while (true)
    {
        const float* previousEnd = served.samples + served.count;
        // Copied before the next request, so the check does not depend on the old block's memory
        // surviving it. On the first turn these are samples 4072 to 4079, which must open the
        // second block.
        std::vector<float> lookAhead(previousEnd, previousEnd + stereoHistory);
        served = cursor->GetMoreSamples(false);
        if (served.count <= 0)
            break;
        counts.push_back(served.count);
        // No gap, and the history is what came before (the old look-ahead's predecessors).
        for (int i = -stereoHistory; i < served.count + stereoHistory; ++i)
        {
            // The last block starts at 16312 and holds 3688 samples, so offset 3688 maps to 20000,
            // one past the data, where the look-ahead must be zero.
            const int64_t source = next + i;
            const float expected = source < total ? countingSample(source) : 0.0f;
            ASSERT_EQ(served.samples[i], expected) << "block starting at " << next << ", offset " << i;
        }
        EXPECT_EQ(std::vector<float>(served.samples, served.samples + stereoHistory), lookAhead);
        next += served.count;
    }
    EXPECT_EQ(next, total);
    EXPECT_EQ(counts, (std::vector<int>{4072, 4080, 4080, 4080, 3688}));
    // The end is lasting: further requests give nothing, with or without followLoop, until Reset
    // rewinds the cursor and clears its history.
    EXPECT_EQ(cursor->GetMoreSamples(false).count, 0);
    EXPECT_EQ(cursor->GetMoreSamples(true).count, 0);

    cursor->Reset();
    served = cursor->GetMoreSamples(false);
    EXPECT_EQ(served.count, 4072);
    EXPECT_EQ(served.samples[1], countingSample(1));
    EXPECT_EQ(served.samples[-1], 0.0f);
}

TEST_F(WavCursorTest, FileThatFitsInOneBlockKeepsItsLastFrames)
{
    // Held-back samples must still come out at the end. Five frames are only ten samples, barely
    // more than the look-ahead, while 2040 frames are exactly 4080 samples.
    for (int frames : {5, 1000, 2040})
    {
        auto cursor = openCounting(2, frames);
        ASSERT_NE(cursor, nullptr);
        EXPECT_EQ(playAll(*cursor, false), countingRange(0, 2 * frames)) << frames << " frames";
    }
    auto mono = openCounting(1, 4080);
    ASSERT_NE(mono, nullptr);
    EXPECT_EQ(playAll(*mono, false), countingRange(0, 4080));
}

TEST_F(WavCursorTest, LoopJumpsBackToItsStartWithTheFramesBeforeItsEndAsHistory)
{
    auto cursor = openCounting(2, 1000, std::pair{100, 200});
    ASSERT_NE(cursor, nullptr);
    ASSERT_EQ(streaming.loopCount(), 1u);

    int64_t played = 0;
    WavSampleBlock served;
    while (played < 400)
    {
        served = cursor->GetMoreSamples(true);
        ASSERT_GT(served.count, 0);
        played += served.count;
    }
    // Blocks must stop exactly at the loop end, 200 frames * 2 = 400 samples; one that ran across
    // it would overshoot.
    ASSERT_EQ(played, 400);
    EXPECT_EQ(served.samples[served.count - 1], countingSample(2 * 199 + 1)); // frame 199 ends the pass

    for (int pass = 0; pass < 3; ++pass)
    {
        served = cursor->GetMoreSamples(true);
        ASSERT_GT(served.count, 0);
        EXPECT_EQ(served.samples[0], countingSample(200)) << "pass " << pass; // frame 100
        // The history follows playing order, not file order: samples 392 to 399 are frames 196 to
        // 199, just played, rather than frames 96 to 99 that precede the loop start in the file.
        EXPECT_EQ(std::vector<float>(served.samples - stereoHistory, served.samples), countingRange(392, 400));
        // The rest of the pass runs to frame 199, never reaching the loop end frame.
        std::vector<float> pass_(served.samples, served.samples + served.count);
        while (static_cast<int64_t>(pass_.size()) < 200)
        {
            served = cursor->GetMoreSamples(true);
            ASSERT_GT(served.count, 0);
            pass_.insert(pass_.end(), served.samples, served.samples + served.count);
        }
        EXPECT_EQ(pass_, countingRange(200, 400));
    }

    // Without followLoop the same file plays straight through to its end.
    cursor->Reset();
    EXPECT_EQ(playAll(*cursor, false), countingRange(0, 2000));
}

TEST_F(WavCursorTest, LoopFromTheFirstFrameRepeatsWholeWithNothingSkipped)
{
    auto cursor = openCounting(1, 1000, std::pair{0, 300});
    ASSERT_NE(cursor, nullptr);
    std::vector<float> expected;
    // The loop start is also the start of the data, so the first pass is already a full loop pass:
    // four times 300 mono frames, 1200 samples in all.
    for (int pass = 0; pass < 4; ++pass)
    {
        const auto frames = countingRange(0, 300);
        expected.insert(expected.end(), frames.begin(), frames.end());
    }
    std::vector<float> played;
    while (played.size() < expected.size())
    {
        const WavSampleBlock served = cursor->GetMoreSamples(true);
        ASSERT_GT(served.count, 0);
        played.insert(played.end(), served.samples, served.samples + served.count);
    }
    EXPECT_EQ(played, expected);
}

TEST_F(WavCursorTest, LoopPlaysOnceThroughWhenFollowLoopDropsAtItsEnd)
{
    auto cursor = openCounting(2, 1000, std::pair{100, 200});
    ASSERT_NE(cursor, nullptr);
    std::vector<float> played;
    while (played.size() < 400)
    {
        const WavSampleBlock served = cursor->GetMoreSamples(true);
        played.insert(played.end(), served.samples, served.samples + served.count);
    }
    // The cursor stands at the loop end with 400 samples played. This request no longer follows
    // the loop, so it must go on at sample 400 instead of jumping back to 200.
    const auto rest = playAll(*cursor, false);
    played.insert(played.end(), rest.begin(), rest.end());
    EXPECT_EQ(played, countingRange(0, 2000));
}

TEST_F(WavCursorTest, DataCutShortPlaysWhatTheFileHolds)
{
    // The data chunk claims 10,000 frames; the file ends after 300.
    WaveBytes wave;
    wave.fmt(1, 2, 44100, 16).chunkWithSize("data", 40000, countingPcm16(600));
    auto cursor = streaming.open(writeFile("cut.wav", wave.bytes()));
    ASSERT_NE(cursor, nullptr);
    // The frame count comes from the bytes present, 1200 / 4 = 300, not from the size the chunk
    // states.
    EXPECT_EQ(streaming.frameCount, 300u);
    cursor->Reset();
    EXPECT_EQ(playAll(*cursor, false), countingRange(0, 600));
}

TEST_F(WavCursorTest, FileShrinkingUnderTheCursorGivesZerosNotOldSamples)
{
    auto cursor = openCounting(2, 10000);
    ASSERT_NE(cursor, nullptr);
    ASSERT_EQ(cursor->GetMoreSamples(false).count, 4072);

    // Cut the file 1,000 samples into the second block.
    const auto path = root / "counting.wav";
    // 44 header bytes come before the data and each sample takes two, so samples 0 to 5079
    // survive.
    std::filesystem::resize_file(path, 44 + 2 * (4080 + 1000));
    const WavSampleBlock served = cursor->GetMoreSamples(false);
    // The block keeps its full length although the file is now shorter. Offset 1007 is the last
    // real sample, 5079; from 1008 on the block must be zeros.
    ASSERT_EQ(served.count, 4080);
    for (int i = 0; i < served.count; ++i)
    {
        const int64_t source = 4072 + i;
        ASSERT_EQ(served.samples[i], source < 5080 ? countingSample(source) : 0.0f) << i;
    }
}

TEST_F(WavCursorTest, EveryCutOfAFileOpensOrFailsCleanly)
{
    WaveBytes wave;
    // The odd three-byte chunk makes the parser step over something unrelated, and RIFF's even
    // alignment, before it reaches the data.
    wave.fmt(1, 2, 44100, 16).chunk("LIST", "abc").data(countingPcm16(40)).smpl(2, 12);
    const std::string whole = wave.bytes();
    // Runs from an empty file to the whole one. A null cursor, a std::runtime_error or a playable
    // cursor are all accepted; any other exception fails the test.
    for (size_t cut = 0; cut <= whole.size(); ++cut)
    {
        const std::string name = writeFile("cut.wav", whole.substr(0, cut));
        try
        {
            auto cursor = streaming.open(name);
            if (!cursor)
                continue;
            cursor->Reset();
            // Once the loop chunk survives the cut, frames 2 to 11 would repeat without end, hence
            // the limit of 20 blocks.
            const auto played = playAll(*cursor, true, 20);
            // Four frames or fewer fill only the look-ahead of the first block.
            if (streaming.frameCount > 4)
            {
                EXPECT_FALSE(played.empty()) << "cut at " << cut;
            }
        }
        catch (const std::runtime_error&)
        {
        }
    }
}

TEST_F(WavCursorTest, ReopeningTheParsedFileLeavesAnOpenCursorAlone)
{
    auto cursor = openCounting(2, 1000);
    ASSERT_NE(cursor, nullptr);
    // The same parser object takes another file with wider samples.
    WaveBytes wide;
    wide.fmt(3, 1, 48000, 32).data(std::string(4 * 5000, '\0'));
    // The parser now describes mono 32-bit float data, yet the first cursor must keep its own
    // file, format and position. Mixing them up would show as zeros or a wrong length.
    ASSERT_NE(streaming.open(writeFile("wide.wav", wide.bytes())), nullptr);
    EXPECT_EQ(playAll(*cursor, false), countingRange(0, 2000));
}
} // namespace
