#pragma once

// "MV MIDI to CV 2": the note source of a voice container. It turns its voice's
// host controls into control signals: a gate without delay, a 0.5 ms trigger
// pulse at each note start, pitch gliding from the voice allocation's glide
// start pitch with adaptively smoothed bend, and smoothed velocity and
// aftertouch. Key pressure replaces channel pressure for good once seen.

#include <cstdint>
#include <limits>

#include "sdk/SmartAudioPin.h"
#include "sdk/mp_sdk_audio.h"

/// Link anchor of this file (see registry/ModuleAnchors.h).
void mv_static_library_init_MidiToCv2();

class MidiToCv2 : public MpBase2
{
public:
    /// Pins in id order, from "MIDI In" to "Voice/Bender". // [engine-build thread]
    MidiToCv2();

    /// Curves and pulse length of the smoothing outputs and the bend rates, from the sample rate. // [render-host or audio thread]
    vorn::ReturnCode open() override;
    /// Turns this batch of host-control changes into gate, trigger, pitch, velocity and aftertouch. // [audio thread]
    void onSetPins() noexcept override;
    /// Writes gate and pitch per sample, then the smoothing outputs. // [audio thread]
    void subProcess(int sampleFrames) noexcept;
    /// Velocity and aftertouch at their values at once, for a voice start. // [audio thread]
    void CleanVelocityAndAftertouch() noexcept;

protected:
    MidiInPin pinMidiIn;
    IntInPin pinChannel;
    SmartAudioPin pinTrigger;
    SmartAudioPin pinGate;
    AudioOutPin pinPitch;
    SmartAudioPin pinVelocity;
    SmartAudioPin pinAftertouch;
    FloatInPin pinVoiceActive;
    FloatInPin pinVoiceGate;
    FloatInPin pinVoiceTrigger;
    FloatInPin pinVelocityKeyOn;
    FloatInPin pinVoicePitch;
    IntInPin pinVirtualVoiceId;
    FloatInPin pinBender;
    FloatInPin pinHoldPedal;
    FloatInPin pinSostenutoPedal;
    FloatInPin pinGlideStartPitch;
    IntInPin pinVoiceAllocationMode;
    FloatInPin pinPortamento;
    FloatInPin pinBenderRange;
    FloatInPin pinVoiceAftertouch;
    FloatInPin pinChannelPressure;
    FloatInPin pinVoiceBender;

private:
    bool pedalHeld() const noexcept { return pinHoldPedal >= 5.0f || pinSostenutoPedal >= 5.0f; }
    bool bendMoving() const noexcept { return bendStep != 0.0; }
    bool glideMoving() const noexcept { return glide.getInstantValue() != glide.getTargetValue(); }
    float portamentoSamples() const noexcept;
    void setGate(float value) noexcept;
    float aftertouchValue() const noexcept;

    RampGenerator glide; // pitch without bend
    double bendStep = 0.0;
    double bendCurrent = std::numeric_limits<double>::max(); // max: unset
    double bendTarget = 0.0;
    double bendRate = 0.0;
    double bendMaxRate = 0.0;
    double bendMinRate = 0.0;
    float lastVoiceGate = 0.0f;
    float gateValue = 0.0f;
    bool channelPressureSeen = false;
    bool polyAftertouchSeen = false;
    bool first = true;
    float sampleRate = 44100.0f;
};
