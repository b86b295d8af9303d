#pragma once

// "VoiceSplitter": each voice's clone copies its input to the one "Output"
// whose number is its voice number, so that every voice of a polyphonic signal
// leaves on an output of its own. A clone beyond the outputs writes nothing.

#include <cstdint>

#include "engine/ug_base.h"

/// Link anchor of this file (see registry/ModuleAnchors.h).
void mv_static_library_init_ug_voice_splitter();

class ug_voice_splitter : public ug_base
{
public:
    /// Flags 0x8 and 0x10; copying is the routine. // [thread that builds the graph]
    ug_voice_splitter();

    /// A new splitter (the database's factory). // [thread that builds the graph]
    static ug_base* CreateObject();
    ug_base* Create() override;
    /// "Input" and the auto-duplicated "Output". // [thread that builds the graph]
    void ListInterface2(std::vector<InterfaceObject*>& pins) override;
    /// Chooses the voice's output; sleeps until the input says something. // [render-host thread, or audio thread for a swapped-in engine]
    void Open() override;
    /// Passes the input's state to the chosen output. // [audio thread]
    void onSetPin(int64_t time, UPlug* pin, state_type state) noexcept override;

    /// Copies the input to the chosen output. // [audio thread]
    void sub_process(int bufferOffset, int sampleFrames) noexcept;
    /// The same, then sleeps once the static output has run a block. // [audio thread]
    void sub_process_static(int bufferOffset, int sampleFrames) noexcept;

    /// Index of the chosen output pin; -2 before Open, unchanged when none fits. // [any thread]
    int32_t outputPinIndex() const noexcept { return outputPinIndex_; }

private:
    void OnNewSetting() noexcept;

    UPlug* currentOutput_ = nullptr;
    float* inputBuffer_ = nullptr;
    float* outputBuffer_ = nullptr;
    int32_t voiceIndex_ = -1;
    int32_t outputPinIndex_ = -2;
    int32_t outputCount_ = 0;
};
