/*
 * Lets a test drive an audio driver through JUCE's device interfaces with no sound hardware and no
 * audio thread. One DeviceBehaviour, held by reference in the device type and in the devices it
 * creates, carries data both ways: the test sets what is offered, and open() notes what was
 * requested. Control runs from createDevice through open and start; the test then calls cycle(),
 * and samples pass through the started callback inside that call. EchoClient can stand at the
 * engine's end, where its per-channel offsets make swapped or missing channels visible.
 */
#pragma once
// A JUCE device type whose one device plays only when the test calls it: it
// records how it was opened, may refuse inputs, and hands the test's own
// channel pointers (nulls included) to whatever callback it was started with.

#include <juce_audio_devices/juce_audio_devices.h>

#include <algorithm>
#include <atomic>
#include <vector>

#include "engine/AudioDriverClient.h"

namespace juce_driver_test
{
/// What the device offers and what was asked of it; outlives the device manager's use of it.
struct DeviceBehaviour
{
    // The channel fields count the bits set in the masks, so which channels were chosen is not
    // kept. Rate and size are stored as requested, before open() replaces values that are not
    // positive.
    struct Open
    {
        int inputs;
        int outputs;
        double rate;
        int bufferSize;
    };

    juce::Array<double> rates{44100.0, 48000.0};
    juce::Array<int> sizes{256, 441, 480, 512, 4410, 4800};
    int defaultSize = 256;
    int inputChannels = 2;
    int outputChannels = 2;
    bool refuseInputs = false;
    std::vector<Open> opens;
    // Not an owner: the device sets this in its constructor and clears it in its destructor, so it
    // is null while no device exists.
    class TestDevice* device = nullptr;
};

class TestDevice final : public juce::AudioIODevice
{
public:
    TestDevice(const juce::String& deviceName, const juce::String& type, DeviceBehaviour& behaviour)
        : juce::AudioIODevice(deviceName, type), behaviour_(behaviour)
    {
        behaviour_.device = this;
    }
    ~TestDevice() override
    {
        // A newer device may already have taken the pointer over; destroying the older one must
        // not clear it.
        if (behaviour_.device == this)
            behaviour_.device = nullptr;
    }

    juce::StringArray getOutputChannelNames() override { return names("Out", behaviour_.outputChannels); }
    juce::StringArray getInputChannelNames() override { return names("In", behaviour_.inputChannels); }
    juce::Array<double> getAvailableSampleRates() override { return behaviour_.rates; }
    juce::Array<int> getAvailableBufferSizes() override { return behaviour_.sizes; }
    int getDefaultBufferSize() override { return behaviour_.defaultSize; }

