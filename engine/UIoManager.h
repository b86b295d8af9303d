#pragma once

// Connects one engine run to the outside world: binds the runtime to the run's
// audio driver, drives the MIDI driver, admits the live I/O modules of the patch
// (one "Sound In", one "Sound Out", one "MIDI In", any number of "MIDI Out"),
// writes incoming MIDI into the MIDI-In module's ring, passes MIDI output on,
// and on every block runs its own timed jobs before the runtime's `process`.
// The runtime makes one per run and deletes it when the run ends; a hot swap
// keeps it, with its jobs and its sample clock.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/AudioCallbackScope.h"

class AudioDriverClient;
class IMidiDriver;
class IO_base;
class ISpecialIoModule;
class ISpecialIoModuleMidiIn;
class ISpecialIoModuleMidiOut;
struct MorvalentEvent;

class UIoManager
{
public:
    using ErrorCallback = std::function<void(const wchar_t*)>;

    /// No driver yet. // [GUI thread]
    UIoManager();
    /// Stops the driver when it is still prepared, releases it (`Cleanup`) and frees the pending jobs. // [render-host thread, or GUI thread after a failed start]
    ~UIoManager();
    UIoManager(const UIoManager&) = delete;
    UIoManager& operator=(const UIoManager&) = delete;

    /// The application's MIDI driver (may be null) and the devices to open. // [GUI thread, before Initialise]
    void setMidiDriver(IMidiDriver* driver, std::string outputId, std::string inputIds);
    /// Where every message for the user goes. // [GUI thread, before Initialise]
    void setErrorCallback(ErrorCallback callback) { errorCallback_ = std::move(callback); }

    /// Binds `runtime` to the driver and prepares the driver; false (the error reported) without a driver
    /// or when the driver refuses. // [GUI thread]
    bool Initialise(AudioDriverClient* runtime, IO_base* driver, const std::wstring& deviceId, bool wantInput,
                    bool wantOutput);
    /// Starts the streams, then blocks in the driver's render loop until the run ends. // [render-host thread]
    void Render();
    /// Stops the audio and the MIDI driver. // [render-host thread]
    void Stop();
    /// One block: the due jobs, then the runtime's `process`, then the sample clock moves on. // [audio thread]
    void RenderBlock(int count, const float** inputs, float** outputs, unsigned long inputCount,
                     unsigned long outputCount) noexcept;
    /// A message from the MIDI driver, time-stamped in ms; written into the MIDI-In module's ring, or
    /// dropped without one or without room. // [MIDI input thread]
    void OnMidiData(long timeMs, int size, unsigned char* bytes) noexcept;
    /// Admits a live I/O module as its graph opens; 1 for MIDI In and MIDI Out, else 0. // [thread that opens the graph]
    int RegisterIoModule(ISpecialIoModule* module);
    /// Forgets the registered modules before a rebuilt graph registers its own; waits for a MIDI write
    /// in progress into the old MIDI-In ring. // [audio thread]
    void OnRebuildDsp() noexcept;
    /// Hands a text to the error callback. // [any thread]
    void ErrorMessage(const std::wstring& text);

    /// Samples between two time syncs: a quarter second cut to whole driver buffers, at least one. // [any thread]
    static int CalcTimeSyncPeriod(int sampleRate, int bufferSize) noexcept;

    /// Samples rendered since the stream started. // [audio thread]
    int64_t sampleClock() const { return sampleClock_; }
    /// [audio thread]
    int timeSyncPeriod() const { return timeSyncPeriod_; }
    /// The driver offset that follows the driver's `getOffsetMs`. // [audio thread]
    int smoothedDriverOffset() const { return smoothedOffsetMs_; }
    /// The driver accepted Prepare and has not been stopped. // [GUI thread before the run, render-host thread in it]
    bool prepared() const { return prepared_; }
    /// [thread that opens the graph]
    bool soundInRegistered() const { return soundInRegistered_; }
    /// [thread that opens the graph]
    bool soundOutRegistered() const { return soundOutRegistered_; }
    /// The registered MIDI-In module, or null. // [any thread]
    ISpecialIoModuleMidiIn* midiInModule() const { return midiIn_.load(std::memory_order_acquire); }

private:
    enum class Job : int32_t
    {
        TimeSync,
        FirstSample,
        PlayMidiBuffer,
    };

    bool StartStream();
    void StartSoundcard();
    int MIDISetup();
    void RunAt(int64_t sampleTime, Job job) noexcept;
    void RunJob(Job job) noexcept;
    void TimeSync() noexcept;
    void play_midi_buffer() noexcept;
    int sampleRate() const;
    void RegisterMidiInput(ISpecialIoModuleMidiIn* module);
    void RegisterMidiOutput(ISpecialIoModuleMidiOut* module);

    MorvalentEvent* jobs_ = nullptr; ///< time-ordered through listNext; owned
    MorvalentEvent* spareJob_ = nullptr; ///< a finished job's event, owned, for the next RunAt
    audio_callback::Reserved audioCall_; ///< marks the driver's thread inside RenderBlock
    int64_t sampleClock_ = 0;
    int driverLatencyMs_ = 0;
    int midiStartOffsetMs_ = 0;
    int midiOutputOffsetMs_ = 0;
    int smoothedOffsetMs_ = 0;
    int timeSyncPeriod_ = 1;
    std::chrono::steady_clock::time_point streamStart_;
    int midiTimeCorrectionMs_ = 0;
    std::atomic<int> midiInputOffsetMs_{0};
    bool soundInRegistered_ = false;
    bool soundOutRegistered_ = false;
    bool hasMidiOutput_ = false;
    std::atomic<ISpecialIoModuleMidiIn*> midiIn_{nullptr};
    std::atomic<int> midiWritesInProgress_{0};
    AudioDriverClient* runtime_ = nullptr;
    IO_base* driver_ = nullptr;
    std::wstring deviceId_;
    bool prepared_ = false;
    std::string midiOutputId_;
    std::string midiInputIds_;
    ErrorCallback errorCallback_;
    IMidiDriver* midiDriver_ = nullptr;
};
