#pragma once

// The segment envelope with a rate pin and an optional level pin per segment.

#include "modules/ug_envelope_base.h"

class ug_envelope : public ug_envelope_base
{
public:
    static constexpr int maxSegments = 8;

    void ChooseSubProcess() noexcept override;
    /// Gate changes trigger; changes of the current segment's inputs re-plan it. // [audio thread]
    void onSetPin(int64_t time, UPlug* pin, state_type state) noexcept override;

    float constantLevels[maxSegments] = {};
    UPlug* ratePins[maxSegments] = {};
    UPlug* levelPins[maxSegments] = {};

protected:
    UPlug* ratePin(int segment) const noexcept override;
    UPlug* levelPin(int segment) const noexcept override;
};
