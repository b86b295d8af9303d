// "MV MIDI2 Converter" and "MV MPE to MIDI2": what each sends on "MIDI Out" for
// MIDI 1.0 and MIDI 2.0 input, the MPE notes with their own ids and expression,
// the pitch-bend ranges "MPE Mode" announces, and short messages dropped.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "modules/MIDI2Converter.h"
#include "modules/MPEToMIDI2.h"
#include "registry/UgDatabase.h"
#include "sdk/sdk_test_support.h"

namespace
{
using Bytes = std::vector<uint8_t>;
constexpr int midiInPin = 0;
constexpr int midiOutPin = 1;
constexpr int modePin = 2;

template <class Module>
struct Noting : Module
{
    std::vector<std::string>* log = nullptr;
};

/// A module of its kind, started with a mode, its start-up output taken away.
template <class Module>
class MidiRun
{
public:
    explicit MidiRun(int32_t mode)
    {
        driven.open();
        sdk_test::Events start;
        start.graphStart(0).valueOf(0, modePin, mode);
        driven.block(start);
        started = take();
    }

    /// Every message sent on "MIDI Out" since the last call.
    std::vector<Bytes> take()
    {
        std::vector<Bytes> sent;
        for (const sdk_test::SentValue& v : driven.host.values)
            if (v.pin == midiOutPin && !v.bytes.empty())
                sent.push_back(v.bytes);
        driven.host.values.clear();
        return sent;
    }
    /// The messages in one block, each at time 3; what came out.
    std::vector<Bytes> play(const std::vector<Bytes>& messages)
    {
        sdk_test::Events events;
        for (const Bytes& m : messages)
            events.midi(3, midiInPin, m);
        driven.block(events);
        for (const sdk_test::SentValue& v : driven.host.values)
        {
            if (v.pin == midiOutPin)
            {
                EXPECT_EQ(v.time, 3) << "sent at the event's position";
            }
        }
        return take();
    }

    sdk_test::Driven<Noting<Module>> driven;
    std::vector<Bytes> started;
};

const Bytes noteOn1{0x90, 0x3C, 0x64};
const Bytes noteOn2{0x40, 0x90, 0x3C, 0x00, 0xC9, 0x92, 0x00, 0x00};

TEST(Midi2Converter, IsDescribedWithItsPins)
{
    for (const wchar_t* id : {L"MV MIDI2 Converter", L"MV MPE to MIDI2"})
    {
        Module_Info* info = CModuleFactory::Instance()->GetById(id);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->group, L"MIDI");
        ASSERT_NE(info->getPinDescriptionByPosition(2), nullptr);
        EXPECT_EQ(info->getPinDescriptionByPosition(2)->GetDatatype(), DT_ENUM);
    }
}

TEST(Midi2Converter, ConvertsTheOtherKindAndPassesTheChosenOne)
{
    struct Case
    {
        int32_t mode;
        Bytes in;
        Bytes out;
    };
    const Case cases[] = {
        {0, noteOn1, noteOn1},
        {0, noteOn2, noteOn1},
        {1, noteOn1, noteOn2},
        {1, noteOn2, noteOn2},
        {5, noteOn1, noteOn2}, // any mode but 0 is MIDI 2.0
    };
    for (const Case& c : cases)
    {
        MidiRun<MIDI2Converter> run(c.mode);
        EXPECT_EQ(run.play({c.in}), std::vector<Bytes>{c.out}) << "mode " << c.mode;
    }
}

TEST(Midi2Converter, DropsMessagesTooShortForTheirStatus)
{
    for (int32_t mode : {0, 1})
    {
        MidiRun<MIDI2Converter> run(mode);
        EXPECT_TRUE(run.play({{0x90, 0x3C}, {0xE0}, {0x3C, 0x64}, {0x40, 0x90, 0x3C, 0x00, 0xC9}}).empty())
            << "mode " << mode;
        EXPECT_EQ(run.play({{0xC0, 0x05}}).size(), 1u) << "a complete two-byte message passes";
    }
}

TEST(MpeToMidi2, MpeModeAnnouncesTheBendRangeOfEveryChannel)
{
    MidiRun<MPEToMIDI2> on(1);
    ASSERT_EQ(on.started.size(), 16u);
    for (size_t i = 0; i < 16; ++i)
    {
        const Bytes expected{0x40, 0x20, 0x00, 0x00, static_cast<uint8_t>(i == 0 ? 0x04 : 0x60), 0, 0, 0};
        EXPECT_EQ(on.started[i], expected) << i;
    }

    MidiRun<MPEToMIDI2> off(0);
    ASSERT_EQ(off.started.size(), 16u);
    for (const Bytes& b : off.started)
        EXPECT_EQ(b, (Bytes{0x40, 0x20, 0x00, 0x00, 0x04, 0, 0, 0}));
}

