// The ALSA sequencer MIDI driver against a stand-in sequencer: device list,
// set-up and its reports, output scheduling, time sync and the reader thread.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/IO_base.h"
#include "fake_sequencer.h"
#include "foundation/conversion.h"
#include "frontend-wayland/MidiDriverAlsa.h"

namespace
{
using fake_seq::readCaps;
using fake_seq::writeCaps;

SequencerPort port(int client, int number, const char* clientName, const char* portName, unsigned caps)
{
    return SequencerPort{client, number, clientName, portName, caps};
}

/// An audio driver that only answers the two questions Setup asks.
class LatencyDriver : public IO_base
{
public:
    void MakeDriverList() override {}
    int getSampleRate() override { return 48000; }
    // The set-up test reads this 480 back from GetBufferSwitchPeriod, in place of the 512 the
    // driver answers before Setup.
    int getBufferSize() override { return 480; }
    // Setup takes this as the time correction in milliseconds, so a message meant for 1234 ms is
    // expected on the queue at 1271 ms.
    int getLatency_ms() override { return 37; }
    void Render() override {}
};

class AlsaMidi : public ::testing::Test
{
protected:
    AlsaMidi()
    {
        seq.ports = {port(0, 0, "System", "Timer", readCaps),
                     port(14, 0, "Midi Through", "Midi Through Port-0", readCaps | writeCaps),
                     port(20, 0, "Keys", "Keys MIDI 1", readCaps),
                     port(20, 1, "Keys", "Keys MIDI 2", readCaps),
                     port(20, 10, "Keys", "Keys MIDI 11", readCaps),
                     port(20, 2, "Keys", "Hidden", readCaps | SND_SEQ_PORT_CAP_NO_EXPORT),
                     port(24, 0, "Synth", "Synth In", writeCaps),
                     port(128, 0, "Morvalent", "input", readCaps | writeCaps)};
        driver.SetErrorCallback([this](const wchar_t* text) { errors.emplace_back(text); });
    }

    // The returned callback keeps a reference, so the vector must outlive the run it is given to.
    // It appends without a lock, which suits the tests that use it because none of them pushes an
    // event. The reader test, which does push, brings its own locked callback.
    static MidiInputCallback recordInto(std::vector<std::vector<unsigned char>>& into)
    {
        return [&into](long, int size, unsigned char* bytes) { into.emplace_back(bytes, bytes + size); };
    }

