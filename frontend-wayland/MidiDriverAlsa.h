#pragma once

// The MIDI driver of the Wayland build, on the ALSA sequencer: it lists the
// sequencer's ports as devices, subscribes its own input port to the chosen
// sources and reads them on a thread of its own, and sends the engine's MIDI
// through the queue "Morvalent out" to one chosen destination. At each buffer
// switch the audio thread only copies the batch into a ring made at set-up; a
// sender thread of the driver's own encodes it, hands it to the queue (which
// plays each message at its time) and drains the output.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/IMidiDriver.h"
#include "engine/PendingMidiStore.h"
#include "foundation/lock_free_fifo.h"
#include "frontend-wayland/SequencerHandle.h"

class MidiDriverAlsa : public IMidiDriver
{
public:
    /// Everything closed; handles come from `opener` (the real sequencer by default). // [GUI thread]
    explicit MidiDriverAlsa(SequencerOpener opener = openAlsaSequencer);
    /// Stops first. // [GUI thread]
    ~MidiDriverAlsa() override;
    MidiDriverAlsa(const MidiDriverAlsa&) = delete;
    MidiDriverAlsa& operator=(const MidiDriverAlsa&) = delete;

    /// The exported ports of every other client: inputs as "ALSA:MIDIIN:c:p", outputs as
    /// "ALSA:MIDIOUT:c:p", a duplex port both ways; empty without a sequencer. // [GUI thread]
    std::vector<driverInfo> GetDriverList() override;
    /// Opens the sequencer, the input port and reader (with a callback) and the selected output; failures
    /// are reported through the error callback and the run goes on without that part. Always 0.
    /// // [render-host thread]
    int Setup(const std::string& inputIds, const std::string& outputId, IO_base* audioDriver,
              MidiInputCallback onInput) override;
    /// Ends the reader (within one 100 ms poll) and the sender, and closes everything. // [render-host thread]
    int Stop() override;
    /// Holds a copy of the message for the next PlayBuffer while the output is open. // [audio thread]
    void Output(int timeMs, int size, const unsigned char* bytes) override;
    /// Starts the input clock and the output queue. // [render-host thread]
    void StartStreams(std::chrono::steady_clock::time_point audioStart, int& startOffsetMs) override;
    /// Copies the held messages into the sender's ring (one dropped and counted when it lacks room); the
    /// sender schedules them on the queue and drains once per batch; the store is emptied. // [audio thread]
    void PlayBuffer(unsigned int nowMs) override;
    /// [audio thread]
    void TimeSync(int driverOffsetMs, int latencyMs, int& outputOffsetMs, int& timeCorrectionMs, int& inputOffsetMs,
                  int& startOffsetMs) override;
    /// [any thread]
    bool IsMidiOutInUse() const override { return outputOpen_; }
    /// [render-host thread]
    bool IsMidiInOpen() const override { return inPort_ >= 0; }
    /// [any thread]
    int GetBufferSwitchPeriod() const override { return bufferSwitchPeriod_; }
    /// [any thread]
    int GetMidiTimeCorrection() const override { return midiTimeCorrection_; }
    /// [render-host thread]
    void SetErrorCallback(std::function<void(const wchar_t*)> onError) override { errorCallback_ = std::move(onError); }

    /// "ALSA:MIDIIN:" or "ALSA:MIDIOUT:" (the prefix) followed by client ":" port. // [any thread]
    static std::string portId(const char* prefix, int client, int port);
    /// Outgoing messages dropped for want of room since construction. // [any thread]
    int64_t droppedOutput() const noexcept
    {
        return pending_.dropped() + ringDropped_.load(std::memory_order_relaxed);
    }
    /// Bytes of the ring to the sender: many batches of dense MIDI between two sender wake-ups.
    static constexpr int32_t ringBytes = 256 * 1024;

private:
    void connectAllInputs(const std::string& selection);
    void readerLoop();
    void deliver(const snd_seq_event_t& event, unsigned char* buffer, long space);
    int64_t msSinceStart() const noexcept;
    void errorMessage(const wchar_t* text);
    /// Sends what the audio thread published, batch by batch, until told to stop. // [MIDI sender thread]
    void sendLoop();
    /// Encodes and queues every published message, then drains the output once; false when none. // [MIDI sender thread]
    bool sendPublished();

    SequencerOpener opener_;
    std::unique_ptr<SequencerHandle> seq_;
    int inPort_ = -1;
    int outPort_ = -1;
    int queue_ = -1;
    snd_midi_event_t* decoder_ = nullptr;
    snd_midi_event_t* encoder_ = nullptr;
    std::thread readerThread_;
    std::atomic<bool> readerRunning_{false};
    std::atomic<bool> started_{false};
    bool outputOpen_ = false;
    int bufferSwitchPeriod_ = 512;
    int midiTimeCorrection_ = 0;
    std::atomic<std::chrono::steady_clock::rep> startTime_{0}; ///< steady-clock ticks at StartStreams
    PendingMidiStore pending_;
    std::unique_ptr<vorn::hosting::lock_free_fifo> ring_; ///< audio thread writes, sender thread reads
    std::atomic<int64_t> ringDropped_{0};
    std::atomic<bool> sending_{false};
    std::thread sender_;
    std::vector<unsigned char> sendBytes_; ///< the sender's copy of one message
    MidiInputCallback inputCallback_;
    std::function<void(const wchar_t*)> errorCallback_;
};
