#pragma once

// MIDI 1.0 to MIDI 2.0: every channel message becomes one 64-bit channel-voice
// packet, registered and non-registered parameter selections with data entry
// become registered and assignable controller packets, and a system-exclusive
// message becomes 7-bit system-exclusive packets. Universal MIDI Packets pass
// unchanged; other system messages and messages too short for their status are
// dropped. Never allocates, locks or blocks.

#include <array>
#include <cstdint>

#include "modules/midi_2_0/message_view.h"

namespace vorn::midi_2_0
{
class MidiConverter2
{
public:
    /// Selection "none" of a channel's parameter numbers.
    static constexpr uint16_t none = 0xFFFF;

    /// Nothing selected on any channel; data entry 0. // [any thread]
    MidiConverter2();

    /// Converts one message, handing each packet to `sink` with `timeStamp`; an empty sink throws
    /// std::bad_function_call. // [audio thread]
    void processMidi(const midi::message_view& message, int32_t timeStamp, const Sink& sink);

    /// The registered parameter number selected on a channel, or `none`. // [audio thread]
    uint16_t rpnOf(int channel) const noexcept { return rpn_[static_cast<size_t>(channel & 0x0F)]; }
    /// The non-registered parameter number selected on a channel, or `none`. // [audio thread]
    uint16_t nrpnOf(int channel) const noexcept { return nrpn_[static_cast<size_t>(channel & 0x0F)]; }

private:
    void controlChange(int32_t channel, uint8_t controller, uint8_t value, int32_t timeStamp, const Sink& sink);
    static void systemExclusive(const midi::message_view& message, int32_t timeStamp, const Sink& sink);

    std::array<uint16_t, 16> rpn_;
    std::array<uint16_t, 16> nrpn_;
    uint16_t dataEntry_ = 0; // shared by all channels
};
} // namespace vorn::midi_2_0