    // Declared before the driver because the opener captures this object's address and every
    // handle writes into it on closing. Members are destroyed in reverse order, so the driver goes
    // first.
    fake_seq::Sequencer seq;
    MidiDriverAlsa driver{seq.opener()};
    std::vector<std::wstring> errors;
};

TEST_F(AlsaMidi, ListsExportedPortsOfOtherClientsByKindWithTheirOwnIndex)
{
    const std::vector<driverInfo> list = driver.GetDriverList();
    struct Expected
    {
        // Counted separately for inputs and outputs: 14:0 is number 0 in both kinds, and 24:0 is
        // output 1 although three more inputs stand before it in the list.
        int index;
        const char* id;
        const char* name;
        bool isOutput;
    };
    const Expected expected[] = {
        {0, "ALSA:MIDIIN:14:0", "Midi Through: Midi Through Port-0", false},
        {0, "ALSA:MIDIOUT:14:0", "Midi Through: Midi Through Port-0", true},
        {1, "ALSA:MIDIIN:20:0", "Keys: Keys MIDI 1", false},
        {2, "ALSA:MIDIIN:20:1", "Keys: Keys MIDI 2", false},
        {3, "ALSA:MIDIIN:20:10", "Keys: Keys MIDI 11", false},
        {1, "ALSA:MIDIOUT:24:0", "Synth: Synth In", true},
    };
    // This has to stop the test on a mismatch, since the loop below indexes the expected table by
    // the list's own length.
    ASSERT_EQ(list.size(), std::size(expected));
    for (size_t i = 0; i < list.size(); ++i)
    {
        SCOPED_TRACE(expected[i].id);
        EXPECT_EQ(list[i].index, expected[i].index);
        EXPECT_EQ(list[i].id, expected[i].id);
        EXPECT_EQ(list[i].name, expected[i].name);
        EXPECT_EQ(list[i].isOutput, expected[i].isOutput);
    }
    EXPECT_EQ(seq.closes, 1) << "the list's own handle is closed";
}

TEST_F(AlsaMidi, ListIsEmptyWithoutASequencer)
{
    // The opener now returns a null handle, which the listing has to turn into an empty list.
    seq.openFails = true;
    EXPECT_TRUE(driver.GetDriverList().empty());
}

TEST_F(AlsaMidi, SetupOpensTheNamedPortsTheQueueAndTheOutputConnection)
{
    std::vector<std::vector<unsigned char>> received;
    LatencyDriver audio;
    // These are the answers before any Setup. They are checked first so that the 37 and 480
    // further down can only have come from the audio driver passed in.
    EXPECT_EQ(driver.GetBufferSwitchPeriod(), 512);
    EXPECT_EQ(driver.GetMidiTimeCorrection(), 0);

    EXPECT_EQ(driver.Setup("", "ALSA:MIDIOUT:24:0", &audio, recordInto(received)), 0);

    EXPECT_EQ(seq.clientName, "Morvalent");
    EXPECT_TRUE(seq.nonBlocking);
    const unsigned type = SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION;
    ASSERT_EQ(seq.created.size(), 2u);
    EXPECT_EQ(seq.created[0].name, "input");
    // Capabilities are stated from the other clients' side: they write into the port the driver
    // reads from, and read from the port it sends on. That is why the input port carries the write
    // flags and the output port the read flags.
    EXPECT_EQ(seq.created[0].capability, writeCaps);
    EXPECT_EQ(seq.created[0].type, type);
    EXPECT_EQ(seq.created[1].name, "output");
    EXPECT_EQ(seq.created[1].capability, readCaps);
    EXPECT_EQ(seq.created[1].type, type);
    ASSERT_EQ(seq.queues, std::vector<std::string>{"Morvalent out"});
    ASSERT_EQ(seq.connectedTo.size(), 1u);
    EXPECT_EQ(seq.connectedTo[0], std::make_tuple(1, 24, 0));
    EXPECT_TRUE(driver.IsMidiInOpen());
    EXPECT_TRUE(driver.IsMidiOutInUse());
    EXPECT_EQ(driver.GetMidiTimeCorrection(), 37);
    EXPECT_EQ(driver.GetBufferSwitchPeriod(), 480);
    EXPECT_TRUE(errors.empty());

    // Stop has to give back the queue and destroy the handle, as the handle's destructor is what
    // counts a close.
    driver.Stop();
    EXPECT_EQ(seq.freedQueues, 1);
    EXPECT_EQ(seq.closes, 1);
    EXPECT_FALSE(driver.IsMidiInOpen());
    EXPECT_FALSE(driver.IsMidiOutInUse());
}

TEST_F(AlsaMidi, OutputIdsOfAnotherFormOpenNothingAndReportNothing)
{
    for (const char* id : {"", "ALSA:MIDIOUT:20", "ALSA:MIDIOUT:", "ALSA:MIDIOUT:x:0", "ALSA:MIDIIN:24:0",
                           "PipeWire:default"})
    {
        SCOPED_TRACE(id);
        driver.Setup("", id, nullptr, {});
        EXPECT_TRUE(seq.created.empty());
        EXPECT_TRUE(seq.queues.empty());
        EXPECT_FALSE(driver.IsMidiOutInUse());
        EXPECT_FALSE(driver.IsMidiInOpen()) << "no callback, no input port";
        EXPECT_TRUE(errors.empty());
        driver.Stop();
    }
}

TEST_F(AlsaMidi, FailuresAreReportedAndTheRunGoesOnWithoutThatPart)
{
    struct Case
    {
        bool fake_seq::Sequencer::*failure;
        const wchar_t* report;
        bool inputOpen, outputOpen;
    };
    // A sequencer that can't be opened costs both directions, while a failed input port leaves the
    // output working and a failed output connection leaves the input working.
    const Case cases[] = {
        {&fake_seq::Sequencer::openFails, L"ALSA MIDI: could not open the sequencer", false, false},
        {&fake_seq::Sequencer::inputPortFails, L"ALSA MIDI: could not create the input port", false, true},
        {&fake_seq::Sequencer::connectToFails, L"ALSA MIDI: could not open the output device", true, false},
    };
    std::vector<std::vector<unsigned char>> received;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << WStringToUtf8(c.report));
        seq.*c.failure = true;
        errors.clear();
        // Setup answers 0 even when the sequencer can't be opened. The error callback is the only
        // place where these failures show.
        EXPECT_EQ(driver.Setup("", "ALSA:MIDIOUT:24:0", nullptr, recordInto(received)), 0);
        EXPECT_EQ(errors, std::vector<std::wstring>{c.report});
        EXPECT_EQ(driver.IsMidiInOpen(), c.inputOpen);
        EXPECT_EQ(driver.IsMidiOutInUse(), c.outputOpen);
        driver.Stop();
        // Switched off again so that the next row meets its own failure alone.
        seq.*c.failure = false;
    }
}

