#pragma once

// The MIDI driver of the JUCE build: JUCE's MIDI inputs, opened as chosen and
// delivered while the run is started, and one output to which the engine's MIDI
// goes once per buffer switch through JUCE's timed background sending.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <juce_audio_devices/juce_audio_devices.h>

#include "engine/IMidiDriver.h"
#include "engine/PendingMidiStore.h"
#include "frontend-juce/drivers/MidiPorts.h"

class MidiDriverJuce : public IMidiDriver, public juce::MidiInputCallback
{
public:
    /// Everything closed; devices come from `ports` (JUCE's own by default). // [GUI thread]
    explicit MidiDriverJuce(std::unique_ptr<MidiPorts> ports = juceMidiPorts());
    /// Stops first. // [GUI thread]
    ~MidiDriverJuce() override;
    MidiDriverJuce(const MidiDriverJuce&) = delete;
    MidiDriverJuce& operator=(const MidiDriverJuce&) = delete;

    /// Inputs as "VX:MIDIIN:" + identifier, then outputs as "VX:MIDIOUT:" + identifier; opens nothing.
    /// // [GUI thread]
    std::vector<driverInfo> GetDriverList() override;
    /// Opens the selected inputs (every one for an empty selection; none without a callback) and the output
    /// whose id equals `outputId`; failures go to the error callback. Always 0. // [render-host thread]
    int Setup(const std::string& inputIds, const std::string& outputId, IO_base* audioDriver,
              ::MidiInputCallback onInput) override;
    /// Stops and closes every device; no input is delivered after it returns. // [render-host thread]
    int Stop() override;
    /// Holds a copy of the message for the next PlayBuffer while the output is open. // [audio thread]
    void Output(int timeMs, int size, const unsigned char* bytes) override;
    /// Takes JUCE's millisecond counter as the run's start and starts the inputs. // [render-host thread]
    void StartStreams(std::chrono::steady_clock::time_point audioStart, int& startOffsetMs) override;
    /// Hands the held messages to the output, timed from the start; the store is emptied. // [audio thread]
    void PlayBuffer(unsigned int nowMs) override;
    /// [audio thread]
    void TimeSync(int driverOffsetMs, int latencyMs, int& outputOffsetMs, int& timeCorrectionMs, int& inputOffsetMs,
                  int& startOffsetMs) override;
    /// [any thread]
    bool IsMidiOutInUse() const override { return outputOpen_; }
    /// [render-host thread]
    bool IsMidiInOpen() const override { return !inputs_.empty(); }
    /// [any thread]
    int GetBufferSwitchPeriod() const override { return bufferSwitchPeriod_; }
    /// [any thread]
    int GetMidiTimeCorrection() const override { return midiTimeCorrection_; }
    /// [render-host thread]
    void SetErrorCallback(std::function<void(const wchar_t*)> onError) override { errorCallback_ = std::move(onError); }

    /// Passes a message on, timed in ms from the start, while the run is started. // [MIDI input thread]
    void handleIncomingMidiMessage(juce::MidiInput* source, const juce::MidiMessage& message) override;

    /// JUCE's millisecond counter at StartStreams. // [any thread]
    double startMs() const noexcept { return startMs_.load(std::memory_order_acquire); }
    /// Outgoing messages dropped for want of room since construction. // [any thread]
    int64_t droppedOutput() const noexcept { return pending_.dropped(); }

private:
    void errorMessage(const std::wstring& text);

    std::unique_ptr<MidiPorts> ports_;
    std::vector<std::unique_ptr<MidiInputPort>> inputs_;
    std::unique_ptr<MidiOutputPort> output_;
    bool outputOpen_ = false;
    int bufferSwitchPeriod_ = 512;
    int midiTimeCorrection_ = 0;
    std::atomic<double> startMs_{0.0};
    std::atomic<bool> started_{false};
    PendingMidiStore pending_;
    juce::MidiBuffer outgoing_; ///< reserved in Setup, refilled by every PlayBuffer
    ::MidiInputCallback inputCallback_; ///< the engine's, not JUCE's callback base
    std::function<void(const wchar_t*)> errorCallback_;
};
