// The JUCE MIDI driver over MIDI devices in memory: its device list, which
// devices Setup opens and what it reports, input timing, when the sender thread
// sends the output and the order in which Stop closes everything.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "fake_midi_ports.h"
#include "frontend-juce/drivers/IO_Juce.h"
#include "frontend-juce/drivers/MidiDriverJuce.h"

namespace
{
using namespace juce_driver_test;

struct Received
{
    long timeMs;
    std::vector<unsigned char> bytes;
};

// Runs the driver on a MidiWorld with three inputs and two outputs. Some identifiers begin with
// another one (A and AB, B and BC), so selecting by a part of the id would open the wrong device
// and show in the log. The driver is the last member and so is destroyed first, while the world
// and the lists its callbacks write to still exist.
class JuceMidi : public ::testing::Test
{
protected:
    JuceMidi()
    {
        world.inputs = {{"Keys", "A"}, {"Keys Two", "AB"}, {"Pads", "P"}};
        world.outputs = {{"Synth", "B"}, {"Synth Two", "BC"}};
        // FakeOutput keeps only what fits the reserved space. A message takes 8 bytes in the ring
        // besides its own, so ringBytes / 8 is more than the ring can hold at once.
        world.sent.reserve(MidiDriverJuce::ringBytes / 8);
        driver.SetErrorCallback([this](const wchar_t* text) { errors.emplace_back(text); });
    }

    ::MidiInputCallback recorder()
    {
        return [this](long timeMs, int size, unsigned char* bytes) {
            // Copies the bytes, so the record does not depend on the driver's buffer after the
            // callback returns.
            received.push_back({timeMs, std::vector<unsigned char>(bytes, bytes + size)});
        };
    }

    /// Waits (30 s at most) until the output has sent `count` messages; what it sent.
    std::vector<MidiWorld::Sent> sentOnce(size_t count)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // The sender works on its own thread, so this polls. After the deadline it returns what
        // there is, and the caller's size check fails instead of the test hanging.
        while (world.sentSoFar().size() < count && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return world.sentSoFar();
    }

    std::vector<std::string> opened() const
    {
        std::vector<std::string> lines;
        // rfind with position 0 matches only at the beginning of the line, so start, stop and
        // delete entries are left out. Failed attempts are included, since the ports log an open
        // before they decide it.
        for (const std::string& line : world.log)
            if (line.rfind("open ", 0) == 0)
                lines.push_back(line);
        return lines;
    }

