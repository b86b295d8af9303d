#pragma once

// "VST Output": where an exported plug-in's patch hands its audio and MIDI to the
// host. Audio pin k feeds host output k - 1; MIDI goes unchanged into a ring the
// host reads. It owns the 50 ms fade-out before a stop or restart.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/ISpecialIoModule.h"
#include "engine/MidiBuffer3.h"
#include "modules/ug_midi_device.h"

/// Link anchor of this file (see registry/ModuleAnchors.h).
void mv_static_library_init_ug_vst_out();

class ug_vst_out : public ug_midi_device, public ISpecialIoModuleAudioOut
{
public:
    /// Full gain, an empty MIDI ring, the polyphonic-aggregator flag. // [thread that builds the graph]
    ug_vst_out();

    /// A new module (the database's factory). // [thread that builds the graph]
    static ug_base* CreateObject();
    ug_base* Create() override;
    /// "MIDI In", then the auto-duplicating audio input "Audio". // [thread that builds the graph]
    void ListInterface2(std::vector<InterfaceObject*>& pins) override;
    /// Sizes the host channel list and the silence flags to the audio pins. // [render-host thread, or audio thread for a swapped-in engine]
    void Open() override;
    /// MIDI into the ring, whatever its channel. // [audio thread]
    void HandleEvent(MorvalentEvent* event) noexcept override;
    /// Keeps the silence flag of an audio pin. // [audio thread]
    void onSetPin(int64_t time, UPlug* pin, state_type state) noexcept override;

    // ISpecialIoModuleAudioOut

    /// Takes the host's output channels of the coming callback. // [audio thread]
    void setIoBuffers(float* const* outputs, int count) noexcept override;
    /// [any thread]
    int getAudioOutputCount() override { return static_cast<int>(outputBuffers.size()); }
    /// Whether "MIDI In" is wired. // [any thread]
    bool sendsMidi() override;
    /// The MIDI ring (a MidiBuffer3) the host reads. // [audio thread]
    void* getMidiOutputBuffer() override { return midiOutputBuffer.get(); }
    /// A 50 ms ramp from the current gain down to silence (true) or up to full gain. // [audio thread]
    void startFade(bool fadeOut) noexcept override;
    /// Clears the changed flags of those outputs; 0. // [audio thread]
    uint64_t getSilenceFlags(int output, int count) noexcept override;
    /// The reported latency, when latency is compensated at all. // [any thread]
    int getOverallPluginLatencySamples() override;

    /// Picks the plain or the fading routine for this run. // [audio thread]
    void sub_process_check_mode(int bufferOffset, int sampleFrames) noexcept;
    /// Copies the audio pins to the host, ramping the gain when `fading`. // [audio thread]
    template <int fading>
    void subProcessTemplate(int bufferOffset, int sampleFrames) noexcept;

    std::unique_ptr<MidiBuffer3> midiOutputBuffer;
    std::vector<float*> outputBuffers; ///< per audio pin; null where the host has no channel
    float fadeLevel = 1.0f;
    float fadeTarget = 1.0f;
    float fadeStep = 0.0f;
    int32_t hostOutputCount = 0;
    std::vector<bool> silentFlags;
    std::vector<bool> changedFlags;
};
