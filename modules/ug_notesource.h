#pragma once

// The base of the note sources: the voice-allocation settings they hand to
// their container, and the hooks for a change of channel or bank.

#include <cstdint>

#include "engine/ug_base.h"

class ug_notesource : public ug_base
{
public:
    /// The process routine of the note source; the base writes nothing. // [audio thread]
    virtual void sub_process(int /*start*/, int /*count*/) noexcept {}
    /// A new "Channel" value on the prototype voice. // [audio thread]
    virtual void OnChangeChannel() noexcept {}
    /// A bank change; the base ignores it. // [audio thread]
    virtual void OnChangeBank(int /*bankMsb*/, int /*bankLsb*/) noexcept {}

    /// Writes the container's voice-allocation override word from the settings. // [audio thread, thread that builds the graph]
    void updateVoiceAllocationMode() noexcept;
    /// The container's own mode when Polyphony Mode is -1, else the settings' word. // [audio thread]
    int32_t getVoiceAllocationMode() const noexcept;
    /// The override word of the settings; -1 when Polyphony Mode is -1. // [any thread]
    static int32_t allocationWord(int16_t polyphonyMode, int16_t monoMode, int16_t retrigger, int16_t priority) noexcept;

    void onSetPin(int64_t time, UPlug* pin, state_type state) noexcept override;

    int16_t monoMode = 0;
    int16_t retrigger = 1;
    int16_t monoNotePriority = 3;
    int16_t polyphonyMode = 1; ///< until its pin value arrives
    int16_t channel = -1;
    int32_t previousChannel = -1;
    int16_t portamentoRate = 0;
    int16_t autoGlide = 0;
    int16_t bendRange = 2;

protected:
    /// True on the voice the clones are copied from. // [any thread]
    bool isPrototype() const noexcept { return CloneOf() == this; }
    /// Index of the "Channel" pin. // [any thread]
    virtual int channelPinIndex() const noexcept = 0;
};
