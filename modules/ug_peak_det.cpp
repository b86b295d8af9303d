/*
 * Tracks the magnitude of a signal with a one-pole follower whose coefficient depends on whether
 * the level must rise or fall. onSetPin picks the routine: a streaming time pin needs coefficients
 * per sample, a streaming signal alone uses the stored ones, and with nothing streaming the level
 * settles, then a constant is written until the module sleeps. The routines share the level, so a
 * switch carries on from where the last one stopped.
 */
#include "modules/ug_peak_det.h"

#include <cmath>

#include "engine/UPlug.h"
#include "modules/pin_access.h"
#include "registry/UgDatabase.h"

namespace
{
const int registered =
    ModuleFactory_RegisterModule(L"Peak Follower", 441, 303, nullptr, &ug_peak_det::CreateObject, 0x100);

constexpr float shortestTime = 0.0001f;
constexpr double settled = static_cast<double>(1e-6f);

float atLeastShortest(float value) noexcept
{
    return value > shortestTime ? value : shortestTime; // also for no number
}
} // namespace

// Has no work of its own: a reference to it makes the linker keep this object file of a static
// library, and with it the registration above.
void mv_static_library_init_ug_peak_det()
{
    (void)registered;
}

ug_base* ug_peak_det::CreateObject()
{
    return new ug_peak_det;
}

ug_base* ug_peak_det::Create()
{
    return new ug_peak_det;
}

void ug_peak_det::ListInterface2(std::vector<InterfaceObject*>& pins)
{
    // The order must match the Pin enum, since onSetPin compares plug indices with it.
    ListPin(pins, nullptr, L"Signal in", DR_IN, DT_AUDIO, L"0", L"", 0x1, L"Input signal", &inputBuffer);
    ListPin(pins, nullptr, L"Attack", DR_IN, DT_AUDIO, L"8", L"", 0x1,
            L"Rate at which current_level rises to track input level", &attackBuffer);
    ListPin(pins, nullptr, L"Decay", DR_IN, DT_AUDIO, L"7", L"", 0x1,
            L"Rate at which current_level falls to track input level", &decayBuffer);
    ListPin(pins, nullptr, L"Signal Out", DR_OUT, DT_AUDIO, L"0", L"", 0, L"current_level Signal", &outputBuffer);
}

double ug_peak_det::Coefficient(float value, float sampleRate) noexcept
{
    // The time constant is value / 100 seconds: 0.8 is 8 ms, which at 44100 Hz is 352.8 samples
    // and gives exp(-1 / 352.8), about 0.9972. The lower limit keeps the divisor above zero.
    return std::exp(-100.0 / (static_cast<double>(sampleRate) * static_cast<double>(atLeastShortest(value))));
}

void ug_peak_det::onSetPin(int64_t time, UPlug* pin, state_type /*state*/) noexcept
{
    const int index = pin->getPlugIndex();
    if (index == PN_ATTACK)
        attackCoefficient = Coefficient(pin_access::value(*this, PN_ATTACK), getSampleRate());
    else if (index == PN_DECAY)
        decayCoefficient = Coefficient(pin_access::value(*this, PN_DECAY), getSampleRate());

    if (pin_access::streams(*this, PN_ATTACK) || pin_access::streams(*this, PN_DECAY))
    {
        SetProcessFunction(&ug_peak_det::sub_process_all_run);
    }
    else
    {
        ResetStaticOutput();
        if (pin_access::streams(*this, PN_SIGNAL_IN))
            SetProcessFunction(&ug_peak_det::sub_process);
        else
            SetProcessFunction(&ug_peak_det::sub_process_settling);
    }
    pin_access::transmit(*this, PN_SIGNAL_OUT, time, ST_RUN);
}

void ug_peak_det::PutLevelToRest() noexcept
{
    level = 0.0;
    CountStateReset();
}

void ug_peak_det::sub_process(int bufferOffset, int sampleFrames) noexcept
{
    const float* in = inputBuffer + bufferOffset;
    float* out = outputBuffer + bufferOffset;
    for (int i = 0; i < sampleFrames; ++i)
    {
        Follow(std::fabs(static_cast<double>(in[i])), attackCoefficient, decayCoefficient);
        out[i] = static_cast<float>(level);
    }
    // Tested once per block, because a NaN level feeds into each later step and would never decay.
    KeepLevelFinite();
}

void ug_peak_det::sub_process_all_run(int bufferOffset, int sampleFrames) noexcept
{
    const float* in = inputBuffer + bufferOffset;
    const float* attack = attackBuffer + bufferOffset;
    const float* decay = decayBuffer + bufferOffset;
    float* out = outputBuffer + bufferOffset;
    const float b = -100.0f / getSampleRate();
    for (int i = 0; i < sampleFrames; ++i)
    {
        const double a = std::exp(b / atLeastShortest(attack[i]));
        const double d = std::exp(b / atLeastShortest(decay[i]));
        Follow(std::fabs(static_cast<double>(in[i])), a, d);
        out[i] = static_cast<float>(level);
    }
    KeepLevelFinite();
}

void ug_peak_det::sub_process_settling(int bufferOffset, int sampleFrames) noexcept
{
    const double magnitude = std::fabs(static_cast<double>(inputBuffer[bufferOffset]));
    float* out = outputBuffer + bufferOffset;
    for (int i = 0; i < sampleFrames; ++i)
    {
        Follow(magnitude, attackCoefficient, decayCoefficient);
        out[i] = static_cast<float>(level);
    }
    KeepLevelFinite();
    // The approach is exponential and may not land on the magnitude exactly, so a gap under 1e-6
    // counts as arrived; the static routine then writes the magnitude itself.
    if (std::fabs(level - magnitude) < settled)
    {
        ResetStaticOutput();
        SetProcessFunction(&ug_peak_det::sub_process_static);
    }
}

void ug_peak_det::sub_process_static(int bufferOffset, int sampleFrames) noexcept
{
    const float magnitude = std::fabs(inputBuffer[bufferOffset]);
    std::fill_n(outputBuffer + bufferOffset, sampleFrames, magnitude);
    // With 100 samples left and calls of 64, the second call brings the count to -28 and puts the
    // module to sleep; the static state is dated at the first sample after those just written.
    static_output_count -= sampleFrames;
    if (static_output_count <= 0)
    {
        SetProcessFunction(&ug_base::process_sleep);
        pin_access::transmit(*this, PN_SIGNAL_OUT, sampleClock + sampleFrames, ST_STATIC);
    }
}
