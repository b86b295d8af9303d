/*
 * Checks the conversions between MIDI 1.0 and MIDI 2.0 by feeding byte messages to a converter and
 * comparing what reaches its sink. A Recorder provides that sink and keeps each message with its
 * time; the feed helpers pass it with each call, while the MPE converters are given it beforehand.
 * The converters remember things between messages, such as a selected parameter, the pitch of a
 * note id or the slots in use. Tests that follow such state therefore depend on the order of their
 * messages, and cases that must not affect each other get a fresh converter.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "modules/midi_2_0/midi_2_0.h"

using namespace vorn::midi_2_0;
using MidiBytes = std::vector<uint8_t>;

namespace
{
// Keeps every message a converter hands out, with its time stamp.
struct Recorder
{
    std::vector<MidiBytes> messages;
    std::vector<int32_t> times;
    // The bytes are copied, since a view does not own them. The lambda holds this, so a Recorder
    // must stay where it is while a converter uses its sink: a copy's sink would still write into
    // the original.
    Sink sink = [this](const vorn::midi::message_view& m, int32_t t) {
        messages.emplace_back(m.begin(), m.end());
        times.push_back(t);
    };
};

void feed(MidiConverter2& converter, Recorder& out, const MidiBytes& message, int32_t time = 0)
{
    converter.processMidi({message.data(), message.size()}, time, out.sink);
}

void feed(MidiConverter1& converter, Recorder& out, const MidiBytes& message, int32_t time = 0)
{
    converter.processMidi({message.data(), message.size()}, time, out.sink);
}

// Turns a packet into the vector type that Recorder stores, so expected and received messages can
// be compared directly.
MidiBytes toBytes(const Packet& p)
{
    return MidiBytes(p.begin(), p.end());
}
} // namespace

TEST(MidiScaling, KeepsTheValuesOtherProgramsSee)
{
    // The 7-bit scale runs to 127, so velocity 1 gives 65535 / 127 = 516 and 64 gives 33025, a
    // little over half. The same holds at 32 bits, where 64 gives 0x81020400 and not 0x80000000.
    const int32_t velocities[] = {1, 64, 100, 127};
    const uint16_t v16[] = {516, 33025, 0xC992, 65535};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(V16(N7(velocities[i])), v16[i]) << velocities[i];

    const int32_t controllers[] = {0, 1, 64, 127};
    const uint32_t w32[] = {0, 0x02040810, 0x81020400, 0xFFFFFFFF};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(W32(N7(controllers[i])), w32[i]) << controllers[i];

    // The bend has its centre at 8192 with 8191 steps on either side, so the centre lands exactly
    // on 0x80000000. Counting down, 1 already reaches the bottom, and 0 is held at the same value.
    const int32_t bends[] = {0, 1, 8191, 8192, 8193, 16383};
    const uint32_t bendWords[] = {0, 0, 0x7FFC0000, 0x80000000, 0x80040000, 0xFFFFFFFF};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(W32(NB(bends[i])), bendWords[i]) << bends[i];

    // Narrowing must undo the widening above: 64 became 0x81020400 and comes back as 64, and
    // velocity 100 became 0xC992 and comes back as 100.
    EXPECT_EQ(B7(F24(0x81020400)), 64);
    EXPECT_EQ(B14(F24(0x80000000)), 8192);
    EXPECT_EQ(B7(F16(33025)), 64);
    EXPECT_EQ(B7(F16(0xC992)), 100);
    // Data entry is a plain shift of the 14-bit value by 18 bits: 2 << 7 is 256, and 256 << 18 is
    // 0x04000000. The second check looks at the top 14 bits and leaves the lower ones open.
    EXPECT_EQ(D32(2 << 7), 0x04000000u);
    EXPECT_EQ(D32(0x3FFF) >> 18, 0x3FFFu);
}

TEST(MidiConverter2, ChannelMessagesBecomeChannelVoicePackets)
{
    struct Case
    {
        const char* what;
        MidiBytes in;
        MidiBytes out;
    };
    // In each packet 0x40 marks a channel voice message in group 0 and the next byte is the
    // status. A note's velocity fills bytes 4 and 5, so 100 shows as 0xC9, 0x92, while other
    // values use up to four bytes. In the masking row 0xBC becomes 0x3C and 0xE4 becomes 100.
    const Case cases[] = {
        {"note on", {0x92, 60, 100}, {0x40, 0x92, 0x3C, 0x00, 0xC9, 0x92, 0x00, 0x00}},
        {"note on of velocity 0 is a note off", {0x92, 60, 0}, {0x40, 0x82, 0x3C, 0, 0, 0, 0, 0}},
        {"note off keeps its velocity", {0x80, 60, 64}, {0x40, 0x80, 0x3C, 0, 0x81, 0x01, 0, 0}},
        {"bend centre", {0xE0, 0, 64}, {0x40, 0xE0, 0, 0, 0x80, 0, 0, 0}},
        {"bend full down", {0xE0, 1, 0}, {0x40, 0xE0, 0, 0, 0, 0, 0, 0}},
        {"bend full up", {0xE0, 0x7F, 0x7F}, {0x40, 0xE0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"program change", {0xC5, 9}, {0x40, 0xC5, 0, 0, 9, 0, 0, 0}},
        {"channel pressure", {0xD0, 127}, {0x40, 0xD0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"poly pressure", {0xA1, 60, 64}, {0x40, 0xA1, 60, 0, 0x81, 0x02, 0x04, 0x00}},
        {"control change", {0xB0, 7, 64}, {0x40, 0xB0, 7, 0, 0x81, 0x02, 0x04, 0x00}},
        {"data bytes are masked to 7 bits", {0x90, 0xBC, 0xE4}, {0x40, 0x90, 0x3C, 0x00, 0xC9, 0x92, 0x00, 0x00}},
    };
    for (const Case& c : cases)
    {
        MidiConverter2 converter;
        Recorder out;
        // The time 17 differs from the default 0, so a converter that lost the time stamp would be
        // noticed.
        feed(converter, out, c.in, 17);
        ASSERT_EQ(out.messages.size(), 1u) << c.what;
        EXPECT_EQ(out.messages[0], c.out) << c.what;
        EXPECT_EQ(out.times[0], 17) << c.what;
    }
}

TEST(MidiConverter2, DropsWhatItCannotRead)
{
    // These are channel messages missing data bytes, one that starts with a data byte, real-time
    // and system common messages, and system exclusive with no data or no end byte. None may read
    // beyond its own bytes or send a partial packet.
    const MidiBytes dropped[] = {{},           {0x90},       {0x90, 60},   {0xB0, 7}, {0xE0, 0},
                             {0xC0},       {0x3C, 100},  {0xF8},       {0xFE},    {0xF0, 0xF7},
                             {0xF2, 1, 2}, {0xF0}};
    for (const MidiBytes& message : dropped)
    {
        MidiConverter2 converter;
        Recorder out;
        feed(converter, out, message);
        EXPECT_TRUE(out.messages.empty()) << message.size() << " bytes from " << (message.empty() ? 0 : message[0]);
    }
}

TEST(MidiConverter2, UniversalPacketsPassUnchanged)
{
    MidiConverter2 converter;
    Recorder out;
    const MidiBytes packet{0x40, 0x93, 1, 2, 3, 4, 5, 6};
    feed(converter, out, packet);
    ASSERT_EQ(out.messages.size(), 1u);
    EXPECT_EQ(out.messages[0], packet);
}

TEST(MidiConverter2, ParameterNumbersAndDataEntry)
{
    MidiConverter2 converter;
    Recorder out;
    // Controllers 101 and 100 choose registered parameter 0 and must send nothing themselves,
    // because the MIDI 2.0 packet carries the parameter number and its value together.
    for (const MidiBytes& cc : {MidiBytes{0xB0, 101, 0}, MidiBytes{0xB0, 100, 0}})
        feed(converter, out, cc);
    EXPECT_TRUE(out.messages.empty()) << "selecting sends nothing";

    // Coarse data entry 2 gives 2 << 7 = 256, which becomes 0x04000000. The fine byte 0 leaves
    // that value as it was, so the second packet equals the first.
    feed(converter, out, {0xB0, 6, 2});
    feed(converter, out, {0xB0, 38, 0});
    const MidiBytes rpn0{0x40, 0x20, 0, 0, 0x04, 0, 0, 0};
    ASSERT_EQ(out.messages.size(), 2u);
    EXPECT_EQ(out.messages[0], rpn0);
    EXPECT_EQ(out.messages[1], rpn0) << "each data-entry byte sends the value so far";

    out.messages.clear();
    feed(converter, out, {0xB0, 99, 1});
    feed(converter, out, {0xB0, 98, 2});
    feed(converter, out, {0xB0, 6, 64});
    ASSERT_EQ(out.messages.size(), 1u);
    // Status 0x30 is a non-registered parameter where 0x20 was a registered one; bytes 2 and 3
    // hold the high and low halves from controllers 99 and 98.
    EXPECT_EQ(out.messages[0][1], 0x30) << "an NRPN selection replaces the RPN one";
    EXPECT_EQ(out.messages[0][2], 1);
    EXPECT_EQ(out.messages[0][3], 2);

    // A lone selection byte keeps the other half of "none".
    MidiConverter2 fresh;
    Recorder lone;
    feed(fresh, lone, {0xB3, 101, 0});
    // "None" is 127 in both halves. Setting the high half to 0 leaves the low half, so the number
    // is 0x7F.
    EXPECT_EQ(fresh.rpnOf(3), 0x7F);

    // Data entry with nothing selected is a plain control change.
    feed(fresh, lone, {0xB1, 6, 10});
    ASSERT_EQ(lone.messages.size(), 1u);
    EXPECT_EQ(lone.messages[0], toBytes(packet(opcode::controlChange, 1, 6, 0, W32(N7(10)))));
}

TEST(MidiConverter2, SystemExclusiveBecomesSevenBitPackets)
{
    struct Case
    {
        size_t dataBytes;
        MidiBytes statusAndCounts; // byte 1 of each packet
    };
    // A packet holds up to six data bytes; F0 and F7 are not counted or sent. The high half of
    // byte 1 says whether the packet is complete (0), a start (1), a continuation (2) or an end
    // (3), and the low half is the count. So 13 bytes split into 6, 6 and 1, while exactly 12 end
    // in a full packet with no empty one after it.
    const Case cases[] = {
        {1, {0x01}}, {6, {0x06}}, {7, {0x16, 0x31}}, {8, {0x16, 0x32}}, {12, {0x16, 0x36}}, {13, {0x16, 0x26, 0x31}},
    };
    for (const Case& c : cases)
    {
        MidiBytes sysex{0xF0};
        for (size_t i = 0; i < c.dataBytes; ++i)
            sysex.push_back(static_cast<uint8_t>(i + 1));
        sysex.push_back(0xF7);
        MidiConverter2 converter;
        Recorder out;
        feed(converter, out, sysex);
        ASSERT_EQ(out.messages.size(), c.statusAndCounts.size()) << c.dataBytes;
        // The data are 1, 2, 3 and so on, and this counter runs on across packets, so a lost,
        // repeated or swapped byte is found. Places beyond the count must be 0.
        uint8_t next = 1;
        for (size_t p = 0; p < out.messages.size(); ++p)
        {
            const MidiBytes& packet = out.messages[p];
            ASSERT_EQ(packet.size(), 8u);
            EXPECT_EQ(packet[0], 0x30);
            EXPECT_EQ(packet[1], c.statusAndCounts[p]) << c.dataBytes << " bytes, packet " << p;
            const int count = packet[1] & 0x0F;
            for (int i = 0; i < 6; ++i)
                EXPECT_EQ(packet[2 + i], i < count ? next++ : 0);
        }
    }
}

TEST(MidiConverter1, PacketsBecomeMidi1Messages)
{
    struct Case
    {
        const char* what;
        Packet in;
        MidiBytes out;
    };
    // The smallest 16-bit velocity must become 1, not 0, because a MIDI 1.0 note-on with velocity
    // 0 means note-off and the note would never sound.
    const Case cases[] = {
        {"note on of the smallest velocity", notePacket(opcode::noteOn, 0, 5, 1), {0x90, 5, 1}},
        {"note on", notePacket(opcode::noteOn, 2, 60, 0xC992), {0x92, 60, 100}},
        {"note off", notePacket(opcode::noteOff, 2, 60, 33025), {0x82, 60, 64}},
        {"pitch bend centre", packet(opcode::pitchBend, 0, 0, 0, 0x80000000), {0xE0, 0, 64}},
        {"channel pressure", packet(opcode::channelPressure, 1, 0, 0, 0x81020400), {0xD1, 64}},
        {"poly pressure", packet(opcode::polyPressure, 0, 61, 0, 0xFFFFFFFF), {0xA0, 61, 127}},
    };
    for (const Case& c : cases)
    {
        MidiConverter1 converter;
        Recorder out;
        feed(converter, out, toBytes(c.in), 9);
        ASSERT_EQ(out.messages.size(), 1u) << c.what;
        EXPECT_EQ(out.messages[0], c.out) << c.what;
        EXPECT_EQ(out.times[0], 9);
    }
}

TEST(MidiConverter1, ProgramChangeWithBank)
{
    MidiConverter1 converter;
    Recorder out;
    // Byte 3 is 1, which marks the bank as valid; byte 4 is the program, and the last two are the
    // bank halves, with 0x85 masked to 5. The bank controllers 0 and 32 must go out before the
    // program change, since a receiver applies the bank when the program change arrives.
    feed(converter, out, {0x40, 0xC3, 0, 1, 12, 0, 2, 0x85});
    const std::vector<MidiBytes> expected{{0xB3, 0, 2}, {0xB3, 32, 5}, {0xC3, 12}};
    EXPECT_EQ(out.messages, expected);
}

TEST(MidiConverter1, RetunedNoteUsesTheNearestKeyUntilItsNoteOff)
{
    MidiConverter1 converter;
    Recorder out;
    // The pitch holds the key in its top 8 bits and the fraction in the lower 24, hence the factor
    // 2^24. 61.6 is nearest to key 62.
    const auto pitch = static_cast<uint32_t>(61.6 * 16777216.0);
    feed(converter, out, toBytes(packet(opcode::perNoteController, 0, 5, perNotePitchIndex, pitch)));
    EXPECT_TRUE(out.messages.empty());
    feed(converter, out, toBytes(notePacket(opcode::noteOn, 0, 5, 0xC992)));
    // Retuned again while sounding: the note-off still finds the key the note sounds on.
    feed(converter, out, toBytes(packet(opcode::perNoteController, 0, 5, perNotePitchIndex, 70u << 24)));
    feed(converter, out, toBytes(notePacket(opcode::noteOff, 0, 5, 0)));
    // The first note-off ended the link between note id 5 and key 62, so this one falls back to
    // the id itself, key 5.
    feed(converter, out, toBytes(notePacket(opcode::noteOff, 0, 5, 0)));
    const std::vector<MidiBytes> expected{{0x90, 62, 100}, {0x80, 62, 0}, {0x80, 5, 0}};
    EXPECT_EQ(out.messages, expected);
}

TEST(MidiConverter1, ControllerRepeatsBelowSevenBitsAreDropped)
{
    MidiConverter1 converter;
    Recorder out;
    // Each of these values narrows to 64. The second differs from the first only below 7 bits and
    // is dropped without being remembered: the third then equals the last value sent and passes as
    // an exact repeat, as does the fourth.
    for (uint32_t value : {0x80000000u, 0x80000100u, 0x80000000u, 0x80000000u})
        feed(converter, out, toBytes(packet(opcode::controlChange, 0, 7, 0, value)));
    const std::vector<MidiBytes> expected{{0xB0, 7, 64}, {0xB0, 7, 64}, {0xB0, 7, 64}};
    EXPECT_EQ(out.messages, expected) << "the change below resolution is dropped, exact repeats pass";
}

TEST(MidiConverter1, PassesMidi1AndDropsOtherPackets)
{
    MidiConverter1 converter;
    Recorder out;
    feed(converter, out, {0x90, 60, 100});
    feed(converter, out, {0xF0, 1, 2, 3, 0xF7});
    ASSERT_EQ(out.messages.size(), 2u);
    EXPECT_EQ(out.messages[0], (MidiBytes{0x90, 60, 100}));

    out.messages.clear();
    const MidiBytes others[] = {{0x20, 0x90, 60, 100},                // MIDI 1.0 in packet form
                            {0x30, 0x01, 1, 0, 0, 0, 0, 0},       // system exclusive
                            {0x40, 0xF0, 0, 0, 0, 0, 0, 0},       // no such opcode
                            {0x40, 0x60, 5, 0, 0x80, 0, 0, 0},    // per-note pitch bend
                            {0x40, 0x90, 60, 0, 0xC9, 0x92, 0},   // short packet
                            {0x40, 0x20, 0, 0, 0x04, 0, 0, 0}};   // RPN
    for (const MidiBytes& packet : others)
        feed(converter, out, packet);
    EXPECT_TRUE(out.messages.empty());
}

TEST(MidiConverter1, NoteIdsBeyondTheTableAreMasked)
{
    MidiConverter1 converter;
    Recorder out;
    // The id 0x85 masked to 7 bits is 5, so the pitch is stored under 5. The note-on with the same
    // id finds it there and plays key 64.
    feed(converter, out, toBytes(packet(opcode::perNoteController, 0, 0x85, perNotePitchIndex, 64u << 24)));
    EXPECT_FLOAT_EQ(converter.pitchOf(5), 64.0f);
    feed(converter, out, toBytes(notePacket(opcode::noteOn, 0, 0x85, 0xC992)));
    ASSERT_EQ(out.messages.size(), 1u);
    EXPECT_EQ(out.messages[0], (MidiBytes{0x90, 64, 100}));
}

namespace
{
struct MpeFixture : ::testing::Test
{
    // out must be declared before mpe, because members are built in this order and mpe takes the
    // sink from it. Each test gets a new fixture and so starts with unused slots.
    Recorder out;
    MpeConverter mpe{out.sink};

    void play(const MidiBytes& message) { mpe.processMidi({message.data(), message.size()}, 3); }
};
} // namespace

TEST_F(MpeFixture, MemberNoteGetsItsChannelExpressionThenTheNoteOn)
{
    play({0xE2, 0, 0x60});  // bend on channel 3 before the note
    play({0xD2, 127});      // pressure
    play({0xB2, 74, 64});   // timbre
    EXPECT_TRUE(out.messages.empty()) << "no note sounds on the channel yet";

    play({0x92, 60, 100});
    // The channel's expression goes out before the note-on, so the note starts with the right
    // bend, timbre and pressure. The packets use channel 0 and tell notes apart by id, here 60.
    // The bend's high byte 0x60 is worth 0x60 * 128 = 12288 of 16383.
    const std::vector<MidiBytes> expected{
        toBytes(packet(opcode::perNotePitchBend, 0, 60, 0, W32(NB(0x60 * 128)))),
        toBytes(packet(opcode::perNoteController, 0, 60, perNoteTimbreIndex, W32(N7(64)))),
        toBytes(packet(opcode::polyPressure, 0, 60, 0, 0xFFFFFFFF)),
        toBytes(packet(opcode::perNoteController, 0, 60, perNotePitchIndex, 60u << 24)),
        toBytes(notePacket(opcode::noteOn, 0, 60, 0xC992)),
    };
    EXPECT_EQ(out.messages, expected);

    out.messages.clear();
    play({0xE2, 0, 64});
    play({0xE3, 0, 64}); // another channel: no note there
    play({0x82, 60, 0});
    const std::vector<MidiBytes> after{toBytes(packet(opcode::perNotePitchBend, 0, 60, 0, 0x80000000)),
                                   toBytes(notePacket(opcode::noteOff, 0, 60, 0))};
    EXPECT_EQ(out.messages, after);
}

TEST_F(MpeFixture, MasterChannelIsConvertedWhole)
{
    // The first channel is the master channel, so its note takes no slot and gets no expression
    // packets: one message in gives one packet out.
    play({0xB0, 7, 64});
    play({0x90, 60, 100});
    const std::vector<MidiBytes> expected{toBytes(packet(opcode::controlChange, 0, 7, 0, 0x81020400)),
                                      toBytes(notePacket(opcode::noteOn, 0, 60, 0xC992))};
    EXPECT_EQ(out.messages, expected);
}

TEST_F(MpeFixture, SlotOfKeyZeroAnnouncesNoPitch)
{
    play({0x91, 0, 100});
    // Four packets instead of five: the pitch is sent when it differs from what the slot last
    // announced, and key 0 matches the state of an unused slot.
    ASSERT_EQ(out.messages.size(), 4u);
    EXPECT_EQ(out.messages.back(), toBytes(notePacket(opcode::noteOn, 0, 0, 0xC992)));
}

TEST_F(MpeFixture, NotesBeyondTheSlotsReuseTheSlotReachedLast)
{
    // Channel 2 takes slots 0 to 63 by note number; channel 3's notes 0 to 63 find them taken and
    // search onwards: slots 64 to 127.
    for (uint8_t note = 0; note < 64; ++note)
        play({0x91, note, 100});
    for (uint8_t note = 0; note < 64; ++note)
        play({0x92, note, 100});
    EXPECT_EQ(mpe.lastAllocated(), 127);
    for (int i = 0; i < NoteMapper::slotCount; ++i)
        ASSERT_TRUE(mpe.slot(i).active) << i;

    out.messages.clear();
    // With all 128 slots sounding, the search finds none free and takes over slot 127, where the
    // last one ended. The stored key joins channel and note, (3 << 7) | 10 = 394, but the note id
    // sent is the slot number 127, not the note 10.
    play({0x93, 10, 100}); // the 129th
    EXPECT_EQ(mpe.lastAllocated(), 127);
    EXPECT_EQ(mpe.slot(127).key, (3 << 7) | 10);
    EXPECT_EQ(out.messages.back(), toBytes(notePacket(opcode::noteOn, 0, 127, 0xC992)));
}

TEST_F(MpeFixture, KeyKeepsItsNoteIdWhileItKeepsItsSlot)
{
    play({0x91, 60, 100}); // slot 60
    play({0x92, 60, 100}); // slot 60 sounds: the search finds slot 1
    play({0x82, 60, 0});
    play({0x93, 60, 100}); // slot 1 is free but still holds channel 3's key: slot 2
    EXPECT_EQ(mpe.slot(2).key, (3 << 7) | 60);
    out.messages.clear();
    // The slot still holds this channel and note, so the key returns to slot 1 and keeps note id 1
    // rather than being given a new slot.
    play({0x92, 60, 100});
    EXPECT_EQ(out.messages.back(), toBytes(notePacket(opcode::noteOn, 0, 1, 0xC992)));
}

TEST_F(MpeFixture, DataBytesStayInRangeAndShortMessagesAreDropped)
{
    play({0x94, 0xC5, 100}); // the note byte's top bit is not part of the note
    ASSERT_FALSE(out.messages.empty());
    // 0xC5 without its top bit is 0x45. That slot is free, so the note id equals the note number.
    EXPECT_EQ(out.messages.back()[2], 0x45);
    const size_t sent = out.messages.size();
    for (const MidiBytes& shortMessage : {MidiBytes{0x95, 60}, MidiBytes{0x85}, MidiBytes{0xE5, 0}, MidiBytes{}})
        play(shortMessage);
    EXPECT_EQ(out.messages.size(), sent);
}

TEST(FatMpeConverter, LearnsZonesAndMapsMemberNotes)
{
    Recorder out;
    FatMpeConverter mpe;
    // This converter takes its sink as a member, so it has to be set before the first message is
    // processed.
    mpe.sink = out.sink;

    // No zones: everything passes unchanged.
    const Packet note = notePacket(opcode::noteOn, 3, 60, 0xC992);
    mpe.processMidi({note.data(), note.size()}, 0);
    ASSERT_EQ(out.messages.size(), 1u);
    EXPECT_EQ(out.messages[0], toBytes(note));

    // A lower zone of 15 member channels: the configuration itself passes on the master channel.
    const Packet config = packet(opcode::registeredController, 0, 0, 6, D32(15 << 7));
    mpe.processMidi({config.data(), config.size()}, 0);
    EXPECT_EQ(mpe.lowerZoneChannels, 15);
    EXPECT_EQ(mpe.lowerMaster, 0);
    ASSERT_EQ(out.messages.size(), 2u);

    out.messages.clear();
    mpe.processMidi({note.data(), note.size()}, 0);
    // The packet that passed unchanged before is now a member note: four expression and pitch
    // packets come first, then the note-on, moved from channel 3 to the master channel with id 60.
    ASSERT_EQ(out.messages.size(), 5u);
    EXPECT_EQ(out.messages[4], toBytes(notePacket(opcode::noteOn, 0, 60, 0xC992)));

    // Pressure reaches every slot of the channel, sounding or released.
    const Packet off = notePacket(opcode::noteOff, 3, 60, 0);
    mpe.processMidi({off.data(), off.size()}, 0);
    out.messages.clear();
    const Packet pressure = packet(opcode::channelPressure, 3, 0, 0, 0x80000000);
    mpe.processMidi({pressure.data(), pressure.size()}, 0);
    ASSERT_EQ(out.messages.size(), 1u);
    EXPECT_EQ(out.messages[0], toBytes(packet(opcode::polyPressure, 0, 60, 0, 0x80000000)));

    // MIDI 1.0 produces nothing.
    out.messages.clear();
    const uint8_t midi1[] = {0x93, 60, 100};
    mpe.processMidi(vorn::midi::message_view(midi1), 0);
    EXPECT_TRUE(out.messages.empty());
}
