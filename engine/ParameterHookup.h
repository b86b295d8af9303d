#pragma once

// What the module base asks of a container's hidden parameter modules when it
// connects a module's parameter and host-control pins. The parameter setter and
// the parameter watcher modules implement these next to ug_base.

class UPlug;
class dsp_patch_parameter_base;

/// The container's "MV Patch Parameter Setter".
class IPatchParameterSetter
{
public:
    /// Feeds an input pin from the parameter `parameterId` of module `moduleHandle`. // [thread that builds the graph]
    virtual void ConnectParameter(int moduleHandle, int parameterId, UPlug* pin) = 0;
    /// Feeds an input pin from a parameter that carries a host control, sharing the pin already
    /// made for that parameter. // [thread that builds the graph]
    virtual void ConnectHostParameter(dsp_patch_parameter_base* parameter, UPlug* pin) = 0;
    /// Moves the connection of one of its output pins to the container's secondary setter, whose
    /// values arrive a block later; nothing when this is the secondary setter. // [thread that builds the graph]
    virtual void TransferConnectiontoSecondary(UPlug* pin) = 0;

protected:
    ~IPatchParameterSetter() = default;
};

/// The container's "MV Patch Parameter Watcher".
class IPatchParameterWatcher
{
public:
    /// Watches an output pin that drives host control `hostControl`. // [thread that builds the graph]
    virtual void CreatePlug(int hostControl, UPlug* output) = 0;
    /// Watches an output pin that drives the parameter `parameterId` of module `moduleHandle`. // [thread that builds the graph]
    virtual void CreateParameterPlug(int moduleHandle, int parameterId, UPlug* output) = 0;
    /// After voice cloning: marks the inputs fed by polyphonic modules; a voice's clone drops the
    /// others, which its prototype forwards already. // [thread that builds the graph]
    virtual void RemoveDuplicateConnections() = 0;

protected:
    ~IPatchParameterWatcher() = default;
};
