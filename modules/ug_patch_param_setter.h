#pragma once

// "MV Patch Parameter Setter": the hidden source of a container's parameter
// values. Every input pin bound to a patch parameter, to a host control that a
// parameter carries, or to "Voice/VirtualVoiceId" is fed from one output pin of
// it, on which the parameter (or the voice list) transmits. In a polyphonic
// container it also drives the voice refresh sweep, one voice every 4 blocks.
// Pins moved to the container's secondary setter deliver their values a block later.

#include <cstdint>
#include <vector>

#include "engine/HostControlRouting.h"
#include "engine/ParameterHookup.h"
#include "engine/ug_base.h"

class dsp_patch_parameter_base;

/// Link anchor of this file (see registry/ModuleAnchors.h).
void mv_static_library_init_ug_patch_param_setter();

class ug_patch_param_setter : public ug_base, public IPatchParameterSetter, public IVoiceHostControlSource
{
public:
    /// One connect operation's pin and what transmits on it.
    struct Connection
    {
        dsp_patch_parameter_base* parameter = nullptr; ///< a parameter record
        ug_container* container = nullptr;             ///< a voice host-control record
        int32_t hostControl = -1;
        UPlug* pin = nullptr;
    };

    /// Marks the module a parameter setter (flag 0x40000). // [thread that builds the graph]
    ug_patch_param_setter();

    /// A new setter (the database's factory). // [thread that builds the graph]
    static ug_base* CreateObject();
    ug_base* Create() override;
    /// "MIDI In" and "MIDI Out", which only place the module in the run order. // [thread that builds the graph]
    void ListInterface2(std::vector<InterfaceObject*>& pins) override;
    /// Storage for every pin. // [thread that builds the graph]
    void SetupDynamicPlugs() override;
    /// Sends the pending values; in a polyphonic container starts the voice refresh sweep. // [render-host thread, or audio thread for a swapped-in engine]
    void Open() override;
    /// The voice refresh tick; everything else to the base. // [audio thread]
    void HandleEvent(MorvalentEvent* event) noexcept override;
    /// A clone whose pins are registered with the prototype's parameters and voice controls. // [thread that builds the graph]
    ug_base* Clone(CUGLookupList& list) override;
    /// Routes "MIDI In" from the nearest patch automator. // [thread that builds the graph]
    void ReRoutePlugs() override;

    /// A new pin for the parameter, wired to `destination`; nothing for no parameter. // [thread that builds the graph]
    void ConnectParameter(dsp_patch_parameter_base* parameter, UPlug* destination);
    void ConnectParameter(int moduleHandle, int parameterId, UPlug* destination) override;
    void ConnectHostParameter(dsp_patch_parameter_base* parameter, UPlug* destination) override;
    void ConnectVoiceHostControl(ug_container* container, int32_t hostControl, UPlug* destination) override;
    void TransferConnectiontoSecondary(UPlug* pin) override;

    /// The connect operations' records, in pin order. // [thread that builds the graph]
    const std::vector<Connection>& connections() const { return connections_; }

private:
    UPlug* newOutputPin(const UPlug* destination);
    void renumberPins() noexcept;

    std::vector<Connection> connections_;
    int32_t refreshInterval_ = 0;
};
