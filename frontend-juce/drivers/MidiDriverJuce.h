#pragma once

// The MIDI driver of the JUCE build: JUCE's MIDI inputs, opened as chosen and
// delivered while the run is started, and one output. The audio thread only
// writes the engine's outgoing messages, stamped with their send time, into a
// ring made at set-up and publishes them at each buffer switch; a sender thread
// of the driver's own sends each through JUCE's port when its time comes.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <juce_audio_devices/juce_audio_devices.h>

#include "engine/IMidiDriver.h"
#include "foundation/lock_free_fifo.h"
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
    /// whose id equals `outputId`, with its ring and sender thread; failures go to the error callback.
    /// Always 0. // [render-host thread]
    int Setup(const std::string& inputIds, const std::string& outputId, IO_base* audioDriver,
              ::MidiInputCallback onInput) override;
    /// Stops and closes every device (the sender thread ends, what it has not sent is dropped); no input is
    /// delivered after it returns. // [render-host thread]
    int Stop() override;
    /// Writes a copy of the message, with its send time, into the ring while the output is open; dropped and
    /// counted when the ring is full. // [audio thread]
    void Output(int timeMs, int size, const unsigned char* bytes) override;
    /// Takes JUCE's millisecond counter as the run's start and starts the inputs. // [render-host thread]
    void StartStreams(std::chrono::steady_clock::time_point audioStart, int& startOffsetMs) override;
    /// Hands the messages written since the last switch to the sender thread. // [audio thread]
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
    int64_t droppedOutput() const noexcept { return dropped_.load(std::memory_order_relaxed); }

    /// Bytes of the outgoing ring: a second of dense MIDI between two sender wake-ups.
    static constexpr int32_t ringBytes = 256 * 1024;

private:
    /// What precedes each message's bytes in the ring.
    struct RecordHeader
    {
        int32_t sendMs; ///< after the start
        int32_t length;
    };
    /// A message the sender thread holds until its time; its bytes are in `waitingBytes_`.
    struct Waiting
    {
        int32_t sendMs;
        uint32_t offset;
        int32_t length;
    };

    void errorMessage(const std::wstring& text);
    /// Takes what the audio thread published and sends what is due, until told to stop. // [MIDI sender thread]
    void sendLoop();
    /// Moves the published records into `waiting_`, in time order. // [MIDI sender thread]
    void takePublished();
    /// Drops the bytes of messages already sent. // [MIDI sender thread]
    void compactWaitingBytes();

    std::unique_ptr<MidiPorts> ports_;
    std::vector<std::unique_ptr<MidiInputPort>> inputs_;
    std::unique_ptr<MidiOutputPort> output_;
    std::atomic<bool> outputOpen_{false}; ///< read by the audio thread; the ring exists before it is set
    int bufferSwitchPeriod_ = 512;
    int midiTimeCorrection_ = 0;
    std::atomic<double> startMs_{0.0};
    std::atomic<bool> started_{false};
    std::unique_ptr<vorn::hosting::lock_free_fifo> ring_; ///< audio thread writes, sender thread reads
    std::atomic<int64_t> dropped_{0};
    std::atomic<bool> sending_{false};
    std::thread sender_;
    // The sender thread's own, reserved at set-up so that steady sending does not allocate either.
    std::vector<Waiting> waiting_;            ///< in time order
    std::vector<unsigned char> waitingBytes_; ///< the waiting messages' bytes, in arrival order
    std::vector<unsigned char> spareBytes_;   ///< where the bytes are compacted
    ::MidiInputCallback inputCallback_; ///< the engine's, not JUCE's callback base
    std::function<void(const wchar_t*)> errorCallback_;
};
