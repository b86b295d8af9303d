#pragma once
// "MV Random Voltage": a float output of 0 to 10 that takes a new random value
// at every batch of pin updates while the trigger is true. With the render-mode
// host control at 2 (offline rendering) the generator is seeded from the
// module's handle, so that a render repeats; otherwise from a seed that differs
// per run. Written to the older module SDK; it has no audio processing.

#include "sdk/mp_sdk_audio.h"

#include <cstdint>

class RandomFloat : public MpBase2 {
public:
    /// Pins in description order: render mode, trigger, output. [engine-build thread]
    RandomFloat();
    ~RandomFloat() override = default;

    /// Re-seeds after a render-mode change, then draws when the trigger is true. [audio thread]
    void onSetPins() noexcept override;

    /// The generator's state (1 to 2147483646). [audio thread]
    std::int64_t generatorState() const noexcept { return state; }

protected:
    IntInPin renderMode;
    BoolInPin trigger;
    FloatOutPin output;

private:
    std::int64_t state = 1;
    float low = 0.0f;
    float high = 10.0f;
    std::uint64_t entropy = 0;  // drawn on the build thread, stepped for each non-repeatable seed
};
