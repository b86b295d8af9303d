#pragma once

// Hosts the audio engine inside the editor. The application owns exactly one.
// It owns the two queues between the GUI and the engine, the audio master of
// the current run, the run's I/O manager, the DSP patch being played and the
// one waiting to replace it, and what must survive a rebuild. It is the audio
// master's host (IMvShellDsp) and the audio driver's client, whose `process`
// runs the engine, outputs silence, swaps in a rebuilt engine or ends the run.
//
// A run: Init, prepareToPlay (the first build, on the GUI thread),
// StartBackgroundProcessing (the render-host thread). The run ends when the
// render-host thread has left the driver's render loop, freed the engine and
// posted "done".
//
// The GUI thread never calls into a running audio master: its requests (stop,
// restart) are flags that `process` acts on at the start of the next callback,
// and whether an engine exists is published through atomics.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <tinyxml.h>

#include "engine/AudioDriverClient.h"
#include "engine/FeedbackTrace.h"
#include "engine/MvAudioMaster.h"
#include "engine/MvShellDsp.h"
#include "engine/PinDefaultSlots.h"
#include "foundation/message_queues.h"

class IO_base;
class IRuntimeApplication;
class UIoManager;

class SynthRuntime_editor : public MvShellDsp, public AudioDriverClient
{
public:
    /// Bytes of each queue.
    static constexpr int32_t queueBytes = 5242880;
    /// Timing-requirement bits that the runtime reads.
    static constexpr int timingSoundIn = 4;
    static constexpr int timingSoundOut = 8;
    /// Wait steps of Stop, 10 ms each.
    static constexpr int stopWaitSteps = 1000;
    /// How long destruction waits for a render-host thread that is still running.
    static constexpr int exitWaitMs = 3000;

    /// Both queues, empty maps, state 0, no engine. // [GUI thread]
    explicit SynthRuntime_editor(IRuntimeApplication* application);
    /// Ends a run still in progress and waits for its render-host thread (a bounded wait; past it the
    /// process ends rather than free memory that thread uses). Virtual: a derived runtime (one that
    /// bounds or steps a run) may be deleted as this one. // [GUI thread]
    virtual ~SynthRuntime_editor();
    SynthRuntime_editor(const SynthRuntime_editor&) = delete;
    SynthRuntime_editor& operator=(const SynthRuntime_editor&) = delete;

    // Runs, from the application

    /// Stores what the next prepareToPlay uses. // [GUI thread]
    void Init(IO_base* driver, std::wstring deviceId, int timingFlags, ElatencyContraintType latencyConstraint);
    /// The first build of a run: I/O manager, audio master, graph. False when an engine exists or the I/O
    /// manager cannot start (it has reported why); a build failure (FeedbackTrace, MvException) leaves as
    /// the exception, with nothing of the run kept. // [GUI thread]
    bool prepareToPlay();
    /// Empties the engine-to-GUI queue and starts the render-host thread. // [GUI thread]
    void StartBackgroundProcessing();
    /// Shuts the engine down and waits for the run to end (up to 1000 steps of 10 ms, ticking the
    /// application meanwhile); warns once when it does not. // [GUI thread]
    void Stop();
    /// Frees what a run left: the engine-side waiting list, the audio master, the I/O manager. // [GUI thread, no run active]
    void OnSynthThreadExit();
    /// One application tick: the GUI-side senders write (100,000 bytes at most), then every complete
    /// engine-to-GUI record goes to the application. // [GUI thread]
    void serviceQueues();
    /// Writes an "sdk" record for the engine object `handle`; -1 (nothing written) without a running
    /// engine, for a negative size, or when the queue lacks room. // [GUI thread]
    int sendSdkMessageToAudio(int handle, int id, int size, const void* data);
    /// Replaces the patch waiting to be built (the one it replaces is deleted). // [GUI thread]
    void setPendingPatch(std::unique_ptr<TiXmlDocument> patch);

