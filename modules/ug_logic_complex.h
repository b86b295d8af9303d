#pragma once

// The base of the logic modules with several logic inputs and outputs whose
// outputs change on input edges (the counters and the shift register). It scans
// streaming inputs sample by sample, reacts to static ones at their events, and
// renders each output change at the sample it was made, with a one-off state.
// A derived module only decides in input_changed which outputs change.

#include <cstdint>
#include <vector>

#include "engine/ug_base.h"

class ug_logic_complex : public ug_base
{
public:
    /// One output pin's rendering state.
    struct OutputRecord
    {
        float value = 0.0f;
        UPlug* pin = nullptr;
        int32_t staticCountdown = 0; ///< samples still to write after the last change
        float* buffer = nullptr;
        bool settled = false;
        float target = 0.0f;
    };

    /// Starts on the rendering routine. // [thread that builds the graph]
    ug_logic_complex() noexcept;

    /// One record per output pin, all 0 V and unsettled; one reading per input. // [render-host thread, or audio thread for a swapped-in engine]
    void Open() override;
    /// Scans the buffers while an input streams; otherwise reacts to the new values at once. // [audio thread]
    void onSetPin(int64_t time, UPlug* pin, state_type state) noexcept override;

    /// The module's reaction to its inputs' values at the module's clock. // [audio thread]
    virtual void input_changed() noexcept {}

    /// Scans the inputs sample by sample, rendering up to each crossing. // [audio thread]
    void process_run(int bufferOffset, int sampleFrames) noexcept;
    /// Renders the outputs; sleeps once every output is static and no input streams. // [audio thread]
    void sub_process(int bufferOffset, int sampleFrames) noexcept;

    std::vector<OutputRecord> outputs;
    std::vector<bool> inputReadings;
    std::vector<const float*> inputCursors;
    bool someInputStreaming = false;
    int32_t inputCount = 0;
    int32_t outputCount = 0;

protected:
    /// Makes output `index` go to `value` at the next sample rendered; no such output does nothing. // [audio thread]
    void setOutput(int index, float value) noexcept;
    /// Updates a reading from input pin `pinIndex`'s value at the clock; true when it rose. // [audio thread]
    bool rises(bool& reading, int pinIndex) const noexcept;

private:
    void render(int bufferOffset, int sampleFrames, int64_t startTime) noexcept;
};
