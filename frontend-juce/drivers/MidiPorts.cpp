/*
 * Puts JUCE's MIDI devices behind the MidiPorts interface. The factory at the end returns a
 * JucePorts, which lists the devices JUCE reports and opens them by identifier. Each opened device
 * is wrapped in a JuceInput or JuceOutput that owns it, so destroying the wrapper closes the
 * device.
 */
#include "frontend-juce/drivers/MidiPorts.h"

namespace
{
class JuceInput final : public MidiInputPort
{
public:
    explicit JuceInput(std::unique_ptr<juce::MidiInput> input) : input_(std::move(input)) {}
    void start() override { input_->start(); }
    void stop() override { input_->stop(); }

private:
    std::unique_ptr<juce::MidiInput> input_;
};

class JuceOutput final : public MidiOutputPort
{
public:
    explicit JuceOutput(std::unique_ptr<juce::MidiOutput> output) : output_(std::move(output)) {}
    void sendMessageNow(const unsigned char* bytes, int length) override
    {
        // MidiMessage copies the bytes, so the caller's buffer need only last for this call.
        output_->sendMessageNow(juce::MidiMessage(bytes, length));
    }

private:
    std::unique_ptr<juce::MidiOutput> output_;
};

class JucePorts final : public MidiPorts
{
public:
    juce::Array<juce::MidiDeviceInfo> inputs() override { return juce::MidiInput::getAvailableDevices(); }
    juce::Array<juce::MidiDeviceInfo> outputs() override { return juce::MidiOutput::getAvailableDevices(); }
    std::unique_ptr<MidiInputPort> openInput(const juce::String& identifier, juce::MidiInputCallback* callback) override
    {
        std::unique_ptr<juce::MidiInput> input = juce::MidiInput::openDevice(identifier, callback);
        // A device that would not open is passed on as null, never as a wrapper around nothing:
        // start and stop use input_ unchecked.
        return input ? std::make_unique<JuceInput>(std::move(input)) : nullptr;
    }
    std::unique_ptr<MidiOutputPort> openOutput(const juce::String& identifier) override
    {
        std::unique_ptr<juce::MidiOutput> output = juce::MidiOutput::openDevice(identifier);
        return output ? std::make_unique<JuceOutput>(std::move(output)) : nullptr;
    }
};
} // namespace

std::unique_ptr<MidiPorts> juceMidiPorts()
{
    return std::make_unique<JucePorts>();
}
