#pragma once
// "MV Poly to MonoA": the per-voice helper of "Poly to Mono". Each voice's
// clone tells "Poly to Mono" over a private MIDI connection when its voice
// becomes active, with its place in the clone chain as the voice.

#include "sdk/mp_sdk_audio.h"

#include <cstdint>

/// Link anchor of this file (see registry/ModuleAnchors.h).
void mv_static_library_init_PolyToMonoA();

class PolyToMonoA : public MpBase2 {
public:
    /// Pins in id order: "Input", "LastVoice", "VoiceActive". [engine-build thread]
    PolyToMonoA();

    /// Marks the hosting engine module as this helper's, then the base's. [engine-build thread]
    vorn::ReturnCode setHost(vorn::IMpUnknown* hostObject) override;
    /// Finds this clone's place in the clone chain. [render-host or audio thread]
    vorn::ReturnCode open() override;
    /// "VoiceActive" becoming 1 sends the voice start. [audio thread]
    void onSetPins() noexcept override;

    /// Place in the clone chain, the prototype 0. [audio thread]
    std::int32_t cloneIndex() const noexcept { return cloneIndex_; }

private:
    AudioInPin input;
    MidiOutPin lastVoice;
    FloatInPin voiceActive;
    std::int32_t cloneIndex_ = 0;
};
