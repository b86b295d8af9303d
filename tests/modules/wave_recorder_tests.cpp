// The Wave Recorder in a running engine: exact sample counts and header fields,
// the flush rhythm, sample conversion, the time limit, and what it does with
// names it cannot or must not write.

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <chrono>
#include <functional>
#include <thread>
#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "support/allocation_counter.h"
#include "modules/module_test_support.h"
#include "modules/ug_wave_recorder.h"
#include "modules/wave_bytes.h"
#include "engine/ug_oversampler.h"
#include "registry/HostControls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
namespace p = engine_test::patch;
using engine_test::EngineHarness;

// These handles name the modules in the patch. Wires refer to them, and `recorder()` finds its
// module by one, so they must stay distinct within a patch.
constexpr int leftSource = 2;
constexpr int recorderHandle = 3;
constexpr int rightSource = 4;

// Little-endian, so it reads from the highest byte down: 80 BB 00 00 passes through 0, 0 and 0xBB
// to 0xBB80, which is 48000. The cast to `uint8_t` keeps a signed `char` such as 0xBB from
// spreading its sign over the upper bits, and `at` throws if the file is too short.
uint32_t u32At(const std::string& bytes, size_t offset)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<uint8_t>(bytes.at(offset + static_cast<size_t>(i)));
    return value;
}

// The result is unsigned. A caller after a sample casts it to `int16_t`, which turns 0xC001 into
// -16383.
uint16_t u16At(const std::string& bytes, size_t offset)
{
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes.at(offset)) |
                                 (static_cast<uint8_t>(bytes.at(offset + 1)) << 8));
}

/// What a test asks of the recorder.
struct Recording
{
    // The tests fill this struct by position, as in `{path, 0, "4", true}`, so the order of the
    // fields must not change.
    std::string fileName;
    // 0 writes 16-bit integers, 1 writes 32-bit floats.
    int format = 0;
    // Seconds, as pin text; "0" records until the engine closes.
    std::string timeLimit = "4";
    // When false, the right input stays unconnected and the recorder makes a mono file.
    bool stereo = false;
    std::string leftLevel = "0";  ///< the left source's output
    std::string rightLevel = "0";
};

class WaveRecorderTest : public WaveFolder
{
protected:
    // The module kinds must be registered before a test builds a patch that names them.
    void SetUp() override
    {
        WaveFolder::SetUp();
        modules_test::registerModuleKinds();
    }

    /// Builds sources into a recorder and opens the engine.
    void start(const Recording& recording, float sampleRate = 48000.0f)
    {
        // A test may call `start` more than once; each call replaces the engine of the run before.
        engine = std::make_unique<EngineHarness>(sampleRate, 96);
        // `realTime` is read only here, so a test has to set it before calling `start`.
        engine->shell().setRealTime(realTime);
        std::string modules = p::module("Test Source", leftSource, p::plugs(p::pinDefault(1, recording.leftLevel))) +
                              p::module("Wave Recorder", recorderHandle,
                                        p::plugs(p::pinDefault(2, recording.fileName) +
                                                 p::pinDefault(3, std::to_string(recording.format)) +
                                                 p::pinDefault(4, recording.timeLimit)));
        std::string wires = p::line(leftSource, 0, recorderHandle, 0);
        if (recording.stereo)
        {
            modules += p::module("Test Source", rightSource, p::plugs(p::pinDefault(1, recording.rightLevel)));
            wires += p::line(rightSource, 0, recorderHandle, 1);
        }
        // A fatal assertion leaves only this helper: `open` is skipped, but the calling test
        // carries on.
        ASSERT_TRUE(engine->build(p::document(p::modules(modules) + p::lines(wires))));
        engine->open();
    }

    // The pointer refers to a module of the current engine, so it must be fetched again after
    // `start` and not used after `engine.reset()`.
    ug_wave_recorder* recorder() { return engine->module<ug_wave_recorder>(recorderHandle); }

    /// Runs blocks until the recorder ends the run; the number of samples run.
    int64_t runUntilEnd(int maxBlocks)
    {
        // The block limit makes a recorder that doesn't stop fail the test's later checks instead
        // of hanging it.
        for (int block = 0; block < maxBlocks && engine->shell().fadeOutsCompleted == 0; ++block)
            engine->process(96);
        return engine->master().SampleClock();
    }

