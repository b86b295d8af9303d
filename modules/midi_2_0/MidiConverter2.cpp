/*
 * Builds MIDI 2.0 packets from MIDI 1.0 bytes. Most channel messages convert on their own, but
 * parameter numbers build up over several control changes: selecting one only updates the
 * channel's state, and a later data entry sends the packet with the number and the 14-bit value.
 * Long system-exclusive messages are split over several packets.
 */
#include "modules/midi_2_0/MidiConverter2.h"

#include <algorithm>

#include "modules/midi_2_0/Midi2Packet.h"
#include "modules/midi_2_0/Midi2Scaling.h"

namespace vorn::midi_2_0
{
namespace
{
// Bytes a MIDI 1.0 channel message needs, status included, by its upper nibble.
uint64_t lengthOf(uint8_t status) noexcept
{
    switch (status >> 4)
    {
    case 0xC:
    case 0xD: return 2;
    default: return 3;
    }
}

// Replaces the upper seven bits and keeps the lower seven. Starting from `none`, an upper part of
// 0 gives 127, and a lower part of 6 then gives 6.
uint16_t withMsb(uint16_t value, uint8_t msb) noexcept
{
    return static_cast<uint16_t>((msb << 7) + (value & 0x7F));
}

// The mask also clears the two top bits of `none`, so the halves may arrive in either order: 6
// first gives 16262, then an upper part of 0 gives 6.
uint16_t withLsb(uint16_t value, uint8_t lsb) noexcept
{
    return static_cast<uint16_t>((value & 0x3F80) + lsb);
}
} // namespace

MidiConverter2::MidiConverter2()
{
    rpn_.fill(none);
    nrpn_.fill(none);
}

void MidiConverter2::processMidi(const midi::message_view& message, int32_t timeStamp, const Sink& sink)
{
    if (message.empty())
        return;
    if (midi::isUniversalPacket(message))
    {
        sink(message, timeStamp);
        return;
    }

    const uint8_t status = message[0];
    if (status < 0x80)
        return; // a data byte where a status was expected (running status)
    if (status >= 0xF0)
    {
        if (status == 0xF0)
            systemExclusive(message, timeStamp, sink);
        return;
    }
    // This check makes the reads of message[1] and, for three-byte messages, message[2] valid.
    if (message.size < lengthOf(status))
        return;

    const int32_t channel = status & 0x0F;
    const uint8_t b1 = message[1] & 0x7F;
    const uint8_t b2 = message.size > 2 ? message[2] & 0x7F : 0;
    switch (status >> 4)
    {
    case 0x9:
        // In MIDI 1.0 a note-on with velocity 0 is a note-off, so it becomes a real note-off
        // packet.
        if (b2 != 0)
            send(sink, notePacket(opcode::noteOn, channel, b1, V16(N7(b2))), timeStamp);
        else
            send(sink, notePacket(opcode::noteOff, channel, b1, 0), timeStamp);
        break;
    case 0x8: send(sink, notePacket(opcode::noteOff, channel, b1, V16(N7(b2))), timeStamp); break;
    case 0xA: send(sink, packet(opcode::polyPressure, channel, b1, 0, W32(N7(b2))), timeStamp); break;
    case 0xB: controlChange(channel, b1, b2, timeStamp, sink); break;
    // The program sits in byte 4. Byte 3 stays 0, so MidiConverter1 sends no bank for it.
    case 0xC: send(sink, packet(opcode::programChange, channel, 0, 0, static_cast<uint32_t>(b1) << 24), timeStamp); break;
    case 0xD: send(sink, packet(opcode::channelPressure, channel, 0, 0, W32(N7(b1))), timeStamp); break;
    // The second data byte is the upper half: 64 and 0 give 8192, which becomes 0x80000000.
    case 0xE: send(sink, packet(opcode::pitchBend, channel, 0, 0, W32(NB(b2 * 128 + b1))), timeStamp); break;
    default: break;
    }
}

void MidiConverter2::controlChange(int32_t channel, uint8_t controller, uint8_t value, int32_t timeStamp,
                                   const Sink& sink)
{
    uint16_t& rpn = rpn_[static_cast<size_t>(channel)];
    uint16_t& nrpn = nrpn_[static_cast<size_t>(channel)];
    switch (controller)
    {
    // Selecting one kind of parameter clears the other, so data entry goes to the kind selected
    // last on this channel.
    case 99: nrpn = withMsb(nrpn, value); rpn = none; return;
    case 98: nrpn = withLsb(nrpn, value); rpn = none; return;
    case 101: rpn = withMsb(rpn, value); nrpn = none; return;
    case 100: rpn = withLsb(rpn, value); nrpn = none; return;
    case 6: dataEntry_ = withMsb(dataEntry_, value); break;
    case 38: dataEntry_ = withLsb(dataEntry_, value); break;
    default: send(sink, packet(opcode::controlChange, channel, controller, 0, W32(N7(value))), timeStamp); return;
    }

    // Registered parameter 6 with an upper data byte of 7 has 0 and 6 in bytes 2 and 3 and, if the
    // lower data bits are 0, the word 0x0E000000. FatMpeConverter reads that as seven member
    // channels.
    if (rpn != none)
        send(sink, packet(opcode::registeredController, channel, static_cast<uint8_t>(rpn >> 7), rpn & 0x7F, D32(dataEntry_)),
             timeStamp);
    else if (nrpn != none)
        send(sink, packet(opcode::assignableController, channel, static_cast<uint8_t>(nrpn >> 7), nrpn & 0x7F,
                          D32(dataEntry_)),
             timeStamp);
    else
        send(sink, packet(opcode::controlChange, channel, controller, 0, W32(N7(value))), timeStamp);
}

void MidiConverter2::systemExclusive(const midi::message_view& message, int32_t timeStamp, const Sink& sink)
{
    // The payload lies between the 0xF0 and the closing byte, which is not looked at.
    if (message.size < 3)
        return;
    const uint64_t count = message.size - 2;
    const uint8_t* payload = message.data + 1;
    for (uint64_t done = 0; done < count;)
    {
        const uint64_t chunk = std::min<uint64_t>(6, count - done);
        uint8_t form = 0;
        // Form 0 is a message that fits one packet, 1 a start, 2 a middle part and 3 the end. A
        // payload of 14 bytes goes out as 6, 6 and 2 bytes with forms 1, 2 and 3.
        if (count > 6)
            form = done == 0 ? 1 : (done + chunk == count ? 3 : 2);
        Packet p{0x30, static_cast<uint8_t>((form << 4) | chunk), 0, 0, 0, 0, 0, 0};
        for (uint64_t i = 0; i < chunk; ++i)
            p[2 + i] = payload[done + i] & 0x7F;
        send(sink, p, timeStamp);
        done += chunk;
    }
}
} // namespace vorn::midi_2_0
