// The I/O manager between one run, its audio driver and the MIDI driver.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "engine/AudioDriverClient.h"
#include "engine/IMidiDriver.h"
#include "engine/IO_base.h"
#include "engine/ISpecialIoModuleMidi.h"
#include "engine/MidiBuffer3.h"
#include "engine/UIoManager.h"
#include "foundation/conversion.h"

namespace
{
// Counts the blocks that reach the runtime and never reports that processing is complete, so a run
// ends only through the driver or the manager.
class Client : public AudioDriverClient
{
public:
    void process(int, const float**, float**, int, int) noexcept override { ++blocks; }
    bool isProcessingComplete() override { return false; }
    void DoAsyncRestart() override {}
    void DoImmediateRestart() override {}
    int blocks = 0;
};

// A driver whose answers a test sets and whose Render renders a fixed number of blocks.
class FakeDriver : public IO_base
{
public:
    void MakeDriverList() override {}
    int getSampleRate() override { return rate; }
    int getBufferSize() override { return buffer; }
    int getLatency_ms() override { return latency; }
    int getOffsetMs() override { return offset; }
    bool Prepare(const std::wstring& deviceId, bool wantInput, bool wantOutput) override
    {
        // The arguments are noted before the outcome is decided, so a test can also see them for a
        // refused device.
        prepared = {deviceId, wantInput, wantOutput};
        IO_base::Prepare(deviceId, wantInput, wantOutput);
        // The text is set after the base class has prepared, and it is what the manager is
        // expected to report.
        if (!prepareSucceeds)
            setErrorText(L"device busy");
        return prepareSucceeds;
    }
    bool StartStream() override
    {
        ++streamStarts;
        if (!startSucceeds)
            setErrorText(L"stream refused");
        return startSucceeds;
    }
    void Render() override
    {
        ++renders;
        // Blocks are rendered directly inside this call, so a test can check results as soon as
        // Render returns. An error raised during a block ends the loop before the next one.
        for (int i = 0; i < blocksToRender && !hasError(); ++i)
            RenderBlock(buffer);
    }
    // Stop and Cleanup append to one string, which lets a test check their order as well as their
    // number.
    void Stop() override { calls += "stop "; }
    void Cleanup() override { calls += "cleanup "; }

    int rate = 48000;
    int buffer = 96;
    int latency = 12;
    int offset = 0;
    bool prepareSucceeds = true;
    bool startSucceeds = true;
    int blocksToRender = 0;
    int streamStarts = 0;
    int renders = 0;
    std::string calls;
    std::tuple<std::wstring, bool, bool> prepared;
};

// Plays the MIDI side: it records what the manager passes in and answers with values a test can
// set beforehand. The stored callbacks let a test act as the device and deliver input or an error
// at a chosen moment.
class FakeMidiDriver : public IMidiDriver
{
public:
    std::vector<driverInfo> GetDriverList() override { return {}; }
    int Setup(const std::string& inputs, const std::string& output, IO_base* audioDriver,
              MidiInputCallback onInput) override
    {
        setupInputs = inputs;
        setupOutput = output;
        setupDriver = audioDriver;
        // Left empty when the manager wants no input, which tests use to tell the two cases apart.
        input = std::move(onInput);
        return setupResult;
    }
    int Stop() override
    {
        ++stops;
        return 0;
    }
    void Output(int timeMs, int size, const unsigned char* bytes) override
    {
        // The bytes are copied, so the record stays valid after the caller's buffer is gone.
        outputs.push_back({timeMs, std::vector<unsigned char>(bytes, bytes + size)});
    }
    void StartStreams(std::chrono::steady_clock::time_point, int& startOffsetMs) override
    {
        ++streamStarts;
        startOffsetMs = 3;
    }
    void PlayBuffer(unsigned int nowMs) override { flushes.push_back(nowMs); }
    void TimeSync(int driverOffsetMs, int latencyMs, int& outputOffsetMs, int& correctionMs, int& inputOffsetMs,
                  int&) override
    {
        // Keeps the offset and latency the manager passed in. The input offset handed back is the
        // test's own value, which the manager then has to apply to incoming MIDI.
        syncs.emplace_back(driverOffsetMs, latencyMs);
        outputOffsetMs = 0;
        correctionMs = 0;
        inputOffsetMs = nextInputOffset;
    }
    bool IsMidiOutInUse() const override { return false; }
    bool IsMidiInOpen() const override { return inputOpen; }
    int GetBufferSwitchPeriod() const override { return switchPeriod; }
    int GetMidiTimeCorrection() const override { return 0; }
    void SetErrorCallback(std::function<void(const wchar_t*)> onError) override { error = std::move(onError); }