    /// Runs blocks, at most 30 seconds, until `done` holds; what the engine sends goes to `records`.
    void runUntil(const std::function<bool()>& done)
    {
        // The limit is wall-clock time, not a number of blocks, because the file worker runs on
        // its own thread at its own pace.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done() && std::chrono::steady_clock::now() < deadline)
        {
            engine->process(96);
            // Records are taken after every block and kept, so a message sent early in the run can
            // still be checked at the end.
            for (auto& record : engine->shell().takeGuiRecords())
                records.push_back(std::move(record));
            // This gives the worker time to run. A block is 2 ms of sound at 48 kHz, so the engine
            // can still run up to 40 times faster than real time.
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        // `done` is evaluated once more here, so it must give the same answer when asked again.
        EXPECT_TRUE(done()) << "the file worker did not answer within 30 seconds";
    }

    std::vector<engine_test::CapturedRecord> records;
    bool realTime = false; ///< as under a real-time driver: the file worker writes the file
    // Destroying the engine also completes a file the worker is still writing, so real-time tests
    // reset it before they read the file.
    std::unique_ptr<EngineHarness> engine;
};

TEST_F(WaveRecorderTest, FourSecondsOfStereoHoldOneFrameLessThanTheLimitAndEndTheRun)
{
    const std::string path = (root / "take.wav").string();
    start({path, 0, "4", true, "0.25", "-0.5"});
    ASSERT_NE(recorder(), nullptr);
    EXPECT_EQ(recorder()->channelCount, 2);

    // The 2,048-byte buffer reaches the file every 512 stereo frames, at exactly that sample.
    for (int block = 0; block < 5; ++block)
        engine->process(96);
    // Five blocks are 480 frames, short of the 512 that fill the buffer, so only the header is in
    // the file.
    EXPECT_EQ(std::filesystem::file_size(path), 44u);
    // The sixth block reaches 576 frames and so crosses the first flush at 512.
    engine->process(96);
    EXPECT_EQ(std::filesystem::file_size(path), 44u + 2048u);
    for (int block = 6; block < 11; ++block)
        engine->process(96);
    // Eleven blocks are 1,056 frames, just past the second flush at 1,024.
    EXPECT_EQ(std::filesystem::file_size(path), 44u + 2u * 2048u);

    // Four seconds take 2,000 blocks; the other 100 are slack.
    runUntilEnd(2100);
    EXPECT_EQ(engine->shell().fadeOutsCompleted, 1);
    EXPECT_EQ(engine->master().state(), MvAudioMaster::ShutdownRequested);
    EXPECT_EQ(recorder()->file, nullptr);

    const std::string bytes = readFile(path);
    // 4 s at 48 kHz is 192,000 frames. One less is 191,999, and at 4 bytes a frame that makes
    // 767,996 bytes after the 44-byte header.
    ASSERT_EQ(bytes.size(), 44u + 767996u);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    // The RIFF size leaves out its own first 8 bytes, so 36 of the 44 header bytes count towards
    // it.
    EXPECT_EQ(u32At(bytes, 4), 767996u + 36u);
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(u32At(bytes, 16), 16u);
    EXPECT_EQ(u16At(bytes, 20), 1u);     // integer PCM
    EXPECT_EQ(u16At(bytes, 22), 2u);     // channels
    EXPECT_EQ(u32At(bytes, 24), 48000u); // rate
    // Bytes per second: 48,000 frames of two channels with 2 bytes each.
    EXPECT_EQ(u32At(bytes, 28), 192000u);
    EXPECT_EQ(u16At(bytes, 32), 4u);
    EXPECT_EQ(u16At(bytes, 34), 16u);
    EXPECT_EQ(bytes.substr(36, 4), "data");
    EXPECT_EQ(u32At(bytes, 40), 767996u);
    EXPECT_EQ(recorder()->framesWritten, 191999);

    // Left then right in every frame, from the first sample to the last.
    for (size_t frame : {size_t{0}, size_t{1}, size_t{191998}})
    {
        // 0.25 * 32767 is 8191.75 and -0.5 * 32767 is -16383.5; both are cut towards zero. Frame
        // 191,998 is the last one, and its right sample ends exactly at the end of the file.
        EXPECT_EQ(static_cast<int16_t>(u16At(bytes, 44 + 4 * frame)), 8191) << frame;
        EXPECT_EQ(static_cast<int16_t>(u16At(bytes, 46 + 4 * frame)), -16383) << frame;
    }

    // Nothing more reaches the file once the time is up.
    engine->process(96 * 20);
    EXPECT_EQ(std::filesystem::file_size(path), 44u + 767996u);
}

TEST_F(WaveRecorderTest, ARecorderInsideAnOversamplerEndsTheRunAtItsTimeLimit)
{
    const std::string path = (root / "inside.wav").string();
    constexpr int containerId = 10;
    const std::string inner = p::module("Test Source", leftSource, p::plugs(p::pinDefault(1, "0.25"))) +
                              p::module("Wave Recorder", recorderHandle,
                                        p::plugs(p::pinDefault(2, path) + p::pinDefault(3, "0") +
                                                 p::pinDefault(4, "0.05")));
    const std::string container = p::module(
        "Container", containerId, p::modules(inner) + p::lines(p::line(leftSource, 0, recorderHandle, 0)));
    // The oversampling rate is a host control parameter attached to the container by its handle;
    // the value "2" doubles the rate inside.
    const std::string parameters =
        p::patchManager(p::hostControlParameter(HC_OVERSAMPLING_RATE, 21, "2", containerId));
    // The engine is built by hand because `start` puts the recorder at the top level of the patch.
    engine = std::make_unique<EngineHarness>(48000.0f, 96);
    ASSERT_TRUE(engine->build(p::document(parameters + p::modules(container))));
    ASSERT_NE(recorder(), nullptr);
    // Proves that the recorder really runs inside an oversampler; in a plain container the test
    // would not exercise the inner clock.
    ASSERT_NE(dynamic_cast<ug_oversampler*>(recorder()->AudioMaster()), nullptr);
    engine->open();

    // 0.05 s at the inner 96 kHz is 4,800 frames: 2,400 outer samples, 25 blocks.
    runUntilEnd(200);
    EXPECT_EQ(engine->shell().fadeOutsCompleted, 1);
    EXPECT_EQ(engine->master().state(), MvAudioMaster::ShutdownRequested);
    // The bound is 3,840 outer samples. The expected 2,400 fit with room to spare, but 4,800
    // frames recorded at the outer rate would not.
    EXPECT_LE(engine->master().SampleClock(), 96 * 40);
    EXPECT_EQ(recorder()->file, nullptr);
    EXPECT_EQ(recorder()->framesWritten, 4799);
}

TEST_F(WaveRecorderTest, AnUnconnectedRightInputMakesAMonoFloatFile)
{
    const std::string path = (root / "mono.wav").string();
    start({path, 1, "0.01", false, "0.75"});
    EXPECT_EQ(recorder()->channelCount, 1);
    runUntilEnd(100);

    const std::string bytes = readFile(path);
    // 0.01 s is 480 frames, less one, with 4 bytes for each mono float.
    ASSERT_EQ(bytes.size(), 44u + 479u * 4u);
    EXPECT_EQ(u16At(bytes, 20), 3u); // IEEE float
    EXPECT_EQ(u16At(bytes, 22), 1u);
    EXPECT_EQ(u32At(bytes, 28), 192000u);
    EXPECT_EQ(u16At(bytes, 32), 4u);
    EXPECT_EQ(u16At(bytes, 34), 32u);
    EXPECT_EQ(u32At(bytes, 40), 479u * 4u);
    // 0.75 has an exact binary form, so the stored bits can be compared without a tolerance.
    EXPECT_EQ(std::bit_cast<float>(u32At(bytes, 44)), 0.75f);
}

/// One input level and the sample it must become in the file.
struct ConversionCase
{
    int format;
    // Text, because it becomes the default of the source's pin.
    const char* level;
    float expected; ///< the 16-bit integer, or the float
};

class WaveRecorderConversion : public WaveRecorderTest, public ::testing::WithParamInterface<ConversionCase>
{
};

TEST_P(WaveRecorderConversion, WritesTheClampedOrUnchangedSample)
{
    const ConversionCase& test = GetParam();
    const std::string path = (root / "levels.wav").string();
    start({path, test.format, "0.01", false, test.level});
    runUntilEnd(100);

    const std::string bytes = readFile(path);
    // More than 48 bytes means that the first sample is there in either format, as a float takes
    // up bytes 44 to 47.
    ASSERT_GT(bytes.size(), 48u);
    // The integer goes through `int16_t` first to get its sign back; straight from `uint16_t`,
    // -32767 would read as 32769.
    const float written = test.format == 1 ? std::bit_cast<float>(u32At(bytes, 44))
                                           : static_cast<float>(static_cast<int16_t>(u16At(bytes, 44)));
    EXPECT_EQ(written, test.expected);
}

INSTANTIATE_TEST_SUITE_P(Levels, WaveRecorderConversion,
                         ::testing::Values(ConversionCase{0, "1.5", 32767.0f}, ConversionCase{0, "-1.5", -32767.0f},
                                           ConversionCase{0, "1", 32767.0f}, ConversionCase{0, "-1", -32767.0f},
                                           ConversionCase{0, "0.5", 16383.0f}, ConversionCase{1, "1.5", 1.5f},
                                           ConversionCase{1, "-1.5", -1.5f}));

TEST_F(WaveRecorderTest, WithoutATimeLimitTheFileIsCompletedWhenTheEngineCloses)
{
    const std::string path = (root / "open-ended.wav").string();
    start({path, 0, "0"});
    for (int block = 0; block < 10; ++block)
        engine->process(96);
    // The 960 mono frames are 1,920 bytes, less than one 2,048-byte buffer, so it is closing that
    // brings all of the sound into the file.
    engine->master().Close();

    // Closing from outside is not the recorder ending the run, so no fade-out is counted.
    EXPECT_EQ(engine->shell().fadeOutsCompleted, 0);
    const std::string bytes = readFile(path);
    ASSERT_EQ(bytes.size(), 44u + 960u * 2u);
    EXPECT_EQ(u32At(bytes, 40), 960u * 2u);
    EXPECT_EQ(u32At(bytes, 4), 960u * 2u + 36u);
}

TEST_F(WaveRecorderTest, ANameChangeWhileRunningWaitsForARestart)
{
    const std::string path = (root / "first.wav").string();
    start({path, 0, "0"});
    // One block runs first so that the recorder has its file open before the name changes.
    engine->process(96);
    // Discards earlier messages, so the count below covers only the name change.
    modules_test::takeMessageBoxes(*engine);

    const auto second = root / "second.wav";
    modules_test::sendText(*engine, recorderHandle, 2, second.wstring());
    for (int block = 0; block < 10; ++block)
        engine->process(96);

    const auto messages = modules_test::takeMessageBoxes(*engine);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], L"Wave Recorder : For change to take effect, Restart sound");
    EXPECT_FALSE(std::filesystem::exists(second));
    engine->master().Close();
    // All eleven blocks, the one before the change and the ten after it, are in the first file.
    EXPECT_EQ(u32At(readFile(path), 40), 11u * 96u * 2u);
}