    MidiWorld world;
    std::vector<std::wstring> errors;
    std::vector<Received> received;
    MidiDriverJuce driver{std::make_unique<FakeMidiPorts>(world)};
};

TEST_F(JuceMidi, ListsInputsThenOutputsAndOpensNothing)
{
    const std::vector<driverInfo> list = driver.GetDriverList();
    // The index starts again at 0 for the outputs, so it identifies a device only together with
    // the direction. The id is a prefix for the direction followed by JUCE's identifier.
    const std::vector<std::tuple<int, std::string, std::string, bool>> expected = {
        {0, "VX:MIDIIN:A", "Keys", false},     {1, "VX:MIDIIN:AB", "Keys Two", false},
        {2, "VX:MIDIIN:P", "Pads", false},     {0, "VX:MIDIOUT:B", "Synth", true},
        {1, "VX:MIDIOUT:BC", "Synth Two", true},
    };
    ASSERT_EQ(list.size(), expected.size());
    for (size_t i = 0; i < list.size(); ++i)
        EXPECT_EQ(std::tie(list[i].index, list[i].id, list[i].name, list[i].isOutput), expected[i]);
    // Listing must not even try to open a device, as an attempt would be logged.
    EXPECT_TRUE(world.log.empty());

    world.inputs.pop_back();
    EXPECT_EQ(driver.GetDriverList().size(), expected.size() - 1) << "asked afresh every time";
}

TEST_F(JuceMidi, SetupOpensTheSelectedDevices)
{
    struct Case
    {
        const char* what;
        std::string inputs, output;
        bool withCallback;
        std::vector<std::string> opened;
        bool inOpen, outOpen;
    };
    // An empty input selection means every input, while several ids are separated by line feeds.
    // The second row would also open AB if ids were matched by their beginnings, and the fourth
    // would open an output if the bare prefix were enough.
    const Case cases[] = {
        {"empty selection: every input", "", "VX:MIDIOUT:B", true,
         {"open in A", "open in AB", "open in P", "open out B"}, true, true},
        {"whole ids only", "VX:MIDIIN:A\nVX:MIDIIN:P", "VX:MIDIOUT:BC", true,
         {"open in A", "open in P", "open out BC"}, true, true},
        {"no callback: no input", "", "VX:MIDIOUT:B", false, {"open out B"}, false, true},
        {"no exact output", "VX:MIDIIN:AB", "VX:MIDIOUT:", true, {"open in AB"}, true, false},
        {"a device no longer there", "VX:MIDIIN:Gone", "VX:MIDIOUT:Gone", true, {}, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Drops the lines of the previous row, whose opens would otherwise be counted again.
        world.log.clear();
        EXPECT_EQ(driver.Setup(c.inputs, c.output, nullptr, c.withCallback ? recorder() : ::MidiInputCallback()), 0);
        EXPECT_EQ(opened(), c.opened);
        EXPECT_EQ(driver.IsMidiInOpen(), c.inOpen);
        EXPECT_EQ(driver.IsMidiOutInUse(), c.outOpen);
        // A selected device that is gone is passed over without a message; only a listed device
        // that fails to open is reported.
        EXPECT_TRUE(errors.empty());
        driver.Stop();
    }
}

TEST_F(JuceMidi, FailuresAreReportedAndTheRestStillOpens)
{
    // The device stays in the list, so the driver tries it and gets a null port, unlike one that
    // was unplugged.
    world.inputs[0].opens = false;
    world.outputs[0].opens = false;
    EXPECT_EQ(driver.Setup("", "VX:MIDIOUT:B", nullptr, recorder()), 0);
    EXPECT_EQ(errors, (std::vector<std::wstring>{L"JUCE MIDI: could not open input 'Keys'",
                                                 L"JUCE MIDI: could not open output 'Synth'"}));
    EXPECT_EQ(opened(), (std::vector<std::string>{"open in A", "open in AB", "open in P", "open out B"}));
    // One working input is enough to count as open: AB and P opened although A did not.
    EXPECT_TRUE(driver.IsMidiInOpen());
    EXPECT_FALSE(driver.IsMidiOutInUse());
}

TEST_F(JuceMidi, TakesItsTimingFromTheAudioDriver)
{
    EXPECT_EQ(driver.GetBufferSwitchPeriod(), 512);
    IO_Juce audio; // 512 frames at 44100 Hz until a device is open
    driver.Setup("", "", &audio, recorder());
    // 512 frames at 44100 Hz last 11.6 ms, of which the whole milliseconds count. Without an audio
    // driver, below, the correction is 0.
    EXPECT_EQ(driver.GetMidiTimeCorrection(), 11);
    EXPECT_EQ(driver.GetBufferSwitchPeriod(), 512);
    driver.Setup("", "", nullptr, recorder());
    EXPECT_EQ(driver.GetMidiTimeCorrection(), 0);
}

TEST_F(JuceMidi, InputIsDeliveredWhileStartedAndTimedFromTheStart)
{
    driver.Setup("VX:MIDIIN:A", "", nullptr, recorder());
    // The driver itself is the callback given to the port, which is why the test can call its
    // handler directly.
    ASSERT_EQ(world.callback, &driver);
    const auto noteOn = [](double stampSeconds) {
        return juce::MidiMessage(0x90, 60, 100, stampSeconds);
    };
    driver.handleIncomingMidiMessage(nullptr, noteOn(1.0));
    EXPECT_TRUE(received.empty()) << "nothing before StartStreams";

    int startOffset = -1;
    // The start is passed as 30 ms in the past, so the offset that comes back is at least 30, plus
    // whatever time the call took.
    driver.StartStreams(std::chrono::steady_clock::now() - std::chrono::milliseconds(30), startOffset);
    EXPECT_GE(startOffset, 30);
    EXPECT_EQ(world.log.back(), "start in A");
    const double start = driver.startMs();
    // JUCE stamps messages in seconds, while the driver reports milliseconds from its start: 12.75
    // ms after it is delivered as 12, and 5 ms before it as 0 instead of a negative time.
    driver.handleIncomingMidiMessage(nullptr, noteOn((start + 12.75) / 1000.0));
    driver.handleIncomingMidiMessage(nullptr, noteOn((start - 5.0) / 1000.0));
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].timeMs, 12);
    EXPECT_EQ(received[0].bytes, (std::vector<unsigned char>{0x90, 60, 100}));
    EXPECT_EQ(received[1].timeMs, 0);

