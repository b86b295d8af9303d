#pragma once

// A module's view of its own input pins by index: the value at the current
// block position and whether the pin streams.

#include "engine/UPlug.h"
#include "engine/ug_base.h"

namespace pin_access
{

/// The audio value of pin `index` at the module's block position; 0 without such a pin. // [audio thread]
inline float value(const ug_base& module, int index) noexcept
{
    const UPlug* pin = module.GetPlug(index);
    return pin && pin->GetSamplePtr() ? pin->getValue() : 0.0f;
}

/// The pin's streaming state; static without such a pin. // [audio thread]
inline state_type state(const ug_base& module, int index) noexcept
{
    const UPlug* pin = module.GetPlug(index);
    return pin ? pin->state : ST_STATIC;
}

/// True when pin `index` streams. // [audio thread]
inline bool streams(const ug_base& module, int index) noexcept
{
    return state(module, index) == ST_RUN;
}

/// True when the pin has no connection. // [thread that builds the graph]
inline bool unconnected(const ug_base& module, int index) noexcept
{
    const UPlug* pin = module.GetPlug(index);
    return !pin || pin->connections.empty();
}

/// Sends a streaming state on output `index`. // [audio thread]
inline void transmit(ug_base& module, int index, int64_t time, state_type newState) noexcept
{
    if (UPlug* pin = module.GetPlug(index))
        pin->TransmitState(time, newState);
}

/// Queues one MIDI message on every input wired to the output; unlike UPlug::Transmit it keeps no copy,
/// so it never allocates. // [audio thread]
inline void sendMidi(const UPlug* output, int64_t time, const void* bytes, int size) noexcept
{
    if (!output)
        return;
    for (UPlug* to : output->connections)
        to->UG()->SetPinValue(time, to->PlugIndex, DT_MIDI, bytes, size);
}

/// The float an input will receive, as far as the build knows it: the value of a default setter's output
/// that is its first connection, else `fallback`. // [thread that builds the graph]
inline float knownFloat(const ug_base& module, int index, float fallback) noexcept
{
    const UPlug* pin = module.GetPlug(index);
    if (!pin || pin->connections.empty())
        return fallback;
    const UPlug* source = pin->connections.front();
    const ug_base* owner = source->UG();
    if (owner && (owner->flags & UgFlags::DEFAULT_SETTER) && source->DataType == DT_FLOAT && source->Value<float>())
        return *source->Value<float>();
    return fallback;
}

/// True when the first connection of the input comes from a default setter. // [thread that builds the graph]
inline bool fedByDefault(const ug_base& module, int index) noexcept
{
    const UPlug* pin = module.GetPlug(index);
    return pin && !pin->connections.empty() && pin->connections.front()->UG() &&
           (pin->connections.front()->UG()->flags & UgFlags::DEFAULT_SETTER);
}

} // namespace pin_access