TEST_F(WaveRecorderTest, AFileThatCannotBeCreatedEndsTheRunWithTheOpenError)
{
    const std::string path = (root / "no such folder" / "take.wav").string();
    start({path});
    // The file is opened while the first block runs, so the error shows up here and not in
    // `start`.
    engine->process(96);

    const auto messages = modules_test::takeMessageBoxes(*engine);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], L"Wave Recorder : File open error: '" + (root / "no such folder" / "take.wav").wstring() +
                               L"' (No such file or directory)");
    EXPECT_EQ(engine->shell().fadeOutsCompleted, 1);
    EXPECT_EQ(recorder()->file, nullptr);
}

TEST_F(WaveRecorderTest, AnExistingFileThatIsNotAWaveFileIsLeftAlone)
{
    const std::string text = "notes that must survive\n";
    const std::string path = writeFile("notes.wav", text);
    start({path});
    // Twenty blocks are 3,840 bytes of mono 16-bit sound, enough to force a flush if the recorder
    // had wrongly accepted the file.
    engine->process(96 * 20);

    EXPECT_EQ(readFile(path), text);
    const auto messages = modules_test::takeMessageBoxes(*engine);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(L"is not a WAVE file"), std::wstring::npos);
    EXPECT_NE(messages[0].find(root.wstring()), std::wstring::npos);
    EXPECT_EQ(engine->shell().fadeOutsCompleted, 1);
    EXPECT_EQ(recorder()->file, nullptr);
}

