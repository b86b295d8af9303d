// The Wave Player in a running engine: level and timing of playback, pitch,
// gate edges and the sampler loop, the end of the data, and files it refuses.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <thread>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "foundation/BundleInfo.h"
#include "foundation/conversion.h"
#include "support/allocation_counter.h"
#include "modules/module_test_support.h"
#include "modules/ug_wave_player.h"
#include "modules/wave_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
namespace p = engine_test::patch;
using engine_test::EngineHarness;

// Runs a Wave Player inside a small engine and compares its outputs sample by sample with what the
// file holds. start builds the patch and opens the engine, run processes blocks and collects both
// outputs, and runUntil does so until a condition holds. Most files count upwards, so each output
// value, at half level, tells which frame it came from. Offline the file opens during the first
// block; with realTime, which must be set before start, a worker opens it and the tests have to
// wait for the handover.
constexpr int playerHandle = 3;
constexpr int gateHandle = 5;
// Run lengths are given in blocks, so run(10) yields 960 samples for each output.
constexpr int blockFrames = 96;

/// A 16-bit mono sine of full scale with a period of `period` frames.
std::vector<int> sine(int frames, int period)
{
    std::vector<int> samples;
    // The peak is 32767 because 32768 does not fit a signed 16-bit sample. With a period of 100 it
    // is reached at n = 25.
    for (int n = 0; n < frames; ++n)
        samples.push_back(static_cast<int>(std::lround(32767.0 * std::sin(2.0 * std::numbers::pi * n / period))));
    return samples;
}

/// Both outputs of the player over a run.
struct Played
{
    std::vector<float> left;
    std::vector<float> right;
};

/// The editor flag of the process-wide bundle information, restored afterwards.
class EditorFlag
{
public:
    // The old value is saved in the initialiser, before the body overwrites it.
    explicit EditorFlag(bool editor) : saved_(BundleInfo::instance().isEditor) { BundleInfo::instance().isEditor = editor; }
    ~EditorFlag() { BundleInfo::instance().isEditor = saved_; }
    // A copy would restore the flag a second time, at the wrong moment, so copying is ruled out.
    EditorFlag(const EditorFlag&) = delete;
    EditorFlag& operator=(const EditorFlag&) = delete;

private:
    bool saved_;
};

class WavePlayerTest : public WaveFolder
{
protected:
    void SetUp() override
    {
        // The base makes the temporary folder that the tests write into. The module kinds must be
        // registered before start builds a document that names them.
        WaveFolder::SetUp();
        modules_test::registerModuleKinds();
    }

    /// Builds a player of `path`; with a gate pattern its "Gate" is wired to a pattern source.
    void start(const std::string& path, const std::string& pitchVolts = "5", const std::vector<float>& gate = {},
               float sampleRate = 44100.0f)
    {
        // Each call replaces the engine, so a test can start a second patch and begin again from
        // its first sample.
        engine = std::make_unique<EngineHarness>(sampleRate, blockFrames);
        engine->shell().setRealTime(realTime);
        // Pitch and file name go in as defaults of pins 1 and 4. At "5" a file plays at its own
        // speed when its rate equals the engine's.
        std::string modules =
            p::module("Wave Player", playerHandle, p::plugs(p::pinDefault(1, pitchVolts) + p::pinDefault(4, path)));
        std::string wires;
        // Without a pattern the gate stays unwired, and the player then starts by itself at the
        // first sample and keeps looping as if the gate were held.
        if (!gate.empty())
        {
            modules += p::module("Test Pattern Source", gateHandle);
            wires = p::lines(p::line(gateHandle, 0, playerHandle, 0));
        }
        ASSERT_TRUE(engine->build(p::document(p::modules(modules) + wires)));
        // The pattern can be set only after build has created the source, and it must be there
        // before open starts the run.
        if (!gate.empty())
            engine->module<modules_test::PatternSource>(gateHandle)->pattern = gate;
        engine->open();
    }

