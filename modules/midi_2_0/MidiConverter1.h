#pragma once

// MIDI 2.0 to MIDI 1.0: 64-bit channel-voice packets become MIDI 1.0 channel
// messages. A note keeps the key it sounded on until its note-off, and follows
// per-note pitch (retuning) by rounding to the nearest key. Control changes
// that vanish below 7-bit resolution are not sent; an exact repeat is.
// MIDI 1.0 input passes unchanged. Never allocates, locks or blocks.

#include <array>
#include <cstdint>

#include "modules/midi_2_0/message_view.h"

namespace vorn::midi_2_0
{
class MidiConverter1
{
public:
    /// Every note id at its own key and pitch; no controller sent yet. // [any thread]
    MidiConverter1();

    /// Converts one message, handing each MIDI 1.0 message to `sink` with `timeStamp`; an empty sink
    /// throws std::bad_function_call. // [audio thread]
    void processMidi(const midi::message_view& message, int32_t timeStamp, const Sink& sink);

    /// The pitch in semitones last given to a note id. // [audio thread]
    float pitchOf(int noteId) const noexcept { return pitch_[static_cast<size_t>(noteId & 0x7F)]; }

private:
    struct SentController
    {
        float fraction = -1.0f;
        uint8_t value = 255;
    };

    std::array<float, 128> pitch_;
    std::array<uint8_t, 128> keyOf_;
    std::array<SentController, 128> lastController_{}; // shared by all channels
};
} // namespace vorn::midi_2_0
