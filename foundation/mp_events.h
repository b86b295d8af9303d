#pragma once
// Timed event records handed to modules, one linked list per processing block.
// Modules compiled into plug-in files read these records directly, so field
// order, widths and type codes are a binary contract (checked below).

#include <cstddef>
#include <cstdint>

namespace vorn {

/// Event types of the older record.
struct MpEventType {
    enum : std::int32_t {
        PinValue = 100,
        PinStreamingStart = 101,
        PinStreamingStop = 102,
        Midi = 103,
        GraphStart = 104,
    };
};

/// Event record of the older module interface.
struct MpEvent {
    std::int32_t timeDelta;  ///< sample position within the block
    std::int32_t eventType;  ///< MpEventType, 100 to 104
    std::int32_t parm1;      ///< the pin the event is for
    std::int32_t parm2;      ///< byte count of the data
    std::int32_t parm3;      ///< inline data, bytes 0 to 3
    std::int32_t parm4;      ///< inline data, bytes 4 to 7
    std::uint8_t* extraData; ///< the data when held out of line, else null
    MpEvent* next;           ///< the next event of the block, null at the end

    /// The event's data: out of line when that pointer is set, else the inline bytes.
    const std::uint8_t* payload() const noexcept {
        return extraData ? extraData : reinterpret_cast<const std::uint8_t*>(this) + offsetof(MpEvent, parm3);
    }
};

namespace api {

/// Event types of the current record: the older codes minus 100.
struct EventType {
    enum : std::int32_t {
        PinValue = 0,
        PinStreamingStart = 1,
        PinStreamingStop = 2,
        Midi = 3,
        GraphStart = 4,
    };
};

/// Event record of the current module interface.
struct Event {
    Event* next;             ///< the next event, null at the end
    std::int32_t timeDelta;  ///< sample position within the block
    std::int32_t eventType;  ///< EventType, 0 to 4
    std::int32_t pinIndex;   ///< the pin the event is for
    std::int32_t size;       ///< byte count of the data
    union Data {
        std::uint8_t inlineBytes[8];  ///< the data itself when size is 8 or less
        std::uint8_t* pointer;        ///< otherwise a pointer to it
    } data;

    /// The event's data.
    const std::uint8_t* payload() const noexcept { return size > 8 ? data.pointer : data.inlineBytes; }
};

}  // namespace api

/// Rewrites one older record, in place, into the current form, whose bytes
/// begin at the same address and end before the older `next` field, which is
/// left as it was. `next` becomes the current record's next pointer. Data of
/// 8 bytes or less ends up inline even when the older record held it out of
/// line; that block stays with whoever owns it. // [audio thread]
api::Event* convertToCurrentInPlace(MpEvent* record, api::Event* next) noexcept;

/// Rewrites a whole chain in place, following each record's older `next`
/// field, and returns its first record in the current form (null for none). // [audio thread]
api::Event* convertChainToCurrentInPlace(MpEvent* first) noexcept;

static_assert(sizeof(void*) == 8, "the event records are laid out for 64-bit pointers");
static_assert(sizeof(MpEvent) == 40 && offsetof(MpEvent, parm2) == 12 && offsetof(MpEvent, parm3) == 16 &&
              offsetof(MpEvent, extraData) == 24 && offsetof(MpEvent, next) == 32);
static_assert(sizeof(api::Event) == 32 && offsetof(api::Event, timeDelta) == 8 &&
              offsetof(api::Event, size) == 20 && offsetof(api::Event, data) == 24);
// The out-of-line pointer lies where the current form keeps its data pointer,
// and the current form ends before the older next pointer.
static_assert(offsetof(MpEvent, extraData) == offsetof(api::Event, data));
static_assert(sizeof(api::Event) <= offsetof(MpEvent, next));

}  // namespace vorn
