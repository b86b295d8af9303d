#include "engine/MorvalentEvent.h"

#include <cstring>
#include <new>

namespace
{
// Freed events are kept per thread and handed out again, so that steady
// processing does not reach the heap for every value change. Events that one
// thread allocates and another frees simply move to the second thread's pool.
class EventPool
{
public:
    EventPool() = default;
    EventPool(const EventPool&) = delete;
    EventPool& operator=(const EventPool&) = delete;

    ~EventPool()
    {
        while (head_)
        {
            MorvalentEvent* event = head_;
            head_ = event->listNext;
            delete event;
        }
    }

    MorvalentEvent* take() noexcept
    {
        if (!head_)
            return new (std::nothrow) MorvalentEvent;
        MorvalentEvent* event = head_;
        head_ = event->listNext;
        --count_;
        *event = MorvalentEvent{};
        return event;
    }

    void give(MorvalentEvent* event) noexcept
    {
        if (count_ >= maxKept)
        {
            delete event;
            return;
        }
        event->listNext = head_;
        head_ = event;
        ++count_;
    }

private:
    static constexpr int maxKept = 4096;
    MorvalentEvent* head_ = nullptr;
    int count_ = 0;
};

// The 8 bytes from parm2 or parm3 on are written as one run.
uint8_t* inlineBytes(MorvalentEvent* event, size_t offset) noexcept
{
    return reinterpret_cast<uint8_t*>(event) + offset;
}

EventPool& pool() noexcept
{
    thread_local EventPool instance;
    return instance;
}
} // namespace

MorvalentEvent* MorvalentEvent::Allocate(int64_t time, int32_t type, int32_t p1, int32_t p2, int32_t p3,
                                         int32_t p4) noexcept
{
    MorvalentEvent* event = pool().take();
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
    delete[] event->extraData;
    event->extraData = nullptr;
    pool().give(event);
}

bool MorvalentEvent::SetValue(const void* data, int32_t size) noexcept
{
    delete[] extraData;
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
    extraData = new (std::nothrow) uint8_t[static_cast<size_t>(size)];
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
