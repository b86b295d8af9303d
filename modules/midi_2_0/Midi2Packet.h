#pragma once

// Building and reading 64-bit MIDI 2.0 channel-voice packets (message type 4,
// group 0, fields big-endian).

#include <array>
#include <cstddef>
#include <cstdint>

#include "modules/midi_2_0/message_view.h"

namespace vorn::midi_2_0
{
/// One 8-byte packet.
using Packet = std::array<uint8_t, 8>;

/// Status nibbles of channel-voice packets (upper four bits of byte 1).
namespace opcode
{
constexpr uint8_t perNoteController = 0x0;
constexpr uint8_t registeredController = 0x2;
constexpr uint8_t assignableController = 0x3;
constexpr uint8_t perNotePitchBend = 0x6;
constexpr uint8_t noteOff = 0x8;
constexpr uint8_t noteOn = 0x9;
constexpr uint8_t polyPressure = 0xA;
constexpr uint8_t controlChange = 0xB;
constexpr uint8_t programChange = 0xC;
constexpr uint8_t channelPressure = 0xD;
constexpr uint8_t pitchBend = 0xE;
} // namespace opcode

/// Per-note controller carrying a note's pitch in semitones with 24 fraction bits.
constexpr uint8_t perNotePitchIndex = 3;
/// Per-note controller carrying a note's timbre.
constexpr uint8_t perNoteTimbreIndex = 0x4A;
/// Note attribute type: pitch in semitones times 512.
constexpr uint8_t pitchAttribute = 3;

/// A packet with a 32-bit data word.
inline Packet packet(uint8_t op, int32_t channel, uint8_t byte2, uint8_t byte3, uint32_t data) noexcept
{
    return {0x40,
            static_cast<uint8_t>((op << 4) | (channel & 0x0F)),
            byte2,
            byte3,
            static_cast<uint8_t>(data >> 24),
            static_cast<uint8_t>(data >> 16),
            static_cast<uint8_t>(data >> 8),
            static_cast<uint8_t>(data)};
}

/// A note packet: 16-bit velocity, then the 16-bit attribute.
inline Packet notePacket(uint8_t op, int32_t channel, uint8_t note, uint16_t velocity, uint8_t attributeType = 0,
                         uint16_t attribute = 0) noexcept
{
    return packet(op, channel, note, attributeType, (static_cast<uint32_t>(velocity) << 16) | attribute);
}

/// True for an 8-byte packet of message type 4.
inline bool isChannelVoice64(const midi::message_view& message) noexcept
{
    return message.size == 8 && message.data && (message.data[0] >> 4) == 4;
}

/// Bytes 4-7 of a packet.
inline uint32_t dataWord(const uint8_t* p) noexcept
{
    return (static_cast<uint32_t>(p[4]) << 24) | (static_cast<uint32_t>(p[5]) << 16) |
           (static_cast<uint32_t>(p[6]) << 8) | p[7];
}

/// Bytes 4-5 of a packet (a note's velocity).
inline uint16_t velocityOf(const uint8_t* p) noexcept
{
    return static_cast<uint16_t>((p[4] << 8) | p[5]);
}

/// Hands a packet to a sink.
inline void send(const Sink& sink, const Packet& p, int32_t timeStamp)
{
    sink(midi::message_view(p.data(), p.size()), timeStamp);
}
} // namespace vorn::midi_2_0