TEST_F(WaveRecorderTest, AnExistingWaveFileIsRewrittenFromTheStart)
{
    // The old data is far longer than the 958 bytes about to be written, so a file that was
    // overwritten but not shortened would fail the size check.
    const std::string path =
        writeFile("old.wav", WaveBytes().fmt(1, 1, 48000, 16).data(std::string(100000, '\x11')).bytes());
    start({path, 0, "0.01"});
    runUntilEnd(100);

    const std::string bytes = readFile(path);
    EXPECT_EQ(bytes.size(), 44u + 479u * 2u);
    EXPECT_EQ(u32At(bytes, 40), 479u * 2u);
}

TEST_F(WaveRecorderTest, ADeviceIsWrittenAsItIs)
{
    // The device exists but holds no WAVE header, so the check that protects other existing files
    // must not reject it.
    start({"/dev/null", 0, "0.01"});
    runUntilEnd(100);
    EXPECT_TRUE(modules_test::takeMessageBoxes(*engine).empty());
    EXPECT_EQ(recorder()->framesWritten, 479);
    EXPECT_EQ(engine->shell().fadeOutsCompleted, 1);
}

TEST_F(WaveRecorderTest, RecordingStopsBeforeTheHeaderWouldPassFourGibibytes)
{
    const std::string path = (root / "huge.wav").string();
    start({path, 0, "0"});
    engine->process(96);
    modules_test::takeMessageBoxes(*engine);

    // As if the file were nearly full: the next 2,048-byte flush would not fit the header's fields.
    const int64_t nearlyFull = ug_wave_recorder::maxDataBytes / 2 - 1000;
    // Only the counter moves; the file on disk stays small. This works because the limit and the
    // header sizes follow `framesWritten`.
    recorder()->framesWritten = nearlyFull;
    // With the block before, this makes 1,152 frames, past the 1,024 that fill the buffer and
    // trigger the refused flush.
    for (int block = 1; block < 12; ++block)
        engine->process(96);

    const auto messages = modules_test::takeMessageBoxes(*engine);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(L"4 GiB"), std::wstring::npos);
    EXPECT_EQ(engine->shell().fadeOutsCompleted, 1);
    EXPECT_EQ(recorder()->file, nullptr);
    const std::string bytes = readFile(path);
    // The size is that of the count set above, which shows that the refused buffer was not added
    // to it.
    EXPECT_EQ(u32At(bytes, 40), static_cast<uint32_t>(nearlyFull * 2));
    EXPECT_EQ(u32At(bytes, 4), static_cast<uint32_t>(nearlyFull * 2 + 36));
}

