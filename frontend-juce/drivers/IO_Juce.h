#pragma once

// The sound-card driver of the JUCE build: one juce::AudioDeviceManager whose
// device types and output devices are offered as devices. The chosen device is
// opened at the requested rate with a buffer for the requested latency; JUCE's
// audio thread feeds the device's inputs to the engine and renders it per
// channel in chunks of at most the render block.

#include <atomic>
#include <memory>
#include <string>

#include <juce_audio_devices/juce_audio_devices.h>

#include "engine/IO_base.h"

class IO_Juce : public IO_base, public juce::AudioIODeviceCallback
{
public:
    /// Opens nothing; no device manager yet. // [GUI thread]
    IO_Juce();
    /// Removes the callback and deletes the device manager. // [GUI thread]
    ~IO_Juce() override;

    /// The owned device manager, made empty (not initialised) on first use. // [GUI thread, render-host thread]
    juce::AudioDeviceManager& deviceManager();
    /// Frames of the latency asked for at `rate` (44100 when not above 0); 0 without a latency. // [any thread]
    int bufferSizeForLatency(double rate) const noexcept;

    /// Opens "JUCE:default" or "JUCE:" type ":" device (anything else counts as the default), with inputs
    /// when asked and the device can; false with JUCE's error text or "No audio output device available".
    /// // [GUI thread]
    bool Prepare(const std::wstring& deviceId, bool wantInput, bool wantOutput) override;
    /// "JUCE:default", then every output device of every device type, once. // [GUI thread]
    void MakeDriverList() override;
    /// [any thread]
    int getSampleRate() override { return sampleRate_.load(std::memory_order_relaxed); }
    /// [any thread]
    int getBufferSize() override { return bufferSize_.load(std::memory_order_relaxed); }
    /// The device buffer in whole ms; 0 without a rate. // [any thread]
    int getLatency_ms() override;
    /// Used by the next Prepare. // [GUI thread]
    void setLatency_ms(int milliseconds) override { latencyMs_ = milliseconds; }
    /// Waits until the run ends or the device fails. // [render-host thread]
    void Render() override { waitForRunEnd(); }
    /// [any thread]
    int MaxOutputChannels() override { return 2; }
    /// [any thread]
    int MaxInputChannels() override { return 2; }
    /// Removes the callback; the device stays open. // [render-host thread]
    void Stop() override;
    /// Stop, then closes the device and deletes the manager. // [render-host thread]
    void Cleanup() override;
    /// Registers the callback; always true. // [render-host thread]
    bool StartStream() override;
    /// [audio thread]
    int getOffsetMs() override { return 0; }

    /// One device cycle: the engine's output while running, else silence. // [audio thread]
    void audioDeviceIOCallbackWithContext(const float* const* inputs, int inputCount, float* const* outputs,
                                          int outputCount, int samples,
                                          const juce::AudioIODeviceCallbackContext& context) noexcept override;
    /// Takes the device's rate and buffer size. // [audio device thread, before rendering]
    void audioDeviceAboutToStart(juce::AudioIODevice* device) override;
    /// [audio device thread]
    void audioDeviceStopped() override {}
    /// Records JUCE's text, then the error flag that ends Render. // [audio device thread]
    void audioDeviceError(const juce::String& message) override;

    /// The render block the callback cuts cycles into. // [any thread]
    int renderBlockSize() const noexcept { return renderBlockSize_.load(std::memory_order_relaxed); }
    /// Changes the render block; read again before every chunk. // [any thread]
    void setRenderBlockSize(int frames) noexcept { renderBlockSize_.store(frames, std::memory_order_relaxed); }

private:
    void silence(float* const* outputs, int outputCount, int samples) noexcept;

    std::unique_ptr<juce::AudioDeviceManager> manager_;
    std::atomic<int> sampleRate_{44100};
    std::atomic<int> bufferSize_{512};
    std::atomic<int> renderBlockSize_{0};
    int latencyMs_ = 0;
    std::atomic<bool> running_{false};
};