    ug_wave_player* player() { return engine->module<ug_wave_player>(playerHandle); }

    Played run(int blocks)
    {
        Played played;
        for (int block = 0; block < blocks; ++block)
        {
            // The pin buffers hold one block, so both outputs are copied out before the next block
            // is processed.
            engine->process(blockFrames);
            const float* left = engine->audio(playerHandle, 2);
            const float* right = engine->audio(playerHandle, 3);
            played.left.insert(played.left.end(), left, left + blockFrames);
            played.right.insert(played.right.end(), right, right + blockFrames);
        }
        return played;
    }

    std::string monoFile(const std::string& name, const std::vector<int>& samples, uint32_t rate = 44100)
    {
        return writeFile(name, WaveBytes().fmt(1, 1, rate, 16).data(pcm16(samples)).bytes());
    }

    std::string countingFile(const std::string& name, int channels, int frames)
    {
        // Samples are numbered across the channels: in a stereo file frame n holds 2n on the left
        // and 2n + 1 on the right.
        return writeFile(name, WaveBytes().fmt(1, channels, 44100, 16).data(countingPcm16(channels * frames)).bytes());
    }

    /// Runs blocks until `done` holds, at most 30 seconds: what the file worker does takes its time.
    Played runUntil(const std::function<bool()>& done)
    {
        Played played;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // The condition is tested before each block, so the last block returned is the one in
        // which it came true. If it holds on entry, the result is empty.
        while (!done() && std::chrono::steady_clock::now() < deadline)
        {
            const Played block = run(1);
            played.left.insert(played.left.end(), block.left.begin(), block.left.end());
            played.right.insert(played.right.end(), block.right.begin(), block.right.end());
            // The short sleep gives the worker time, so that the blocks do not race through the
            // file while it is still opening the next.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        // done is called once more here, so it has to stay true after it first was.
        EXPECT_TRUE(done()) << "the file worker did not answer within 30 seconds";
        return played;
    }

    bool realTime = false; ///< as under a real-time driver: the file worker opens the files
    std::unique_ptr<EngineHarness> engine;
};

TEST_F(WavePlayerTest, AFullScaleSinePlaysAtHalfLevelFromTheFirstSample)
{
    const std::vector<int> samples = sine(4410, 100);
    start(monoFile("sine.wav", samples));
    const Played played = run(20);

    float peak = 0.0f;
    for (size_t n = 0; n < played.left.size(); ++n)
    {
        // Dividing by 65536 instead of 32768 is the half level: the peak of 32767 comes out just
        // under 0.5.
        ASSERT_EQ(played.left[n], static_cast<float>(samples[n]) / 65536.0f) << n;
        ASSERT_EQ(played.right[n], played.left[n]) << n;
        peak = std::max(peak, std::fabs(played.left[n]));
    }
    EXPECT_NEAR(peak, 0.5f, 1e-4f);
}

TEST_F(WavePlayerTest, AStereoFilePlaysItsChannelsOnTheirOwnOutputs)
{
    start(countingFile("stereo.wav", 2, 3000));
    const Played played = run(10);
    for (size_t n = 0; n < played.left.size(); ++n)
    {
        ASSERT_EQ(played.left[n], countingSample(static_cast<int64_t>(2 * n)) / 2.0f) << n;
        ASSERT_EQ(played.right[n], countingSample(static_cast<int64_t>(2 * n + 1)) / 2.0f) << n;
    }
}

/// A pitch and a pair of rates, and the phase step they give.
struct IncrementCase
{
    // Kept as text because it goes into the document as a pin default.
    const char* pitchVolts;
    float engineRate;
    uint32_t fileRate;
    // File frames per output sample with 24 fraction bits, so 1 << 24 moves on by exactly one
    // frame.
    int32_t increment;
};

class WavePlayerIncrement : public WavePlayerTest, public ::testing::WithParamInterface<IncrementCase>
{
};

TEST_P(WavePlayerIncrement, PitchShiftSetsThePhaseStep)
{
    const IncrementCase& test = GetParam();
    start(monoFile("tone.wav", sine(1000, 100), test.fileRate), test.pitchVolts, {}, test.engineRate);
    run(1);
    EXPECT_EQ(player()->increment, test.increment);
}

// One volt is an octave: "6" doubles the step and "4" halves it. At 48 kHz the step is 2^24 ×
// 44100 / 48000 = 15414067.2, cut to 15414067. "100" would be far too large for 32 bits and is
// held at 2^31 - 1.
INSTANTIATE_TEST_SUITE_P(Pitches, WavePlayerIncrement,
                         ::testing::Values(IncrementCase{"5", 44100.0f, 44100, 1 << 24},
                                           IncrementCase{"6", 44100.0f, 44100, 2 << 24},
                                           IncrementCase{"4", 44100.0f, 44100, 1 << 23},
                                           IncrementCase{"5", 48000.0f, 44100, 15414067},
                                           IncrementCase{"100", 44100.0f, 44100, 2147483647}));

TEST_F(WavePlayerTest, AnOctaveUpPlaysEverySecondFrame)
{
    start(countingFile("octave.wav", 1, 5000), "6");
    const Played played = run(10);
    // A step of exactly two frames always lands on a whole frame, so the values can be compared
    // exactly. The 960 outputs use 1920 of the 5000 frames.
    for (size_t n = 0; n < played.left.size(); ++n)
        ASSERT_EQ(played.left[n], countingSample(static_cast<int64_t>(2 * n)) / 2.0f) << n;
}

TEST_F(WavePlayerTest, PitchValuesThatAreNotNumbersStopTheStep)
{
    start(countingFile("any.wav", 1, 1000));
    run(1);
    // Converting NaN or an infinity to an integer is undefined in C++, so these need an answer of
    // their own: NaN and minus infinity give a step of 0, plus infinity the largest step.
    EXPECT_EQ(player()->calc_increment(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(player()->calc_increment(std::numeric_limits<float>::infinity()), 2147483647);
    EXPECT_EQ(player()->calc_increment(-std::numeric_limits<float>::infinity()), 0);
}

TEST_F(WavePlayerTest, EachRisingGateEdgeRestartsTheFileAtItsExactSample)
{
    std::vector<float> gate(blockFrames * 2, 0.0f);
    // The gate rises at samples 10 and 30 and falls at 20, all within the first block, so a
    // restart rounded to a block boundary would show.
    std::fill(gate.begin() + 10, gate.begin() + 20, 1.0f);
    std::fill(gate.begin() + 30, gate.end(), 1.0f);
    start(countingFile("counting.wav", 1, 20000), "5", gate);
    const Played played = run(2);

    for (int n = 0; n < 10; ++n)
        ASSERT_EQ(played.left[static_cast<size_t>(n)], 0.0f) << n;
    // Falling edges do not stop the file; rising ones start it again.
    for (int n = 10; n < 30; ++n)
        ASSERT_EQ(played.left[static_cast<size_t>(n)], countingSample(n - 10) / 2.0f) << n;
    // The frame played drops from 19 at sample 29 back to 0 at sample 30, then runs on across the
    // block boundary at 96.
    for (int n = 30; n < 2 * blockFrames; ++n)
        ASSERT_EQ(played.left[static_cast<size_t>(n)], countingSample(n - 30) / 2.0f) << n;
}

TEST_F(WavePlayerTest, TheLoopRepeatsWhileTheGateIsHighAndPlaysOutWhenItFalls)
{
    const auto looped = [&](const std::string& name) {
        return writeFile(name, WaveBytes().fmt(1, 1, 44100, 16).data(countingPcm16(1000)).smpl(100, 200).bytes());
    };

    start(looped("held.wav"));
    Played played = run(10);
    for (int n = 0; n < 200; ++n)
        ASSERT_EQ(played.left[static_cast<size_t>(n)], countingSample(n) / 2.0f) << n;
    // The loop end is not played: sample 200 is frame 100 again, sample 299 is frame 199 and
    // sample 300 is back at frame 100.
    for (int n = 200; n < 960; ++n)
        ASSERT_EQ(played.left[static_cast<size_t>(n)], countingSample(100 + (n - 200) % 100) / 2.0f) << n;

    // Released before the loop end: the file plays through to its last frame.
    std::vector<float> gate(150, 1.0f);
    // The gate falls at sample 150, after the loop start but 50 frames before its end, so the jump
    // back at frame 200 must not happen.
    gate.push_back(0.0f);
    start(looped("released.wav"), "5", gate);
    // Twelve blocks are 1152 samples, enough for the 1000 frames and a stretch of silence after
    // them.
    played = run(12);
    for (int n = 0; n < 1000; ++n)
        ASSERT_EQ(played.left[static_cast<size_t>(n)], countingSample(n) / 2.0f) << n;
    for (size_t n = 1000; n < played.left.size(); ++n)
        ASSERT_EQ(played.left[n], 0.0f) << n;
}

TEST_F(WavePlayerTest, TheEndOfTheDataStopsTheOutputs)
{
    start(countingFile("short.wav", 1, 300));
    const Played played = run(6);
    for (int n = 0; n < 300; ++n)
        ASSERT_EQ(played.left[static_cast<size_t>(n)], countingSample(n) / 2.0f) << n;
    // The data ends inside the fourth block, at its twelfth sample, so the rest of that block has
    // to be cleared as well.
    for (size_t n = 300; n < played.left.size(); ++n)
        ASSERT_EQ(played.left[n], 0.0f) << n;
    // A static output pin tells the modules after it that the signal has stopped changing.
    EXPECT_EQ(engine->pin(playerHandle, 2)->state, ST_STATIC);
}

TEST_F(WavePlayerTest, ANewFileNameStopsTheSoundUntilTheNextRisingEdge)
{
    start(countingFile("first.wav", 1, 20000));
    Played played = run(2);
    // The first file must be sounding here, or the silence checked below would prove nothing.
    ASSERT_NE(played.left.back(), 0.0f);

    modules_test::sendText(*engine, playerHandle, 4, Utf8ToWstring(countingFile("second.wav", 1, 20000)));
    played = run(4);
    for (size_t n = 0; n < played.left.size(); ++n)
        ASSERT_EQ(played.left[n], 0.0f) << n;
    // The new file is open although nothing sounds: the unwired gate gives no further rising edge
    // to start it.
    EXPECT_NE(player()->cursor, nullptr);
}

TEST_F(WavePlayerTest, PlaybackAllocatesNothingPerBlock)
{
    // A streaming gate and pitch: edges, loop jumps, block reads and the end of the data.
    std::vector<float> gate(3000, 1.0f);
    // A drop of one sample gives a falling edge at 2000 and a rising one at 2001, so the run
    // includes a restart.
    gate[2000] = 0.0f;
    start(writeFile("loop.wav", WaveBytes().fmt(1, 2, 44100, 16).data(countingPcm16(2 * 9000)).smpl(100, 5000).bytes()),
          "5", gate);
    engine->process(blockFrames); // the file opens here
    // The count starts after the first block because opening a file may allocate; only steady
    // playback must not.
    const long before = allocationsSoFar();
    // The blocks are processed directly because run collects the outputs in growing vectors, which
    // would allocate too.
    for (int block = 0; block < 200; ++block)
        engine->process(blockFrames);
    EXPECT_EQ(allocationsSoFar(), before);
}

TEST_F(WavePlayerTest, AFourChannelFileIsRefusedAndStaysSilent)
{
    start(countingFile("quad.wav", 4, 1000));
    const Played played = run(4);

    const auto messages = modules_test::takeMessageBoxes(*engine);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], L"Wave Player : Multichannel WAVE file format is not supported");
    EXPECT_EQ(player()->cursor, nullptr);
    for (float sample : played.left)
        ASSERT_EQ(sample, 0.0f);
}

TEST_F(WavePlayerTest, AMissingFileIsReportedOnceWithTheDirectoryHintInTheEditor)
{
    const EditorFlag editor(true);
    const std::string path = (root / "missing.wav").string();
    // The pattern rises at samples 1 and 3, so the player is asked to start twice, yet one message
    // must come out.
    start(path, "5", std::vector<float>{0.0f, 1.0f, 0.0f, 1.0f});
    const Played played = run(8);

    const auto messages = modules_test::takeMessageBoxes(*engine);
    ASSERT_EQ(messages.size(), 1u);
    // The hint about directory settings belongs to the editor; with the flag off, as in the next
    // test, it is left out.
    EXPECT_EQ(messages[0], L"Wave Player : Can't open: " + Utf8ToWstring(path) +
                               L". Check: filename is correct, check it's a WAVE file, check your directory settings "
                               L"(Audio/Preferences).");
    for (float sample : played.left)
        ASSERT_EQ(sample, 0.0f);
}

TEST_F(WavePlayerTest, AFileTheReaderRefusesIsReportedWithItsReason)
{
    const EditorFlag plugIn(false);
    const std::string path = writeFile("text.wav", "not a wave file at all");
    start(path);
    run(2);

    const auto messages = modules_test::takeMessageBoxes(*engine);
    ASSERT_EQ(messages.size(), 1u);
    // The text the reader throws is added after the colon, so the user sees why the file was
    // refused.
    EXPECT_EQ(messages[0], L"Wave Player : Can't open: " + Utf8ToWstring(path) +
                               L". Check: filename is correct, check it's a WAVE file: Input stream doesn't comply "
                               L"with the RIFF specification");
}

TEST_F(WavePlayerTest, AnEmptyFileNameIsSilentWithoutAMessage)
{
    start("");
    const Played played = run(4);
    EXPECT_TRUE(modules_test::takeMessageBoxes(*engine).empty());
    for (float sample : played.left)
        ASSERT_EQ(sample, 0.0f);
}

// Under a real-time driver the file worker opens the files. The first one starts in the block the worker
// hands it over in; a new one leaves the old one playing, sample for sample, until it is there, and
// then waits for the next rising edge, as a new name does offline.
TEST_F(WavePlayerTest, InARealTimeRunTheOldFilePlaysOnUntilTheWorkerHandsOverTheNewOne)
{
    realTime = true;
    // 200000 frames last for about 2083 blocks, so the first file does not run out while the
    // worker opens the second.
    start(countingFile("first.wav", 1, 200000));
    Played played = runUntil([&] { return player()->cursor != nullptr; });
    ASSERT_GE(played.left.size(), static_cast<size_t>(blockFrames));
    // runUntil stops after the block in which the cursor appears, so playback starts at the
    // beginning of the last block collected.
    const size_t handedOver = played.left.size() - blockFrames;
    for (size_t n = 0; n < handedOver; ++n)
        ASSERT_EQ(played.left[n], 0.0f) << n;
    for (size_t n = handedOver; n < played.left.size(); ++n)
        ASSERT_EQ(played.left[n], countingSample(static_cast<int64_t>(n - handedOver)) / 2.0f) << n;
    // The frame the next output sample must show: exactly one block of the first file has been
    // played.
    int64_t position = blockFrames;

    // The second file is a sine and not another count, so its sound cannot pass for the first one
    // going on.
    const std::wstring second = Utf8ToWstring(monoFile("second.wav", sine(20000, 100)));
    modules_test::sendText(*engine, playerHandle, 4, second);
    // The cursor is already set from the first file, so the wait is for the name of the opened
    // file to change.
    played = runUntil([&] { return player()->opened && player()->opened->name == second; });
    ASSERT_GE(played.left.size(), static_cast<size_t>(blockFrames));
    const size_t last = played.left.size() - blockFrames;
    // Sample n of this run must be frame 96 + n of the old file, which shows that asking for a new
    // one neither skips nor repeats a sample.
    for (size_t n = 0; n < last; ++n)
        ASSERT_EQ(played.left[n], countingSample(position + static_cast<int64_t>(n)) / 2.0f) << n;
    // In the handover block the old file is silent from the first sample, and the new one waits
    // for an edge.
    for (size_t n = last; n < played.left.size(); ++n)
        ASSERT_EQ(played.left[n], 0.0f) << n;
    EXPECT_TRUE(modules_test::takeMessageBoxes(*engine).empty());
}

/// A name that is no regular file, made by `make` in the test's folder (or an existing path).
struct NotAFileCase
{
    // Also used as the test's name suffix, so it must be unique and made of letters, digits and
    // underscores.
    const char* what;
    // A plain function pointer, which lambdas without captures convert to.
    std::string (*make)(const std::filesystem::path& folder);
};

class WavePlayerNotAFile : public WavePlayerTest, public ::testing::WithParamInterface<NotAFileCase>
{
};

// Opening a FIFO would wait for a writer for ever, a device or a folder reads as something else: the
// worker refuses each with the module's message and never opens it.
TEST_P(WavePlayerNotAFile, IsRefusedOnTheWorkerWithTheModulesMessage)
{
    const EditorFlag plugIn(false);
    // Must be set before start, which hands it to the engine; otherwise the worker would not be
    // the one to open the name.
    realTime = true;
    const std::string path = GetParam().make(root);
    start(path);
    std::vector<std::wstring> messages;
    runUntil([&] {
        // Messages are collected across calls, so the condition stays true once one has come and a
        // second one would still be counted.
        for (std::wstring& text : modules_test::takeMessageBoxes(*engine))
            messages.push_back(std::move(text));
        return !messages.empty();
    });
    // Had the worker opened a FIFO, it would wait in the open: a writer that comes and goes frees it.
    struct stat status = {};
    const bool fifo = ::stat(path.c_str(), &status) == 0 && S_ISFIFO(status.st_mode);
    // Opening a FIFO for writing with O_NONBLOCK fails when nobody is reading, so success means
    // the worker is in its open. Closing the writer again lets that reader go on.
    if (const int writer = fifo ? ::open(path.c_str(), O_WRONLY | O_NONBLOCK) : -1; writer >= 0)
    {
        ADD_FAILURE() << "the worker opened " << path;
        ::close(writer);
    }
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], L"Wave Player : Can't open: " + Utf8ToWstring(path) +
                               L". Check: filename is correct, check it's a WAVE file: not a regular file");
    EXPECT_EQ(player()->cursor, nullptr);
    // The loop variable's range binds to a member of the returned Played, which keeps the whole
    // temporary alive until the loop ends.
    for (float sample : run(2).left)
        ASSERT_EQ(sample, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Names, WavePlayerNotAFile,
    ::testing::Values(NotAFileCase{"Fifo",
                                   [](const std::filesystem::path& folder) {
                                       const std::string path = (folder / "pipe.wav").string();
                                       // The FIFO is readable and writable by its owner, so
                                       // missing permissions cannot be the reason for a refusal.
                                       EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
                                       return path;
                                   }},
                      NotAFileCase{"Device", [](const std::filesystem::path&) { return std::string("/dev/zero"); }},
                      NotAFileCase{"Folder",
                                   [](const std::filesystem::path& folder) {
                                       const auto path = folder / "folder.wav";
                                       std::filesystem::create_directory(path);
                                       return path.string();
                                   }}),
    [](const ::testing::TestParamInfo<NotAFileCase>& named) { return std::string(named.param.what); });

} // namespace
