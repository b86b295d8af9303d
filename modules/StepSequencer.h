#pragma once
// The step sequencers: pass one of any number of audio inputs ("In", one per
// pin the instance has) to "Out", moving to the next on each true gate and
// back to the first on a true reset or past the last step. Written to the
// older module SDK; "MV StepSequencer2" uses every input, "MV StepSequencer3"
// (StepSequencer3.h) the first "Steps".

#include <cstdint>
#include <memory>

#include "sdk/mp_sdk_audio.h"

/// Link anchors of the two step sequencer files (see registry/ModuleAnchors.h).
void mv_static_library_init_StepSequencer2();
void mv_static_library_init_StepSequencer3();

class StepSequencer : public MpBase2 {
public:
    /// Binds Gate, Reset, the Steps pin when there is one, then Out. [engine-build thread]
    explicit StepSequencer(bool withSteps);

    /// One step input per pin of the instance beyond the fixed ones. [render-host or audio thread]
    vorn::ReturnCode open() override;
    /// Moves the step; "Out" streams as the selected input does. [audio thread]
    void onSetPins() noexcept override;
    /// Copies the selected input to "Out". [audio thread]
    void subProcess(int sampleFrames) noexcept;

    /// Index of the selected step input. [audio thread]
    std::int32_t currentStep() const noexcept { return current_; }
    /// Number of step inputs. [audio thread]
    std::int32_t stepCount() const noexcept { return inputCount_; }

protected:
    BoolInPin gate;
    BoolInPin reset;
    IntInPin steps;  ///< bound only by "MV StepSequencer3"
    AudioOutPin out;
    std::unique_ptr<AudioInPin[]> inputs_;
    std::int32_t inputCount_ = 0;
    std::int32_t current_ = 0;
    std::int32_t end_ = 0;  ///< the step at which the sequence wraps
};

/// "MV StepSequencer2": every input takes part.
class StepSequencer2 : public StepSequencer {
public:
    StepSequencer2() : StepSequencer(false) {}
};
