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

/// An open MIDI output.
class MidiOutputPort
{
public:
    virtual ~MidiOutputPort() = default;
    /// Sends one message at once. // [MIDI sender thread]
    virtual void sendMessageNow(const unsigned char* bytes, int length) = 0;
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
