#pragma once

// "Comparator": "Hi Out Val" while Input A is above Input B, "Lo Out Val"
// otherwise (equal inputs and NaN included). No hysteresis. The two levels are
// in volts and are read on every call, so a change takes effect at once.

#include <vector>

#include "engine/ug_base.h"

/// Link anchor of this file (see registry/ModuleAnchors.h).
void mv_static_library_init_ug_comparator();

class ug_comparator : public ug_base
{
public:
    enum Pin : int
    {
        PN_INPUT_A = 0,
        PN_INPUT_B,
        PN_OUTPUT,
        PN_HI_OUT_VAL,
        PN_LO_OUT_VAL,
    };

    static ug_base* CreateObject();
    ug_base* Create() override;
    void ListInterface2(std::vector<InterfaceObject*>& pins) override;
    /// The routine for the states of A and B. // [audio thread]
    void onSetPin(int64_t time, UPlug* pin, state_type state) noexcept override;

    void process_both_run(int bufferOffset, int sampleFrames) noexcept;
    void process_A_run(int bufferOffset, int sampleFrames) noexcept;
    void process_B_run(int bufferOffset, int sampleFrames) noexcept;
    /// The first samples' result fills the call; then the static-output countdown. // [audio thread]
    void process_both_stop(int bufferOffset, int sampleFrames) noexcept;

    float* inputABuffer = nullptr;
    float* inputBBuffer = nullptr;
    float* outputBuffer = nullptr;
    float hiOutVal = 5.0f; ///< volts
    float loOutVal = -5.0f; ///< volts

private:
    float compare(float a, float b) const noexcept { return a > b ? 0.1f * hiOutVal : 0.1f * loOutVal; }
};
