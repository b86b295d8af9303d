#pragma once

// What a container asks of its hidden service modules when it routes host
// controls, MIDI channels and automator output. The parameter setter, the voice
// host-control fan-out and the automator modules implement these next to their
// module base; the container finds them with a dynamic cast, so a module that
// is not there (or not yet built) leaves the pin unconnected.

#include <cstdint>

struct FeedbackTrace;
class UPlug;
class ug_container;

/// The parameter setter's per-voice host-control sources ("Voice/VirtualVoiceId").
class IVoiceHostControlSource
{
public:
    /// Gives the pin a per-voice value source for the host control. // [thread that builds the graph]
    virtual void ConnectVoiceHostControl(ug_container* container, int32_t hostControl, UPlug* pin) = 0;

protected:
    ~IVoiceHostControlSource() = default;
};

/// The voice host-control fan-out's direct-path sources.
class IDirectPathHostControlSource
{
public:
    /// Gives the pin a value source for a direct-path host control. // [thread that builds the graph]
    virtual void ConnectDirectPathHostControl(ug_container* container, int32_t hostControl, UPlug* pin) = 0;
    /// Marks everything downstream of its per-voice outputs; a trace (the caller owns it) when a
    /// voice signal loops back into a polyphonic source, else null. // [thread that builds the graph]
    virtual FeedbackTrace* PropagatePolyphonicDownstream() = 0;

protected:
    ~IDirectPathHostControlSource() = default;
};

/// A module that listens on one MIDI channel (patch automator and its output).
class IMidiChannelListener
{
public:
    /// -1 all channels. // [audio thread]
    virtual void setMidiChannel(int32_t channel) = 0;

protected:
    ~IMidiChannelListener() = default;
};

/// The container's MIDI automator output: parameter changes leave the container as MIDI.
class IAutomationMidiOutput
{
public:
    /// Encodes a normalised change by its automation code; `lastSent` keeps the value last sent,
    /// so an unchanged one goes out only once. // [audio thread]
    virtual void SendAutomation2(float normalised, int32_t voice, int32_t code, const wchar_t* sysexTemplate,
                                 int32_t* lastSent) noexcept = 0;
    /// A program change on MIDI channel 1. // [audio thread]
    virtual void sendProgramChange(int32_t program) noexcept = 0;

protected:
    ~IAutomationMidiOutput() = default;
};
