#pragma once

// "MV MPE to MIDI2": the notes of an MPE controller (one note per member
// channel, MIDI 1.0) become MIDI 2.0 notes on channel 0, each with a note id of
// its own, so that a polyphonic patch follows every finger's bend, timbre and
// pressure. Channel 1 is the master channel; its messages pass unchanged.

#include <array>
#include <cstdint>

#include "modules/midi_2_0/NoteMapper.h"
#include "sdk/mp_sdk_audio.h"

/// Link anchor of this file (see registry/ModuleAnchors.h).
void mv_static_library_init_MPEToMIDI2();

class MPEToMIDI2 : public MpBase2, public vorn::midi_2_0::NoteMapper
{
public:
    /// Pins "MIDI In", "MIDI Out", "MPE Mode"; every channel's bend centred, timbre and pressure 0. // [engine-build thread]
    MPEToMIDI2();

    /// One message from "MIDI In", converted or passed on at the current event position. // [audio thread]
    void onMidiMessage(int pin, const unsigned char* bytes, int size) noexcept override;
    /// A new "MPE Mode" sets every channel's pitch-bend range: 48 semitones on member channels while
    /// MPE is on, else 2. // [audio thread]
    void onSetPins() noexcept override;

protected:
    MidiInPin pinMidiIn;
    MidiOutPin pinMidiOut;
    IntInPin pinMpeMode;

    std::array<float, 16> bend;
    std::array<float, 16> timbre{};
    std::array<float, 16> pressure{};
    int32_t lowerMaster = 0;
    int32_t upperMaster = -1;

private:
    void memberChannelMessage(int32_t channel, const unsigned char* bytes, int size) noexcept;
    void send(const std::array<uint8_t, 8>& packet) noexcept;
    bool isMaster(int32_t channel) const noexcept { return channel == lowerMaster || channel == upperMaster; }
};
