/*
 * Turns MPE input, where notes are spread over member channels, into MIDI 2.0 packets on channel 0
 * with a note id per slot. MpeConverter reads MIDI 1.0 bytes and FatMpeConverter MIDI 2.0 packets.
 * Both remember bend, timbre and pressure for each channel, so that a new note starts with the
 * values already set, and send later changes to the slots whose key lies on that channel. Master
 * channels bypass the slots.
 */
#include "modules/midi_2_0/MpeConverter.h"

#include <algorithm>

#include "modules/midi_2_0/Midi2Packet.h"
#include "modules/midi_2_0/Midi2Scaling.h"

namespace vorn::midi_2_0
{
namespace
{
struct Expression
{
    float bend;
    float timbre;
    float pressure;
};

// A note's expression first, its pitch when the slot last announced another note, then the note-on.
void startNote(const Sink& sink, NoteMapper::Slot& slot, uint8_t note, const Expression& expression,
               uint16_t velocity, int32_t timeStamp)
{
    const uint8_t id = slot.noteId;
    send(sink, packet(opcode::perNotePitchBend, 0, id, 0, W32(expression.bend)), timeStamp);
    send(sink, packet(opcode::perNoteController, 0, id, perNoteTimbreIndex, W32(expression.timbre)), timeStamp);
    send(sink, packet(opcode::polyPressure, 0, id, 0, W32(expression.pressure)), timeStamp);
    // The receiver keeps a note id's pitch, as MidiConverter1 does, so it is sent only when it
    // changes. Note 60 becomes 0x3C000000, 60 semitones with no fraction.
    if (note != slot.lastKey)
    {
        slot.lastKey = note;
        send(sink, packet(opcode::perNoteController, 0, id, perNotePitchIndex, static_cast<uint32_t>(note) << 24),
             timeStamp);
    }
    send(sink, notePacket(opcode::noteOn, 0, id, velocity), timeStamp);
}

// A key is the channel times 128 plus the note: channel 2, note 60 is 316, and 316 >> 7 gives 2
// again.
int32_t channelOfKey(int32_t key) noexcept
{
    return key >> 7;
}

// One packet per slot whose key lies on `channel` (only the sounding ones when `activeOnly`), in slot order.
template <size_t N>
void sendToChannelSlots(const Sink& sink, std::array<NoteMapper::Slot, N>& slots, int32_t channel, bool activeOnly,
                        uint8_t op, uint8_t index, uint32_t value, int32_t timeStamp)
{
    // A released slot keeps its key, so with `activeOnly` false it still gets the channel's
    // changes.
    for (NoteMapper::Slot& s : slots)
        if ((s.active || !activeOnly) && channelOfKey(s.key) == channel)
            send(sink, packet(op, 0, s.noteId, index, value), timeStamp);
}
} // namespace

// ---------------------------------------------------------------------------
// MIDI 1.0 MPE

MpeConverter::MpeConverter(Sink sink) : sink_(std::move(sink))
{
    // 0.5 is the centre, which W32 turns into 0x80000000. Starting from 0 would bend each note
    // fully down until its channel sent a bend.
    bend_.fill(0.5f);
}

void MpeConverter::processMidi(const midi::message_view& message, int32_t timeStamp)
{
    if (message.empty())
        return;
    if (midi::isUniversalPacket(message))
    {
        sink_(message, timeStamp);
        return;
    }
    const uint8_t status = message[0];
    // System exclusive counts as channel 0, so it reaches master_ when channel 0 is a master;
    // otherwise the status range check below drops it.
    const int32_t channel = status == 0xF0 ? 0 : (status & 0x0F);
    if (channel == lowerMaster_ || channel == upperMaster_)
    {
        master_.processMidi(message, timeStamp, sink_);
        return;
    }
    if (status >= 0x80 && status < 0xF0)
        memberMessage(message, channel, timeStamp);
}

void MpeConverter::memberMessage(const midi::message_view& message, int32_t channel, int32_t timeStamp)
{
    const uint8_t status = message[0];
    // Channel pressure is the one message handled here with a single data byte.
    const uint64_t needed = (status >> 4) == 0xD ? 2 : 3;
    if (message.size < needed)
        return;
    const uint8_t b1 = message[1] & 0x7F;
    const uint8_t b2 = needed > 2 ? message[2] & 0x7F : 0;
    const size_t ch = static_cast<size_t>(channel);

    switch (status >> 4)
    {
    case 0x9:
        if (b2 != 0)
        {
            noteOn(channel, b1, b2, timeStamp);
            break;
        }
        [[fallthrough]];
    case 0x8:
    {
        // A negative index means that no slot holds this key, so there is nothing to release.
        const int32_t index = slotHolding((channel << 7) | b1);
        if (index < 0)
            break;
        Slot& s = slot(index);
        s.active = false;
        send(sink_, notePacket(opcode::noteOff, 0, s.noteId, V16(N7(b2))), timeStamp);
        break;
    }
    case 0xE:
        // The value is stored even when no note sounds, since the next note-on of this channel
        // starts from it. Pressure and timbre below work the same way.
        bend_[ch] = NB(b2 * 128 + b1);
        sendToChannelSlots(sink_, slots_, channel, true, opcode::perNotePitchBend, 0, W32(bend_[ch]), timeStamp);
        break;
    case 0xD:
        pressure_[ch] = N7(b1);
        sendToChannelSlots(sink_, slots_, channel, true, opcode::polyPressure, 0, W32(pressure_[ch]), timeStamp);
        break;
    case 0xB:
        // Controller 74 carries the timbre; other controllers on member channels are dropped.
        if (b1 != 74)
            break;
        timbre_[ch] = N7(b2);
        sendToChannelSlots(sink_, slots_, channel, true, opcode::perNoteController, perNoteTimbreIndex,
                           W32(timbre_[ch]), timeStamp);
        break;
    default: break;
    }
}

void MpeConverter::noteOn(int32_t channel, uint8_t note, uint8_t velocity, int32_t timeStamp)
{
    // The channel is part of the key, so the same note on two channels takes two keys: note 60 is
    // 188 on channel 1 and 316 on channel 2.
    const int32_t key = (channel << 7) | note;
    Slot& s = slot(slotForNoteOn(key));
    s.key = key;
    s.active = true;
    const size_t ch = static_cast<size_t>(channel);
    startNote(sink_, s, note, {bend_[ch], timbre_[ch], pressure_[ch]}, V16(N7(velocity)), timeStamp);
}

// ---------------------------------------------------------------------------
// MIDI 2.0 MPE

FatMpeConverter::FatMpeConverter()
{
    bend_.fill(0.5f);
}

bool FatMpeConverter::isMemberChannel(int32_t channel) const noexcept
{
    // Lower members count up from channel 1 and upper members count down from 14: seven lower
    // members are channels 1 to 7, five upper ones 10 to 14.
    return (lowerZoneChannels > 0 && channel <= lowerZoneChannels) ||
           (upperZoneChannels > 0 && channel >= 15 - upperZoneChannels);
}

// The zone set last keeps its size and the other one shrinks to fit: with seven upper members,
// setting ten lower ones leaves four, channels 11 to 14. A remainder below 0 counts as no members
// in isMemberChannel().
void FatMpeConverter::configure(int32_t channel, int32_t memberChannels) noexcept
{
    if (channel == 0)
    {
        lowerZoneChannels = memberChannels;
        if (memberChannels == 0)
            lowerMaster = -1;
        else
        {
            lowerMaster = 0;
            upperZoneChannels = std::min(upperZoneChannels, 14 - memberChannels);
        }
    }
    else
    {
        upperZoneChannels = memberChannels;
        if (memberChannels == 0)
            upperMaster = -1;
        else
        {
            upperMaster = 15;
            lowerZoneChannels = std::min(lowerZoneChannels, 14 - memberChannels);
        }
    }
}

void FatMpeConverter::processMidi(const midi::message_view& message, int32_t timeStamp)
{
    if (!isChannelVoice64(message))
        return;
    const uint8_t* p = message.data;
    const int32_t channel = p[1] & 0x0F;
    const uint8_t op = p[1] >> 4;
    // Registered parameter 6 on channel 0 or 15 sets a zone. The count is in the top seven bits of
    // the data, so byte 4 is shifted: 0x0E gives 7. This runs before the channel test, so the
    // message itself is judged by the new zones.
    if (op == opcode::registeredController && (channel == 0 || channel == 15) && p[2] == 0 && p[3] == 6)
        configure(channel, p[4] >> 1);

    // Messages on master channels and on channels outside both zones go out unchanged, with their
    // own channel number.
    if (channel == lowerMaster || channel == upperMaster || !isMemberChannel(channel))
    {
        sink(message, timeStamp);
        return;
    }

    const size_t ch = static_cast<size_t>(channel);
    const uint8_t note = p[2] & 0x7F;
    const uint32_t value = dataWord(p);
    switch (op)
    {
    case opcode::noteOn:
    {
        const int32_t key = (channel << 7) | note;
        Slot& s = slot(slotForNoteOn(key));
        s.key = key;
        s.active = true;
        startNote(sink, s, note, {bend_[ch], timbre_[ch], pressure_[ch]}, V16(F16(velocityOf(p))), timeStamp);
        break;
    }
    case opcode::noteOff:
    {
        const int32_t index = slotHolding((channel << 7) | note);
        if (index < 0)
            break;
        Slot& s = slot(index);
        // Only the flag is cleared. The key stays, so pressure and timbre below can still find the
        // slot.
        s.active = false;
        send(sink, notePacket(opcode::noteOff, 0, s.noteId, V16(F16(velocityOf(p)))), timeStamp);
        break;
    }
    case opcode::pitchBend:
        bend_[ch] = F24(value);
        // Bend goes to sounding notes only, so a released note keeps its pitch while it fades.
        sendToChannelSlots(sink, slots_, channel, true, opcode::perNotePitchBend, 0, W32(bend_[ch]), timeStamp);
        break;
    case opcode::channelPressure:
        pressure_[ch] = F24(value);
        // Unlike bend, pressure and timbre also go to released slots that still hold a key on this
        // channel.
        sendToChannelSlots(sink, slots_, channel, false, opcode::polyPressure, 0, W32(pressure_[ch]), timeStamp);
        break;
    case opcode::controlChange:
        if (p[2] != 74)
            break;
        timbre_[ch] = F24(value);
        sendToChannelSlots(sink, slots_, channel, false, opcode::perNoteController, perNoteTimbreIndex,
                           W32(timbre_[ch]), timeStamp);
        break;
    default: break;
    }
}
} // namespace vorn::midi_2_0
