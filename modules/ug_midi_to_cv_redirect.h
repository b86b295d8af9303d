#pragma once

// "MV MIDICVRedirect": the hidden companion of a note source. It takes the
// MIDI wired to the note source and hands the messages of its channel to the
// container's voice allocation, with the key tuning of its own state.

#include <cstdint>

#include "engine/VoiceControlState.h"
#include "modules/ug_midi_device.h"

class ug_midi_to_cv_redirect : public ug_midi_device
{
public:
    /// Pin indexes of its description.
    static constexpr int redirectMidiIn = 0;
    static constexpr int redirectChannel = 1;
    static constexpr int redirectMidiOut = 2;

    /// Equal-tempered key tuning. // [thread that builds the graph]
    ug_midi_to_cv_redirect();
    ug_base* Create() override { return new ug_midi_to_cv_redirect; }
    void SetupDynamicPlugs() override { SetupDynamicPlugs2(); }
    /// Takes its container and tells the container's own parameter set. // [render-host thread]
    void Open() override;
    void onSetPin(int64_t time, UPlug* pin, state_type state) noexcept override;
    /// The channel of a message: the status byte's, a channel-voice packet's, else 0. // [any thread]
    static int32_t messageChannel(const uint8_t* data, int32_t size) noexcept;

    VoiceControlState voiceControlState;

protected:
    void OnMidiData(int32_t size, const uint8_t* data) noexcept override;
};

/// Keeps the redirect's registration in the linked program. // [any thread]
void linkMidiCvRedirect();
