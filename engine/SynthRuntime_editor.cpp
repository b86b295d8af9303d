/*
 * Runs the editor's sound engine: it builds a module graph, plays it from a detached render
 * thread, and on a restart replaces it with a newly built one while the run goes on. A run goes
 * through Init, prepareToPlay, StartBackgroundProcessing and Stop. Audio blocks enter at process,
 * which acts on runtimeState_; that state also says when the swap worker, rather than the audio
 * thread, may touch audioMaster_. engineAlive_ and renderThreadActive_ tell the other threads how
 * far the ending of a run has come. Messages cross between the GUI and the engine in two ring
 * queues, one each way.
 */
#include "engine/SynthRuntime_editor.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>

#include <tinyxml.h>

#include "engine/GuiQueRequest.h"
#include "engine/IO_base.h"
#include "engine/IRuntimeApplication.h"
#include "engine/MessageIds.h"
#include "engine/MvException.h"
#include "engine/PayloadPool.h"
#include "engine/UIoManager.h"
#include "engine/my_VstTimeInfo.h"
#include "engine/ug_base.h"
#include "registry/HostControls.h"

namespace
{
// Waiting senders: period and first interval of both lists.
constexpr int32_t waitersPeriod = 500;
constexpr int32_t waitersInterval = 100;
// What the GUI-side senders may write per application tick.
constexpr int32_t guiServiceBudget = 100000;

void writeSilence(int count, float** outputs, int outputCount) noexcept
{
    if (!outputs || count <= 0)
        return;
    for (int channel = 0; channel < outputCount; ++channel)
        if (outputs[channel])
            std::fill_n(outputs[channel], count, 0.0f);
}

void sleepMs(int milliseconds)
{
    // sleep_for resumes after a signal until the whole time has passed.
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
} // namespace

SynthRuntime_editor::SynthRuntime_editor(IRuntimeApplication* application)
    : application_(application), engineWaiters_(waitersPeriod, waitersInterval),
      guiWaiters_(waitersPeriod, waitersInterval), toGui_(queueBytes), toEngine_(queueBytes)
{
}

SynthRuntime_editor::~SynthRuntime_editor()
{
    if (renderThreadActive_.load(std::memory_order_acquire))
    {
        stopRequested_.store(true, std::memory_order_release);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(exitWaitMs);
        // The completion flag is stored again on each pass because RunGenerator clears it when it
        // starts, which would erase a single early store.
        while (renderThreadActive_.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < deadline)
        {
            // Also ends a run whose fade-out never completes.
            processingComplete_.store(true, std::memory_order_release);
            sleepMs(10);
        }
        if (renderThreadActive_.load(std::memory_order_acquire))
        {
            // The thread still uses this object, its engine and its driver: freeing them now would leave it
            // in freed memory.
            std::fputs("Sound engine did not stop; the program ends now.\n", stderr);
            // _Exit runs no destructors or exit handlers, which could free what the stuck thread
            // still uses.
            std::_Exit(EXIT_FAILURE);
        }
    }
    joinRebuildThread();
    stopSwapWorker();
    ioManager_.reset();
    // The modules may still talk to the queues of this object while they are deleted.
    audioMaster_.reset();
    delete pendingPatch_.exchange(nullptr);
}

// ---------------------------------------------------------------------------
// Runs

void SynthRuntime_editor::Init(IO_base* driver, std::wstring deviceId, int timingFlags,
                               ElatencyContraintType latencyConstraint)
{
    // The driver is not deleted here, so it must outlive the runs that use it. makeAudioMaster
    // reads it without a null check, so Init comes before prepareToPlay.
    driver_ = driver;
    deviceId_ = std::move(deviceId);
    timingFlags_ = timingFlags;
    latencyConstraint_ = latencyConstraint;
}

std::unique_ptr<MvAudioMaster> SynthRuntime_editor::makeAudioMaster()
{
    auto master = std::make_unique<MvAudioMaster>(static_cast<float>(driver_->getSampleRate()), this,
                                                  latencyConstraint_);
    master->setBufferSize(driver_->getBufferSize());
    return master;
}

// On success the engine is built but nothing runs it yet; StartBackgroundProcessing does that.
// False means a run is still present or the devices did not initialise; an exception from the
// graph build passes to the caller.
bool SynthRuntime_editor::prepareToPlay()
{
    if (engineAlive_.load(std::memory_order_acquire) || audioMaster_)
        return false;
    // The previous run's thread may be between its last words and its end.
    if (!waitForRenderThread(1000))
        return false;

    stopRequested_.store(false);
    restartRequested_.store(false);
    processingComplete_.store(false);
    // The last run's engine was told to shut down; this run's must be told again. No audio thread runs yet.
    stopDelivered_ = false;

    auto manager = std::make_unique<UIoManager>();
    if (application_)
    {
        manager->setMidiDriver(application_->midiDriver(), application_->midiOutputDeviceId(),
                               application_->midiInputDeviceIds());
        // The callback captures the application pointer rather than this, so it does not reach
        // into this object when the manager calls it.
        IRuntimeApplication* application = application_;
        manager->setErrorCallback([application](const wchar_t* text) { application->DeferredMessageBox(text, 0); });
    }
    ioManager_ = std::move(manager);
    if (!ioManager_->Initialise(this, driver_, deviceId_, (timingFlags_ & timingSoundIn) != 0,
                                (timingFlags_ & timingSoundOut) != 0))
    {
        ioManager_.reset();
        return false;
    }

    audioMaster_ = makeAudioMaster();

    const double rate = audioMaster_->SampleRate();
    const double block = std::max(audioMaster_->BlockSize(), 1);
    // rate / (block * 1e9) is one over the block's length in nanoseconds: 480 samples at 48000 Hz
    // last 1e7 ns, which gives 1e-7. The second factor is also divided by the blocks per report.
    // Both divisors are held at 1 or more to avoid dividing by zero.
    ug_base::cpu_conversion_const2 = rate / (block * 1e9);
    ug_base::cpu_conversion_const = rate / (block * 1e9 * std::max(audioMaster_->blocksPerCpuReport, 1));

    // Replaces the current patch even when none is pending. RunGenerator drops both documents at
    // its end, so a new run does not inherit the last one's patch.
    currentPatch_ = takePendingPatch();
    try
    {
        audioMaster_->BuildDspGraph(currentPatch_.get(), presetState_);
        audioMaster_->printRefusedWires();
    }
    catch (...)
    {
        // Nothing of a run that cannot start is kept: the next run starts afresh.
        audioMaster_.reset();
        ioManager_.reset();
        throw;
    }
    // Stored before engineAlive_ is released: a thread that sees the engine alive must not still
    // read the last run's RuntimeFinished, or SynthRunning would answer false.
    runtimeState_.store(RuntimeRunning);
    engineAlive_.store(true, std::memory_order_release);
    return true;
}

void SynthRuntime_editor::StartBackgroundProcessing()
{
    if (!engineAlive_.load(std::memory_order_acquire) || renderThreadActive_.load(std::memory_order_acquire))
        return;
    toGui_.Reset();
    // Raised before the thread exists, so that a Stop or a second start arriving at once already
    // sees it as active. If thread creation throws, the flag is taken back; otherwise later waits
    // would run into their time limits.
    renderThreadActive_.store(true, std::memory_order_release);
    try
    {
        // Without a real-time driver no worker is made, and onFadedOut then swaps the engines
        // inside the audio call. The stop flag is cleared first because stopSwapWorker leaves it
        // set.
        if (driver_ && driver_->isRealTime() && !swapWorker_.joinable())
        {
            swapWorkerStop_.store(false, std::memory_order_release);
            swapWorker_ = std::thread([this] { swapLoop(); });
        }
        payload_pool::keepUntilExit(); // the detached thread may give events back at the process's end
        // Nobody can join a detached thread, so waiting for it means watching renderThreadActive_,
        // which RunGenerator clears as its last step.
        std::thread([this] { RunGenerator(); }).detach();
    }
    catch (...)
    {
        renderThreadActive_.store(false, std::memory_order_release);
        throw;
    }
    notRespondingReported_ = false;
}

// Asks the run to end, then checks every 10 ms, for stopWaitSteps steps, whether the render thread
// has let go of the engine. The application's timer handler is called between the checks, so its
// work goes on while this call blocks.
void SynthRuntime_editor::Stop()
{
    if (!engineAlive_.load(std::memory_order_acquire))
        return;
    if (!renderThreadActive_.load(std::memory_order_acquire))
    {
        // Built but never started: nothing runs it, so nothing else will free it.
        OnSynthThreadExit();
        return;
    }
    stopRequested_.store(true, std::memory_order_release);
    // After one failed wait, later calls only repeat the request and neither block nor show the
    // message again.
    if (notRespondingReported_)
        return;
    for (int step = 0; step < stopWaitSteps; ++step)
    {
        if (application_)
            application_->OnTimer();
        sleepMs(10);
        if (!engineAlive_.load(std::memory_order_acquire))
        {
            OnSynthThreadExit();
            return;
        }
    }
    if (application_)
        application_->MvMessageBox(L"Sound Engine not responding. Please Save and Exit", L"", 48);
    notRespondingReported_ = true;
}

bool SynthRuntime_editor::waitForRenderThread(int milliseconds) const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (renderThreadActive_.load(std::memory_order_acquire))
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// Gives up with everything still in place when the render thread does not finish within a second.
// After a normal run RunGenerator has already freed the engine and the manager, so these steps
// find little left to do.
void SynthRuntime_editor::OnSynthThreadExit()
{
    // A render-host thread still finishing owns the engine until it is gone.
    if (!waitForRenderThread(1000))
        return;
    clearEngineWaiters();
    joinRebuildThread();
    stopSwapWorker();
    ioManager_.reset();
    audioMaster_.reset();
    engineAlive_.store(false, std::memory_order_release);
}

bool SynthRuntime_editor::SynthRunning() const
{
    if (!engineAlive_.load(std::memory_order_acquire) || processingComplete_.load(std::memory_order_acquire))
        return false;
    const eRuntimeState state = runtimeState();
    // RuntimeSilent and RuntimeRebuilt still count as running, so a restart does not look like the
    // end of the run.
    return state != RuntimeRebuildFailed && state != RuntimeFinished;
}

void SynthRuntime_editor::setPendingPatch(std::unique_ptr<TiXmlDocument> patch)
{
    // The atomic pointer owns its document. The exchange lets the latest patch win and hands back
    // an earlier one nobody took, which is deleted here; a null patch withdraws the pending one.
    delete pendingPatch_.exchange(patch.release(), std::memory_order_acq_rel);
}

std::unique_ptr<TiXmlDocument> SynthRuntime_editor::takePendingPatch() noexcept
{
    return std::unique_ptr<TiXmlDocument>(pendingPatch_.exchange(nullptr, std::memory_order_acq_rel));
}

void SynthRuntime_editor::Clear()
{
    delete pendingPatch_.exchange(nullptr, std::memory_order_acq_rel);
    // While a run is alive the engine side owns the current patch and the latency map.
    if (engineAlive_.load(std::memory_order_acquire) || renderThreadActive_.load(std::memory_order_acquire))
        return;
    MvShellDsp::Clear();
    currentPatch_.reset();
}

// ---------------------------------------------------------------------------
// The render-host thread

void SynthRuntime_editor::RunGenerator() noexcept
{
    processingComplete_.store(false, std::memory_order_release);
    // In cancellation mode the fixed seed gives each run the same rand sequence; otherwise the
    // seed follows the clock.
    std::srand(cancellationMode_.load() ? 0u : static_cast<unsigned>(std::time(nullptr)));

    OpenGenerator();
    if (ioManager_)
    {
        ioManager_->Render();
        ioManager_->Stop();
    }
    ioManager_.reset();

    // The worker may be inside swapEngines, replacing audioMaster_, so it must be gone before this
    // thread reads latencies from the engine and frees it.
    joinRebuildThread();
    stopSwapWorker();
    clearEngineWaiters();
    if (audioMaster_)
    {
        try
        {
            audioMaster_->takeNewLatencies(moduleLatencies_);
        }
        catch (...)
        {
            // Out of memory: the next run reports those latencies again.
        }
    }
    audioMaster_.reset();
    currentPatch_.reset();
    takePendingPatch().reset();

    postDone();
    // Falls before renderThreadActive_: Stop leaves its polling on this flag, then
    // OnSynthThreadExit waits for the other one. prepareToPlay likewise needs both to be down
    // before it builds a new run.
    engineAlive_.store(false, std::memory_order_release);
    // Last touch of this object by this thread.
    renderThreadActive_.store(false, std::memory_order_release);
}

// Opens the current engine and gives it a playing transport at 120 beats per minute in 4/4. It
// runs once for each engine that gets to play: in RunGenerator for the first, and after a swap on
// the worker or in process.
void SynthRuntime_editor::OpenGenerator() noexcept
{
    if (!audioMaster_)
        return;
    audioMaster_->Open();
    my_VstTimeInfo timeInfo;
    timeInfo.tempo = 120.0;
    timeInfo.timeSigNumerator = 4;
    timeInfo.timeSigDenominator = 4;
    timeInfo.flags = my_VstTimeInfo::transportPlaying;
    audioMaster_->UpdateTempo(&timeInfo);
    setOfflineRenderMode();
}

void SynthRuntime_editor::setOfflineRenderMode() noexcept
{
    if (audioMaster_ && driver_)
        audioMaster_->SetHostControl(HC_PROCESSOR_OFFLINE_RENDER_MODE, driver_->isRealTime() ? 0 : 2);
}

void SynthRuntime_editor::postDone() noexcept
{
    // The record is skipped and counted rather than waited for, so a full queue cannot hold up the
    // end of the thread.
    if (toGui_.freeSpace() < engine_messages::headerLength)
    {
        skippedRecords_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    const int32_t record[3] = {engine_messages::masterHandle, engine_messages::done, 0};
    toGui_.pushString(sizeof record, record);
    toGui_.Send();
}

void SynthRuntime_editor::clearEngineWaiters() noexcept
{
    // Senders queued by an engine that goes away are dropped with it.
    engineWaiters_ = vorn::hosting::QueuedUsers(waitersPeriod, waitersInterval);
}

// ---------------------------------------------------------------------------
// The audio thread

void SynthRuntime_editor::process(int count, const float** inputs, float** outputs, int inputCount,
                                  int outputCount) noexcept
{
    // A restart passes from RuntimeFadedOut through RuntimeSilent, while the engines are swapped,
    // to RuntimeRebuilt and back to RuntimeRunning, or ends in RuntimeRebuildFailed. In
    // RuntimeSilent audioMaster_ must not be touched here, since the worker may be replacing it.
    switch (runtimeState_.load(std::memory_order_acquire))
    {
    case RuntimeSilent:
    case RuntimeFinished:
        writeSilence(count, outputs, outputCount);
        return;

    case RuntimeRebuilt:
        joinRebuildThread();
        if (stopRequested_.load(std::memory_order_acquire))
        {
            // Stopped while the new engine was being built: it never starts.
            finishRun();
            writeSilence(count, outputs, outputCount);
            return;
        }
        runtimeState_.exchange(RuntimeRunning);
        // An engine built by the worker already has its presets and is open. One built inside the
        // audio call still needs both, and the presets must go in before it is opened.
        if (!openedAside_)
        {
            if (audioMaster_)
                audioMaster_->setPresetsState(presetState_);
            presetState_.clear();
            setOfflineRenderMode();
            OpenGenerator();
        }
        openedAside_ = false;
        // The new engine has not been told to shut down, whatever its predecessor heard, so a
        // later stop must be delivered again.
        stopDelivered_ = false;
        runEngine(count, inputs, outputs, inputCount, outputCount);
        return;

    case RuntimeRebuildFailed:
        joinRebuildThread();
        if (audioMaster_)
            audioMaster_->markDone();
        // The state stays RuntimeRebuildFailed, so later blocks come back here and stay silent
        // until the run ends.
        processingComplete_.store(true, std::memory_order_release);
        writeSilence(count, outputs, outputCount);
        return;

    case RuntimeRunning:
        runEngine(count, inputs, outputs, inputCount, outputCount);
        return;

    case RuntimeFadedOut:
        onFadedOut();
        writeSilence(count, outputs, outputCount);
        return;

    default:
        return;
    }
}

void SynthRuntime_editor::runEngine(int count, const float** inputs, float** outputs, int inputCount,
                                    int outputCount) noexcept
{
    if (!audioMaster_)
    {
        writeSilence(count, outputs, outputCount);
        return;
    }
    if (stopRequested_.load(std::memory_order_acquire))
    {
        // stopRequested_ stays set for the rest of the run; this flag keeps TriggerShutdown to one
        // call per engine instead of one per block.
        if (!stopDelivered_)
        {
            audioMaster_->TriggerShutdown();
            stopDelivered_ = true;
        }
    }
    else if (audioMaster_->state() == MvAudioMaster::Running &&
             restartRequested_.load(std::memory_order_relaxed) && restartRequested_.exchange(false))
    {
        // The relaxed load spares blocks without a request the costlier exchange. A request that
        // arrives while the engine is not in its Running state stays set and is taken up once it
        // is.
        audioMaster_->TriggerRestart();
    }
    audioMaster_->DoProcess_editor(count, inputs, outputs, inputCount, outputCount);
}

void SynthRuntime_editor::finishRun() noexcept
{
    if (audioMaster_)
        audioMaster_->markDone();
    runtimeState_.store(RuntimeFinished, std::memory_order_release);
    processingComplete_.store(true, std::memory_order_release);
}

void SynthRuntime_editor::onFadedOut() noexcept
{
    if (!audioMaster_)
    {
        clearEngineWaiters();
        finishRun();
        return;
    }
    const int32_t masterState = audioMaster_->state();
    // A fade-out ends either in a restart or in the end of the run. A stop that arrives during a
    // restart's fade-out wins, so no new engine is built for it.
    if (masterState != MvAudioMaster::RestartRequested || stopRequested_.load(std::memory_order_acquire))
    {
        clearEngineWaiters();
        audioMaster_->Close();
        finishRun();
        return;
    }
    if (swapWorker_.joinable())
    {
        // Under a real-time driver the audio thread only plays silence while the worker swaps the engines.
        if (ioManager_)
            ioManager_->OnRebuildDsp();
        // Must come before swapWanted_. In the other order a quick worker could publish
        // RuntimeRebuilt first, and this store would overwrite it, leaving the run silent for
        // good.
        runtimeState_.store(RuntimeSilent, std::memory_order_release);
        swapWanted_.store(true, std::memory_order_release);
        return;
    }
    if (ioManager_)
        ioManager_->OnRebuildDsp();
    swapEngines(false);
}

void SynthRuntime_editor::swapEngines(bool aside) noexcept
{
    clearEngineWaiters();
    audioMaster_->Close();
    try
    {
        // Measured latencies and presets live in the old engine, so they are fetched before it is
        // freed below.
        audioMaster_->takeNewLatencies(moduleLatencies_);
        if (auto pending = takePendingPatch())
        {
            currentPatch_ = std::move(pending);
            // Latencies and pin edits are keyed to the modules of the old patch and would be
            // applied to the wrong ones in a new document.
            moduleLatencies_.clear();
            pinDefaultEdits_.clear();
            pinDefaultSlots_.clear();
        }
        else
        {
            // The same patch is built again, so the user's pin edits and the current presets are
            // carried over; without this the rebuild would fall back to the document's values.
            pinDefaultSlots_.moveInto(pinDefaultEdits_);
            presetState_.clear();
            audioMaster_->getPresetsState(presetState_, true);
        }
        runtimeState_.store(RuntimeSilent, std::memory_order_release);
        // The old engine is freed before the new one is made, so the two do not take up memory
        // together. If making the new one throws, audioMaster_ is null, which is why process and
        // runEngine check it.
        audioMaster_.reset();
        audioMaster_ = makeAudioMaster();
    }
    catch (...)
    {
        // Out of memory while swapping: end the run rather than leave a half-made engine.
        feedbackTrace_ = FeedbackTrace(-1);
        runtimeState_.store(RuntimeRebuildFailed, std::memory_order_release);
        return;
    }
    if (!aside)
    {
        // In the audio call the result goes straight into runtimeState_, and the next process call
        // sets the presets and opens the engine.
        rebuildDsp(audioMaster_.get(), currentPatch_.get(), presetState_, runtimeState_, feedbackTrace_,
                   pinDefaultEdits_);
        return;
    }
    // Built and opened here; the audio thread takes the engine once the state says it is ready.
    std::atomic<int> built{RuntimeSilent};
    // The result goes into a local state first: RuntimeRebuilt in runtimeState_ would let the
    // audio thread take the engine before it is opened.
    rebuildDsp(audioMaster_.get(), currentPatch_.get(), presetState_, built, feedbackTrace_, pinDefaultEdits_);
    // Stopped while it was built: it is never opened, and the audio thread ends the run.
    if (built.load() == RuntimeRebuilt && !stopRequested_.load(std::memory_order_acquire))
    {
        audioMaster_->setPresetsState(presetState_);
        presetState_.clear();
        OpenGenerator();
        // Written before the release store below, which process reads with acquire, so the audio
        // thread sees this flag together with the opened engine.
        openedAside_ = true;
    }
    runtimeState_.store(built.load(), std::memory_order_release);
}

// The worker has three paces: it swaps when asked, polls at swapPollPeriod while a restart is
// under way, and otherwise parks. Polling lets the audio thread request a swap by storing a flag,
// without taking a lock or notifying.
void SynthRuntime_editor::swapLoop() noexcept
{
    while (!swapWorkerStop_.load(std::memory_order_acquire))
    {
        if (swapWanted_.exchange(false, std::memory_order_acq_rel))
        {
            // A restart asked for meanwhile is still to come (DoAsyncRestart stores its request first).
            swapExpected_.store(false, std::memory_order_seq_cst);
            if (restartRequested_.load(std::memory_order_seq_cst))
                swapExpected_.store(true, std::memory_order_seq_cst);
            swapEngines(true);
        }
        else if (swapExpected_.load(std::memory_order_acquire))
        {
            std::this_thread::sleep_for(swapPollPeriod);
        }
        else
        {
            std::unique_lock lock(swapParkMutex_);
            // The time limit covers flags raised without a notify, as DoAsyncRestart and
            // onFadedOut do; wakeSwapWorker usually ends the park sooner.
            swapPark_.wait_for(lock, swapParkPeriod, [this] {
                return swapWorkerStop_.load(std::memory_order_acquire) ||
                       swapExpected_.load(std::memory_order_acquire) || swapWanted_.load(std::memory_order_acquire);
            });
        }
    }
}

void SynthRuntime_editor::wakeSwapWorker()
{
    // serviceQueues calls this on each tick, so the mutex is left alone while no swap is expected.
    if (!swapExpected_.load(std::memory_order_acquire) && !swapWanted_.load(std::memory_order_acquire))
        return;
    // Taken so that the wake cannot fall between the worker's look at the flags and its sleep.
    const std::lock_guard lock(swapParkMutex_);
    swapPark_.notify_one();
}

void SynthRuntime_editor::stopSwapWorker() noexcept
{
    // The stop flag is set before the notify so that the woken worker sees it. The swap flags are
    // cleared only after the join, because the worker can raise swapExpected_ again itself.
    swapWorkerStop_.store(true, std::memory_order_release);
    {
        const std::lock_guard lock(swapParkMutex_);
        swapPark_.notify_one();
    }
    if (swapWorker_.joinable())
        swapWorker_.join();
    swapWanted_.store(false, std::memory_order_release);
    swapExpected_.store(false, std::memory_order_release);
}

void rebuildDsp(MvAudioMaster* master, TiXmlDocument* patch, const dsp_patch::PresetStates& presets,
                std::atomic<int>& state, FeedbackTrace& trace, const PinDefaultChanges& edits) noexcept
{
    try
    {
        master->BuildDspGraph(patch, presets);
        master->printRefusedWires();
        // Edits apply to the pins of the finished graph and override the patch's defaults, so they
        // come after the build.
        master->ApplyPinDefaultChanges(edits);
        // Stored last: whoever reads RuntimeRebuilt with acquire also sees the complete graph.
        state.store(RuntimeRebuilt, std::memory_order_release);
    }
    catch (const FeedbackTrace& loop)
    {
        trace.lines = loop.lines;
        trace.count = loop.count;
        trace.reason = loop.reason;
        state.store(RuntimeRebuildFailed, std::memory_order_release);
    }
    catch (...)
    {
        // MvException, or memory running out: the run ends with the build failed.
        state.store(RuntimeRebuildFailed, std::memory_order_release);
    }
}

// ---------------------------------------------------------------------------
// Queues

void SynthRuntime_editor::serviceQueues()
{
    wakeSwapWorker();
    // The GUI side writes to toEngine_ and reads toGui_; ServiceDspRingBuffers and
    // ServiceDspWaiters2 do the reverse for the engine. The budget bounds what the waiting senders
    // may write in one tick.
    guiWaiters_.ServiceWaitersIncremental(&toEngine_, guiServiceBudget);
    toGui_.pollMessage(application_);
}

void SynthRuntime_editor::ServiceDspRingBuffers()
{
    toEngine_.pollMessage(audioMaster_.get());
}

void SynthRuntime_editor::ServiceDspWaiters2(int budget)
{
    engineWaiters_.ServiceWaitersIncremental(&toGui_, budget);
}

void SynthRuntime_editor::RequestQue(vorn::hosting::QueClient* client, bool immediate)
{
    if (!ServeGuiQueRequest(client, immediate, toGui_, engineWaiters_))
        skippedRecords_.fetch_add(1, std::memory_order_relaxed);
}

int SynthRuntime_editor::sendSdkMessageToAudio(int handle, int id, int size, const void* data)
{
    if (!engineAlive_.load(std::memory_order_acquire) || processingComplete_.load(std::memory_order_acquire))
        return -1;
    if (size < 0 || (size > 0 && !data))
        return -1;
    // Counted with the byte the ring always keeps free: the record takes size + 20 bytes.
    const int64_t free = int64_t{toEngine_.freeSpace()} + 1;
    // A 4-byte message needs freeSpace() of at least 24: 25 on both sides of this test. The 64-bit
    // sum keeps a size near the int limit from overflowing.
    if (free < int64_t{size} + 21)
        return -1;
    // The first three values are the same header postDone writes: handle, message id and payload
    // length. id and size open the payload, and the data follows them.
    const int32_t record[5] = {handle, engine_messages::sdk, size + engine_messages::sdkPayloadOverhead, id, size};
    toEngine_.pushString(sizeof record, record);
    if (size > 0)
        toEngine_.pushString(size, data);
    toEngine_.Send();
    return 0;
}

// ---------------------------------------------------------------------------
// Host services

bool SynthRuntime_editor::isRealTime()
{
    return driver_ && driver_->isRealTime();
}

std::wstring SynthRuntime_editor::ResolveFilename(const std::wstring& name, const std::wstring& extension)
{
    return application_ ? application_->ResolveFilename(name, extension) : name;
}

std::wstring SynthRuntime_editor::getDefaultPath(const std::wstring& extension)
{
    return application_ ? application_->getDefaultPath(extension) : std::wstring{};
}

void SynthRuntime_editor::DoAsyncRestart()
{
    if (SynthRunning())
    {
        // In the other order the worker could clear swapExpected_, find no request yet and park,
        // instead of polling for the coming swap.
        restartRequested_.store(true, std::memory_order_seq_cst);
        swapExpected_.store(true, std::memory_order_seq_cst);
    }
}

void SynthRuntime_editor::MvMessageBox(const std::wstring& text, const std::wstring& title, int flags)
{
    if (application_)
        application_->MvMessageBox(text, title, flags);
}

int SynthRuntime_editor::RegisterIoModule(ISpecialIoModule* module)
{
    return ioManager_ ? ioManager_->RegisterIoModule(module) : 0;
}

void SynthRuntime_editor::DoImmediateRestart()
{
    // Ends the run without a fade-out, unlike DoAsyncRestart. Both stores come before the
    // application is told, so SynthRunning already answers false when it reacts.
    runtimeState_.store(RuntimeFinished, std::memory_order_release);
    processingComplete_.store(true, std::memory_order_release);
    if (application_)
        application_->DoImmediateRestartAsync();
}