    int setupResult = 0;
    bool inputOpen = true;
    int switchPeriod = 192;
    int nextInputOffset = 0;
    std::string setupInputs;
    std::string setupOutput;
    IO_base* setupDriver = nullptr;
    MidiInputCallback input;
    std::function<void(const wchar_t*)> error;
    int stops = 0;
    int streamStarts = 0;
    std::vector<std::pair<int, std::vector<unsigned char>>> outputs;
    std::vector<unsigned> flushes;
    std::vector<std::pair<int, int>> syncs;
};

// Offers a real ring buffer, so a test can read back exactly what the manager wrote.
struct FakeMidiIn : ISpecialIoModuleMidiIn
{
    MidiBuffer3* midiInputBuffer() noexcept override { return &ring; }
    MidiBuffer3 ring;
};

// Keeps the function the manager installs; calling it stands for the module sending MIDI.
struct FakeMidiOut : ISpecialIoModuleMidiOut
{
    void setMidiOutputFunction(MidiOutputFunction output) override { send = std::move(output); }
    MidiOutputFunction send;
};

// Does nothing beyond having the audio input type, which is all that registration needs to tell it
// apart.
struct FakeSoundIn : ISpecialIoModuleAudioIn
{
    void setIoBuffers(const float* const*, int) noexcept override {}
    void sendMidi(int64_t, const uint8_t*, int) noexcept override {}
    void setInputSilent(int, bool) noexcept override {}
    int getAudioInputCount() override { return 0; }
    bool wantsMidi() override { return false; }
    void setMpeMode(int32_t) noexcept override {}
};

struct FakeSoundOut : ISpecialIoModuleAudioOut
{
    void setIoBuffers(float* const*, int) noexcept override {}
    int getAudioOutputCount() override { return 0; }
    bool sendsMidi() override { return false; }
    void* getMidiOutputBuffer() override { return nullptr; }
    void startFade(bool) noexcept override {}
    uint64_t getSilenceFlags(int, int) noexcept override { return 0; }
    int getOverallPluginLatencySamples() override { return 0; }
};

// Shares one manager, its fakes and the list of reported messages. Tests choose the fakes' answers
// first, add MIDI if they need it, and then initialise.
struct ManagerFixture : ::testing::Test
{
    ManagerFixture()
    {
        manager.setErrorCallback([this](const wchar_t* text) { messages.emplace_back(text); });
    }
    void withMidi() { manager.setMidiDriver(&midi, "out:1", "in:1\nin:2"); }
    // Asks for input but no output, so the two flags differ and a mix-up between them would show
    // in the prepared tuple.
    bool initialise(const std::wstring& id = L"dev:0") { return manager.Initialise(&client, &driver, id, true, false); }

    FakeDriver driver;
    FakeMidiDriver midi;
    Client client;
    std::vector<std::wstring> messages;
    UIoManager manager; // last: destroyed first, while the fakes still exist
};
} // namespace

TEST(IoManager, WithoutADriverNothingStartsAndTheMessageNamesTheDevice)
{
    // An empty device id is reported under the name of the default driver; another id appears in
    // the message as given.
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"", L"Audio Driver not Available : Default DirectSound Driver"},
        {L"PipeWire:default", L"Audio Driver not Available : PipeWire:default"},
    };
    for (const auto& [id, text] : cases)
    {
        std::vector<std::wstring> messages;
        UIoManager manager;
        manager.setErrorCallback([&](const wchar_t* message) { messages.emplace_back(message); });
        Client client;
        // The null driver stands for a device id that no driver could be found for.
        EXPECT_FALSE(manager.Initialise(&client, nullptr, id, false, true));
        EXPECT_EQ(messages, std::vector<std::wstring>{text});
    }
}

TEST_F(ManagerFixture, InitialiseBindsTheRuntimeAndPreparesTheDevice)
{
    ASSERT_TRUE(initialise());
    // The driver needs both links: the client to render into and the manager it reports to.
    EXPECT_EQ(driver.client(), &client);
    EXPECT_EQ(driver.ioManager(), &manager);
    EXPECT_EQ(driver.prepared, std::make_tuple(std::wstring(L"dev:0"), true, false));
    EXPECT_TRUE(manager.prepared());
}

TEST_F(ManagerFixture, ARefusedDeviceReportsTheDriversTextAndSetsItsErrorFlag)
{
    driver.prepareSucceeds = false;
    EXPECT_FALSE(initialise());
    EXPECT_EQ(messages, std::vector<std::wstring>{L"device busy"});
    EXPECT_TRUE(driver.hasError());
    EXPECT_FALSE(manager.prepared());
}

