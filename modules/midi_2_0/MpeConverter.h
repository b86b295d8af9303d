#pragma once

// MPE to MIDI 2.0 per-note messages on channel 0. MpeConverter reads MPE in
// MIDI 1.0 (channel 1 the master channel, the others member channels, one note
// per member channel with channel-wide bend, pressure and timbre);
// FatMpeConverter reads MPE-style MIDI 2.0 channel messages and learns its
// zones from MPE configuration messages. Each sounding note gets a note id of
// its own through the note slots, and each member channel's expression is sent
// per note. Never allocates, locks or blocks.

#include <array>
#include <cstdint>

#include "modules/midi_2_0/MidiConverter2.h"
#include "modules/midi_2_0/NoteMapper.h"
#include "modules/midi_2_0/message_view.h"

namespace vorn::midi_2_0
{
class MpeConverter : public NoteMapper
{
public:
    /// Every packet goes to `sink`. // [any thread]
    explicit MpeConverter(Sink sink);

    /// Converts one message; an empty sink throws std::bad_function_call. // [audio thread]
    void processMidi(const midi::message_view& message, int32_t timeStamp);

private:
    void memberMessage(const midi::message_view& message, int32_t channel, int32_t timeStamp);
    void noteOn(int32_t channel, uint8_t note, uint8_t velocity, int32_t timeStamp);

    Sink sink_;
    std::array<float, 16> bend_;
    std::array<float, 16> pressure_{};
    std::array<float, 16> timbre_{};
    int32_t lowerMaster_ = 0;
    int32_t upperMaster_ = -1;
    MidiConverter2 master_;
};

class FatMpeConverter : public NoteMapper
{
public:
    /// No zones, no sink. // [any thread]
    FatMpeConverter();

    /// Converts one packet; MIDI 1.0 and packets other than 64-bit channel voice produce nothing. An
    /// empty sink throws std::bad_function_call. // [audio thread]
    void processMidi(const midi::message_view& message, int32_t timeStamp);

    /// Where packets go; set by the owner. [thread that builds the graph]
    Sink sink;
    /// The zones; the owner sets them before use and may change them. [audio thread]
    int32_t lowerMaster = -1;
    int32_t upperMaster = -1;
    int32_t lowerZoneChannels = 0;
    int32_t upperZoneChannels = 0;

private:
    bool isMemberChannel(int32_t channel) const noexcept;
    void configure(int32_t channel, int32_t memberChannels) noexcept;

    std::array<float, 16> bend_;
    std::array<float, 16> pressure_{};
    std::array<float, 16> timbre_{};
};
} // namespace vorn::midi_2_0
