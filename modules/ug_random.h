#pragma once

// "random": a new random voltage (0 to 10 V) each time the trigger input is
// high, and one at the graph's first sample whatever the trigger. The output
// reaches the new value at once, stays static for one block and the module
// then sleeps until the next trigger event.

#include <vector>

#include "engine/ug_base.h"

class ug_random : public ug_base
{
public:
    /// Output 0, static. // [thread that builds the graph]
    ug_random() = default;
    ~ug_random() override = default;
    /// The factory the module database holds. // [thread that builds the graph]
    static ug_base* CreateObject();
    /// A new random module. // [thread that builds the graph]
    ug_base* Create() override;
    /// Re-arms the static countdown of a module that was still counting. // [audio thread]
    void Resume() noexcept override;
    /// Draws a new value when the trigger is true, or at the graph's first sample. // [audio thread]
    void onSetPin(int64_t time, UPlug* pin, state_type state) noexcept override;
    /// "Trigger in" and "Output". // [thread that builds the graph]
    void ListInterface2(std::vector<InterfaceObject*>& pins) override;
    /// Finds the output and arms the countdown. // [render-host thread]
    void Open() override;

    /// Draws the next value from the C library's generator (which the runtime seeds per run). // [audio thread]
    void ChangeOutput() noexcept;
    /// Writes the new value, then the static value for one block, then sleeps. // [audio thread]
    void sub_process(int position, int count) noexcept;

    /// The output value now (0 to 1, 1.0 = 10 V). // [audio thread]
    float Value() const noexcept { return value; }

private:
    bool trigger = false;
    float value = 0.0f;
    UPlug* outputPin = nullptr;
    int32_t staticCountdown = 0;
    float* outputBuffer = nullptr;
    bool isStatic = false;
    float step = 0.0f;
    float gliding = 0.0f;
    float target = 0.0f;
};