TEST_F(AlsaMidi, InputsAreSelectedByWholeIds)
{
    struct Case
    {
        const char* selection;
        std::vector<std::pair<int, int>> subscribed;
    };
    // An empty selection means every listed input. Otherwise ids are separated by newlines and
    // compared whole, so 20:1 doesn't bring in 20:10, and 20 without a port matches nothing.
    // Subscriptions follow the order of the port list, not of the selection: naming 20:10 before
    // 14:0 still connects 14:0 first. The unexported 20:2 stays out even when it is named.
    const Case cases[] = {
        {"", {{14, 0}, {20, 0}, {20, 1}, {20, 10}}},
        {"ALSA:MIDIIN:20:1", {{20, 1}}},
        {"ALSA:MIDIIN:20:10\nALSA:MIDIIN:14:0", {{14, 0}, {20, 10}}},
        {"ALSA:MIDIIN:20:2", {}},
        {"ALSA:MIDIIN:20", {}},
    };
    std::vector<std::vector<unsigned char>> received;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.selection);
        seq.subscribedTo.clear();
        driver.Setup(c.selection, "", nullptr, recordInto(received));
        EXPECT_EQ(seq.subscribedTo, c.subscribed);
        driver.Stop();
    }
}

TEST_F(AlsaMidi, PlayBufferSchedulesEachMessageAtItsTimePlusTheCorrectionAndDrainsOnce)
{
    LatencyDriver audio; // correction 37 ms
    driver.Setup("", "ALSA:MIDIOUT:24:0", &audio, {});
    int offset = 0;
    driver.StartStreams(std::chrono::steady_clock::now(), offset);
    EXPECT_EQ(seq.queueStarts, 1);

    const unsigned char noteOn[] = {0x90, 60, 100};
    const unsigned char noteOff[] = {0x80, 60, 0};
    // 1234 + 37 = 1271 ms, which the event carries as 1 s and 271000000 ns.
    driver.Output(1234, 3, noteOn);
    // -50 + 37 = -13 ms still lies before the queue's start, so the event is expected at time
    // zero. Its seconds field is unsigned and couldn't hold a negative time.
    driver.Output(-50, 3, noteOff);
    driver.PlayBuffer(0);

    // The driver's sender thread sends the batch, off the audio thread.
    const auto [sent, drains] = seq.sentOnceDrained(2);
    ASSERT_EQ(sent.size(), 2u);
    // One drain for two events: the batch is handed over once, not message by message.
    EXPECT_EQ(drains, 1);
    const snd_seq_event_t& first = sent[0];
    EXPECT_EQ(first.type, SND_SEQ_EVENT_NOTEON);
    EXPECT_EQ(first.data.note.note, 60);
    EXPECT_EQ(first.queue, 0);
    // Setup got no input callback here and so made no input port, which gives the output port
    // number 0 instead of the 1 seen in the set-up test.
    EXPECT_EQ(first.source.port, 0) << "the output port, the only port made";
    EXPECT_EQ(first.dest.client, SND_SEQ_ADDRESS_SUBSCRIBERS);
    EXPECT_EQ(first.flags & SND_SEQ_TIME_STAMP_MASK, SND_SEQ_TIME_STAMP_REAL);
    EXPECT_EQ(first.flags & SND_SEQ_TIME_MODE_MASK, SND_SEQ_TIME_MODE_ABS);
    EXPECT_EQ(first.time.time.tv_sec, 1u);
    EXPECT_EQ(first.time.time.tv_nsec, 271000000u);
    const snd_seq_event_t& second = sent[1];
    EXPECT_EQ(second.type, SND_SEQ_EVENT_NOTEOFF);
    EXPECT_EQ(second.time.time.tv_sec, 0u) << "a time before the start goes out at the start";
    EXPECT_EQ(second.time.time.tv_nsec, 0u);

    driver.PlayBuffer(0);
    // An empty batch must not cause a drain either, so the count stays at 1. Stopping first also
    // allows the record to be read without its lock.
    driver.Stop(); // the sender has ended: what it sent is all it will send
    EXPECT_EQ(seq.sent.size(), 2u) << "the batch was emptied";
    EXPECT_EQ(seq.drains, 1);
}

TEST_F(AlsaMidi, WithTheOutputClosedNothingIsKeptOrSent)
{
    driver.Setup("", "", nullptr, {});
    const unsigned char noteOn[] = {0x90, 60, 100};
    driver.Output(0, 3, noteOn);
    driver.PlayBuffer(0);
    EXPECT_TRUE(seq.sent.empty());
    EXPECT_EQ(seq.drains, 0);
}