    juce::String open(const juce::BigInteger& inputs, const juce::BigInteger& outputs, double rate, int size) override
    {
        // Recorded before the refusal, so a refused attempt counts too: a retry without inputs
        // leaves two entries, such as 2 in and 2 out, then 0 in and 2 out.
        behaviour_.opens.push_back({inputs.countNumberOfSetBits(), outputs.countNumberOfSetBits(), rate, size});
        // A non-empty string means failure to JUCE. Returning here leaves channels, rate, size and
        // the open flag as they were.
        if (behaviour_.refuseInputs && !inputs.isZero())
            return lastError_ = "inputs refused";
        lastError_ = {};
        inputs_ = inputs;
        outputs_ = outputs;
        // With the default behaviour, a rate and size of 0 become 44100 Hz and 256 samples. A
        // positive value is taken even when it is not in the offered lists.
        rate_ = rate > 0.0 ? rate : behaviour_.rates[0];
        size_ = size > 0 ? size : behaviour_.defaultSize;
        open_ = true;
        return {};
    }
    void close() override { open_ = false; }
    bool isOpen() override { return open_; }
    void start(juce::AudioIODeviceCallback* callback) override
    {
        // The callback is prepared before it is published, so cycle() cannot reach it until
        // audioDeviceAboutToStart has returned.
        if (callback)
            callback->audioDeviceAboutToStart(this);
        callback_ = callback;
    }
    void stop() override
    {
        // Taking the pointer out in one step means a second stop() finds null and reports nothing.
        if (auto* callback = callback_.exchange(nullptr))
            callback->audioDeviceStopped();
    }
    bool isPlaying() override { return callback_ != nullptr; }
    juce::String getLastError() override { return lastError_; }
    int getCurrentBufferSizeSamples() override { return size_; }
    double getCurrentSampleRate() override { return rate_; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return outputs_; }
    juce::BigInteger getActiveInputChannels() const override { return inputs_; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

    /// One cycle through the callback the device was started with; false when it has none.
    bool cycle(const float* const* inputs, int inputCount, float* const* outputs, int outputCount, int samples)
    {
        // Loaded once, so that the null check and the call use the same pointer.
        juce::AudioIODeviceCallback* callback = callback_.load();
        if (!callback)
            return false;
        callback->audioDeviceIOCallbackWithContext(inputs, inputCount, outputs, outputCount, samples, {});
        return true;
    }
    /// Reports a device failure the way JUCE does.
    void fail(const juce::String& text)
    {
        if (auto* callback = callback_.load())
            callback->audioDeviceError(text);
    }

private:
    static juce::StringArray names(const char* prefix, int count)
    {
        juce::StringArray list;
        for (int i = 1; i <= count; ++i)
            list.add(juce::String(prefix) + " " + juce::String(i));
        return list;
    }

    DeviceBehaviour& behaviour_;
    juce::BigInteger inputs_;
    juce::BigInteger outputs_;
    double rate_ = 0.0;
    int size_ = 0;
    bool open_ = false;
    juce::String lastError_;
    std::atomic<juce::AudioIODeviceCallback*> callback_{nullptr};
};

class TestDeviceType final : public juce::AudioIODeviceType
{
public:
    TestDeviceType(const juce::String& type, juce::StringArray devices, DeviceBehaviour& behaviour)
        : juce::AudioIODeviceType(type), devices_(std::move(devices)), behaviour_(behaviour)
    {
    }

    void scanForDevices() override { ++scans; }
    juce::StringArray getDeviceNames(bool wantInputs) const override
    {
        // Both directions share one list of names, because one device serves both; only a
        // behaviour without input channels empties the input side.
        return wantInputs && behaviour_.inputChannels == 0 ? juce::StringArray() : devices_;
    }
    int getDefaultDeviceIndex(bool) const override { return 0; }
    int getIndexOfDevice(juce::AudioIODevice* device, bool) const override
    {
        return device ? devices_.indexOf(device->getName()) : -1;
    }
    bool hasSeparateInputsAndOutputs() const override { return false; }
    juce::AudioIODevice* createDevice(const juce::String& output, const juce::String& input) override
    {
        // The output name wins when both are given. The caller owns the new device, which keeps
        // using the shared behaviour.
        const juce::String name = output.isNotEmpty() ? output : input;
        if (!devices_.contains(name))
            return nullptr;
        lastCreated = name;
        return new TestDevice(name, getTypeName(), behaviour_);
    }

    int scans = 0;
    juce::String lastCreated;

private:
    juce::StringArray devices_;
    DeviceBehaviour& behaviour_;
};

/// Output c is input c (when the engine has it) plus (c + 1) × 0.25; keeps every call's length.
class EchoClient final : public AudioDriverClient
{
public:
    void process(int count, const float** inputs, float** outputs, int inputCount, int outputCount) noexcept override
    {
        // With one input at 0.5 and two outputs, channel 0 gets 0.5 + 0.25 = 0.75 and channel 1
        // gets 0 + 0.5 = 0.5.
        for (int c = 0; c < outputCount; ++c)
            for (int i = 0; i < count; ++i)
                outputs[c][i] = (c < inputCount ? inputs[c][i] : 0.0f) + 0.25f * static_cast<float>(c + 1);
        // Appending only within reserved capacity keeps the render call free of allocation;
        // lengths beyond it are dropped.
        if (chunks.size() < chunks.capacity())
            chunks.push_back(count);
    }
    bool isProcessingComplete() override { return complete.load(); }
    void DoAsyncRestart() override {}
    void DoImmediateRestart() override {}

    std::vector<int> chunks = std::vector<int>(); ///< reserve before rendering
    std::atomic<bool> complete{false};
};
} // namespace juce_driver_test
