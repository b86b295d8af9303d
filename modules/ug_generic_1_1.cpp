/*
 * Runs the derived module's sub_process for as long as the input streams. Once the input turns
 * static, the same transform runs through sub_process_static, which also counts the samples down
 * towards sleep.
 */
#include "modules/ug_generic_1_1.h"

#include "engine/UPlug.h"
#include "modules/pin_access.h"
#include "modules/static_countdown.h"
#include "registry/ModuleAnchors.h"

void mv_static_library_init_ug_generic_1_1() {}

void ug_generic_1_1::ListInterface2(std::vector<InterfaceObject*>& pins)
{
    ListPin(pins, nullptr, L"Signal in", DR_IN, DT_AUDIO, L"0", L"", 0x1, L"", &inputBuffer);
    ListPin(pins, nullptr, L"Signal Out", DR_OUT, DT_AUDIO, L"", L"", 0, L"", &outputBuffer);
}

void ug_generic_1_1::Open()
{
    SetProcessFunction(&ug_generic_1_1::sub_process);
    ug_base::Open();
}

void ug_generic_1_1::onSetPin(int64_t time, UPlug* /*pin*/, state_type state) noexcept
{
    pin_access::transmit(*this, PN_SIGNAL_OUT, time, state);
    if (state == ST_RUN)
    {
        SetProcessFunction(&ug_generic_1_1::sub_process);
        return;
    }
    // Restarts the countdown at each static event, so a new constant input is rendered for its
    // full length even if an earlier countdown was partly used.
    ResetStaticOutput();
    SetProcessFunction(&ug_generic_1_1::sub_process_static);
}

void ug_generic_1_1::sub_process_static(int bufferOffset, int sampleFrames) noexcept
{
    sub_process(bufferOffset, sampleFrames);
    static_countdown::count(*this, sampleFrames);
}
