#pragma once

// Whether a MIDI message on a pin holds every byte its status asks for, so
// that a module reading its data bytes never reads past the end.

#include <cstdint>

namespace midi_message_size
{

/// Bytes a MIDI 1.0 message of this status needs; 1 for system-exclusive and real-time bytes. // [any thread]
inline int32_t needed(uint8_t status) noexcept
{
    switch (status & 0xF0)
    {
    case 0x80:
    case 0x90:
    case 0xA0:
    case 0xB0:
    case 0xE0: return 3;
    case 0xC0:
    case 0xD0: return 2;
    default: break;
    }
    if (status == 0xF1 || status == 0xF3)
        return 2;
    if (status == 0xF2)
        return 3;
    return 1;
}

/// Bytes a MIDI 2.0 packet of this first byte needs (its message type gives 4, 8, 12 or 16). // [any thread]
inline int32_t packetNeeded(uint8_t first) noexcept
{
    static constexpr int32_t words[16] = {1, 1, 1, 2, 2, 4, 1, 1, 2, 2, 2, 3, 3, 4, 4, 4};
    return words[first >> 4] * 4;
}

/// True when the message is long enough for its kind; a packet is told apart as the MIDI modules do. // [any thread]
inline bool complete(const uint8_t* data, int32_t size) noexcept
{
    if (!data || size < 1)
        return false;
    if (size >= 4 && (data[0] >> 4) <= 5)
        return size >= packetNeeded(data[0]);
    if (data[0] < 0x80)
        return false; // no status byte
    return size >= needed(data[0]);
}

} // namespace midi_message_size
