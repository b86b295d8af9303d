#pragma once

// "MV VoiceParameterWatcher": a hidden module of a polyphonic container that
// applies the voice settings arriving as host controls to the container's voice
// list while the engine runs.

#include "sdk/mp_sdk_audio.h"

class ug_container;

/// Link anchor of this file (see registry/ModuleAnchors.h).
void mv_static_library_init_VoiceParameterWatcher();

class VoiceParameterWatcher : public MpBase2
{
public:
    /// Binds the three host-control pins. [engine-build thread]
    VoiceParameterWatcher();

    /// Takes the container of its host module, then opens the base. [engine-build thread]
    vorn::ReturnCode open() override;
    /// Polyphony and reserve voices go to the voice list; a mono mode releases every note. [audio thread]
    void onSetPins() noexcept override;

private:
    IntInPin polyphony;
    IntInPin reserveVoices;
    IntInPin voiceAllocationMode;
    ug_container* container_ = nullptr;
};
