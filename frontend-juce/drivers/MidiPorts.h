#pragma once

// The few JUCE MIDI calls the MIDI driver makes, behind one interface so that
// the driver can be run without MIDI hardware. `juceMidiPorts` is JUCE's own.

#include <memory>

#include <juce_audio_devices/juce_audio_devices.h>

/// An open MIDI input; messages go to the callback it was opened with once started.
class MidiInputPort
{
public:
    virtual ~MidiInputPort() = default;
    /// [render-host thread]
    virtual void start() = 0;
    /// No message is delivered after it returns. // [render-host thread]
    virtual void stop() = 0;
};

/// An open MIDI output with JUCE's timed background sending.
class MidiOutputPort
{
public:
    virtual ~MidiOutputPort() = default;
    /// Queues the buffer's messages, position p to go out at `startMs` + p × 1000 / `rate`. // [audio thread]
    virtual void sendBlockOfMessages(const juce::MidiBuffer& buffer, double startMs, double rate) = 0;
    /// Forgets every queued message. // [render-host thread]
    virtual void clearAllPendingMessages() = 0;
    /// [render-host thread]
    virtual void startBackgroundThread() = 0;
    /// [render-host thread]
    virtual void stopBackgroundThread() = 0;
};

class MidiPorts
{
public:
    virtual ~MidiPorts() = default;
    /// The inputs there are now, in JUCE's order. // [GUI thread, render-host thread]
    virtual juce::Array<juce::MidiDeviceInfo> inputs() = 0;
    /// The outputs there are now, in JUCE's order. // [GUI thread, render-host thread]
    virtual juce::Array<juce::MidiDeviceInfo> outputs() = 0;
    /// Null when the device would not open. // [render-host thread]
    virtual std::unique_ptr<MidiInputPort> openInput(const juce::String& identifier,
                                                     juce::MidiInputCallback* callback) = 0;
    /// Null when the device would not open. // [render-host thread]
    virtual std::unique_ptr<MidiOutputPort> openOutput(const juce::String& identifier) = 0;
};

/// JUCE's MIDI devices. // [GUI thread]
std::unique_ptr<MidiPorts> juceMidiPorts();
