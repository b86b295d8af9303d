#include "foundation/mp_events.h"

#include <cstring>
#include <new>

namespace vorn {

api::Event* convertToCurrentInPlace(MpEvent* record, api::Event* next) noexcept {
    // Every field is read before any byte is written: the two forms overlap.
    MpEvent old;
    std::memcpy(&old, record, sizeof old);

    api::Event current{};
    current.next = next;
    current.timeDelta = old.timeDelta;
    current.eventType = old.eventType - 100;
    current.pinIndex = old.parm1;
    current.size = old.parm2;
    if (old.extraData == nullptr) {
        std::memcpy(current.data.inlineBytes, &old.parm3, 4);
        std::memcpy(current.data.inlineBytes + 4, &old.parm4, 4);
    } else if (old.parm2 > 8) {
        current.data.pointer = old.extraData;
    } else if (old.parm2 > 0) {
        // A reader of the current form takes such short data from the field
        // itself, so a pointer left there would be read as the value's bytes.
        std::memcpy(current.data.inlineBytes, old.extraData, static_cast<std::size_t>(old.parm2));
    }

    std::memcpy(static_cast<void*>(record), &current, sizeof current);
    return std::launder(reinterpret_cast<api::Event*>(record));
}

api::Event* convertChainToCurrentInPlace(MpEvent* first) noexcept {
    api::Event* head = nullptr;
    for (MpEvent* record = first; record != nullptr;) {
        MpEvent* following = record->next;
        api::Event* converted = convertToCurrentInPlace(record, reinterpret_cast<api::Event*>(following));
        if (head == nullptr)
            head = converted;
        record = following;
    }
    return head;
}

}  // namespace vorn
