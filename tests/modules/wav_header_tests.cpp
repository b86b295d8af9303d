// Parsing WAVE headers: refused files and their messages, chunks that are
// skipped or dropped, and how each sample form is decoded.

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include "modules/wav_file.h"
#include "modules/wave_bytes.h"

namespace
{
// Feeds hand-built WAVE files to the streaming reader and, for sample decoding, to the whole-file
// reader too. Opening a file ends in one of three ways: a thrown message, a null cursor when there
// is no file or no whole frame, or a cursor that hands out blocks of samples. The header fields
// live in the WavFileStreaming object, not in the cursor, and describe the latest open, so they
// are checked before the next one. decodeCases is a single table run through both readers, which
// holds them to the same values.
const std::string riffText = "Input stream doesn't comply with the RIFF specification";
const std::string waveText = "Input stream doesn't comply with the WAVE specification";
const std::string zeroBitsText = "The input stream uses an unhandled SignificantBitsPerSample parameter";
// Messages are compared in full, so the two spaces after "supported." matter, here and in tagText.
const std::string bitsText = "This WAVE file format is not supported.  Convert it to 16 bit uncompressed mono or stereo.";
const std::string tagText = "This WAVE file format is not supported.  Convert it to PCM or Float";

// Sixteen bytes hold at least one whole frame in each form that uses them below, so a refusal
// cannot come from a lack of data.
const std::string someData = pcm16({1, 2, 3, 4, 5, 6, 7, 8});

struct RefusedCase
{
    const char* what;
    std::string bytes;
    std::string message;
};

class WavHeaderTest : public WaveFolder
{
protected:
    /// The message that opening the bytes throws, or "" when it does not throw.
    std::string refusal(const std::string& bytes)
    {
        // A null cursor also ends in "", so an empty result means only that nothing was thrown.
        try
        {
            streaming.open(writeFile("file.wav", bytes));
        }
        catch (const std::runtime_error& error)
        {
            return error.what();
        }
        return "";
    }

    /// The first block's samples of a file with one data chunk.
    std::vector<float> decoded(const WaveBytes& wave, int count)
    {
        auto cursor = streaming.open(writeFile("file.wav", wave.bytes()));
        // Without a cursor the result is empty, and the caller's comparison fails instead of a
        // null pointer being used.
        if (!cursor)
            return {};
        cursor->Reset();
        // A short file hands out all but its last four frames first; the rest follows.
        std::vector<float> samples;
        // Three rounds at most, so a reader that keeps returning empty blocks fails the comparison
        // instead of hanging the test.
        for (int i = 0; i < 3 && static_cast<int>(samples.size()) < count; ++i)
        {
            const WavSampleBlock block = cursor->GetMoreSamples(false);
            // A negative count would put the end of the range before its start, so it is taken as
            // zero. The tests use this with mono files, where frames and samples are the same
            // number.
            samples.insert(samples.end(), block.samples, block.samples + std::max(block.count, 0));
        }
        return samples;
    }

