#pragma once

// "Sound In": the module through which the sound card's input channels enter a
// patch. Driver input channel k feeds output pin k.

#include <cstdint>
#include <vector>

#include "engine/ISpecialIoModule.h"
#include "engine/ug_base.h"

/// Link anchor of this file (see registry/ModuleAnchors.h).
void mv_static_library_init_ug_soundcard_in();

class ug_soundcard_in : public ug_base, public ISpecialIoModuleAudioIn
{
public:
    /// A new module (the database's factory). // [thread that builds the graph]
    static ug_base* CreateObject();
    ug_base* Create() override;
    /// One auto-duplicating audio output "In". // [thread that builds the graph]
    void ListInterface2(std::vector<InterfaceObject*>& pins) override;
    /// Marks the wired outputs streaming and the rest static, and registers with the master; refuses inside an oversampler. // [render-host thread, or audio thread for a swapped-in engine]
    void Open() override;

    // ISpecialIoModuleAudioIn

    /// Takes the driver's input channels of the coming callback. // [audio thread]
    void setIoBuffers(const float* const* inputs, int count) noexcept override;
    /// Nothing: no MIDI. // [audio thread]
    void sendMidi(int64_t /*time*/, const uint8_t* /*message*/, int /*size*/) noexcept override {}
    /// Nothing. // [audio thread]
    void setInputSilent(int /*input*/, bool /*silent*/) noexcept override {}
    /// The outputs in use (the last wired one's index plus one). // [any thread]
    int getAudioInputCount() override { return audioInputCount; }
    /// False. // [any thread]
    bool wantsMidi() override { return false; }
    /// Nothing. // [audio thread]
    void setMpeMode(int32_t /*mode*/) noexcept override {}

    /// Copies the driver's channels into the wired outputs; silence where the driver has none. // [audio thread]
    void sub_process(int bufferOffset, int sampleFrames) noexcept;

    int32_t audioInputCount = 0;             ///< outputs in use
    std::vector<const float*> inputBuffers;  ///< driver channels, advanced as samples are read
};
