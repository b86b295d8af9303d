/*
 * Runs the timing of one audio stream between an audio driver, an optional MIDI driver and the
 * client that produces the sound. Initialise connects the parties, and Render starts the stream
 * and enters the driver's loop. For a block, RenderBlock first runs the jobs that have come due
 * from a time-sorted list, then calls the client, then advances the sample clock that the jobs are
 * timed against. MIDI input arrives outside that path and goes straight to the registered module's
 * ring, guarded by a counter that OnRebuildDsp waits on before the old graph may go.
 */
#include "engine/UIoManager.h"

#include <algorithm>
#include <thread>

#include "engine/AudioCallbackScope.h"
#include "engine/AudioDriverClient.h"
#include "engine/IMidiDriver.h"
#include "engine/IO_base.h"
#include "engine/ISpecialIoModuleMidi.h"
#include "engine/MidiBuffer3.h"
#include "engine/MorvalentEvent.h"
#include "engine/PayloadPool.h"
#include "foundation/conversion.h"

UIoManager::UIoManager() = default;

UIoManager::~UIoManager()
{
    // prepared_ is set only by a successful Initialise and cleared by Stop, so a stream already
    // stopped is not stopped twice.
    if (prepared_)
        Stop();
    if (driver_)
    {
        driver_->Cleanup();
        // The driver may by now point to another manager, whose link must stay.
        if (driver_->ioManager() == this)
            driver_->setIoManager(nullptr);
    }
    while (jobs_)
    {
        MorvalentEvent* job = jobs_;
        jobs_ = job->listNext;
        MorvalentEvent::Free(job);
    }
    MorvalentEvent::Free(spareJob_);
}

// Only stores the settings; MIDISetup hands them to the driver at the next stream start.
void UIoManager::setMidiDriver(IMidiDriver* driver, std::string outputId, std::string inputIds)
{
    midiDriver_ = driver;
    midiOutputId_ = std::move(outputId);
    midiInputIds_ = std::move(inputIds);
}

void UIoManager::ErrorMessage(const std::wstring& text)
{
    if (errorCallback_)
        errorCallback_(text.c_str());
}

int UIoManager::sampleRate() const
{
    return driver_ ? driver_->getSampleRate() : 0;
}

// ---------------------------------------------------------------------------
// Set-up

bool UIoManager::Initialise(AudioDriverClient* runtime, IO_base* driver, const std::wstring& deviceId,
                            bool wantInput, bool wantOutput)
{
    payload_pool::reserve(); // the jobs' events come from it on the audio thread
    payload_pool::keepUntilExit();
    driver_ = driver;
    deviceId_ = deviceId;
    runtime_ = runtime;
    if (!driver_)
    {
        ErrorMessage(L"Audio Driver not Available : " + (deviceId.empty() ? L"Default DirectSound Driver" : deviceId));
        return false;
    }
    driver_->SetClient(runtime);
    driver_->setIoManager(this);
    if (!driver_->Prepare(deviceId, wantInput, wantOutput))
    {
        ErrorMessage(driver_->errorText());
        driver_->on_error();
        return false;
    }
    // Reached only after Prepare succeeded. After a failure the destructor skips Stop but still
    // calls Cleanup on the driver.
    prepared_ = true;
    return true;
}

void UIoManager::Render()
{
    if (!driver_)
        return;
    if (StartStream())
        driver_->Render();
}

void UIoManager::Stop()
{
    if (driver_)
        driver_->Stop();
    if (midiDriver_)
        midiDriver_->Stop();
    prepared_ = false;
}

// Gives a whole number of buffers close to a quarter second, so the sync falls on block starts. At
// 44100 Hz with 512 samples: 11025 / 512 = 21 buffers, or 10752 samples. A buffer longer than a
// quarter second gives one buffer, and the result is at least 1 even for zero or negative input.
int UIoManager::CalcTimeSyncPeriod(int rate, int bufferSize) noexcept
{
    const int buffer = std::max(bufferSize, 1);
    const int quarter = std::max(rate, 0) / 4;
    return std::max(1, quarter / buffer) * buffer;
}

void UIoManager::StartSoundcard()
{
    smoothedOffsetMs_ = 0;
    driverLatencyMs_ = driver_ ? driver_->getLatency_ms() : 0;
}

int UIoManager::MIDISetup()
{
    // Running without MIDI counts as success; a non-zero result makes StartStream give up.
    if (!midiDriver_)
        return 0;
    midiDriver_->SetErrorCallback([this](const wchar_t* text) { ErrorMessage(text ? text : L""); });
    midiTimeCorrectionMs_ = 0;

    MidiInputCallback onInput;
    // The callback is filled in only if an input module is known at this point, so modules have to
    // be registered before the stream starts.
    if (midiInModule())
        onInput = [this](long timeMs, int size, unsigned char* bytes) { OnMidiData(timeMs, size, bytes); };

    const int result = midiDriver_->Setup(midiInputIds_, midiOutputId_, driver_, std::move(onInput));
    if (result != 0)
    {
        if (driver_)
            driver_->on_error();
        return result;
    }
    if (midiDriver_->IsMidiInOpen())
        midiStartOffsetMs_ = 0;
    midiTimeCorrectionMs_ = midiDriver_->GetMidiTimeCorrection();
    return 0;
}

