#pragma once

// "1 KHz Tone": a fixed 1000 Hz sine of peak 0.5 (5 V) for checking a signal
// path. The output streams for the module's lifetime.

#include <vector>

#include "engine/ug_base.h"

class ug_test_tone : public ug_base
{
public:
    /// The process routine is set here; it writes nothing before Open binds the output. // [thread that builds the graph]
    ug_test_tone();
    ~ug_test_tone() override = default;
    /// The factory the module database holds. // [thread that builds the graph]
    static ug_base* CreateObject();
    /// A new tone module. // [thread that builds the graph]
    ug_base* Create() override;
    /// The tone has no inputs; nothing to do. // [audio thread]
    void onSetPin(int64_t time, UPlug* pin, state_type state) noexcept override;
    /// The one output pin. // [thread that builds the graph]
    void ListInterface2(std::vector<InterfaceObject*>& pins) override;
    /// Starts the output streaming at angle 0. // [render-host thread]
    void Open() override;

    /// One sample per step of 2 pi x 1000 / rate. // [audio thread]
    void sub_process(int position, int count) noexcept;

private:
    double angle = 0.0;
    double angleStep = 0.0;
    float* outputBuffer = nullptr;
};