TEST_F(ManagerFixture, DestructionStopsAPreparedDriverThenReleasesIt)
{
    {
        // A separate manager in its own scope, so that its destructor runs before the checks
        // below.
        UIoManager run;
        ASSERT_TRUE(run.Initialise(&client, &driver, L"dev:0", false, true));
    }
    EXPECT_EQ(driver.calls, "stop cleanup ");
    EXPECT_EQ(driver.ioManager(), nullptr);

    // The same driver is used again, so the calls of the first half must not count in the second.
    driver.calls.clear();
    driver.prepareSucceeds = false;
    {
        UIoManager refused;
        EXPECT_FALSE(refused.Initialise(&client, &driver, L"dev:0", false, true));
    }
    EXPECT_EQ(driver.calls, "cleanup ") << "a device that never opened is not stopped";
}

TEST(IoManager, TimeSyncPeriodIsAQuarterSecondInWholeBuffers)
{
    // A quarter second is 11,025 samples, which holds 114 whole buffers of 96, or 10,944 samples.
    EXPECT_EQ(UIoManager::CalcTimeSyncPeriod(44100, 96), 10944);
    // Here a quarter second is 12,000 samples; 23 buffers of 512 fit, giving 11,776.
    EXPECT_EQ(UIoManager::CalcTimeSyncPeriod(48000, 512), 11776);
    EXPECT_EQ(UIoManager::CalcTimeSyncPeriod(44100, 20000), 20000) << "at least one buffer";
    EXPECT_EQ(UIoManager::CalcTimeSyncPeriod(44100, 0), 11025) << "a buffer of nothing counts as one sample";
}

TEST_F(ManagerFixture, TheSmoothedDriverOffsetCreepsAndJumps)
{
    driver.buffer = 96;
    // With a sync due in every block, each RenderBlock call below moves the smoothed offset by one
    // step.
    driver.rate = 384; // a period of one buffer: 96 / 4 cut to one buffer
    withMidi();
    ASSERT_TRUE(initialise());
    driver.blocksToRender = 1;
    manager.Render();
    ASSERT_EQ(manager.timeSyncPeriod(), 96);

    driver.offset = 5;
    // The driver reports 5 at once, but the smoothed value moves towards it by only 1 ms per sync.
    for (int expected : {1, 2, 3})
    {
        manager.RenderBlock(96, nullptr, nullptr, 0, 0);
        EXPECT_EQ(manager.smoothedDriverOffset(), expected);
    }
    // From 3 to 40 is a gap of 37 ms, beyond the creeping range, so the value is taken over in one
    // go.
    driver.offset = 40;
    manager.RenderBlock(96, nullptr, nullptr, 0, 0);
    EXPECT_EQ(manager.smoothedDriverOffset(), 40) << "20 ms or more apart: jump";
    // From 40 to 39 the gap is 1 ms, so a single downward step already reaches the target.
    driver.offset = 39;
    manager.RenderBlock(96, nullptr, nullptr, 0, 0);
    EXPECT_EQ(manager.smoothedDriverOffset(), 39);
    ASSERT_FALSE(midi.syncs.empty());
    EXPECT_EQ(midi.syncs.back(), std::make_pair(39, 12)) << "the MIDI driver gets the smoothed offset and latency";
}

TEST_F(ManagerFixture, MidiOutputIsFlushedFromTheFirstSampleOn)
{
    withMidi();
    ASSERT_TRUE(initialise());
    // Five blocks of 96 samples start at 0, 96, 192, 288 and 384; the flush period of 192 falls
    // exactly on every second one.
    driver.blocksToRender = 5; // 0 … 480
    manager.Render();
    EXPECT_EQ(client.blocks, 5);
    // Flushes at 0, 192 and 384 samples: 0, 4 and 8 ms at 48 kHz.
    EXPECT_EQ(midi.flushes, (std::vector<unsigned>{0, 4, 8}));
    EXPECT_EQ(midi.setupInputs, "in:1\nin:2");
    EXPECT_EQ(midi.setupOutput, "out:1");
    EXPECT_EQ(midi.setupDriver, &driver);
    EXPECT_EQ(midi.streamStarts, 1);
}

