#pragma once

// What the audio master needs of a container's patch automator, which lives
// in the modules library above the engine.

struct my_VstTimeInfo;

class IPatchAutomator
{
public:
    /// The checked host time: tempo, signature, bar start, transport, position. // [render-host or audio thread]
    virtual void UpdateTempo(const my_VstTimeInfo* timeInfo) noexcept = 0;
    /// A parameter of the container listens to a timing host control. // [thread that builds the graph, audio thread]
    virtual void setTempoTransmit() noexcept = 0;

protected:
    ~IPatchAutomator() = default;
};
