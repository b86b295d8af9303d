#pragma once
// "MV Voice Mute": sits where a voice's audio leaves the polyphonic part of a
// container. It passes the audio while the voice plays, fades it out when the
// voice is stolen (20 ms with a free voice at hand, 5 ms when a note waits),
// then outputs silence so that the voice can sleep. In legacy mode a re-used
// voice starts with three zero samples.

#include "sdk/mp_sdk_audio.h"

#include <cstdint>
#include <vector>

/// Link anchor of this file (see registry/ModuleAnchors.h).
void mv_static_library_init_VoiceMute();

class VoiceMute : public MpBase {
public:
    /// Pins in id order: input, "VoiceActive", output, "legacyMode". [engine-build thread]
    VoiceMute();

    /// Fade lengths and the shared fade curves for the sample rate; pass-through. [render-host or audio thread]
    vorn::ReturnCode open() override;
    /// A new "VoiceActive" value starts or ends a fade; the output's streaming follows. [audio thread]
    void onSetPins() noexcept override;

    /// Samples of the fade after a steal with a free voice (sample rate / 50). [any thread]
    int slowFadeLength() const noexcept { return slowLength; }
    /// Samples of the fade after a steal for a waiting note (sample rate / 200). [any thread]
    int fastFadeLength() const noexcept { return fastLength; }

private:
    enum class Processing { PassThrough, PreGate, Muting, Silence };

    void subProcessPassThrough(int bufferOffset, int sampleFrames) noexcept;
    void subProcessPreGate(int bufferOffset, int sampleFrames) noexcept;
    void subProcessMuting(int bufferOffset, int sampleFrames) noexcept;
    void subProcessSilence(int bufferOffset, int sampleFrames) noexcept;
    void select(Processing next) noexcept;
    const float* sharedCurve(const wchar_t* name, int length, float sampleRate, std::vector<float>& fallback);

    AudioInPin input;
    FloatInPin voiceActive;
    BoolInPin legacyMode;
    AudioOutPin output;
    int fadeLeft = 0;
    const float* curve = nullptr;
    const float* fastCurve = nullptr;
    const float* slowCurve = nullptr;
    int fastLength = 0;
    int slowLength = 0;
    int preGateLeft = 0;
    bool active = false;
    Processing processing = Processing::PassThrough;
    std::vector<float> fastFallback;  // used only when the host has no shared memory
    std::vector<float> slowFallback;
};