TEST_F(ManagerFixture, AFlushPeriodOffTheBlockGridStillFlushes)
{
    withMidi();
    // The flush due at 100 runs in the block at 192. The next is then due at 292, just after the
    // block at 288, so it runs at 384; flush times are 0, 4 and 8 ms.
    midi.switchPeriod = 100;
    ASSERT_TRUE(initialise());
    driver.blocksToRender = 5; // block starts 0, 96, 192, 288, 384
    manager.Render();
    // Due at 0, then 100 after each flush: run at the first block start at or after that (192, then 384).
    EXPECT_EQ(midi.flushes, (std::vector<unsigned>{0, 4, 8})) << "a job whose time was passed still runs";
}

TEST_F(ManagerFixture, MidiInputGetsACallbackOnlyWithAMidiInModule)
{
    withMidi();
    ASSERT_TRUE(initialise());
    // The driver renders no blocks here, so this call only carries out the start-up, including the
    // MIDI set-up.
    manager.Render();
    EXPECT_FALSE(midi.input) << "no MIDI-In module: no input wanted";

    // Declared before the second manager, so the module outlives the manager that holds a pointer
    // to it.
    FakeMidiIn midiIn;
    UIoManager second;
    second.setMidiDriver(&midi, "", "in:1");
    ASSERT_TRUE(second.Initialise(&client, &driver, L"dev:0", false, true));
    // The result is 1 for MIDI modules, while audio modules and null give 0 in the tests below.
    EXPECT_EQ(second.RegisterIoModule(&midiIn), 1);
    second.Render();
    ASSERT_TRUE(midi.input);
    unsigned char note[3] = {0x90, 64, 90};
    // Calls the stored callback as the MIDI device would, with a time in milliseconds that the
    // manager converts to samples.
    midi.input(1500, 3, note);
    MidiBuffer3::Record record;
    ASSERT_TRUE(midiIn.ring.Peek(record));
    EXPECT_EQ(record.time, 72000) << "1,500 ms at 48 kHz";
    EXPECT_EQ(record.size, 3);
}

TEST_F(ManagerFixture, MidiInputTimesIncludeTheInputOffsetOfTheLastSync)
{
    driver.rate = 384; // time sync every block
    withMidi();
    // Must be set before rendering, because the manager picks the offset up during a time sync.
    midi.nextInputOffset = 250;
    FakeMidiIn midiIn;
    ASSERT_TRUE(initialise());
    manager.RegisterIoModule(&midiIn);
    // At this rate a quarter second is 96 samples, one buffer, so two blocks are enough for a sync
    // to hand over the offset.
    driver.blocksToRender = 2;
    manager.Render();
    unsigned char note[3] = {0x80, 64, 0};
    manager.OnMidiData(1000, 3, note);
    MidiBuffer3::Record record;
    ASSERT_TRUE(midiIn.ring.Peek(record));
    // The expected time is the message's 1,000 ms plus the 250 ms offset, converted at 384 Hz: 480
    // samples.
    EXPECT_EQ(record.time, msToSamples(1250, 384));
}

TEST_F(ManagerFixture, MidiInputWithoutAModuleIsDropped)
{
    ASSERT_TRUE(initialise());
    unsigned char note[3] = {0x90, 1, 1};
    manager.OnMidiData(10, 3, note); // nothing to write into, nothing to crash
    FakeMidiIn midiIn;
    manager.RegisterIoModule(&midiIn);
    // The module was registered just before and nothing has been written to it, so an empty ring
    // afterwards shows that the rebuild dropped the pointer.
    manager.OnRebuildDsp();
    manager.OnMidiData(10, 3, note);
    MidiBuffer3::Record record;
    EXPECT_FALSE(midiIn.ring.Peek(record)) << "a rebuild forgets the module";
}

