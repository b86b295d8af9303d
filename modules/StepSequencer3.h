#pragma once
// "MV StepSequencer3": a step sequencer whose "Steps" pin shortens the sequence
// to its first inputs (0, negative, or not below the input count: all).

#include "modules/StepSequencer.h"

class StepSequencer3 : public StepSequencer {
public:
    StepSequencer3() : StepSequencer(true) {}

    /// A new "Steps" moves the wrap point, then the steps move as in every step sequencer. [audio thread]
    void onSetPins() noexcept override;
};
