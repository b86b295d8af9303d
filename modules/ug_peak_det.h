#pragma once

// "Peak Follower": follows the magnitude of its input, rising with the attack
// time constant and falling with the decay one (a pin at N volts gives N ms).
// With static pins it settles onto the input's magnitude and sleeps.

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/ug_base.h"

/// Link anchor of this file (see registry/ModuleAnchors.h).
void mv_static_library_init_ug_peak_det();

class ug_peak_det : public ug_base
{
public:
    enum Pin : int
    {
        PN_SIGNAL_IN = 0,
        PN_ATTACK,
        PN_DECAY,
        PN_SIGNAL_OUT,
    };

    /// The factory the module database holds. // [thread that builds the graph]
    static ug_base* CreateObject();
    ug_base* Create() override;
    void ListInterface2(std::vector<InterfaceObject*>& pins) override;
    /// New coefficients for a static attack or decay, and the routine for the pins' states. // [audio thread]
    void onSetPin(int64_t time, UPlug* pin, state_type state) noexcept override;
    /// The one-pole coefficient of a time pin's value (1.0 = 100 ms); values below 0.0001, and no number, count as 0.0001. // [any thread]
    static double Coefficient(float value, float sampleRate) noexcept;

    void sub_process(int bufferOffset, int sampleFrames) noexcept;
    void sub_process_all_run(int bufferOffset, int sampleFrames) noexcept;
    void sub_process_settling(int bufferOffset, int sampleFrames) noexcept;
    void sub_process_static(int bufferOffset, int sampleFrames) noexcept;

    double level = 0.0;
    double attackCoefficient = 0.0;
    double decayCoefficient = 0.0;

private:
    /// A level that is not finite (an infinite or NaN input) goes back to rest, and is counted.
    void KeepLevelFinite() noexcept
    {
        if (!std::isfinite(level))
            PutLevelToRest();
    }
    void PutLevelToRest() noexcept;
    void Follow(double magnitude, double attack, double decay) noexcept
    {
        level = (level - magnitude) * (magnitude > level ? attack : decay) + magnitude;
    }

    float* inputBuffer = nullptr;
    float* attackBuffer = nullptr;
    float* decayBuffer = nullptr;
    float* outputBuffer = nullptr;
};
