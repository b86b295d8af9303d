// The whole-file reader and writer: planar layout with padding, refused files,
// the written header and sample forms, and replacing files safely.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <sys/stat.h>

#include "modules/wav_file.h"
#include "modules/wave_bytes.h"

namespace
{
namespace fs = std::filesystem;

// Checks the whole-file reader and writer through real files in the fresh folder that WaveFolder
// makes for each test. Reading tests store hand-built bytes and pass their path to WavFile with a
// channel limit and a number of pad frames; writing tests compare the bytes on disk or read them
// back. Refused input must leave an already filled WavFile as it was, so refusal works on the
// caller's object and returns the thrown text. After a write, folderNames shows whether a
// temporary was left behind.
class WavFileTest : public WaveFolder
{
protected:
    /// The message readWavData throws for the bytes, or "" when it does not throw.
    std::string refusal(const std::string& bytes, WavFile& file)
    {
        // Only std::runtime_error becomes text; an exception of another type escapes and fails the
        // test.
        try
        {
            file.readWavData(writeFile("bad.wav", bytes), 2, 0);
        }
        catch (const std::runtime_error& error)
        {
            return error.what();
        }
        return "";
    }

    std::vector<std::string> folderNames() const
    {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(root))
            names.push_back(entry.path().filename().string());
        // A directory iterator gives names in no fixed order, so they are sorted before being
        // compared with a literal list.
        std::sort(names.begin(), names.end());
        return names;
    }

    /// A stereo file at 48 kHz: left 1000, 2000, 3000 and right -1000, -2000, -3000.
    std::string stereoFile()
    {
        WaveBytes wave;
        // The samples go in interleaved, left before right: 12 data bytes at 4 bytes a frame make
        // 3 frames.
        wave.fmt(1, 2, 48000, 16).data(pcm16({1000, -1000, 2000, -2000, 3000, -3000}));
        return writeFile("stereo.wav", wave.bytes());
    }
};

float s16(int value)
{
    // A 16-bit value divided by 2^15 is exact in a float, so the tests can compare with equality
    // instead of a tolerance.
    return static_cast<float>(value) / 32768.0f;
}

TEST_F(WavFileTest, ConstructionGivesAnEmptyMonoFile)
{
    const WavFile file;
    // A new file has one channel from the start, so tests that only set samples() write a mono
    // file.
    EXPECT_EQ(file.numChannels(), 1u);
    EXPECT_EQ(file.numFrames(), 0);
    EXPECT_EQ(file.sampleRate(), 1.0);
    EXPECT_TRUE(file.samples().empty());
}

TEST_F(WavFileTest, ChannelsAreLaidOutOneAfterAnotherBetweenPadFrames)
{
    const WavFile padded(stereoFile(), 2, 2);
    EXPECT_EQ(padded.numChannels(), 2u);
    EXPECT_EQ(padded.numFrames(), 3);
    EXPECT_EQ(padded.sampleRate(), 48000.0);
    // The size is channels × (frames + 2 × pad) = 2 × (3 + 4) = 14. Left starts at index 2 and
    // right at 2 + 3 + 2 = 7, which leaves four zeros at the end.
    const std::vector<float> expected{0, 0, s16(1000), s16(2000), s16(3000), 0, 0,
                                      s16(-1000), s16(-2000), s16(-3000), 0, 0, 0, 0};
    EXPECT_EQ(padded.samples(), expected);

    // The second argument is an upper limit: with 1, only the left channel of the stereo file is
    // kept, in 1 + 3 + 1 samples.
    const WavFile left(stereoFile(), 1, 1);
    EXPECT_EQ(left.numChannels(), 1u);
    EXPECT_EQ(left.samples(), (std::vector<float>{0, s16(1000), s16(2000), s16(3000), 0}));

    // A limit above the file's own channel count adds no channels.
    const WavFile unpadded(stereoFile(), 8, 0);
    EXPECT_EQ(unpadded.samples(), (std::vector<float>{s16(1000), s16(2000), s16(3000), s16(-1000), s16(-2000),
                                                      s16(-3000)}));
}

TEST_F(WavFileTest, ChunkOrderAndCutShortDataAreRead)
{
    WaveBytes dataFirst;
    // The three-byte LIST body is followed by a pad byte that must be stepped over to find the
    // format. The streaming reader, unlike this one, refuses data that comes before the format.
    dataFirst.data(pcm16({5, 6})).chunk("LIST", "odd").fmt(1, 1, 22050, 16);
    const WavFile first(writeFile("first.wav", dataFirst.bytes()), 2, 0);
    EXPECT_EQ(first.samples(), (std::vector<float>{s16(5), s16(6)}));

    // The data chunk claims far more than the file holds: what is there is read, nothing more is allocated.
    WaveBytes cut;
    cut.fmt(1, 1, 22050, 16).chunkWithSize("data", 0x7FFFFFF0u, pcm16({7, 8, 9}));
    const WavFile short_(writeFile("cut.wav", cut.bytes()), 2, 0);
    // The six bytes present decide the count, 6 / 2 = 3 frames, and not the claimed size.
    EXPECT_EQ(short_.numFrames(), 3);
    EXPECT_EQ(short_.samples(), (std::vector<float>{s16(7), s16(8), s16(9)}));
}