TEST(MpeToMidi2, ANoteOnAMemberChannelGetsItsExpressionThenItsPitch)
{
    MidiRun<MPEToMIDI2> run(1);
    const std::vector<Bytes> expected{
        {0x40, 0x60, 0x3C, 0x00, 0x80, 0x00, 0x00, 0x00},
        {0x40, 0x00, 0x3C, 0x4A, 0x00, 0x00, 0x00, 0x00},
        {0x40, 0xA0, 0x3C, 0x00, 0x00, 0x00, 0x00, 0x00},
        {0x40, 0x90, 0x3C, 0x03, 0xC9, 0x92, 0x78, 0x00},
    };
    EXPECT_EQ(run.play({{0x91, 0x3C, 0x64}}), expected);

    EXPECT_EQ(run.play({{0x81, 0x3C, 0x40}}), (std::vector<Bytes>{{0x40, 0x80, 0x3C, 0x00, 0x81, 0x01, 0x00, 0x00}}));
    // The same key again: its slot already announced the pitch.
    const std::vector<Bytes> again = run.play({{0x91, 0x3C, 0x64}});
    ASSERT_EQ(again.size(), 4u);
    EXPECT_EQ(again[3], (Bytes{0x40, 0x90, 0x3C, 0x00, 0xC9, 0x92, 0x00, 0x00}));
    // Velocity 0 is a note-off; a key that holds no slot sends nothing.
    EXPECT_EQ(run.play({{0x91, 0x3C, 0x00}}).size(), 1u);
    EXPECT_TRUE(run.play({{0x82, 0x3C, 0x00}}).empty());
}

TEST(MpeToMidi2, ChannelExpressionReachesOnlyThatChannelsNotes)
{
    MidiRun<MPEToMIDI2> run(1);
    run.play({{0x91, 0x3C, 0x64}, {0x92, 0x40, 0x64}, {0x91, 0x3E, 0x64}, {0x81, 0x3E, 0x00}});

    // Bend: sounding notes of channel 2 only (ids 60; 62 was released).
    const std::vector<Bytes> bent = run.play({{0xE1, 0x7F, 0x7F}});
    ASSERT_EQ(bent.size(), 1u);
    EXPECT_EQ(bent[0][2], 0x3C);
    EXPECT_EQ(bent[0][4], 0xFF);

    // Pressure and timbre: sounding and released notes of the channel, in slot order.
    for (const Bytes& message : {Bytes{0xD1, 0x7F}, Bytes{0xB1, 0x4A, 0x7F}})
    {
        const std::vector<Bytes> sent = run.play({message});
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[0][2], 0x3C);
        EXPECT_EQ(sent[1][2], 0x3E);
        EXPECT_EQ(sent[0][4], 0xFF);
    }
    // The new pressure and timbre go with the channel's next note.
    const std::vector<Bytes> next = run.play({{0x91, 0x41, 0x64}});
    ASSERT_EQ(next.size(), 4u);
    EXPECT_EQ(next[1][4], 0xFF);
    EXPECT_EQ(next[2][4], 0xFF);
}

TEST(MpeToMidi2, PassesMasterChannelMidi2AndEverythingWhenOffAndDropsTheRest)
{
    MidiRun<MPEToMIDI2> on(1);
    for (const Bytes& unchanged : {Bytes{0x90, 0x3C, 0x64}, Bytes{0xB0, 0x07, 0x40}, noteOn2})
        EXPECT_EQ(on.play({unchanged}), std::vector<Bytes>{unchanged});
    for (const Bytes& dropped : {Bytes{0xB1, 0x07, 0x40}, Bytes{0xA1, 0x3C, 0x40}, Bytes{0xC1, 0x05}})
        EXPECT_TRUE(on.play({dropped}).empty()) << int(dropped[0]);

    MidiRun<MPEToMIDI2> off(0);
    EXPECT_EQ(off.play({{0x91, 0x3C, 0x64}}), (std::vector<Bytes>{{0x91, 0x3C, 0x64}}));
}

TEST(MpeToMidi2, AShortMessageIsDroppedAndLeavesThePlayingNoteAlone)
{
    MidiRun<MPEToMIDI2> run(1);
    run.play({{0x91, 0x3C, 0x64}});
    EXPECT_TRUE(run.play({{0x81, 0x3C}, {0xE1, 0x00}, {0xD1}, {0x3C, 0x00}}).empty());
    EXPECT_EQ(run.play({{0xE1, 0x00, 0x40}}).size(), 1u) << "the note still sounds";
    EXPECT_EQ(run.play({{0x81, 0x3C, 0x00}}).size(), 1u);
}
} // namespace