TEST_F(WaveRecorderTest, ARecorderDestroyedWithItsFileOpenWritesTheHeader)
{
    const auto path = root / "abandoned.wav";
    auto recorderAlone = std::make_unique<ug_wave_recorder>();
    // No engine builds this recorder, so its pins are added by hand in the order it expects: two
    // audio inputs, then the file name at index 2.
    for (int i = 0; i < 3; ++i)
        recorderAlone->AddPlug(new UPlug(recorderAlone.get(), DR_IN, i == 2 ? DT_TEXT : DT_AUDIO));
    recorderAlone->fileNameValue = path.wstring();
    recorderAlone->timeLimitValue = 0;
    // Reporting a change on the file name pin is what opens the file, so the values above must be
    // set first.
    recorderAlone->onSetPin(0, recorderAlone->GetPlug(2), ST_ONE_OFF);
    ASSERT_NE(recorderAlone->file, nullptr);

    // 700 samples are 1,400 bytes, which stay in the 2,048-byte buffer; the destructor has to
    // write them as well as the header.
    std::vector<float> samples(700, 0.5f);
    recorderAlone->leftBuffer = samples.data();
    recorderAlone->sub_process_to_file_mono(0, 700);
    recorderAlone.reset();

    const std::string bytes = readFile(path);
    ASSERT_EQ(bytes.size(), 44u + 1400u);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(u32At(bytes, 40), 1400u);
    EXPECT_EQ(static_cast<int16_t>(u16At(bytes, 44)), 16383);
}

TEST_F(WaveRecorderTest, RecordingAndFlushingAllocateNothing)
{
    start({(root / "quiet.wav").string(), 0, "0", true});
    engine->process(96); // the file opens here
    // Counting starts after the first block because opening the file may allocate.
    const long before = allocationsSoFar();
    for (int block = 0; block < 40; ++block)
        engine->process(96);
    EXPECT_EQ(allocationsSoFar(), before);
    // 41 blocks are 3,936 frames, but `framesWritten` moves only at a flush; the last 352 are
    // still in the buffer.
    EXPECT_EQ(recorder()->framesWritten, 3584); // seven flushes of 512 frames
}