    /// An engine exists. // [any thread]
    bool SynthBuilt() const { return engineAlive_.load(std::memory_order_acquire); }
    /// An engine exists and its run has not ended. // [any thread]
    bool SynthRunning() const;
    /// [any thread]
    bool ProcessingCompleted() const { return !SynthRunning(); }
    /// The last rebuild failed; feedbackTrace() tells why. // [any thread]
    bool buildFailed() const { return runtimeState() == RuntimeRebuildFailed; }
    /// The feedback loop of the last failed rebuild (code -1 when none). // [GUI thread, after "done"]
    const FeedbackTrace& feedbackTrace() const { return feedbackTrace_; }
    /// The GUI-to-engine queue. // [GUI thread]
    vorn::hosting::interThreadQue& MessageQueToDsp() { return toEngine_; }
    /// GUI objects waiting for room in the GUI-to-engine queue. // [GUI thread]
    vorn::hosting::QueuedUsers& PendingDspClients() { return guiWaiters_; }
    /// Engine records that found no room in the engine-to-GUI queue and were skipped. // [any thread]
    int64_t skippedGuiRecords() const { return skippedRecords_.load(std::memory_order_relaxed); }
    /// The run's I/O manager, or null. // [thread that runs the engine]
    UIoManager* ioManager() const { return ioManager_.get(); }
    /// The current audio master, or null. // [thread that runs the engine]
    MvAudioMaster* audioMaster() const { return audioMaster_.get(); }
    /// The pin defaults changed while an engine ran (key: handle << 32 | pin index). // [thread that runs the engine]
    const PinDefaultChanges& pinDefaultEdits() const { return pinDefaultEdits_; }

    // IMvShellDsp

    /// [audio thread]
    vorn::hosting::IWriteableQue* MessageQueToGui() override { return &toGui_; }
    /// Delivers the complete GUI-to-engine records to the audio master. // [audio thread]
    void ServiceDspRingBuffers() override;
    /// [audio thread]
    void ServiceDspWaiters2(int budget) override;
    /// Immediate: writes the client's record now when it fits, else queues the client; otherwise marks it
    /// pending and appends it to the engine-side waiting list once. // [audio thread]
    void RequestQue(vorn::hosting::QueClient* client, bool immediate) override;
    /// [thread that builds the graph]
    void NeedTempo() override {}
    /// [any thread]
    std::wstring ResolveFilename(const std::wstring& name, const std::wstring& extension) override;
    /// [any thread]
    std::wstring getDefaultPath(const std::wstring& extension) override;
    /// Asks the running engine to rebuild from the waiting patch (acted on at the next callback). // [any thread]
    void DoAsyncRestart() override;
    /// Wakes a parked swap worker when a restart asked for is still to be swapped in; call it after
    /// DoAsyncRestart to spare the swap the wait for the next queue service. // [any thread but the audio thread]
    void wakeSwapWorker();
    /// [GUI thread]
    void OnSaveStateDspStalled() override {}
    /// [GUI thread]
    void MvMessageBox(const std::wstring& text, const std::wstring& title, int flags) override;
    /// [audio thread]
    PinDefaultChanges* getExtraPinDefaultChanges() override { return &pinDefaultEdits_; }
    /// Into the slots made before the run; they join pinDefaultEdits() at the next rebuild. // [audio thread]
    bool storePinDefault(int64_t key, std::string_view text) noexcept override { return pinDefaultSlots_.store(key, text); }
    /// Hands the module to the I/O manager. // [thread that opens the graph]
    int RegisterIoModule(ISpecialIoModule* module) override;
    /// [audio thread]
    void onSetParameter(int /*handle*/, int /*field*/, RawView /*value*/, int /*voice*/) override {}
    /// [audio thread]
    void EnableIgnoreProgramChange() override {}
    /// [any thread]
    bool isEditor() override { return true; }
    bool isRealTime() override;
    /// The next run seeds the C random generator with 0. // [any thread]
    void SetCancellationMode() override { cancellationMode_.store(true); }
    /// Whether the runtime is in its cancellation-analysis mode. // [any thread]
    bool cancellationMode() const { return cancellationMode_.load(); }
    /// Forgets the module latencies and the patches (between runs; during a run only the waiting patch). // [GUI thread]
    void Clear() override;
    /// Ends the run at once; the application runs the engine again when "done" arrives. // [audio thread]
    void DoImmediateRestart() override;
    /// [any thread]
    bool isProcessingComplete() override { return processingComplete_.load(std::memory_order_acquire); }

    // AudioDriverClient