    // Stop must end delivery even for a direct call to the handler, as a device thread may still
    // be in the middle of one.
    driver.Stop();
    driver.handleIncomingMidiMessage(nullptr, noteOn((start + 50.0) / 1000.0));
    EXPECT_EQ(received.size(), 2u) << "nothing after Stop";
}

TEST_F(JuceMidi, OutputIsHandedOverAtTheBufferSwitchAndSentAtItsTime)
{
    driver.Setup("", "VX:MIDIOUT:B", nullptr, recorder());
    int offset = 0, correction = 0, inputDelay = 0, startOffset = 0;
    driver.TimeSync(3, 10, offset, correction, inputDelay, startOffset); // correction becomes 20
    EXPECT_EQ(correction, 20);
    // Comes to 8.
    EXPECT_EQ(inputDelay, 10 + 0 - 3 + 1);
    driver.StartStreams(std::chrono::steady_clock::now(), startOffset);

    const unsigned char noteOn[3] = {0x90, 64, 90};
    const unsigned char noteOff[3] = {0x80, 64, 0};
    const unsigned char sysex[12] = {0xF0, 0x7E, 0x7F, 0x06, 0x01, 1, 2, 3, 4, 5, 6, 0xF7};
    driver.Output(5, 3, noteOn);
    // With the correction its time is -40 + 20 = -20, so it is already due when handed over and
    // overtakes the note queued before it.
    driver.Output(-40, 3, noteOff); // before the start: sent at once
    driver.Output(5, 12, sysex);
    // Gives the sender thread time to send too early, if it were going to.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(world.sentSoFar().empty()) << "nothing leaves before the buffer switch";
    driver.PlayBuffer(0);

    const auto sent = sentOnce(3);
    ASSERT_EQ(sent.size(), 3u);
    // In time order; equal times keep the order they came in.
    EXPECT_EQ(sent[0].bytes, (std::vector<unsigned char>(noteOff, noteOff + 3)));
    EXPECT_EQ(sent[1].bytes, (std::vector<unsigned char>(noteOn, noteOn + 3)));
    EXPECT_EQ(sent[2].bytes, (std::vector<unsigned char>(sysex, sysex + 12)));
    // Time 5 plus the correction of 20: never before 25 ms after the start.
    EXPECT_GE(sent[1].atMs - driver.startMs(), 25.0);

    driver.Stop();
    driver.Output(5, 3, noteOn); // no output open: not kept
    driver.Setup("", "VX:MIDIOUT:B", nullptr, recorder());
    // Anything kept from the Output call made while closed would be handed over here and raise the
    // count above 3.
    driver.PlayBuffer(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(world.sentSoFar().size(), 3u);
    driver.Stop();
}

TEST_F(JuceMidi, AFullRingDropsAndCountsWhatDoesNotFit)
{
    driver.Setup("", "VX:MIDIOUT:B", nullptr, recorder());
    const unsigned char noteOn[3] = {0x90, 64, 90};
    // Never handed over, so the sender takes nothing out: the ring fills.
    const int fits = MidiDriverJuce::ringBytes / (8 + 3);
    for (int i = 0; i < fits + 10; ++i)
        driver.Output(0, 3, noteOn);
    // The ten messages beyond the capacity are the newest ones; those already in the ring stay and
    // all go out after the buffer switch.
    EXPECT_EQ(driver.droppedOutput(), 10);
    driver.PlayBuffer(0);
    EXPECT_EQ(sentOnce(static_cast<size_t>(fits)).size(), static_cast<size_t>(fits));
    driver.Stop();
}

TEST_F(JuceMidi, StopClosesInputsThenTheOutputInOrder)
{
    driver.Setup("VX:MIDIIN:A\nVX:MIDIIN:P", "VX:MIDIOUT:B", nullptr, recorder());
    EXPECT_EQ(world.log.back(), "open out B");
    int startOffset = 0;
    driver.StartStreams(std::chrono::steady_clock::now(), startOffset);
    // Forgets the opens and starts so that the comparison below sees only what Stop does.
    world.log.clear();
    EXPECT_EQ(driver.Stop(), 0);
    // All inputs are stopped before the first is deleted, and the output goes last.
    EXPECT_EQ(world.log, (std::vector<std::string>{"stop in A", "stop in P", "delete in A", "delete in P",
                                                   "delete out B"}));
    EXPECT_FALSE(driver.IsMidiOutInUse());
    EXPECT_FALSE(driver.IsMidiInOpen());
    world.log.clear();
    // A second Stop finds nothing open and must succeed without touching a port.
    EXPECT_EQ(driver.Stop(), 0);
    EXPECT_TRUE(world.log.empty());
}
} // namespace