TEST_F(WavFileTest, FileWithoutDataEmptiesTheContents)
{
    WavFile file(stereoFile(), 2, 0);
    // A header without chunks is accepted and replaces the contents, leaving even the channel
    // count at zero. A missing file, in contrast, changes nothing.
    file.readWavData(writeFile("bare.wav", "RIFF" + le32(4) + "WAVE"), 2, 0);
    EXPECT_TRUE(file.samples().empty());
    EXPECT_EQ(file.numChannels(), 0u);
    EXPECT_EQ(file.numFrames(), 0);
}

TEST_F(WavFileTest, MissingOrRefusedFileKeepsTheContents)
{
    WavFile file(stereoFile(), 2, 0);
    // auto makes a copy here, so later reads into the file cannot change the reference values.
    const auto before = file.samples();

    file.readWavData(root / "missing.wav", 2, 0);
    EXPECT_EQ(file.samples(), before);

    struct Case
    {
        const char* what;
        std::string bytes;
        std::string message;
    };
    // The zero-bits row passes a block align of 2 because the default would work out as 1 × (0 /
    // 8) = 0. The length 0x80000000 is the first one past 0x7FFFFFFF, and the last row gives 2
    // bytes to a frame that needs 4.
    const std::vector<Case> cases{
        {"no RIFF word", "RIFX" + le32(4) + "WAVE", "Input stream doesn't comply with the RIFF specification"},
        {"no WAVE word", "RIFF" + le32(4) + "WAVX", "Input stream doesn't comply with the WAVE specification"},
        {"zero bits", WaveBytes().fmt(1, 1, 44100, 0, 2).bytes(),
         "The input stream uses an unhandled SignificantBitsPerSample parameter"},
        {"chunk length past 2 GB", WaveBytes().fmt(1, 1, 44100, 16).chunkWithSize("junk", 0x80000000u, "").bytes(),
         "Corrupt WAVE chunk length"},
        {"block align too small", WaveBytes().fmt(1, 2, 44100, 16, 2).data(pcm16({1, 2, 3, 4})).bytes(),
         "Input stream doesn't comply with the WAVE specification"},
    };
    // One file object goes through all the rows, so each refusal has to leave the stereo contents
    // whole for the next.
    for (const auto& c : cases)
    {
        EXPECT_EQ(refusal(c.bytes, file), c.message) << c.what;
        EXPECT_EQ(file.samples(), before) << c.what;
        EXPECT_EQ(file.numChannels(), 2u) << c.what;
    }
}

TEST_F(WavFileTest, WrittenFileHasTheCanonicalHeader)
{
    WavFile file;
    file.numChannels() = 2;
    // The fraction is there to show that the header takes the rate cut down to 44100, not rounded
    // up to 44101.
    file.sampleRate() = 44100.7;
    file.samples() = {0.5f, -0.5f, 0.25f, -0.25f}; // left 0.5, -0.5; right 0.25, -0.25
    const fs::path path = root / "out.wav";
    file.write(path, 16);

    // Two frames of 4 bytes give 8 data bytes. The planar samples come out interleaved, and the
    // rounding is uneven around zero: 0.5 × 32768 + 0.5 is cut to 16384, while -0.5 × 32768 + 0.5
    // = -16383.5 is cut to -16383.
    const std::string expected = "RIFF" + le32(36 + 8) + "WAVE" + "fmt " + le32(16) + le16(1) + le16(2) +
                                 le32(44100) + le32(44100 * 4) + le16(4) + le16(16) + "data" + le32(8) +
                                 pcm16({16384, 8192, -16383, -8191});
    EXPECT_EQ(readFile(path), expected);

    file.write(path, 32);
    const std::string floatFile = readFile(path);
    ASSERT_EQ(floatFile.size(), 44u + 16u);
    // At 32 bits the samples are written as floats: the tag at offset 20 is 3 instead of 1, and
    // offset 34 holds the bit count.
    EXPECT_EQ(floatFile.substr(20, 2), le16(3));
    EXPECT_EQ(floatFile.substr(34, 2), le16(32));
}

