#pragma once

// "Slider": the engine half of the panel's slider, knob and button controls.
// Its patch value (volts) goes out as an audio signal that glides to each new
// value: small changes in a row glide faster each time, large ones take 1 ms,
// buttons take four samples. The first value jumps. Asleep when settled.

#include <cstdint>
#include <vector>

#include "engine/ug_control.h"
#include "modules/control_automation_pins.h"

/// Link anchor of this file (see registry/ModuleAnchors.h).
void mv_static_library_init_ug_slider();

class ug_slider : public ug_control
{
public:
    enum Pin : int
    {
        PN_SIGNAL_OUT = 6,
        PN_LO_VALUE,
        PN_HI_VALUE,
        PN_APPEARANCE,
        PN_SHOW_READOUT,
        PN_SHOW_TITLE,
        PN_PATCH_VALUE,
        PN_PATCH_VALUE_OUT,
        PN_HINT,
    };
    /// "Appearance" items that move in four samples.
    static bool IsButton(int16_t appearance) noexcept;

    /// The factory the module database holds. // [thread that builds the graph]
    static ug_base* CreateObject();
    ug_base* Create() override;
    void ListInterface2(std::vector<InterfaceObject*>& pins) override;
    /// Takes the output buffer and the glide rates of the sample rate. // [render-host thread, or audio thread for a swapped-in engine]
    void Open() override;
    /// Starts the glide (or jump) to a new patch value. // [audio thread]
    void onSetPin(int64_t time, UPlug* pin, state_type state) noexcept override;
    /// Writes the glide; once settled, one more block and then sleep. // [audio thread]
    void sub_process(int bufferOffset, int sampleFrames) noexcept;

    ControlAutomationPins automation;
    float patchValue = 0.0f;   ///< volts
    int16_t appearance = 0;
    double increment = 0.0;    ///< per sample; 0 at rest
    double current = noValue;  ///< signal units
    double target = 0.0;
    double adaptiveRate = 0.0; ///< fraction of the distance per sample
    double fastRate = 0.0;

    /// `current` before the first patch value.
    static constexpr double noValue = 1.7976931348623157e308;

private:
    float* outputBuffer = nullptr;
};