// Needs driver_, which Render checks first. The jobs are queued before the driver starts because
// the list has no lock and the callbacks use it from then on.
bool UIoManager::StartStream()
{
    StartSoundcard();
    if (MIDISetup() != 0)
    {
        driver_->on_error();
        return false;
    }
    streamStart_ = std::chrono::steady_clock::now();

    timeSyncPeriod_ = CalcTimeSyncPeriod(sampleRate(), driver_->getBufferSize());
    RunAt(timeSyncPeriod_, Job::TimeSync);
    RunAt(0, Job::FirstSample);
    // MIDI drivers hold their output until PlayBuffer: the flush runs from the first sample on.
    if (midiDriver_)
        RunAt(0, Job::PlayMidiBuffer);

    if (!driver_->StartStream())
    {
        ErrorMessage(driver_->errorText());
        driver_->on_error();
        return false;
    }
    // MIDI starts only once audio runs, and gets the start time taken before the jobs were queued.
    if (midiDriver_)
        midiDriver_->StartStreams(streamStart_, midiStartOffsetMs_);
    return true;
}

// ---------------------------------------------------------------------------
// Blocks and jobs

void UIoManager::RunAt(int64_t sampleTime, Job job) noexcept
{
    MorvalentEvent* event = spareJob_;
    if (event)
    {
        // Taken out of the spare slot before reuse, so a second request cannot overwrite an event
        // already in the list.
        spareJob_ = nullptr;
        *event = MorvalentEvent{};
        event->timeStamp = sampleTime;
        event->eventType = MvEventType::IoManagerCall;
        event->parm1 = static_cast<int32_t>(job);
    }
    else
    {
        event = MorvalentEvent::Allocate(sampleTime, MvEventType::IoManagerCall, static_cast<int32_t>(job));
        if (!event)
            return;
    }
    // After every job of the same or an earlier time: first in, first out.
    MorvalentEvent** link = &jobs_;
    // Walks the links rather than the events, so inserting at the head needs no special case. With
    // jobs at 0 and 10752 queued, another at 0 passes the first and lands between them.
    while (*link && (*link)->timeStamp <= sampleTime)
        link = &(*link)->listNext;
    event->listNext = *link;
    *link = event;
}

void UIoManager::RenderBlock(int count, const float** inputs, float** outputs, unsigned long inputCount,
                             unsigned long outputCount) noexcept
{
    const audio_callback::Scope callback(audioCall_);
    // A job whose time was passed (a driver whose buffers do not fall on its grid) still runs, so that it
    // cannot hold up every job behind it.
    while (jobs_ && jobs_->timeStamp <= sampleClock_)
    {
        MorvalentEvent* job = jobs_;
        jobs_ = job->listNext;
        // Copied out now, because the event is recycled below and RunJob may refill it through
        // RunAt.
        const auto which = static_cast<Job>(job->parm1);
        const bool runs = job->eventType == MvEventType::IoManagerCall;
        // Kept for the next job the block asks for (each MIDI flush asks for the next one): no trip
        // through the pool.
        if (spareJob_)
            MorvalentEvent::Free(job);
        else
            spareJob_ = job;
        // The spare slot is filled by now, so a job that queues itself again needs no allocation.
        // Its new time lies past the clock, which lets this loop end.
        if (runs)
            RunJob(which);
    }

    AudioDriverClient* client = driver_ ? driver_->client() : runtime_;
    if (client)
        client->process(count, inputs, outputs, static_cast<int>(inputCount), static_cast<int>(outputCount));
    // Advances even without a client, so job times keep their meaning. Jobs therefore see the
    // position of the block's first sample.
    sampleClock_ += count;
}

void UIoManager::RunJob(Job job) noexcept
{
    switch (job)
    {
    case Job::TimeSync: TimeSync(); break;
    case Job::FirstSample: break;
    case Job::PlayMidiBuffer: play_midi_buffer(); break;
    }
}

// Follows the driver's offset smoothly: differences under 20 ms are closed by 1 ms a call, larger
// ones at once. From 10, an offset of 25 gives 11, while an offset of 30 gives 30.
void UIoManager::TimeSync() noexcept
{
    const int offset = driver_ ? driver_->getOffsetMs() : 0;
    const int difference = offset - smoothedOffsetMs_;
    if (difference > 0)
        smoothedOffsetMs_ = difference < 20 ? smoothedOffsetMs_ + 1 : offset;
    else if (difference < 0)
        smoothedOffsetMs_ = difference > -20 ? smoothedOffsetMs_ - 1 : offset;

    if (midiDriver_)
    {
        // Passed through a local because the member is atomic: OnMidiData reads it as well.
        // Relaxed order is enough, since no other data depends on the value.
        int inputOffset = midiInputOffsetMs_.load(std::memory_order_relaxed);
        midiDriver_->TimeSync(smoothedOffsetMs_, driverLatencyMs_, midiOutputOffsetMs_, midiTimeCorrectionMs_,
                              inputOffset, midiStartOffsetMs_);
        midiInputOffsetMs_.store(inputOffset, std::memory_order_relaxed);
    }
    RunAt(sampleClock_ + timeSyncPeriod_, Job::TimeSync);
}

