#pragma once

// "NOT Gate": the inverse of one logic input, 5 V while the input reads low. The
// scan acts on the sample at which the input crosses a threshold.

#include <cstdint>

#include "modules/ug_generic_1_1.h"

/// Link anchor of this file (see registry/ModuleAnchors.h).
void mv_static_library_init_ug_logic_not();

class ug_logic_not : public ug_generic_1_1
{
public:
    static ug_base* CreateObject();
    ug_base* Create() override;
    /// Announces the first output at the first sample, then opens. // [render-host thread, or audio thread for a swapped-in engine]
    void Open() override;
    /// A streaming input is scanned; a static one is read at once. // [audio thread]
    void onSetPin(int64_t time, UPlug* pin, state_type state) noexcept override;
    /// Writes the output, switching it at each crossing of the input. // [audio thread]
    void sub_process(int bufferOffset, int sampleFrames) noexcept override;

    /// Announces the output at the module's clock. // [audio thread]
    void OnFirstSample() noexcept;

    bool inputReading = false;
    float outputValue = 0.5f;
    int8_t inputState = ST_STATIC;

private:
    /// Applies input sample `v` at the module's clock; true when the output changed. // [audio thread]
    bool input_changed(float v) noexcept;
};