TEST_F(ManagerFixture, LiveModulesAreAdmittedOnceEach)
{
    ASSERT_TRUE(initialise());
    FakeSoundIn in1, in2;
    FakeSoundOut out1, out2;
    FakeMidiIn midi1, midi2;

    EXPECT_EQ(manager.RegisterIoModule(nullptr), 0);
    EXPECT_EQ(manager.RegisterIoModule(&in1), 0);
    EXPECT_EQ(manager.RegisterIoModule(&in2), 0);
    // Comparing the whole list also proves that null and the first input were accepted without a
    // message.
    EXPECT_EQ(messages, std::vector<std::wstring>{L"You can't use more than 1 Sound In Module, please delete one."});
    EXPECT_FALSE(driver.hasError()) << "a second input only warns";

    EXPECT_EQ(manager.RegisterIoModule(&midi1), 1);
    EXPECT_EQ(manager.RegisterIoModule(&midi2), 1);
    EXPECT_EQ(messages.back(), L"You can't use more than 1 Live MIDI In Module, please delete one.");
    EXPECT_EQ(manager.midiInModule(), &midi1) << "the first one stays";

    EXPECT_EQ(manager.RegisterIoModule(&out1), 0);
    // Checked between the two outputs, so the error flag found later can only come from the second
    // one.
    EXPECT_FALSE(driver.hasError());
    EXPECT_EQ(manager.RegisterIoModule(&out2), 0);
    EXPECT_EQ(messages.back(), L"You have more than 1 Live Audio Out Module, delete all but one.");
    EXPECT_TRUE(driver.hasError()) << "a second output ends the run";
    // One message for each duplicate: sound input, MIDI input and sound output.
    EXPECT_EQ(messages.size(), 3u);

    // A rebuild empties all three places, so the modules of the next graph can register without
    // being taken for duplicates.
    manager.OnRebuildDsp();
    EXPECT_FALSE(manager.soundInRegistered());
    EXPECT_FALSE(manager.soundOutRegistered());
    EXPECT_EQ(manager.midiInModule(), nullptr);
}

TEST_F(ManagerFixture, MidiOutModulesSendThroughTheMidiDriverInMilliseconds)
{
    withMidi();
    ASSERT_TRUE(initialise());
    FakeMidiOut out1, out2;
    EXPECT_EQ(manager.RegisterIoModule(&out1), 1);
    // Unlike the live input and audio modules, a second MIDI output is admitted, and each gets its
    // own send function.
    EXPECT_EQ(manager.RegisterIoModule(&out2), 1) << "any number of them";
    ASSERT_TRUE(out1.send);
    const unsigned char note[3] = {0x90, 60, 127};
    // Modules give times in samples and the driver takes milliseconds: at 48 kHz, 4,800 samples
    // are 100 ms and 48,000 are 1,000 ms.
    out1.send(4800, 3, note);
    out2.send(48000, 3, note);
    ASSERT_EQ(midi.outputs.size(), 2u);
    EXPECT_EQ(midi.outputs[0].first, 100);
    EXPECT_EQ(midi.outputs[1].first, 1000);
    EXPECT_EQ(midi.outputs[0].second, std::vector<unsigned char>(note, note + 3));
}

TEST_F(ManagerFixture, FailuresToStartEndTheRun)
{
    withMidi();
    // A result other than zero counts as failure. Initialise still succeeds below, because the
    // MIDI set-up belongs to Render.
    midi.setupResult = 5;
    ASSERT_TRUE(initialise());
    driver.blocksToRender = 3;
    manager.Render();
    EXPECT_TRUE(driver.hasError()) << "MIDI set-up failed";
    EXPECT_EQ(driver.renders, 0);
    // No stream start either, which shows that MIDI is set up before the audio stream is started.
    EXPECT_EQ(driver.streamStarts, 0);

    // A fresh driver is needed, as the first one already carries its error flag. It is declared
    // before its manager and so outlives it.
    FakeDriver other;
    other.startSucceeds = false;
    other.blocksToRender = 3;
    UIoManager refused;
    std::vector<std::wstring> texts;
    // The fixture's callback belongs to its own manager, so this one needs a list of its own.
    refused.setErrorCallback([&](const wchar_t* text) { texts.emplace_back(text); });
    ASSERT_TRUE(refused.Initialise(&client, &other, L"x", false, true));
    refused.Render();
    EXPECT_TRUE(other.hasError());
    // Blocks were requested, yet Render of the driver is never reached once the stream is refused.
    EXPECT_EQ(other.renders, 0);
    EXPECT_EQ(texts, std::vector<std::wstring>{L"stream refused"});
}

TEST_F(ManagerFixture, MidiDriverErrorsReachTheErrorCallback)
{
    withMidi();
    ASSERT_TRUE(initialise());
    manager.Render();
    // By the end of Render the manager must have given the MIDI driver a callback; calling it
    // stands for a failure during the run.
    ASSERT_TRUE(midi.error);
    midi.error(L"port vanished");
    EXPECT_EQ(messages.back(), L"port vanished");
}

TEST_F(ManagerFixture, StopStopsBothDrivers)
{
    withMidi();
    ASSERT_TRUE(initialise());
    manager.Render();
    manager.Stop();
    // Only a stop is recorded: cleaning up is left to the manager's destruction.
    EXPECT_EQ(driver.calls, "stop ");
    EXPECT_EQ(midi.stops, 1);
    // After an explicit stop the manager no longer counts as prepared, the state in which
    // destruction does not stop a driver.
    EXPECT_FALSE(manager.prepared());
}
