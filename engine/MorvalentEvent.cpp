#include "engine/MorvalentEvent.h"

#include <cstring>
#include <new>

#include "engine/AudioCallbackScope.h"
#include "engine/PayloadPool.h"

namespace
{
// Freed events are kept per thread and handed out again, so that steady
// processing does not reach the heap for every value change. Events that one
// thread allocates and another frees simply move to the second thread's pool.
// A thread whose pool is empty takes the memory from the payload pool. Inside a
// driver's engine call events come from the payload pool and go straight back to
// it: a list kept there would need a destructor to give its events back when the
// thread ends, and registering one with a thread the driver made (the sound
// server's, JUCE's) allocates. Without it every render thread that ended kept its
// list's blocks for good, and a few engine restarts on new threads left the audio
// thread without events.
struct EventList
{
    MorvalentEvent* head = nullptr;
    int count = 0;
};

constexpr int maxKept = 4096;

void release(MorvalentEvent* event) noexcept
{
    event->~MorvalentEvent();
    payload_pool::give(reinterpret_cast<uint8_t*>(event));
}

MorvalentEvent* takeFresh() noexcept
{
    void* memory = payload_pool::take(sizeof(MorvalentEvent));
    return memory ? new (memory) MorvalentEvent : nullptr;
}

MorvalentEvent* takeFrom(EventList& list) noexcept
{
    if (!list.head)
        return takeFresh();
    MorvalentEvent* event = list.head;
    list.head = event->listNext;
    --list.count;
    *event = MorvalentEvent{};
    return event;
}

void giveTo(EventList& list, MorvalentEvent* event) noexcept
{
    if (list.count >= maxKept)
    {
        release(event);
        return;
    }
    event->listNext = list.head;
    list.head = event;
    ++list.count;
}

// Gives its events back when its thread ends.
class EventPool
{
public:
    EventPool() = default;
    EventPool(const EventPool&) = delete;
    EventPool& operator=(const EventPool&) = delete;
    ~EventPool()
    {
        while (list.head)
        {
            MorvalentEvent* event = list.head;
            list.head = event->listNext;
            release(event);
        }
    }

    EventList list;
};

// The 8 bytes from parm2 or parm3 on are written as one run.
uint8_t* inlineBytes(MorvalentEvent* event, size_t offset) noexcept
{
    return reinterpret_cast<uint8_t*>(event) + offset;
}

// Outside a driver's engine call only. Aligned past 16 bytes so that a shared library's
// thread-local block, which this pool makes the biggest part of, is never placed 16 bytes into a
// page: the leak checker's guess at the size of such a block reads a header there that glibc's
// blocks do not have, and scanned a bogus range at exit now and then.
EventList& pool() noexcept
{
    alignas(64) thread_local EventPool instance;
    return instance.list;
}
} // namespace

MorvalentEvent* MorvalentEvent::Allocate(int64_t time, int32_t type, int32_t p1, int32_t p2, int32_t p3,
                                         int32_t p4) noexcept
{
    MorvalentEvent* event = audio_callback::inside() ? takeFresh() : takeFrom(pool());
    if (!event)
        return nullptr;
    event->timeStamp = time;
    event->eventType = type;
    event->parm1 = p1;
    event->parm2 = p2;
    event->parm3 = p3;
    event->parm4 = p4;
    return event;
}

void MorvalentEvent::Free(MorvalentEvent* event) noexcept
{
    if (!event)
        return;
    payload_pool::give(event->extraData);
    event->extraData = nullptr;
    if (audio_callback::inside())
    {
        release(event);
        return;
    }
    giveTo(pool(), event);
}

bool MorvalentEvent::SetValue(const void* data, int32_t size) noexcept
{
    payload_pool::give(extraData);
    extraData = nullptr;
    parm3 = 0;
    parm4 = 0;
    if (size <= 0 || !data)
        return size <= 0;
    if (size <= 8)
    {
        std::memcpy(inlineBytes(this, offsetof(MorvalentEvent, parm3)), data, static_cast<size_t>(size));
        return true;
    }
    extraData = payload_pool::take(static_cast<size_t>(size));
    if (!extraData)
        return false;
    std::memcpy(extraData, data, static_cast<size_t>(size));
    return true;
}

const uint8_t* MorvalentEvent::Data() const noexcept
{
    return extraData ? extraData : reinterpret_cast<const uint8_t*>(this) + offsetof(MorvalentEvent, parm3);
}

DelayedCallFunction MorvalentEvent::GetDelayedCall() const noexcept
{
    DelayedCallFunction function = nullptr;
    std::memcpy(&function, reinterpret_cast<const uint8_t*>(this) + offsetof(MorvalentEvent, parm2), sizeof function);
    return function;
}

void MorvalentEvent::SetDelayedCall(DelayedCallFunction function) noexcept
{
    std::memcpy(inlineBytes(this, offsetof(MorvalentEvent, parm2)), &function, sizeof function);
}
