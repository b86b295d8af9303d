/*
 * Steps a wrapping counter on gate updates and clears it on reset; a reset arriving together with
 * a gate wins.
 */
#include "modules/IntegerCounter.h"

IntegerCounter::IntegerCounter() {
    initializePin(0, gate);
    initializePin(1, reset);
    initializePin(2, steps);
    initializePin(3, out);
}

void IntegerCounter::onSetPins() noexcept {
    if (gate.isUpdated() && gate) {
        if (reset && !reset.isUpdated())
            return;  // held in reset
        if (!reset) {
            // count_ stays below Steps, so count_ + 1 cannot overflow.
            const std::int32_t next = count_ + 1 < steps ? count_ + 1 : 0;
            // With Steps 3 the count runs 0, 1, 2, 0; with Steps 1 it stays at 0 and nothing is
            // sent.
            if (next != count_) {
                count_ = next;
                out = count_;
            }
        }
    }
    if (reset.isUpdated() && reset && count_ != 0) {
        count_ = 0;
        out = 0;
    }
}