    // One object serves all the opens of a test, so state left from one file, such as a loop,
    // would show up in the next.
    WavFileStreaming streaming;
};

TEST_F(WavHeaderTest, RefusedFilesGiveTheirMessage)
{
    // Zero and 12 bits, and zero channels, get an explicit block align because the default,
    // channels × (bits / 8), would be wrong or zero. The 513-channel row has a matching align and
    // one whole frame, so its channel count is what gets it refused.
    const std::vector<RefusedCase> cases{
        {"no RIFF word", "RIFX" + le32(4) + "WAVE", riffText},
        {"empty file", "", riffText},
        {"no WAVE word", "RIFF" + le32(4) + "AVI ", waveText},
        {"zero bits", WaveBytes().fmt(1, 2, 44100, 0, 4).data(someData).bytes(), zeroBitsText},
        {"12-bit PCM", WaveBytes().fmt(1, 1, 44100, 12, 2).data(someData).bytes(), bitsText},
        {"64-bit float", WaveBytes().fmt(3, 1, 44100, 64).data(someData).bytes(), bitsText},
        {"extensible tag", WaveBytes().fmt(0xFFFE, 2, 44100, 16).data(someData).bytes(), tagText},
        {"A-law tag", WaveBytes().fmt(6, 1, 8000, 8).data(someData).bytes(), tagText},
        {"no format at all", WaveBytes().chunk("LIST", "ab").bytes(), tagText},
        {"data before format", WaveBytes().data(someData).fmt(1, 2, 44100, 16).bytes(), waveText},
        {"no channels", WaveBytes().fmt(1, 0, 44100, 16, 2).data(someData).bytes(), waveText},
        {"block align too small", WaveBytes().fmt(1, 2, 44100, 16, 2).data(someData).bytes(), waveText},
        {"block align too large", WaveBytes().fmt(1, 1, 44100, 16, 4).data(someData).bytes(), waveText},
        {"513 channels", WaveBytes().fmt(1, 513, 44100, 8).data(std::string(513, '\x80')).bytes(), bitsText},
    };
    for (const auto& c : cases)
        EXPECT_EQ(refusal(c.bytes), c.message) << c.what;
}

TEST_F(WavHeaderTest, FilesWithoutFramesGiveNoCursor)
{
    // A missing file gives a null cursor and no exception, the same answer as a good header
    // without frames, so callers have to test the pointer.
    EXPECT_EQ(streaming.open((root / "missing.wav").string()), nullptr);
    EXPECT_EQ(streaming.open(writeFile("empty-data.wav", WaveBytes().fmt(1, 2, 44100, 16).data("").bytes())), nullptr);
    EXPECT_EQ(streaming.open(writeFile("no-data.wav", WaveBytes().fmt(1, 2, 44100, 16).bytes())), nullptr);
    // Three bytes of a four-byte stereo frame: no whole frame.
    EXPECT_EQ(streaming.open(writeFile("part-frame.wav", WaveBytes().fmt(1, 2, 44100, 16).data("abc").bytes())),
              nullptr);
}

TEST_F(WavHeaderTest, HeaderFieldsDescribeTheFile)
{
    WaveBytes wave;
    // A stereo 24-bit frame takes 6 bytes, so 300 bytes are 50 frames.
    wave.fmt(1, 2, 48000, 24).data(std::string(6 * 50, '\0'));
    auto cursor = streaming.open(writeFile("file.wav", wave.bytes()));
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(streaming.waveFormat.nChannels, 2);
    EXPECT_EQ(streaming.waveFormat.nSamplesPerSec, 48000u);
    EXPECT_EQ(streaming.waveFormat.wBitsPerSample, 24);
    EXPECT_EQ(streaming.frameCount, 50u);
    // The offset of the first sample byte: RIFF header 12, format chunk 8 + 16, data chunk header
    // 8, in all 44.
    EXPECT_EQ(streaming.dataPosition, 12 + 8 + 16 + 8);
    EXPECT_EQ(streaming.fileName, (root / "file.wav").string());
    // The cursor refers to this very object and not to a copy, so the object has to outlive the
    // cursor.
    EXPECT_EQ(&cursor->file(), &streaming);
}

TEST_F(WavHeaderTest, OddSizedChunkIsFollowedByItsPadByte)
{
    WaveBytes wave;
    // The LIST size field says 5 but the chunk takes 6 bytes. Skipping only 5 would read the next
    // chunk's name one byte early and miss the data.
    wave.fmt(1, 1, 44100, 16).chunk("LIST", "INFOa").data(pcm16({100, 200, 300, 400, 500, 600}));
    const auto samples = decoded(wave, 6);
    ASSERT_EQ(samples.size(), 6u);
    EXPECT_EQ(samples[0], 100 / 32768.0f);
    EXPECT_EQ(samples[5], 600 / 32768.0f);
}

TEST_F(WavHeaderTest, LaterDataChunkReplacesAnEarlierOne)
{
    WaveBytes wave;
    // The two chunks differ in both length and value, so the frame count and the first sample each
    // show which one was used.
    wave.fmt(1, 1, 44100, 16).data(pcm16({1, 1, 1, 1, 1, 1})).data(pcm16({7, 7, 7, 7, 7, 7, 7, 7}));
    const auto samples = decoded(wave, 8);
    EXPECT_EQ(streaming.frameCount, 8u);
    ASSERT_EQ(samples.size(), 8u);
    EXPECT_EQ(samples[0], 7 / 32768.0f);
}

struct LoopCase
{
    const char* what;
    WaveBytes wave;
    uint32_t loops;
};

TEST_F(WavHeaderTest, SamplerLoopIsKeptOnlyWhenItFitsTheData)
{
    const std::string data = countingPcm16(100);
    // A loop is kept when the data came before it, it ends below the frame count and it is longer
    // than four frames: 50 to 54 is dropped, 50 to 55 is kept. A later data chunk of 50 frames
    // also drops a loop that ends at 90.
    const std::vector<LoopCase> cases{
        {"loop after the data", WaveBytes().fmt(1, 1, 44100, 16).data(data).smpl(10, 90), 1},
        {"loop before the data", WaveBytes().fmt(1, 1, 44100, 16).smpl(10, 90).data(data), 0},
        {"end at the frame count", WaveBytes().fmt(1, 1, 44100, 16).data(data).smpl(10, 100), 0},
        {"start past the data", WaveBytes().fmt(1, 1, 44100, 16).data(data).smpl(100, 99), 0},
        {"end before start", WaveBytes().fmt(1, 1, 44100, 16).data(data).smpl(50, 40), 0},
        {"four frames long", WaveBytes().fmt(1, 1, 44100, 16).data(data).smpl(50, 54), 0},
        {"five frames long", WaveBytes().fmt(1, 1, 44100, 16).data(data).smpl(50, 55), 1},
        {"no loops counted", WaveBytes().fmt(1, 1, 44100, 16).data(data).smpl(10, 90, 0), 0},
        {"data shrunk by a later chunk",
         WaveBytes().fmt(1, 1, 44100, 16).data(data).smpl(10, 90).data(countingPcm16(50)), 0},
    };
    for (const auto& c : cases)
    {
        auto cursor = streaming.open(writeFile("loop.wav", c.wave.bytes()));
        ASSERT_NE(cursor, nullptr) << c.what;
        EXPECT_EQ(streaming.loopCount(), c.loops) << c.what;
        if (c.loops == 0)
        {
            // Without a loop, followLoop plays the data once.
            cursor->Reset();
            int64_t total = 0;
            // This ends only if the dropped loop is really ignored; a loop still followed would go
            // on handing out blocks.
            for (WavSampleBlock block; (block = cursor->GetMoreSamples(true)).count > 0;)
                total += block.count;
            EXPECT_EQ(total, streaming.frameCount) << c.what;
        }
    }
    // Opened once more because the last row of the table left the object without a loop.
    streaming.open(writeFile("loop.wav", WaveBytes().fmt(1, 1, 44100, 16).data(data).smpl(10, 90).bytes()));
    EXPECT_EQ(streaming.loopStart(), 10u);
    EXPECT_EQ(streaming.loopEnd(), 90u);
}

// One sample form: the raw bytes of five mono samples and the floats they must become. Tag 1 marks
// integer PCM and tag 3 float.
struct DecodeCase
{
    const char* what;
    uint32_t tag;
    uint32_t bits;
    std::string bytes;
    std::vector<float> values;
};

std::string floats(const std::vector<float>& values)
{
    std::string bytes(values.size() * 4, '\0');
    // Copies the floats in the machine's own byte order, which matches the file's on a
    // little-endian host.
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

std::vector<DecodeCase> decodeCases()
{
    // The lengths are given because the bytes contain zeros, at which a plain C string would end.
    // FF FF 7F is 8388607 / 2^23, and FF FF FF is -1 / 2^23.
    const std::string b24 = std::string("\xFF\xFF\x7F", 3) + std::string("\x00\x00\x80", 3) +
                            std::string("\x00\x00\x00", 3) + std::string("\x01\x00\x00", 3) +
                            std::string("\xFF\xFF\xFF", 3);
    const std::vector<float> v24{0.99999988f, -1.0f, 0.0f, 0x1p-23f, -0x1p-23f};
    // Eight-bit samples are unsigned around 128, so 0xFF gives 127 / 128 = 0.9921875. In the
    // 32-bit integer row 0x00010000 gives 65536 / 2^31 = 2^-15. Float samples pass through
    // unclipped, as -3.5 shows.
    return {
        {"8-bit", 1, 8, std::string("\x00\x80\xFF\x81\x7F", 5), {-1.0f, 0.0f, 0.9921875f, 0x1p-7f, -0x1p-7f}},
        {"16-bit", 1, 16, pcm16({-32768, 0, 32767, 1, -1}), {-1.0f, 0.0f, 32767 / 32768.0f, 0x1p-15f, -0x1p-15f}},
        {"24-bit", 1, 24, b24, v24},
        {"24-bit marked as float", 3, 24, b24, v24},
        {"32-bit integer",
         1,
         32,
         le32(0x80000000u) + le32(0) + le32(0x40000000u) + le32(0xC0000000u) + le32(0x00010000u),
         {-1.0f, 0.0f, 0.5f, -0.5f, 0x1p-15f}},
        {"32-bit float", 3, 32, floats({0.25f, -3.5f, 1.5f, 0.0f, -0.0f}), {0.25f, -3.5f, 1.5f, 0.0f, -0.0f}},
    };
}

TEST_F(WavHeaderTest, SampleFormsDecodeToFullScaleFloats)
{
    for (const auto& c : decodeCases())
    {
        WaveBytes wave;
        // The 8-bit and 24-bit bodies have odd lengths, 5 and 15 bytes, so a pad byte follows that
        // must not be decoded as sound.
        wave.fmt(c.tag, 1, 44100, c.bits).data(c.bytes);
        EXPECT_EQ(decoded(wave, 5), c.values) << c.what;
    }
}

TEST_F(WavHeaderTest, WholeFileReaderDecodesTheSameWay)
{
    for (const auto& c : decodeCases())
    {
        WaveBytes wave;
        wave.fmt(c.tag, 1, 44100, c.bits).data(c.bytes);
        // With one channel and no padding the planar layout is just the sample sequence, so the
        // same expected values serve.
        const WavFile file(writeFile("file.wav", wave.bytes()), 2, 0);
        // The whole-file reader does not re-read 24-bit float as integers; it leaves such a channel silent.
        const bool silent = c.tag == 3 && c.bits == 24;
        EXPECT_EQ(file.samples(), silent ? std::vector<float>(5, 0.0f) : c.values) << c.what;
    }
}
} // namespace