// Under a real-time driver the file worker creates and writes the file from the ring: the same bytes as
// an offline run, completed by the time the engine is gone, with the same console line.
TEST_F(WaveRecorderTest, InARealTimeRunTheWorkerWritesTheSameFileAsAnOfflineRun)
{
    for (const int format : {0, 1})
    {
        SCOPED_TRACE(format);
        std::string files[2];
        for (const bool aside : {false, true})
        {
            realTime = aside;
            const std::string path = (root / ("take" + std::to_string(format) + (aside ? "-aside.wav" : ".wav"))).string();
            start({path, format, "0.5", true, "0.25", "-0.5"});
            // Drops the records of the run before, so the console line below can only come from
            // this one.
            records.clear();
            runUntil([&] { return engine->shell().fadeOutsCompleted > 0; });
            // The file is complete only once the engine is gone, so this must come before reading
            // it.
            engine.reset();
            files[aside ? 1 : 0] = readFile(path);
            if (aside)
            {
                const auto lines = modules_test::consoleLines(records);
                ASSERT_EQ(lines.size(), 1u);
                EXPECT_EQ(lines[0], L"Wave Recorder: Writing to file: " + Utf8ToWstring(path));
            }
        }
        // 0.5 s is 24,000 frames, less one. A stereo frame is 4 bytes as integers and 8 as floats.
        ASSERT_EQ(files[0].size(), 44u + 23999u * (format == 0 ? 4u : 8u));
        // Compared inside `EXPECT_TRUE` so that a mismatch doesn't print two large binary strings.
        EXPECT_TRUE(files[0] == files[1]) << "offline and real-time files differ";
    }
}

// A disk that falls behind by more than the ring: here a pipe nobody reads, so the worker waits in its
// write. The recording stops with a message and ends the run; nothing is dropped unseen.
TEST_F(WaveRecorderTest, InARealTimeRunARingOverflowIsReportedAndStopsTheRecording)
{
    realTime = true;
    const std::string path = (root / "slow.wav").string();
    // A named pipe without a reader holds the worker up for as long as the test needs, with no
    // slow disk.
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    start({path, 1, "0", true, "0.25", "-0.5"});
    runUntil([&] { return !modules_test::messageBoxTexts(records).empty(); });
    const auto messages = modules_test::messageBoxTexts(records);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], L"Wave Recorder : Recording stopped: the disk fell more than two seconds behind and the "
                           L"recording buffer overflowed; the file holds what came before");
    EXPECT_FALSE(recorder()->recording);
    EXPECT_EQ(engine->master().state(), MvAudioMaster::ShutdownRequested);
    // The ring held two seconds of stereo floats at 48 kHz when it overflowed.
    EXPECT_GE(recorder()->framesWritten, 2 * 48000 - 512);

    // A reader that drains the pipe lets the worker finish; the engine then goes.
    const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    std::vector<char> sink(1 << 16);
    std::atomic<bool> draining{true};
    // Draining needs its own thread because `engine.reset()` below blocks this one until the
    // worker has finished writing.
    std::thread drain([&] {
        while (draining.load())
        {
            // Zero or an error may only mean that nothing is there at the moment, so the loop
            // waits and tries again; only the flag ends it.
            if (::read(reader, sink.data(), sink.size()) <= 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    // The order matters: draining must go on until the engine is gone, or the worker could stay
    // stuck in its write. The thread is joined before the descriptor it reads is closed.
    engine.reset();
    draining.store(false);
    drain.join();
    ::close(reader);
}

TEST(WaveRecorderSamples, SixteenBitConversionTruncatesAndHoldsFullScaleSymmetric)
{
    EXPECT_EQ(ug_wave_recorder::toPcm16(0.0f), 0);
    // 0.99999 * 32767 is about 32766.67; rounding would give 32767, cutting gives 32766.
    EXPECT_EQ(ug_wave_recorder::toPcm16(0.99999f), 32766);
    EXPECT_EQ(ug_wave_recorder::toPcm16(-0.99999f), -32766);
    EXPECT_EQ(ug_wave_recorder::toPcm16(std::numeric_limits<float>::infinity()), 32767);
    EXPECT_EQ(ug_wave_recorder::toPcm16(-std::numeric_limits<float>::infinity()), -32767);
    // Every ordered comparison with NaN is false, so the result hangs on how the clamp is written.
    // This pins it to the lower limit; converting NaN itself to an integer would be undefined.
    EXPECT_EQ(ug_wave_recorder::toPcm16(std::numeric_limits<float>::quiet_NaN()), -32767);
}

} // namespace
