/*
 * Turns notes played on MPE member channels into MIDI 2.0 notes with their own bend, timbre and
 * pressure. onMidiMessage passes on what needs no conversion and hands the rest to
 * memberChannelMessage, which stores the latest bend, timbre and pressure by channel and ties a
 * note to a slot. The slot's noteId, not the played key, is the note number sent out. onSetPins
 * sends bend range messages when the mode pin is updated.
 */
#include "modules/MPEToMIDI2.h"

#include "modules/midi_2_0/Midi2Packet.h"
#include "modules/midi_2_0/Midi2Scaling.h"
#include "modules/midi_message_size.h"
#include "sdk/mvsdk_register.h"

namespace
{
const char* const mpeToMidi2Xml = R"XML(<?xml version="1.0" encoding="UTF-8"?>
<PluginList>
  <Plugin id="MV MPE to MIDI2" name="MPE to MIDI2" category="MIDI">
    <Audio>
      <Pin name="MIDI In" datatype="midi" />
      <Pin name="MIDI Out" direction="out" datatype="midi" />
      <Pin name="MPE Mode" datatype="enum" metadata="MPE Off, MPE On" />
    </Audio>
  </Plugin>
</PluginList>
)XML";

const bool registered = mvsdk::Register<MPEToMIDI2>::withXml(mpeToMidi2Xml);

using namespace vorn::midi_2_0;

// A key holds the channel above the seven bits of the note number: channel 3 with note 60 is 3 *
// 128 + 60 = 444, and 444 >> 7 is 3 again.
bool onChannel(const NoteMapper::Slot& slot, int32_t channel) noexcept
{
    return (slot.key >> 7) == channel;
}
} // namespace

void mv_static_library_init_MPEToMIDI2()
{
    (void)registered;
}

MPEToMIDI2::MPEToMIDI2()
{
    // One half is a centred bend, so a note played before any bend message starts in tune.
    bend.fill(0.5f);
    initializePin(0, pinMidiIn);
    initializePin(1, pinMidiOut);
    initializePin(2, pinMpeMode);
}

void MPEToMIDI2::send(const Packet& packet) noexcept
{
    pinMidiOut.send(packet.data(), static_cast<int>(packet.size()));
}

void MPEToMIDI2::onMidiMessage(int, const unsigned char* bytes, int size) noexcept
{
    // A message too short for its status would have its data bytes read past its end.
    if (!midi_message_size::complete(bytes, size))
        return;
    const bool isMidi2 = size >= 4 && (bytes[0] >> 4) <= 5;
    const int32_t channel = bytes[0] & 0x0F;
    if (pinMpeMode == 0 || isMidi2 || isMaster(channel))
    {
        pinMidiOut.send(bytes, size);
        return;
    }
    memberChannelMessage(channel, bytes, size);
}

void MPEToMIDI2::memberChannelMessage(int32_t channel, const unsigned char* bytes, int size) noexcept
{
    const uint8_t b1 = bytes[1] & 0x7F;
    const uint8_t b2 = size > 2 ? bytes[2] & 0x7F : 0; // two-byte messages have no second data byte
    const int32_t key = (channel << 7) | b1;
    const auto ch = static_cast<size_t>(channel);
    switch (bytes[0] & 0xF0)
    {
    case 0x90:
        if (b2 != 0)
        {
            Slot& s = slot(slotForNoteOn(key));
            s.key = key;
            s.active = true;
            // The channel's stored values go out ahead of the note-on, so the note starts with the
            // bend, timbre and pressure that arrived before it.
            send(packet(opcode::perNotePitchBend, 0, s.noteId, 0, W32(bend[ch])));
            send(packet(opcode::perNoteController, 0, s.noteId, perNoteTimbreIndex, W32(timbre[ch])));
            send(packet(opcode::polyPressure, 0, s.noteId, 0, W32(pressure[ch])));
            // The pitch attribute is sent only when the slot's note number changes. It has seven
            // bits of semitone above nine bits of fraction: note 60 gives 60 * 512 = 30720.
            if (s.lastKey != b1)
            {
                s.lastKey = b1;
                send(notePacket(opcode::noteOn, 0, s.noteId, V16(N7(b2)), pitchAttribute,
                                static_cast<uint16_t>(b1 * 512)));
            }
            else
            {
                send(notePacket(opcode::noteOn, 0, s.noteId, V16(N7(b2))));
            }
            return;
        }
        // In MIDI 1.0 a note-on with velocity 0 means note-off.
        [[fallthrough]];
    case 0x80:
        if (const int32_t held = slotHolding(key); held >= 0)
        {
            Slot& s = slot(held);
            s.active = false;
            send(notePacket(opcode::noteOff, 0, s.noteId, V16(N7(b2))));
        }
        return;
    case 0xE0:
        // The second data byte is the high half: 64 and 0 give 64 * 128 + 0 = 8192, the centre of
        // the 14-bit range.
        bend[ch] = NB(b2 * 128 + b1);
        for (const Slot& s : slots_)
            if (s.active && onChannel(s, channel))
                send(packet(opcode::perNotePitchBend, 0, s.noteId, 0, W32(bend[ch])));
        return;
    case 0xD0:
        pressure[ch] = N7(b1);
        // A note-off leaves the slot's key in place, so a released note still follows pressure,
        // while bend is sent to active slots only.
        for (const Slot& s : slots_)
            if (onChannel(s, channel))
                send(packet(opcode::polyPressure, 0, s.noteId, 0, W32(pressure[ch])));
        return;
    case 0xB0:
        if (b1 != perNoteTimbreIndex)
            return;
        timbre[ch] = N7(b2);
        for (const Slot& s : slots_)
            if (onChannel(s, channel))
                send(packet(opcode::perNoteController, 0, s.noteId, perNoteTimbreIndex, W32(timbre[ch])));
        return;
    default:
        return; // other controllers, poly pressure, program change and system messages
    }
}

void MPEToMIDI2::onSetPins() noexcept
{
    if (!pinMpeMode.isUpdated())
        return;
    for (int32_t i = 0; i < 16; ++i)
    {
        const uint32_t semitones = pinMpeMode != 0 && !isMaster(i) ? 48u : 2u;
        // The semitones fill the top seven bits of the 32-bit value: 48 becomes 0x60000000 and 2
        // becomes 0x04000000.
        send(packet(opcode::registeredController, 0, 0, 0, semitones << 25));
    }
}
