/*
 * Copies the audio input into held when Hold rises above 0, and writes held to the output at each
 * sample. onSetPin keeps this edge detector running while an input streams; with both at rest it
 * runs until the static count is used up and then sleeps. gate and held carry over between calls,
 * so an edge that falls between two blocks is found too.
 */
#include "modules/ug_sample_hold.h"

#include "engine/UPlug.h"
#include "modules/pin_access.h"
#include "registry/UgDatabase.h"

namespace
{
const int registered =
    ModuleFactory_RegisterModule(L"Sample and Hold", 465, 144, nullptr, &ug_sample_hold::CreateObject, 0x100);
} // namespace

void mv_static_library_init_ug_sample_hold()
{
    (void)registered;
}

ug_base* ug_sample_hold::CreateObject()
{
    return new ug_sample_hold;
}

ug_base* ug_sample_hold::Create()
{
    return new ug_sample_hold;
}

void ug_sample_hold::ListInterface2(std::vector<InterfaceObject*>& pins)
{
    ListPin(pins, nullptr, L"Audio", DR_IN, DT_AUDIO, L"8", L"", 0x200, L"", &audioBuffer);
    ListPin(pins, nullptr, L"Hold", DR_IN, DT_AUDIO, L"8", L"", 0x1, L"Freezes input signal on leading edge",
            &holdBuffer);
    ListPin(pins, nullptr, L"Output", DR_OUT, DT_AUDIO, L"0", L"", 0, L"", &outputBuffer);
}

void ug_sample_hold::onSetPin(int64_t time, UPlug* pin, state_type state) noexcept
{
    // A change on Audio alone cannot move the held value, so it is not reported on the output.
    if (pin->getPlugIndex() == PN_HOLD)
        pin_access::transmit(*this, PN_OUTPUT, time, state);
    if (pin_access::streams(*this, PN_AUDIO) || pin_access::streams(*this, PN_HOLD))
    {
        SetProcessFunction(&ug_sample_hold::sub_process);
    }
    else
    {
        ResetStaticOutput();
        SetProcessFunction(&ug_sample_hold::sub_process_static);
    }
}

void ug_sample_hold::sub_process(int bufferOffset, int sampleFrames) noexcept
{
    const float* audio = audioBuffer + bufferOffset;
    const float* hold = holdBuffer + bufferOffset;
    float* out = outputBuffer + bufferOffset;
    for (int i = 0; i < sampleFrames; ++i)
    {
        const bool high = hold[i] > 0.0f;
        if (high != gate)
        {
            // Set on both edges, since a fall is what re-arms the next take: Hold at 0, 0.3, 0.5,
            // 0, 0.2 takes the audio at the second and fifth samples.
            gate = high;
            if (high)
                held = audio[i];
        }
        out[i] = held;
    }
}

void ug_sample_hold::sub_process_static(int bufferOffset, int sampleFrames) noexcept
{
    // The detector still runs here, since a Hold pin that jumps to a new constant is an edge as
    // well.
    sub_process(bufferOffset, sampleFrames);
    static_output_count -= sampleFrames;
    if (static_output_count <= 0)
        SetProcessFunction(&ug_base::process_sleep);
}
