/*
 * Registers and runs a sine oscillator. Open starts the output stream and fixes the angle step;
 * the process routine then adds that step for each sample, so the phase carries over from one call
 * to the next.
 */
#include "modules/ug_test_tone.h"

#include <cmath>

#include "engine/UPlug.h"
#include "registry/ModuleAnchors.h"
#include "registry/UgDatabase.h"

namespace
{
const int registered =
    ModuleFactory_RegisterModule(L"1 KHz Tone", 480, 150, nullptr, &ug_test_tone::CreateObject, 0x100);

constexpr double twoPi = 6.283185307179586;
constexpr int signalOutPin = 0;
} // namespace

void mv_static_library_init_ug_test_tone()
{
    (void)registered;
}

ug_test_tone::ug_test_tone()
{
    SetProcessFunction(&ug_test_tone::sub_process);
}

ug_base* ug_test_tone::CreateObject()
{
    return new ug_test_tone;
}

ug_base* ug_test_tone::Create()
{
    return new ug_test_tone;
}

void ug_test_tone::onSetPin(int64_t /*time*/, UPlug* /*pin*/, state_type /*state*/) noexcept {}

void ug_test_tone::ListInterface2(std::vector<InterfaceObject*>& pins)
{
    ListPin(pins, nullptr, L"Signal Out", DR_OUT, DT_AUDIO, L"0", L"", 0, L"Output Signal", &outputBuffer);
}

void ug_test_tone::Open()
{
    ug_base::Open();
    if (UPlug* out = GetPlug(signalOutPin))
        out->TransmitState(sampleClock, ST_RUN);
    angle = 0.0;
    const float rate = getSampleRate();
    // Radians per sample for 1000 turns a second: at 48000 Hz about 0.1309, or 48 samples a turn.
    // A rate of 0 gives step 0, which holds the output at sin(0) = 0.
    angleStep = rate > 0.0f ? 6283.185307179586 / rate : 0.0;
}

void ug_test_tone::sub_process(int position, int count) noexcept
{
    if (!outputBuffer)
        return;
    float* out = outputBuffer + position;
    for (int j = 0; j < count; ++j)
    {
        angle += angleStep;
        out[j] = std::sin(static_cast<float>(angle)) * 0.5f;
        // One subtraction is enough while the step is below a full turn; a small angle also keeps
        // the float conversion above precise.
        if (angle > twoPi)
            angle -= twoPi;
    }
}
