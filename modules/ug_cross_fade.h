#pragma once

// "X-Mix": fades between two inputs under "Mix" with the Pan's three fade laws.
// It reuses the Pan's tables, table choice, fixed gains and Open; the Pan's left
// gain weighs "Input B" and its right gain "Input A".

#include <vector>

#include "modules/ug_pan.h"

class ug_cross_fade : public ug_pan
{
public:
    enum Pin : int
    {
        PN_INPUT_A = 0,
        PN_INPUT_B,
        PN_MIX,
        PN_SIGNAL_OUT,
        PN_FADE_LAW,
    };

    ug_cross_fade() = default;
    ~ug_cross_fade() override = default;
    /// The factory the module database holds. // [thread that builds the graph]
    static ug_base* CreateObject();
    ug_base* Create() override;
    /// Fixed gains and routine for the inputs' values and states. // [audio thread]
    void onSetPin(int64_t time, UPlug* pin, state_type state) noexcept override;
    void ListInterface2(std::vector<InterfaceObject*>& pins) override;

    void sub_process(int position, int count) noexcept;
    void sub_process_static(int position, int count) noexcept;
    void sub_process_mix(int position, int count) noexcept;
    void sub_process_mix_linear(int position, int count) noexcept;

private:
    float* inputBBuffer = nullptr;
};
