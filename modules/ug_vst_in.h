#pragma once

// "VST Input": where an exported plug-in's host channels and MIDI enter the patch.
// Audio pin k carries host input k - 1; the host's MIDI leaves on "MIDI Out" as
// MIDI 2.0, through the MPE converter when MPE is on.

#include <cstdint>
#include <vector>

#include "engine/ISpecialIoModule.h"
#include "engine/ug_base.h"
#include "modules/midi_2_0/MidiConverter2.h"
#include "modules/midi_2_0/MpeConverter.h"

/// Link anchor of this file (see registry/ModuleAnchors.h).
void mv_static_library_init_ug_vst_in();

class ug_vst_in : public ug_base, public ISpecialIoModuleAudioIn
{
public:
    /// No MPE zones; converted packets leave on "MIDI Out". // [thread that builds the graph]
    ug_vst_in();

    /// A new module (the database's factory). // [thread that builds the graph]
    static ug_base* CreateObject();
    ug_base* Create() override;
    /// "MIDI Out", then the auto-duplicating audio output "Audio". // [thread that builds the graph]
    void ListInterface2(std::vector<InterfaceObject*>& pins) override;
    /// Sizes the host channel list and sets every audio pin streaming. // [render-host thread, or audio thread for a swapped-in engine]
    void Open() override;

    // ISpecialIoModuleAudioIn

    /// Takes the host's input channels of the coming callback; pins beyond them read the first. // [audio thread]
    void setIoBuffers(const float* const* inputs, int count) noexcept override;
    /// Host MIDI at a sample time, converted to MIDI 2.0 on "MIDI Out". // [audio thread]
    void sendMidi(int64_t time, const uint8_t* message, int size) noexcept override;
    /// A silent input's pin goes static, a sounding one streams. // [audio thread]
    void setInputSilent(int input, bool silent) noexcept override;
    /// [any thread]
    int getAudioInputCount() override { return static_cast<int>(inputBuffers.size()); }
    /// Whether "MIDI Out" is wired. // [any thread]
    bool wantsMidi() override;
    /// 1 MPE off, 2 MPE on (lower zone of 15 member channels); other values change nothing. // [audio thread]
    void setMpeMode(int32_t mode) noexcept override;

    /// Copies the host's channels into the audio pins; silence without them. // [audio thread]
    void sub_process(int bufferOffset, int sampleFrames) noexcept;

    std::vector<const float*> inputBuffers; ///< per audio pin; null until the host gives channels
    vorn::midi_2_0::FatMpeConverter mpeConverter;
    /// Turns the host's MIDI 1.0 into MIDI 2.0 for the MPE converter; packets pass unchanged.
    vorn::midi_2_0::MidiConverter2 hostMidi1;
    vorn::midi_2_0::Sink toMpeConverter;
    int64_t midiTimeStamp = 0; ///< host time of the message being converted
};
