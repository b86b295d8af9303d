/*
 * Checks that older-form event records are rewritten in place as current-form ones. Each case
 * builds an MpEvent, converts it and reads the result through the returned Event pointer, which
 * refers to the same storage. Together the cases cover a payload inside the record, a payload
 * behind a pointer, and a chain linked through next.
 */
#include "foundation/mp_events.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using vorn::MpEvent;
using vorn::api::Event;

// Without extra, size bytes are copied in from parm3 onward, so size must fit the inline space.
// With extra, bytes is ignored and just the address is stored, so the caller's block must outlive
// the record.
MpEvent olderEvent(std::int32_t type, std::int32_t pin, const void* bytes, std::int32_t size,
                   std::uint8_t* extra = nullptr) {
    MpEvent event{};
    event.timeDelta = 17;
    event.eventType = type;
    event.parm1 = pin;
    event.parm2 = size;
    if (extra == nullptr && bytes != nullptr && size > 0)
        std::memcpy(&event.parm3, bytes, static_cast<std::size_t>(size));
    event.extraData = extra;
    return event;
}

TEST(MpEvents, MidiBytesStayInline) {
    const std::uint8_t midi[3] = {0x90, 60, 100};
    MpEvent record = olderEvent(vorn::MpEventType::Midi, 2, midi, 3);
    EXPECT_EQ(std::memcmp(record.payload(), midi, 3), 0);

    const Event* event = vorn::convertToCurrentInPlace(&record, nullptr);
    // Equal addresses show that no second record is made, so record must stay alive while event is
    // read.
    EXPECT_EQ(static_cast<const void*>(event), static_cast<const void*>(&record));
    EXPECT_EQ(event->eventType, vorn::api::EventType::Midi);
    EXPECT_EQ(event->timeDelta, 17);
    EXPECT_EQ(event->pinIndex, 2);
    EXPECT_EQ(event->size, 3);
    EXPECT_EQ(event->next, nullptr);
    EXPECT_EQ(std::memcmp(event->payload(), midi, 3), 0);
}

// Forty bytes exceed the 8 that fit in the field, so the field carries the block's address and the
// text itself stays where it was.
TEST(MpEvents, LongValueKeepsItsPointerInTheDataField) {
    std::string text(40, 'x');
    auto* block = reinterpret_cast<std::uint8_t*>(text.data());
    MpEvent record = olderEvent(vorn::MpEventType::PinValue, 5, nullptr, 40, block);
    EXPECT_EQ(record.payload(), block);

    const Event* event = vorn::convertToCurrentInPlace(&record, nullptr);
    EXPECT_EQ(event->eventType, vorn::api::EventType::PinValue);
    EXPECT_EQ(event->size, 40);
    EXPECT_EQ(event->data.pointer, block);
    EXPECT_EQ(event->payload(), block);
}

TEST(MpEvents, ShortValueHeldOutOfLineIsCopiedInline) {
    // A current-form reader takes up to 8 bytes from the field itself.
    const std::int32_t value = 0x01020304;
    std::uint8_t block[4];
    std::memcpy(block, &value, 4);
    // The older form allows even four bytes to sit behind extraData, a case the size alone does
    // not reveal to a current-form reader.
    MpEvent record = olderEvent(vorn::MpEventType::PinValue, 1, nullptr, 4, block);

    const Event* event = vorn::convertToCurrentInPlace(&record, nullptr);
    std::int32_t read = 0;
    std::memcpy(&read, event->payload(), 4);
    EXPECT_EQ(read, value);
    EXPECT_NE(event->payload(), block);
}

TEST(MpEvents, ChainIsRewrittenInPlaceInOrder) {
    MpEvent first = olderEvent(vorn::MpEventType::GraphStart, 0, nullptr, 0);
    const float level = 0.5f;
    MpEvent second = olderEvent(vorn::MpEventType::PinValue, 3, &level, 4);
    MpEvent third = olderEvent(vorn::MpEventType::PinStreamingStop, 4, nullptr, 0);
    first.next = &second;
    second.next = &third;

    // Passing the head is enough: the conversion follows the older links itself and relinks the
    // records in the current form.
    const Event* event = vorn::convertChainToCurrentInPlace(&first);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->eventType, vorn::api::EventType::GraphStart);
    event = event->next;
    ASSERT_EQ(static_cast<const void*>(event), static_cast<const void*>(&second));
    EXPECT_EQ(event->eventType, vorn::api::EventType::PinValue);
    float read = 0;
    std::memcpy(&read, event->payload(), 4);
    EXPECT_EQ(read, 0.5f);
    event = event->next;
    ASSERT_EQ(static_cast<const void*>(event), static_cast<const void*>(&third));
    EXPECT_EQ(event->eventType, vorn::api::EventType::PinStreamingStop);
    EXPECT_EQ(event->next, nullptr);

    // The older next fields, past the rewritten bytes, still link the chain.
    MpEvent* olderNext = nullptr;
    std::memcpy(&olderNext, reinterpret_cast<const std::uint8_t*>(&first) + offsetof(MpEvent, next),
                sizeof olderNext);
    EXPECT_EQ(olderNext, &second);

    // An empty chain is valid input and gives an empty chain.
    EXPECT_EQ(vorn::convertChainToCurrentInPlace(nullptr), nullptr);
}

}  // namespace
