#pragma once
// "MV Integer Counter2": counts true gate updates from 0 to "Steps" - 1 and
// round again; a true reset returns it to 0. Only changes are sent. Written to
// the older module SDK; it has no audio processing and sleeps between events.
// Registered with the step sequencers (StepSequencer2.cpp).

#include <cstdint>

#include "sdk/mp_sdk_audio.h"

class IntegerCounter : public MpBase2 {
public:
    /// Pins in description order: Gate, Reset, Steps, Out. [engine-build thread]
    IntegerCounter();

    /// Advances on a gate, returns to 0 on a reset. [audio thread]
    void onSetPins() noexcept override;

    /// The count. [audio thread]
    std::int32_t count() const noexcept { return count_; }

protected:
    BoolInPin gate;
    BoolInPin reset;
    IntInPin steps;
    IntOutPin out;

private:
    std::int32_t count_ = 0;
};
