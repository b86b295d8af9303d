#pragma once

// "MV Patch Parameter Watcher": the hidden sink of a container's parameter
// values. Every output pin bound to a patch parameter or a host control is
// wired into one input pin of it, and each change is stored in the parameter,
// under the voice's id when a polyphonic module feeds the pin. It is never
// suspended with its voice.

#include <cstdint>
#include <vector>

#include "engine/ParameterHookup.h"
#include "engine/ug_base.h"

class dsp_patch_parameter_base;

/// Link anchor of this file (see registry/ModuleAnchors.h).
void mv_static_library_init_ug_patch_param_watcher();

class ug_patch_param_watcher : public ug_base, public IPatchParameterWatcher
{
public:
    /// Index of the first watched pin.
    static constexpr int firstWatchedPin = 3;

    /// Marks the module a watcher (flag 0x8000000: not suspended with its voice). // [thread that builds the graph]
    ug_patch_param_watcher();

    /// A new watcher (the database's factory). // [thread that builds the graph]
    static ug_base* CreateObject();
    ug_base* Create() override;
    /// "MIDI In", "MIDI Out" and the "Voice/VirtualVoiceId" input. // [thread that builds the graph]
    void ListInterface2(std::vector<InterfaceObject*>& pins) override;
    /// Storage for every pin. // [thread that builds the graph]
    void SetupDynamicPlugs() override;
    /// Stores a watched value in its parameter; a new voice id re-stores the per-voice ones. // [audio thread]
    void onSetPin(int64_t time, UPlug* pin, state_type state) noexcept override;
    /// A clone watching the same parameters. // [thread that builds the graph]
    ug_base* Clone(CUGLookupList& list) override;

    void CreatePlug(int hostControl, UPlug* source) override;
    void CreateParameterPlug(int moduleHandle, int parameterId, UPlug* source) override;
    void RemoveDuplicateConnections() override;

    /// The parameter of each watched pin, in pin order (null: unknown, ignored). // [any thread]
    const std::vector<dsp_patch_parameter_base*>& watched() const { return watched_; }

private:
    UPlug* newInputPin(UPlug* source);
    void store(int32_t voice, UPlug* pin) noexcept;

    std::vector<dsp_patch_parameter_base*> watched_;
    int32_t voiceId_ = 0;
};
