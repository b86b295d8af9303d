#pragma once

// "MV DAW Sample Rate": sends the sample rate of the host — the rate outside any
// oversampler — once at graph start. A module-SDK module; it never processes
// audio and sleeps from the start.

#include "sdk/mp_sdk_audio.h"

class IMvAudioMaster;

/// Link anchor of this file (see registry/ModuleAnchors.h).
void mv_static_library_init_DAWSampleRate();

/// The sample rate outside every oversampler around `master`; 0 without a master. [any thread]
float DawSampleRateOf(IMvAudioMaster* master) noexcept;

class DawSampleRate : public MpBase2
{
public:
    /// Binds the output. [engine-build thread]
    DawSampleRate();
    ~DawSampleRate() override = default;

    /// The base's first values, then the host's rate when it differs. [audio thread]
    void onGraphStart() noexcept override;

protected:
    FloatOutPin pinSampleRate;
};