    /// The runtime state machine, once per driver callback. // [audio thread]
    void process(int count, const float** inputs, float** outputs, int inputCount, int outputCount) noexcept override;

private:
    void RunGenerator() noexcept;
    void OpenGenerator() noexcept;
    void setOfflineRenderMode() noexcept;
    void runEngine(int count, const float** inputs, float** outputs, int inputCount, int outputCount) noexcept;
    void onFadedOut() noexcept;
    /// Closes and deletes the faded-out engine, makes and builds the next; `aside` (the swap worker) also
    /// opens it before the audio thread may take it. // [swap worker, or audio thread for a driver that is not real-time]
    void swapEngines(bool aside) noexcept;
    /// The swap worker: swaps when the audio thread asks, until told to stop; parked while no restart is
    /// on its way, so that an idle run does not wake it. // [swap worker]
    void swapLoop() noexcept;
    /// Ends the swap worker after the swap it is doing. // [render-host thread, GUI thread]
    void stopSwapWorker() noexcept;
    void finishRun() noexcept;
    std::unique_ptr<TiXmlDocument> takePendingPatch() noexcept;
    std::unique_ptr<MvAudioMaster> makeAudioMaster();
    void postDone() noexcept;
    void clearEngineWaiters() noexcept;
    bool waitForRenderThread(int milliseconds) const;

    IRuntimeApplication* application_;
    vorn::hosting::QueuedUsers engineWaiters_;
    vorn::hosting::QueuedUsers guiWaiters_;
    vorn::hosting::interThreadQue toGui_;
    vorn::hosting::interThreadQue toEngine_;
    ElatencyContraintType latencyConstraint_ = LatencyNone;
    std::wstring deviceId_;
    std::atomic<bool> processingComplete_{false};
    bool notRespondingReported_ = false;
    IO_base* driver_ = nullptr;
    std::atomic<bool> cancellationMode_{false};
    std::unique_ptr<TiXmlDocument> currentPatch_;
    std::atomic<TiXmlDocument*> pendingPatch_{nullptr};
    PinDefaultChanges pinDefaultEdits_;
    PinDefaultSlots pinDefaultSlots_; ///< the running engine's edits, moved into pinDefaultEdits_ at a rebuild
    int timingFlags_ = 0;
    FeedbackTrace feedbackTrace_{-1};

    std::atomic<bool> engineAlive_{false};        ///< an audio master exists for a run
    std::atomic<bool> renderThreadActive_{false}; ///< the render-host thread has not finished
    std::atomic<bool> stopRequested_{false};      ///< Stop asked for the end of this run
    std::atomic<bool> restartRequested_{false};   ///< a rebuild from the waiting patch was asked for
    bool stopDelivered_ = false;                  ///< the current master was told to shut down (audio thread)
    std::atomic<int64_t> skippedRecords_{0};

    std::unique_ptr<UIoManager> ioManager_;

    /// How often the swap worker looks for a request while a restart is on its way: the audio thread
    /// never wakes a thread.
    static constexpr std::chrono::milliseconds swapPollPeriod{2};
    /// How long a parked worker sleeps when no other thread wakes it (a restart the audio thread asked for
    /// is seen by the next queue service, or at the latest after this).
    static constexpr std::chrono::milliseconds swapParkPeriod{1000};
    std::thread swapWorker_;                   ///< a real-time driver's hot swaps, started with the run
    std::atomic<bool> swapWanted_{false};      ///< the audio thread asks for a swap
    std::atomic<bool> swapExpected_{false};    ///< a restart was asked for and its swap is still to come
    std::atomic<bool> swapWorkerStop_{false};
    std::mutex swapParkMutex_;                 ///< the worker and the threads that wake it; never the audio thread
    std::condition_variable swapPark_;
    bool openedAside_ = false;                 ///< the worker opened the new engine (read after the state)
};

/// Builds the new master from the patch with the preset state and re-applies the pin-default edits; the
/// runtime state becomes 1, or 2 when the build fails (a feedback loop's pin pairs and code are copied
/// into `trace`). // [rebuild thread, or audio thread for a driver that is not real-time]
void rebuildDsp(MvAudioMaster* master, TiXmlDocument* patch, const dsp_patch::PresetStates& presets,
                std::atomic<int>& state, FeedbackTrace& trace, const PinDefaultChanges& edits) noexcept;
