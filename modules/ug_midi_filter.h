#pragma once

// "MIDI Filter": splits MIDI, as MIDI 2.0, into what passes its channel, note,
// velocity and program-change rules ("MIDI Out") and the rest ("MIDI Excluded").

#include <cstdint>
#include <vector>

#include "modules/midi_2_0/MidiConverter2.h"
#include "modules/ug_midi_device.h"

class ug_midi_filter : public ug_midi_device
{
public:
    enum Pin : int
    {
        PN_MIDI_IN = 0,
        PN_MIDI_OUT,
        PN_CHANNEL_LO,
        PN_CHANNEL_HI,
        PN_NOTE_LO,
        PN_NOTE_HI,
        PN_VELOCITY_LO,
        PN_VELOCITY_HI,
        PN_PROGRAM_CHANGE,
        PN_MIDI_EXCLUDED,
    };

    ug_midi_filter();
    /// The factory the module database holds. // [thread that builds the graph]
    static ug_base* CreateObject();
    ug_base* Create() override;
    void ListInterface2(std::vector<InterfaceObject*>& pins) override;
    /// Whether a MIDI 2.0 packet passes the settings. // [audio thread]
    bool passes(const vorn::midi::message_view& packet) noexcept;

    int16_t channelHi = 16;
    int16_t channelLo = 1;
    int16_t velocityHi = 127;
    int16_t velocityLo = 0;
    int16_t noteHi = 127;
    int16_t noteLo = 0;
    int16_t programChange = 1;

protected:
    void OnMidiData(int32_t size, const uint8_t* data) noexcept override;

private:
    void onMidi2Message(const vorn::midi::message_view& packet) noexcept;

    vorn::midi_2_0::MidiConverter2 converter;
    vorn::midi_2_0::Sink sink;
    uint8_t noteVelocities[16][256] = {};
};
