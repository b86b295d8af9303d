#pragma once

// The engine's timed event: a pin value, a pin's streaming change, MIDI, graph
// start, a delayed member call or voice bookkeeping, stamped with an absolute
// sample time. An event belongs to the list it is queued on; whoever takes it off
// frees it (with its out-of-line data) through MorvalentEvent::Free.
//
// From timeDelta on the record is laid out exactly like vorn::MpEvent, so the
// older-interface wrapper hands pending events to its module in place.

#include <cstddef>
#include <cstdint>

#include "foundation/mp_events.h"

class EventProcessor;

/// Event types. 100 to 104 are shared with modules; the others are internal.
namespace MvEventType
{
inline constexpr int32_t VoiceSuspend = 1;        ///< parm3 voice: the parent container suspends it
inline constexpr int32_t IoManagerCall = 4;       ///< delayed call on the I/O manager's own list
inline constexpr int32_t VoiceRefresh = 12;       ///< the parameter setter's voice refresh tick
inline constexpr int32_t VoiceMonitorState = 13;  ///< parm1 state, parm3 voice
inline constexpr int32_t DelayedCall = 17;        ///< function in parm2..parm3
inline constexpr int32_t QueueServiceTick = 18;   ///< the patch automator's queue service
inline constexpr int32_t KeepAwake = 19;          ///< at INT64_MAX: never due, keeps a list non-empty
inline constexpr int32_t VoiceSuspended = 20;     ///< to the voice host-control fan-out
inline constexpr int32_t VoiceLevel = 21;         ///< parm1 state, parm2 peak (float bits), parm3 voice
inline constexpr int32_t VoiceDoneCheck = 22;     ///< parm1 state, parm3 voice
inline constexpr int32_t PinValue = 100;          ///< parm1 pin, parm2 size, value
inline constexpr int32_t PinStreamingStart = 101; ///< parm1 pin
inline constexpr int32_t PinStreamingStop = 102;  ///< parm1 pin: one-off change, then static
inline constexpr int32_t Midi = 103;              ///< parm1 pin, parm2 size, bytes
inline constexpr int32_t GraphStart = 104;
} // namespace MvEventType

/// A function queued by RunDelayed; it receives the receiver the event was queued on.
using DelayedCallFunction = void (*)(EventProcessor* receiver) noexcept;

struct MorvalentEvent
{
    MorvalentEvent* listPrev = nullptr; ///< links of the receiver's circular list
    MorvalentEvent* listNext = nullptr;
    int64_t timeStamp = 0;              ///< absolute sample time in the receiver's clock domain
    int32_t timeDelta = 0;              ///< written only when handed to an older-interface module
    int32_t eventType = 0;
    int32_t parm1 = 0;                  ///< pin index, or voice-monitor state
    int32_t parm2 = 0;                  ///< value size in bytes, or peak level
    int32_t parm3 = 0;                  ///< value bytes 0-3, or voice index
    int32_t parm4 = 0;                  ///< value bytes 4-7
    uint8_t* extraData = nullptr;       ///< owned copy of a value longer than 8 bytes (payload pool)
    vorn::MpEvent* next = nullptr;      ///< null inside the engine

    /// A new event from the calling thread's pool, or null when memory runs out. // [any thread]
    static MorvalentEvent* Allocate(int64_t time, int32_t type, int32_t parm1 = 0, int32_t parm2 = 0,
                                    int32_t parm3 = 0, int32_t parm4 = 0) noexcept;
    /// Frees the event and its out-of-line data; null is ignored. // [any thread]
    static void Free(MorvalentEvent* event) noexcept;

    /// Stores a value: up to 8 bytes inline (zero-padded), longer ones in a copy from the payload pool.
    /// False when that copy cannot be made (the event then carries no value). // [any thread]
    bool SetValue(const void* data, int32_t size) noexcept;
    /// The value bytes: the out-of-line copy when there is one, else parm3/parm4. // [any thread]
    const uint8_t* Data() const noexcept;
    /// True for the pin events 100, 101 and 102. // [any thread]
    bool IsPinEvent() const noexcept { return eventType >= MvEventType::PinValue && eventType <= MvEventType::PinStreamingStop; }

    /// The function of a delayed call (type 17). // [any thread]
    DelayedCallFunction GetDelayedCall() const noexcept;
    /// Stores the function of a delayed call in parm2..parm3. // [any thread]
    void SetDelayedCall(DelayedCallFunction function) noexcept;

    /// The part shared with the older interface, in place. // [audio thread]
    vorn::MpEvent* AsMpEvent() noexcept { return reinterpret_cast<vorn::MpEvent*>(&timeDelta); }
};

static_assert(sizeof(void*) == 8);
static_assert(offsetof(MorvalentEvent, parm1) - offsetof(MorvalentEvent, timeDelta) == offsetof(vorn::MpEvent, parm1));
static_assert(offsetof(MorvalentEvent, parm3) - offsetof(MorvalentEvent, timeDelta) == offsetof(vorn::MpEvent, parm3));
static_assert(offsetof(MorvalentEvent, extraData) - offsetof(MorvalentEvent, timeDelta) == offsetof(vorn::MpEvent, extraData));
static_assert(offsetof(MorvalentEvent, next) - offsetof(MorvalentEvent, timeDelta) == offsetof(vorn::MpEvent, next));
static_assert(sizeof(MorvalentEvent) - offsetof(MorvalentEvent, timeDelta) == sizeof(vorn::MpEvent));