TEST_F(WavFileTest, IntegerSamplesAreHeldToFullScale)
{
    struct Case
    {
        int bits;
        float sample;
        int64_t stored; // as the signed integer (8 bits: the unsigned byte)
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Full scale is lopsided: 1.0 gives 32768.5 and is held to 32767, -1.0 gives -32767.5 and is
    // cut to -32767, and only lower input reaches -32768. The 8-bit results are shifted by 128, so
    // -1.0 is stored as -127 + 128 = 1.
    const std::vector<Case> cases{
        {16, 1.0f, 32767},     {16, 2.0f, 32767},  {16, -1.0f, -32767}, {16, -2.0f, -32768},
        {16, 0.25f, 8192},     {16, nan, 0},       {8, 1.0f, 255},      {8, -1.0f, 1},
        {8, -2.0f, 0},         {8, 0.0f, 128},     {24, 1.0f, 8388607}, {24, -5.0f, -8388608},
        {24, 0.5f, 4194304},
    };
    for (const auto& c : cases)
    {
        WavFile file;
        file.samples() = {c.sample};
        const fs::path path = root / "one.wav";
        file.write(path, c.bits);
        const std::string bytes = readFile(path);
        ASSERT_EQ(bytes.size(), 44u + c.bits / 8);
        int64_t value = 0;
        // The bytes are little-endian, so the value is built from the last byte down to the first
        // one after the 44-byte header.
        for (int b = c.bits / 8 - 1; b >= 0; --b)
            value = (value << 8) | static_cast<unsigned char>(bytes[44 + b]);
        // Restores the sign: 0x8001 reads as 32769 and becomes 32769 - 65536 = -32767. Bytes of
        // 8-bit samples are unsigned and stay as they are.
        if (c.bits > 8 && value >= (int64_t{1} << (c.bits - 1)))
            value -= int64_t{1} << c.bits;
        EXPECT_EQ(value, c.stored) << c.bits << " bits, sample " << c.sample;
    }
}

TEST_F(WavFileTest, WrittenFilesReadBack)
{
    WavFile source;
    source.numChannels() = 2;
    source.sampleRate() = 96000;
    source.samples() = {0.0f, 0.5f, -0.75f, 0.125f, 0.9f, -0.9f};
    for (int bits : {8, 16, 24, 32})
    {
        const fs::path path = root / "round.wav";
        source.write(path, bits);
        const WavFile back(path, 2, 0);
        EXPECT_EQ(back.numChannels(), 2u);
        EXPECT_EQ(back.numFrames(), 3);
        EXPECT_EQ(back.sampleRate(), 96000.0);
        ASSERT_EQ(back.samples().size(), source.samples().size());
        // x × 2^(bits−1) + 0.5 is truncated toward zero, so a negative sample may land up to two steps off.
        const float tolerance = std::ldexp(1.0f, 2 - bits);
        // The tolerance is two quantisation steps: at 16 bits a step is 2^-15 and the limit 2^-14.
        for (size_t i = 0; i < source.samples().size(); ++i)
            EXPECT_NEAR(back.samples()[i], source.samples()[i], tolerance) << bits << " bits, sample " << i;

        // The streaming reader takes the written file too.
        WavFileStreaming streaming;
        auto cursor = streaming.open(path.string());
        ASSERT_NE(cursor, nullptr) << bits;
        EXPECT_EQ(streaming.frameCount, 3u);
    }
}

TEST_F(WavFileTest, WriteRefusesWhatItCannotWrite)
{
    WavFile file;
    file.samples() = {0.1f};
    try
    {
        file.write(root / "x.wav", 12);
        FAIL() << "12 bits written";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "Invalid bits-per-sample.");
    }
    // The bit count is refused without leaving a file at the target.
    EXPECT_FALSE(fs::exists(root / "x.wav"));

    // A missing parent folder and a target that is itself a folder both end in the same message.
    for (const fs::path& target : {root / "no-folder" / "x.wav", root})
    {
        try
        {
            file.write(target, 16);
            FAIL() << "written to " << target;
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_STREQ(error.what(), "Can't save wave file.");
        }
    }

    // After reading a file without data there are no channels to write.
    file.readWavData(writeFile("bare.wav", "RIFF" + le32(4) + "WAVE"), 2, 0);
    EXPECT_THROW(file.write(root / "x.wav", 16), std::runtime_error);
    EXPECT_FALSE(fs::exists(root / "x.wav"));
}

TEST_F(WavFileTest, ReplacingAFileKeepsItsModeAndLeavesNoTemporaryBehind)
{
    const fs::path path = root / "kept.wav";
    const std::string original = WaveBytes().fmt(1, 1, 8000, 16).data(pcm16({1, 2})).bytes();
    writeFile("kept.wav", original);
    // Mode 0640 differs from the 0644 of a plain create under the common umask 022 and from the
    // 0600 of mkstemp, so finding it afterwards means it was carried over.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    WavFile file;
    file.samples() = {0.5f, 0.25f};
    file.write(path, 16);
    EXPECT_NE(readFile(path), original);
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(folderNames(), std::vector<std::string>{"kept.wav"});

    // A target that cannot be replaced (a folder in the way) is left as it was, with no temporary beside it.
    fs::create_directory(root / "folder.wav");
    EXPECT_THROW(file.write(root / "folder.wav", 16), std::runtime_error);
    EXPECT_TRUE(fs::is_directory(root / "folder.wav"));
    EXPECT_EQ(folderNames(), (std::vector<std::string>{"folder.wav", "kept.wav"}));
}
} // namespace