void UIoManager::play_midi_buffer() noexcept
{
    // Returning here also ends the chain of flushes, as nothing queues the next one.
    if (!midiDriver_)
        return;
    midiDriver_->PlayBuffer(static_cast<unsigned>(SampleToMs(sampleClock_, sampleRate())));
    // A period below one sample would queue the flush at the same time again and again.
    RunAt(sampleClock_ + std::max(1, midiDriver_->GetBufferSwitchPeriod()), Job::PlayMidiBuffer);
}

// ---------------------------------------------------------------------------
// MIDI input

void UIoManager::OnMidiData(long timeMs, int size, unsigned char* bytes) noexcept
{
    // The sum is taken as a 32-bit int, as the driver's times are.
    const auto ms = static_cast<int32_t>(static_cast<uint32_t>(midiInputOffsetMs_.load(std::memory_order_relaxed)) +
                                         static_cast<uint32_t>(timeMs));
    // The sum above was made unsigned so that passing the 32-bit range wraps instead of being
    // undefined signed overflow.
    const int64_t timeSamples = msToSamples(ms, sampleRate());

    // A rebuild may drop the module at any moment; it waits for this write to finish before the old
    // graph goes away.
    midiWritesInProgress_.fetch_add(1, std::memory_order_seq_cst);
    // The counter is raised before this load, while OnRebuildDsp clears the pointer before reading
    // the counter. With sequentially consistent order, either this load sees null or the rebuild
    // sees the count; weaker order could let both miss.
    if (ISpecialIoModuleMidiIn* module = midiIn_.load(std::memory_order_seq_cst))
    {
        if (MidiBuffer3* ring = module->midiInputBuffer())
            ring->Add(timeSamples, bytes, size);
    }
    // Release order makes the finished ring write visible to the rebuild that reads zero.
    midiWritesInProgress_.fetch_sub(1, std::memory_order_release);
}

// ---------------------------------------------------------------------------
// Live I/O modules

int UIoManager::RegisterIoModule(ISpecialIoModule* module)
{
    // Returns 1 for MIDI modules, and 0 for audio modules, unknown kinds and null. A surplus
    // module is reported through ErrorMessage, not through the result.
    if (!module)
        return 0;
    if (auto* midiIn = dynamic_cast<ISpecialIoModuleMidiIn*>(module))
    {
        RegisterMidiInput(midiIn);
        return 1;
    }
    if (dynamic_cast<ISpecialIoModuleAudioIn*>(module))
    {
        if (soundInRegistered_)
            ErrorMessage(L"You can't use more than 1 Sound In Module, please delete one.");
        soundInRegistered_ = true;
        return 0;
    }
    if (dynamic_cast<ISpecialIoModuleAudioOut*>(module))
    {
        if (soundOutRegistered_)
        {
            ErrorMessage(L"You have more than 1 Live Audio Out Module, delete all but one.");
            if (driver_)
                driver_->on_error();
        }
        soundOutRegistered_ = true;
        return 0;
    }
    if (auto* midiOut = dynamic_cast<ISpecialIoModuleMidiOut*>(module))
    {
        RegisterMidiOutput(midiOut);
        return 1;
    }
    return 0;
}

void UIoManager::RegisterMidiInput(ISpecialIoModuleMidiIn* module)
{
    // The first module keeps the input; only OnRebuildDsp clears the way for another.
    if (midiIn_.load(std::memory_order_acquire))
    {
        ErrorMessage(L"You can't use more than 1 Live MIDI In Module, please delete one.");
        return;
    }
    // From here OnMidiData may write to the module's ring, so the module must be ready for that
    // before it registers.
    midiIn_.store(module, std::memory_order_seq_cst);
}

void UIoManager::RegisterMidiOutput(ISpecialIoModuleMidiOut* module)
{
    hasMidiOutput_ = true;
    // The function captures this manager, which must therefore outlive its use by the module. The
    // driver is tested at the time of each call, and output without one is dropped.
    module->setMidiOutputFunction([this](int64_t timeStamp, int32_t size, const unsigned char* bytes) {
        if (midiDriver_)
            midiDriver_->Output(SampleToMs(timeStamp, sampleRate()), size, bytes);
    });
}

// Must finish before the old graph is freed. The pointer is cleared first, then writes under way
// are waited out; the other way round, a new write could start after the wait.
void UIoManager::OnRebuildDsp() noexcept
{
    midiIn_.store(nullptr, std::memory_order_seq_cst);
    while (midiWritesInProgress_.load(std::memory_order_seq_cst) != 0)
        std::this_thread::yield();
    // Reset so that the new graph's audio modules do not count as duplicates of the old ones.
    soundInRegistered_ = false;
    soundOutRegistered_ = false;
}