TEST_F(AlsaMidi, MessagesBeyondTheReservedRoomAreDroppedAndCounted)
{
    driver.Setup("", "ALSA:MIDIOUT:24:0", nullptr, {});
    const unsigned char noteOn[] = {0x90, 60, 100};
    // PlayBuffer isn't called inside the loop, so nothing makes room again and exactly the last
    // three messages find the store full.
    for (size_t i = 0; i < PendingMidiStore::defaultMessages + 3; ++i)
        driver.Output(0, 3, noteOn);
    driver.PlayBuffer(0);
    EXPECT_EQ(seq.sentOnceDrained(PendingMidiStore::defaultMessages).first.size(), PendingMidiStore::defaultMessages);
    EXPECT_EQ(driver.droppedOutput(), 3);
}

TEST_F(AlsaMidi, TimeSyncAnswersForTheSidesThatAreOpen)
{
    struct Case
    {
        const char* name;
        bool input;
        const char* output;
        int offsetOut, correctionOut, inputDelayOut;
    };
    // offset 5, latency 40, start offset 12; -1 marks an answer left alone.
    const Case cases[] = {
        {"both", true, "ALSA:MIDIOUT:24:0", 5, 80, 48},
        {"output only", false, "ALSA:MIDIOUT:24:0", 5, 80, -1},
        {"input only", true, "", -1, -1, 48},
        {"neither", false, "", -1, -1, -1},
    };
    std::vector<std::vector<unsigned char>> received;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Only a callback that isn't empty opens the input side, so the row's flag decides whether
        // one is passed.
        driver.Setup("", c.output, nullptr, c.input ? recordInto(received) : MidiInputCallback{});
        int offsetOut = -1, correctionOut = -1, inputDelayOut = -1, startOffset = 12;
        driver.TimeSync(5, 40, offsetOut, correctionOut, inputDelayOut, startOffset);
        EXPECT_EQ(offsetOut, c.offsetOut);
        EXPECT_EQ(correctionOut, c.correctionOut);
        EXPECT_EQ(inputDelayOut, c.inputDelayOut);
        // The getter must agree with the answer just given. The third row follows two that left 80
        // behind, so its 0 also shows that a correction doesn't survive into a run without an
        // output.
        EXPECT_EQ(driver.GetMidiTimeCorrection(), c.correctionOut < 0 ? 0 : c.correctionOut);
        driver.Stop();
    }
}

TEST_F(AlsaMidi, ReaderDeliversOnlyAfterStartWithAStatusByteOnEveryMessage)
{
    // The callback runs on the driver's reader thread while the test thread looks at the vector,
    // so both go through this lock.
    std::mutex lock;
    std::vector<std::vector<unsigned char>> received;
    auto delivered = [&] {
        std::lock_guard<std::mutex> guard(lock);
        return received.size();
    };
    driver.Setup("", "", nullptr, [&](long, int size, unsigned char* bytes) {
        std::lock_guard<std::mutex> guard(lock);
        received.emplace_back(bytes, bytes + size);
    });
    auto waitFor = [&](size_t count) {
        for (int i = 0; i < 3000 && delivered() < count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return delivered();
    };

    seq.pushNoteOn(0, 60, 100); // before StartStreams: read and dropped
    // Waits up to 30 s for the reader to take the early note off the queue. If it were still there
    // when the streams start, it would be delivered as a third message.
    for (int i = 0; i < 3000; ++i)
    {
        {
            std::lock_guard<std::mutex> guard(seq.lock);
            if (seq.incoming.empty())
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    int offset = 0;
    driver.StartStreams(std::chrono::steady_clock::now(), offset);

    // The reader prints a line for each message, so capturing has to begin before the notes are
    // pushed.
    testing::internal::CaptureStderr();
    seq.pushNoteOn(0, 62, 90);
    seq.pushNoteOn(0, 64, 80); // same status: still sent with its own
    EXPECT_EQ(waitFor(2), 2u);
    // The callback refers to locals of this test while the driver belongs to the fixture and
    // outlives them, so the run has to end here.
    driver.Stop();
    const std::string lines = testing::internal::GetCapturedStderr();

    std::lock_guard<std::mutex> guard(lock);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0], (std::vector<unsigned char>{0x90, 62, 90}));
    EXPECT_EQ(received[1], (std::vector<unsigned char>{0x90, 64, 80}));
    // The trace prints bytes in hexadecimal: 3e is note 62 and 5a is velocity 90.
    EXPECT_NE(lines.find("bytes [90 3e 5a] at "), std::string::npos) << lines;
    EXPECT_NE(lines.find("ms started=1\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("[midi] in #"), std::string::npos) << lines;
}
} // namespace
