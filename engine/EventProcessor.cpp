/*
 * Keeps a receiver's pending events in a circular list around a sentinel, sorted by time. AddEvent
 * places each event and wakes the receiver if needed; the discarding and rescheduling methods rely
 * on that order to stop at the first event that is too late. Queued events belong to the list, and
 * a pin value that is replaced or discarded gives up its object reference before its event is
 * freed.
 */
#include "engine/EventProcessor.h"

#include <cstring>

#include "engine/IMvAudioMaster.h"
#include "engine/UgDebugInfo.h"
#include "foundation/vorn_api.h"

EventProcessor::EventProcessor() noexcept
{
    // A sentinel linked to itself is the empty list, so linking and unlinking need no null checks.
    events.listPrev = &events;
    events.listNext = &events;
}

EventProcessor::~EventProcessor()
{
    DeleteEvents();
    debugInfo.reset();
}

void EventProcessor::Wake() noexcept
{
    if (audioMaster)
        audioMaster->Wake(this);
    sleeping = false;
}

void EventProcessor::Unlink(MorvalentEvent* event) noexcept
{
    event->listPrev->listNext = event->listNext;
    event->listNext->listPrev = event->listPrev;
    event->listPrev = nullptr;
    event->listNext = nullptr;
}

// The position may be the sentinel itself, which makes the event the first one.
void EventProcessor::InsertAfter(MorvalentEvent* position, MorvalentEvent* event) noexcept
{
    event->listPrev = position;
    event->listNext = position->listNext;
    position->listNext->listPrev = event;
    position->listNext = event;
}

void EventProcessor::ReleaseObjectValue(const MorvalentEvent& event, int datatype) noexcept
{
    // Only a queued object value holds a reference; state events of the same pin carry none.
    if (datatype != 13 || event.eventType != MvEventType::PinValue || event.extraData)
        return;
    void* object = nullptr;
    // The event's data bytes hold the pointer itself, so it is copied out rather than read through
    // a cast.
    std::memcpy(&object, event.Data(), sizeof object);
    if (object)
        static_cast<vorn::api::IUnknown*>(object)->release();
}

void EventProcessor::FreeWithValue(MorvalentEvent* event, int datatype) noexcept
{
    ReleaseObjectValue(*event, datatype);
    MorvalentEvent::Free(event);
}

void EventProcessor::AddEvent(MorvalentEvent* event, int datatype) noexcept
{
    if (!event)
        return;
    // Waking first lets its rescheduling move only the events already pending.
    if (sleeping && (flags & SuspendedFlag) == 0)
        Wake();

    const int64_t time = event->timeStamp;

    // Skip back over everything that comes later.
    MorvalentEvent* position = events.listPrev;
    while (position != &events && position->timeStamp > time)
        position = position->listPrev;

    if (!event->IsPinEvent())
    {
        InsertAfter(position, event); // equal times: first in, first out
        return;
    }

    // Among the events of this time, pin events stay in ascending pin order and
    // never pass a graph start; other types are passed over.
    const int pin = event->parm1;
    // With pins 1 and 4 queued at this time, a new event for pin 2 passes 4, stops at 1 and lands
    // between them.
    MorvalentEvent* scan = position;
    while (scan != &events && scan->timeStamp == time)
    {
        const bool stops = scan->eventType == MvEventType::GraphStart || (scan->IsPinEvent() && scan->parm1 <= pin);
        if (stops)
        {
            if (scan->IsPinEvent() && scan->parm1 == pin)
            {
                // At most one pin event per pin and time: the newest wins.
                MorvalentEvent* older = scan;
                // Taken before unlinking, which nulls the older event's own links.
                MorvalentEvent* before = older->listPrev;
                Unlink(older);
                FreeWithValue(older, datatype);
                InsertAfter(before, event);
                return;
            }
            InsertAfter(scan, event);
            return;
        }
        scan = scan->listPrev;
    }
    // Passed every event of this time: before all of them.
    InsertAfter(scan, event);
}

void EventProcessor::RunDelayed(int64_t time, DelayedCallFunction function) noexcept
{
    MorvalentEvent* event = MorvalentEvent::Allocate(time, MvEventType::DelayedCall);
    // Without an event the call is dropped and the caller is not told.
    if (!event)
        return;
    event->SetDelayedCall(function);
    AddEvent(event, -1);
}

void EventProcessor::CallDelayed(const MorvalentEvent& event) noexcept
{
    if (DelayedCallFunction function = event.GetDelayedCall())
        function(this);
}

void EventProcessor::DiscardOldPinEvents(int pinIndex, int datatype) noexcept
{
    if (!audioMaster)
        return;
    const int64_t blockStart = audioMaster->BlockStartClock();

    MorvalentEvent* newest = nullptr;
    // The list is sorted, so the last match is the newest value due by the block start. With the
    // block at 100 and values at 80, 95 and 120, 95 is found, 80 is freed, and 95 and 120 stay.
    for (MorvalentEvent* e = FirstEvent(); e && e->timeStamp <= blockStart; e = NextEvent(e))
    {
        if (e->IsPinEvent() && e->parm1 == pinIndex)
            newest = e;
    }
    if (!newest)
        return;

    MorvalentEvent* e = FirstEvent();
    while (e && e != newest)
    {
        // Fetched first, because the event may be unlinked and freed below.
        MorvalentEvent* following = NextEvent(e);
        if (e->IsPinEvent() && e->parm1 == pinIndex)
        {
            Unlink(e);
            FreeWithValue(e, datatype);
        }
        e = following;
    }
}

void EventProcessor::SetClockRescheduleEvents(int64_t time) noexcept
{
    // Raising times in place keeps the list sorted: for a clock of 50, events at 10, 30 and 70
    // become 50, 50 and 70, still in their old order.
    for (MorvalentEvent* e = FirstEvent(); e && e->timeStamp < time; e = NextEvent(e))
        e->timeStamp = time;
    sampleClock = time;
}

void EventProcessor::DeleteEvents() noexcept
{
    // Takes the head afresh each round, since the unlinked event no longer leads to the next.
    while (MorvalentEvent* e = FirstEvent())
    {
        Unlink(e);
        MorvalentEvent::Free(e);
    }
}

float EventProcessor::getSampleRate() const noexcept
{
    return audioMaster ? audioMaster->SampleRate() : 0.0f;
}

int EventProcessor::getBlockPosition() const noexcept
{
    // A clock of 1064 in a block that starts at 1000 gives 64; without a master the position is 0.
    return audioMaster ? static_cast<int>(sampleClock - audioMaster->BlockStartClock()) : 0;
}

