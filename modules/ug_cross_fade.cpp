/*
 * Mixes two inputs with a pair of weights set by the mix position. onSetPin refreshes the law
 * table and fixed weights, then picks the routine: weights per sample while Mix streams, fixed
 * weights while only an input streams, and fixed weights with a countdown to sleep when all are
 * still. In sub_process and sub_process_mix, leftGain belongs to B and rightGain to A.
 */
#include "modules/ug_cross_fade.h"

#include <algorithm>

#include "engine/UPlug.h"
#include "modules/pin_access.h"
#include "modules/shared_curves.h"
#include "registry/ModuleAnchors.h"
#include "registry/UgDatabase.h"

namespace
{
const int registered =
    ModuleFactory_RegisterModule(L"X-Mix", 442, 303, nullptr, &ug_cross_fade::CreateObject, 0x100);
} // namespace

void mv_static_library_init_ug_cross_fade()
{
    (void)registered;
}

ug_base* ug_cross_fade::CreateObject()
{
    return new ug_cross_fade;
}

ug_base* ug_cross_fade::Create()
{
    return new ug_cross_fade;
}

void ug_cross_fade::ListInterface2(std::vector<InterfaceObject*>& pins)
{
    ListPin(pins, nullptr, L"Input A", DR_IN, DT_AUDIO, L"0", L"", 0x200, L"", &inputBuffer);
    ListPin(pins, nullptr, L"Input B", DR_IN, DT_AUDIO, L"0", L"", 0x200, L"", &inputBBuffer);
    ListPin(pins, nullptr, L"Mix", DR_IN, DT_AUDIO, L"0", L"5,-5,5,-5", 0x1,
            L"Varies the mix from +5V - Input A, to -5V - Input B", &panBuffer);
    ListPin(pins, nullptr, L"Signal Out", DR_OUT, DT_AUDIO, L"", L"", 0, L"", &leftBuffer);
    ListPin(pins, &fadeLaw, L"Fade Law", DR_IN, DT_ENUM, L"1", L"Equal Intensity (0dB), Equal Power(+3dB), Sqr Root",
            0x40000, L"Chooses different cross fade laws");
}

void ug_cross_fade::onSetPin(int64_t time, UPlug* pin, state_type state) noexcept
{
    const int index = pin->getPlugIndex();
    // Runs first because the routine choice below tests lawTable.
    if (index == PN_FADE_LAW)
        SetLookupTable();
    // state belongs to the pin that changed, so a new fade law can refresh the fixed weights even
    // while Mix streams. A streaming Mix skips this, as its weights are worked out per sample.
    if ((index == PN_MIX || index == PN_FADE_LAW) && state != ST_RUN)
        CalcFixedMultipliers(pin_access::value(*this, PN_MIX));

    const state_type inputs = std::max(pin_access::state(*this, PN_INPUT_A), pin_access::state(*this, PN_INPUT_B));
    // Law 0 is computed directly and needs no table. Another law without a table falls through to
    // the fixed weights.
    if (pin_access::streams(*this, PN_MIX) && (lawTable || fadeLaw == 0))
    {
        if (fadeLaw == 0)
            SetProcessFunction(&ug_cross_fade::sub_process_mix_linear);
        else
            SetProcessFunction(&ug_cross_fade::sub_process_mix);
        pin_access::transmit(*this, PN_SIGNAL_OUT, time, ST_RUN);
    }
    else if (inputs == ST_RUN)
    {
        SetProcessFunction(&ug_cross_fade::sub_process);
        pin_access::transmit(*this, PN_SIGNAL_OUT, time, ST_RUN);
    }
    else
    {
        ResetStaticOutput();
        SetProcessFunction(&ug_cross_fade::sub_process_static);
        pin_access::transmit(*this, PN_SIGNAL_OUT, time, ST_ONE_OFF);
    }
}

void ug_cross_fade::sub_process(int position, int count) noexcept
{
    const float* a = inputBuffer + position;
    const float* b = inputBBuffer + position;
    float* out = leftBuffer + position;
    const float weightA = rightGain;
    const float weightB = leftGain;
    for (int j = 0; j < count; ++j)
        out[j] = a[j] * weightA + b[j] * weightB;
}

void ug_cross_fade::sub_process_static(int position, int count) noexcept
{
    // The whole call is mixed even when it overruns the countdown: with 20 left and a count of 64,
    // all 64 samples are written, the counter drops to -44 and the module sleeps.
    sub_process(position, count);
    static_output_count -= count;
    if (static_output_count <= 0)
        SetProcessFunction(&ug_base::process_sleep);
}

void ug_cross_fade::sub_process_mix_linear(int position, int count) noexcept
{
    const float* a = inputBuffer + position;
    const float* b = inputBBuffer + position;
    const float* mix = panBuffer + position;
    float* out = leftBuffer + position;
    for (int j = 0; j < count; ++j)
    {
        // d is B's share and the two weights add up to 1: d = 0.25 gives three quarters of A and
        // one quarter of B.
        const float d = PositionOf(mix[j]);
        out[j] = (1.0f - d) * a[j] + d * b[j];
    }
}

void ug_cross_fade::sub_process_mix(int position, int count) noexcept
{
    const float* a = inputBuffer + position;
    const float* b = inputBBuffer + position;
    const float* mix = panBuffer + position;
    float* out = leftBuffer + position;
    const float* table = lawTable;
    // Starting from the members means a call with count 0 stores the same weights back.
    float weightA = rightGain;
    float weightB = leftGain;
    for (int j = 0; j < count; ++j)
    {
        // Mix 0.5 (+5 V) gives c = 0, so B reads table position 0 and A position 512; mix 0 reads
        // 256 for both, and -0.5 swaps the ends. A mix beyond that range asks for positions
        // outside 0 to 512 and relies on the clamped read.
        const float c = 0.5f - mix[j];
        weightB = shared_curves::readClamped512(table, 512.0f * c);
        weightA = shared_curves::readClamped512(table, 512.0f * (1.0f - c));
        out[j] = weightA * a[j] + weightB * b[j];
    }
    leftGain = weightB;
    rightGain = weightA;
}
