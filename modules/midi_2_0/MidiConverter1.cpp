/*
 * Turns 64-bit channel-voice packets into MIDI 1.0 bytes, using tables of each note id's pitch,
 * the key it sounds on and the controller values last sent. A per-note pitch has to arrive before
 * the note-on it should affect, because the key is chosen there and then reused for pressure and
 * note-off.
 */
#include "modules/midi_2_0/MidiConverter1.h"

#include <cmath>

#include "modules/midi_2_0/Midi2Packet.h"
#include "modules/midi_2_0/Midi2Scaling.h"

namespace vorn::midi_2_0
{
namespace
{
// The view points at a local array, so the bytes are valid only during the sink call. The masks
// keep data bytes below 0x80, where they cannot be taken for a status.
void send3(const Sink& sink, int32_t timeStamp, uint8_t status, int32_t b1, int32_t b2)
{
    const uint8_t bytes[] = {status, static_cast<uint8_t>(b1 & 0x7F), static_cast<uint8_t>(b2 & 0x7F)};
    sink(midi::message_view(bytes), timeStamp);
}

void send2(const Sink& sink, int32_t timeStamp, uint8_t status, int32_t b1)
{
    const uint8_t bytes[] = {status, static_cast<uint8_t>(b1 & 0x7F)};
    sink(midi::message_view(bytes), timeStamp);
}
} // namespace

MidiConverter1::MidiConverter1()
{
    for (size_t i = 0; i < 128; ++i)
    {
        pitch_[i] = static_cast<float>(i);
        keyOf_[i] = static_cast<uint8_t>(i);
    }
}

void MidiConverter1::processMidi(const midi::message_view& message, int32_t timeStamp, const Sink& sink)
{
    if (message.empty())
        return;
    if (message.size <= 3 || message[0] > 0x5F)
    {
        sink(message, timeStamp);
        return;
    }
    if (!isChannelVoice64(message) || message[1] > 0xEF)
        return;

    const uint8_t* p = message.data;
    const int32_t channel = p[1] & 0x0F;
    // Note ids and controller numbers index 128-entry tables; the top bit is not part of them.
    const size_t id = p[2] & 0x7F;
    const uint32_t value = dataWord(p);
    switch (p[1] >> 4)
    {
    case opcode::perNoteController:
        // The top byte holds whole semitones: 0x3C000000 gives 0.234375, times 256 is 60. A note
        // already sounding keeps its key.
        if (p[3] == perNotePitchIndex)
            pitch_[id] = F24(value) * 256.0f;
        break;
    case opcode::noteOn:
    {
        const auto key = static_cast<uint8_t>(static_cast<int32_t>(std::floor(pitch_[id] + 0.5f)) & 0x7F);
        keyOf_[id] = key;
        // A small velocity can round to 0, which MIDI 1.0 reads as a note-off, so it is raised to
        // 1; 200 of 65535 is such a case.
        int32_t velocity = B7(F16(velocityOf(p)));
        if (velocity == 0)
            velocity = 1;
        send3(sink, timeStamp, static_cast<uint8_t>(0x90 | channel), key, velocity);
        break;
    }
    case opcode::noteOff:
        // Using the stored key releases the right note even if the id was retuned while it
        // sounded.
        send3(sink, timeStamp, static_cast<uint8_t>(0x80 | channel), keyOf_[id], B7(F16(velocityOf(p))));
        keyOf_[id] = static_cast<uint8_t>(id);
        break;
    case opcode::polyPressure:
        send3(sink, timeStamp, static_cast<uint8_t>(0xA0 | channel), keyOf_[id], B7(F24(value)));
        break;
    case opcode::controlChange:
    {
        // The index is not masked here, so this check keeps it inside the 128-entry table.
        if (p[2] >= 128)
            break;
        const float n = F24(value);
        const int32_t s = B7(n);
        SentController& last = lastController_[p[2]];
        // The initial value 255 is out of 7-bit range, so the first value of a controller always
        // goes out.
        if (s == last.value && !(n == last.fraction))
            break;
        last.fraction = n;
        last.value = static_cast<uint8_t>(s);
        send3(sink, timeStamp, static_cast<uint8_t>(0xB0 | channel), p[2], s);
        break;
    }
    case opcode::programChange:
        // The bank goes out first, as controllers 0 and 32, because it applies to the program
        // change that follows.
        if (p[3] & 1)
        {
            send3(sink, timeStamp, static_cast<uint8_t>(0xB0 | channel), 0, p[6]);
            send3(sink, timeStamp, static_cast<uint8_t>(0xB0 | channel), 32, p[7]);
        }
        send2(sink, timeStamp, static_cast<uint8_t>(0xC0 | channel), p[4]);
        break;
    case opcode::channelPressure: send2(sink, timeStamp, static_cast<uint8_t>(0xD0 | channel), B7(F24(value))); break;
    case opcode::pitchBend:
    {
        const int32_t v = B14(F24(value));
        send3(sink, timeStamp, static_cast<uint8_t>(0xE0 | channel), v & 0x7F, (v >> 7) & 0x7F);
        break;
    }
    default: break;
    }
}
} // namespace vorn::midi_2_0
