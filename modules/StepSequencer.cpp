/*
 * Routes one selected audio input to the output. The constructor binds the fixed pins, open()
 * binds one input for each remaining pin of the instance, onSetPins moves the selection and
 * subProcess copies the selected buffer. With no inputs onSetPins returns early, before it indexes
 * the array or installs subProcess.
 */
#include "modules/StepSequencer.h"

#include <algorithm>

StepSequencer::StepSequencer(bool withSteps) {
    initializePin(0, gate);
    initializePin(1, reset);
    int next = 2;
    if (withSteps)
        initializePin(next++, steps);
    initializePin(next, out);
}

vorn::ReturnCode StepSequencer::open() {
    if (inputs_)
        return MpBase2::open();  // the pin map already holds these inputs
    std::int32_t pinCount = 0;
    if (vorn::IMpHost* h = getHost()) {
        vorn::IMpPinIterator* iterator = nullptr;
        if (h->createPinIterator(&iterator) == 0 && iterator) {
            iterator->getCount(pinCount);
            iterator->release();
        }
    }
    // Step inputs follow the highest bound pin id: with Gate, Reset and Out at 0 to 2 and seven
    // pins in all, four inputs take ids 3 to 6.
    const int firstInput = pins.empty() ? 0 : pins.rbegin()->first + 1;
    inputCount_ = std::max(0, pinCount - firstInput);
    inputs_ = std::make_unique<AudioInPin[]>(static_cast<std::size_t>(inputCount_));
    for (std::int32_t i = 0; i < inputCount_; ++i)
        initializePin(firstInput + i, inputs_[static_cast<std::size_t>(i)]);
    current_ = 0;
    end_ = inputCount_;
    return MpBase2::open();
}

void StepSequencer::onSetPins() noexcept {
    if (inputCount_ == 0) {
        out.setStreaming(false);
        return;
    }
    const std::int32_t previous = current_;
    if (gate.isUpdated() && gate) {
        // A gate does not advance the step while reset is held true; only an update of reset
        // returns to the first step.
        if (reset) {
            if (reset.isUpdated())
                current_ = 0;
        } else {
            ++current_;
            // end_ may have dropped below the current step, so the input count bounds the index
            // too: at step 5 of 8 with end_ now 3, the steps go on to 6, 7, then 0.
            if (current_ == end_ || current_ >= inputCount_)
                current_ = 0;
        }
    } else if (reset.isUpdated() && reset) {
        current_ = 0;
    }

    const AudioInPin& selected = inputs_[static_cast<std::size_t>(current_)];
    if (current_ != previous || selected.isStreamingChanged())
        out.setStreaming(selected.isStreaming());
    setSubProcess<&StepSequencer::subProcess>();
}

void StepSequencer::subProcess(int sampleFrames) noexcept {
    const float* in = inputs_[static_cast<std::size_t>(current_)].getBuffer();
    float* destination = out.getBuffer();
    if (!in || !destination || sampleFrames <= 0)
        return;
    std::copy_n(in + blockPosition, sampleFrames, destination + blockPosition);
}
