#pragma once

// "Midi to CV": the polyphonic note source. Each voice's clone turns the note
// state that the container's voice allocation sets on its host-control pins
// into "Gate", "Pitch", "Velocity" and "Aftertouch" at audio rate. Its MIDI
// input is served by a hidden "MV MIDICVRedirect".

#include <cstdint>
#include <vector>

#include "modules/OutputRamp.h"
#include "modules/ug_notesource.h"

class ug_midi_to_cv : public ug_notesource
{
public:
    enum Pin : int
    {
        PN_MIDI_IN = 0,
        PN_CHANNEL,
        PN_BEND_RANGE,
        PN_GATE,
        PN_PITCH,
        PN_VELOCITY,
        PN_AFTERTOUCH,
        PN_MONO_MODE,
        PN_RETRIGGER,
        PN_PORTAMENTO_TIME,
        PN_MONO_NOTE_PRIORITY,
        PN_POLYPHONY,
        PN_POLYPHONY_RESERVE,
        PN_POLYPHONY_MODE,
        PN_VOICE_ACTIVE,
        PN_PORTAMENTO_RATE,
        PN_AUTO_GLIDE,
        PN_MIDI_OUT,
        PN_VOICE_GATE,
        PN_VOICE_TRIGGER,
        PN_VOICE_VELOCITY,
        PN_VOICE_PITCH,
        PN_VOICE_AFTERTOUCH,
        PN_VOICE_ID,
        PN_BENDER,
        PN_PORTAMENTO_ENABLE,
        PN_HOLD_PEDAL,
        PN_SOSTENUTO_PEDAL,
    };
    /// Samples from a trigger (or release) to the gate's edge.
    static constexpr int gateDelay = 3;

    /// Note-source flags; the three output ramps. // [thread that builds the graph]
    ug_midi_to_cv();
    /// The factory the module database holds. // [thread that builds the graph]
    static ug_base* CreateObject();
    ug_base* Create() override;
    void ListInterface2(std::vector<InterfaceObject*>& pins) override;
    /// Puts the MIDI-CV redirect in front of "MIDI In" and "Channel". // [thread that builds the graph]
    void BuildHelperModule() override;
    /// Only the prototype keeps its MIDI wires; sets up the ramps. // [render-host thread]
    void Open() override;
    /// Re-arms the ramps and marks the voice fresh. // [audio thread]
    void Resume() noexcept override;
    void onSetPin(int64_t time, UPlug* pin, state_type state) noexcept override;
    void sub_process(int start, int count) noexcept override;

    /// A legato pitch change of an already sounding voice. // [audio thread]
    virtual void Retune(float pitch) noexcept;
    void NoteOn2(float velocity, float pitch) noexcept;
    void NoteOff() noexcept;
    void PitchBend(float bender) noexcept;
    void Aftertouch(float value) noexcept;
    void delay_gate_on() noexcept;
    void delay_gate_off() noexcept;
    /// The glide time in seconds of a "Portamento Time" value (1.0 = 10 V). // [any thread]
    static float GlideSeconds(float portamentoTime) noexcept;

    OutputRamp gateRamp;
    OutputRamp velocityRamp;
    OutputRamp aftertouchRamp;
    float targetPitch = 0.5f;
    float glideStep = 0.0f;
    float pitch = 0.5f;
    float bend = 0.0f;
    float bendTarget = 0.0f;
    float bendStep = 0.0f;
    int64_t lastGateOn = -1;
    bool fresh = true;
    float voiceGate = 0.0f;
    float voiceActive = 0.0f;
    float voiceTrigger = 0.0f;
    float voiceVelocity = 0.0f;
    float voicePitch = 0.0f;
    float voiceAftertouch = 0.0f;
    float lastBender = 0.0f;
    int32_t voiceId = 0;
    float bender = 0.0f;
    float portamentoEnable = 0.0f;
    float holdPedal = 0.0f;
    float sostenutoPedal = 0.0f;
    bool noteOn = false;
    bool pitchTaken = false;
    bool held = false;

protected:
    int channelPinIndex() const noexcept override { return PN_CHANNEL; }

private:
    void process(int start, int count) noexcept;
    void planGlide(float toPitch) noexcept;
    void reportPitch() noexcept;
    void transmit(int pin, state_type state) noexcept;
    int32_t blockSize() const noexcept;

    float* pitchBuffer = nullptr;
    int32_t pitchCountdown = 0;
    int32_t polyphonyCount = 0;   // carried for the document; not used here
    int32_t polyphonyReserve = 0; // carried for the document; not used here
};
