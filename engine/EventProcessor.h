#pragma once

// The receiver of timed events that every engine module and the audio master
// derive from: its pending events in processing order, its sample clock, its
// sleep flag and its CPU counters. Event lists are touched only on the thread
// that runs the receiver's master (or the build thread before the graph runs);
// nothing here locks.

#include <cstdint>
#include <memory>
#include <type_traits>

#include "engine/MorvalentEvent.h"
#include "engine/dsp_msg_target.h"

class IMvAudioMaster;
class UgDebugInfo;
class ug_base;

class EventProcessor : public dsp_msg_target
{
public:
    /// Module flag bit of a receiver whose voice is silent: events do not wake it.
    static constexpr uint32_t SuspendedFlag = 0x80;

    /// No events, awake, no master. // [thread that builds the graph]
    EventProcessor() noexcept;
    /// Frees the pending events, then the debug info. // [thread that builds the graph]
    ~EventProcessor() override;

    /// Processes a stretch of samples; the base does nothing. // [audio thread]
    virtual void DoProcess(int /*bufferOffset*/, int /*sampleFrames*/) noexcept {}
    /// Handles one due event; the base does nothing. // [audio thread]
    virtual void HandleEvent(MorvalentEvent* /*event*/) noexcept {}
    /// Asks the master to put the receiver back on its run list, then clears the sleeping flag. // [audio thread]
    virtual void Wake() noexcept;

    /// Queues the event, which the receiver now owns; `datatype` is that of the pin the value belongs to, or -1.
    /// Wakes a sleeping receiver that is not suspended first. A null event is ignored. // [audio thread]
    void AddEvent(MorvalentEvent* event, int datatype = -1) noexcept;
    /// Queues a call of `function` on this receiver at `time` (event type 17). // [audio thread]
    void RunDelayed(int64_t time, DelayedCallFunction function) noexcept;
    /// Queues a call of the member function `Method` (no arguments, resolved virtually when due) at `time`. // [audio thread]
    template <auto Method>
    void RunDelayed(int64_t time) noexcept;
    /// Drops values of a pin that a suspended receiver will never see: keeps the newest one not after
    /// the master's block start and everything newer. // [audio thread]
    void DiscardOldPinEvents(int pinIndex, int datatype) noexcept;
    /// Sets the clock and moves every earlier pending event up to it. // [audio thread]
    void SetClockRescheduleEvents(int64_t time) noexcept;
    /// Frees every pending event with its out-of-line data. // [audio thread]
    void DeleteEvents() noexcept;

    /// The master's sample rate (inside an oversampler the raised rate). // [any thread]
    float getSampleRate() const noexcept;
    /// The clock's position in the master's current block. // [audio thread]
    int getBlockPosition() const noexcept;
    /// Adds one measurement to the CPU peak and sum. // [audio thread]
    void UpdateCpu(int64_t cycles) noexcept
    {
        const float measurement = static_cast<float>(cycles);
        if (measurement > cpuPeak)
            cpuPeak = measurement;
        cpuSum += measurement;
    }
    /// Folds the CPU counters into whoever collects them; the base keeps nothing. // [audio thread]
    virtual void SumCpu(float /*blocks*/) noexcept {}
    /// Does the work the receiver put off while nothing read its outputs (see `outputOwed`), so
    /// that its outputs and state are what they would be had it run; the base owes nothing. // [audio thread]
    virtual void SettleOwedOutput() noexcept {}
    /// Settles whatever feeds the receiver's inputs and is owed, before it reads them again, and
    /// clears `inputOwed`; the base reads nothing. // [audio thread]
    virtual void SettleOwedInputs() noexcept {}

    /// The earliest pending event, or null. // [audio thread]
    MorvalentEvent* FirstEvent() const noexcept { return events.listNext == &events ? nullptr : events.listNext; }
    /// The event handled after `event`, or null at the end. // [audio thread]
    MorvalentEvent* NextEvent(const MorvalentEvent* event) const noexcept
    {
        return event->listNext == &events ? nullptr : event->listNext;
    }
    /// True when events are pending. // [audio thread]
    bool HasEvents() const noexcept { return events.listNext != &events; }
    /// Takes an event off the list without freeing it. // [audio thread]
    static void Unlink(MorvalentEvent* event) noexcept;
    /// The master that runs this receiver. // [any thread]
    IMvAudioMaster* AudioMaster() const noexcept { return audioMaster; }
    /// Runs the function of a delayed-call event on this receiver. // [audio thread]
    void CallDelayed(const MorvalentEvent& event) noexcept;

    MorvalentEvent events;               ///< list sentinel; never handled
    uint32_t flags = 0;                  ///< module flags
    bool sleeping = false;               ///< off the master's active run list
    bool outputOwed = false;             ///< has put off work whose outputs a waking reader must see settled
    bool inputOwed = false;              ///< something it reads may owe its output (cleared when it wakes)
    int64_t sampleClock = 0;             ///< time up to which the receiver has processed
    IMvAudioMaster* audioMaster = nullptr;
    int32_t sortOrder = -1;              ///< -1 not numbered, -2 being numbered
    int32_t runIndex = -1;               ///< slot in the master's run list; -1 none
    int32_t runOrder = -1;               ///< run-list key: the prototype's sort order, shared by its clones
    float cpuPeak = 0.0f;
    float cpuSum = 0.0f;
    ug_base* cpuParent = nullptr;        ///< receives this receiver's CPU sum
    std::unique_ptr<UgDebugInfo> debugInfo; ///< may be null

private:
    void InsertAfter(MorvalentEvent* position, MorvalentEvent* event) noexcept;
    static void ReleaseObjectValue(const MorvalentEvent& event, int datatype) noexcept;
    static void FreeWithValue(MorvalentEvent* event, int datatype) noexcept;

    template <class T>
    struct MemberClass;
    template <class C>
    struct MemberClass<void (C::*)()>
    {
        using type = C;
    };
    template <class C>
    struct MemberClass<void (C::*)() noexcept>
    {
        using type = C;
    };
};

// ---------------------------------------------------------------------------

template <auto Method>
void EventProcessor::RunDelayed(int64_t time) noexcept
{
    using Owner = typename MemberClass<decltype(Method)>::type;
    static_assert(std::is_base_of_v<EventProcessor, Owner>, "delayed calls run on an event receiver");
    RunDelayed(time, [](EventProcessor* receiver) noexcept { (static_cast<Owner*>(receiver)->*Method)(); });
}
