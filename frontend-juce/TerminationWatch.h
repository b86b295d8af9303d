#pragma once

// SIGTERM as an orderly quit, the way JUCE already treats an interrupt: the
// handler only raises a flag, and a message-thread timer acts on it, so a
// session end or a service manager gets the settings saved and the engine
// stopped instead of a killed process.
//
// Message thread only, apart from the handler.

#include <juce_events/juce_events.h>

#include <functional>

class TerminationWatch : private juce::Timer
{
public:
    /// Installs the SIGTERM handler and polls every 50 ms; `onTerminate` runs once per signal. // [GUI thread]
    explicit TerminationWatch(std::function<void()> onTerminate);
    /// Stops polling and gives SIGTERM its default action back. // [GUI thread]
    ~TerminationWatch() override;

    /// Calls `onTerminate` when a SIGTERM came since the last poll. // [GUI thread]
    void poll();

private:
    void timerCallback() override { poll(); }

    std::function<void()> onTerminate_;
};
