#pragma once

// "Sound Out": the module through which a patch reaches the sound card. Input
// pin k feeds driver output channel k. It owns the 5 ms fade-in at the start of
// a run and the 5 ms fade-out before a stop or restart, after which it tells the
// audio master that the output has faded out.

#include <cstdint>
#include <vector>

#include "engine/ISpecialIoModule.h"
#include "engine/ug_base.h"

/// Link anchor of this file (see registry/ModuleAnchors.h).
void mv_static_library_init_ug_soundcard_out();

class ug_soundcard_out : public ug_base, public ISpecialIoModuleAudioOut
{
public:
    /// Silent, with the polyphonic-aggregator flag. // [thread that builds the graph]
    ug_soundcard_out();

    /// A new module (the database's factory). // [thread that builds the graph]
    static ug_base* CreateObject();
    ug_base* Create() override;
    /// One auto-duplicating audio input "Out". // [thread that builds the graph]
    void ListInterface2(std::vector<InterfaceObject*>& pins) override;
    /// Counts the wired inputs, starts the fade-in and registers with the master; refuses inside an oversampler. // [render-host thread, or audio thread for a swapped-in engine]
    void Open() override;

    // ISpecialIoModuleAudioOut

    /// Takes the driver's output channels of the coming callback. // [audio thread]
    void setIoBuffers(float* const* outputs, int count) noexcept override;
    /// The inputs in use (the last wired one's index plus one). // [any thread]
    int getAudioOutputCount() override { return audioOutputCount; }
    /// False. // [any thread]
    bool sendsMidi() override { return false; }
    /// Null: no MIDI. // [audio thread]
    void* getMidiOutputBuffer() override { return nullptr; }
    /// Starts the fade-out one step below full gain; the argument is not looked at. // [audio thread]
    void startFade(bool fadeOut) noexcept override;
    /// All 32 bits set: no output is reported silent. // [audio thread]
    uint64_t getSilenceFlags(int output, int count) noexcept override;
    /// 0. // [any thread]
    int getOverallPluginLatencySamples() override { return 0; }

    /// Writes the inputs to the driver: ramping the gain (true) or as plain copies (false). // [audio thread]
    template <bool fading>
    void sub_process(int bufferOffset, int sampleFrames) noexcept;

    float fadeLevel = 0.0f;            ///< gain of the next sample
    float fadeIncrement = 0.0f;        ///< gain change per sample; negative while fading out
    std::vector<float*> outputBuffers; ///< driver channels, advanced as samples are written
    int32_t audioOutputCount = 0;      ///< inputs in use

private:
    /// Samples of a 5 ms fade (at least 1).
    float fadeSteps() const noexcept;
    /// The samples of input pin `index`, or null for silence.
    const float* inputSamples(size_t index) const noexcept;
    /// Zeros into the driver channels from `first` on, advancing them.
    void silenceChannels(size_t first, int sampleFrames) noexcept;
};
