#pragma once

// "MV MIDI2 Converter": the MIDI on its input leaves as MIDI 1.0 or MIDI 2.0,
// as "Output Mode" chooses; the other kind is converted, the chosen kind
// passes unchanged. Works on events only, so it sleeps between them.

#include "modules/midi_2_0/MidiConverter1.h"
#include "modules/midi_2_0/MidiConverter2.h"
#include "sdk/mp_sdk_audio.h"

/// Link anchor of this file (see registry/ModuleAnchors.h).
void mv_static_library_init_MIDI2Converter();

class MIDI2Converter : public MpBase2
{
public:
    /// Pins "MIDI In", "MIDI Out", "Output Mode"; both converters fresh. // [engine-build thread]
    MIDI2Converter();

    /// One message from "MIDI In", sent on at the current event position. // [audio thread]
    void onMidiMessage(int pin, const unsigned char* bytes, int size) noexcept override;

protected:
    MidiInPin pinMidiIn;
    MidiOutPin pinMidiOut;
    IntInPin pinOutputMode;

private:
    vorn::midi_2_0::Sink sink_;
    vorn::midi_2_0::MidiConverter1 converter1;
    vorn::midi_2_0::MidiConverter2 converter;
};
