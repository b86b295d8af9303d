/*
 * Smooths the input with a one-pole recursion whose coefficient comes from the pitch; the low pass
 * puts out the smoothed state, the high pass the input minus that state. Open has to provide the
 * pole table first, since onSetPin does nothing without it. After that onSetPin picks the routine
 * from which inputs stream. With both inputs static, a settling routine runs until the state
 * reaches the input, then process_static holds the output for a countdown and puts the module to
 * sleep. A later pin change installs a filtering routine again.
 */
#include "modules/ug_filter_1pole.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "modules/pin_access.h"
#include "modules/shared_curves.h"
#include "registry/ModuleAnchors.h"
#include "registry/UgDatabase.h"

namespace
{
const int registered =
    ModuleFactory_RegisterModule(L"1 Pole LP", 458, 301, nullptr, &ug_filter_1pole::CreateObject, 0x100);
const int registeredHp =
    ModuleFactory_RegisterModule(L"1 Pole HP", 501, 301, nullptr, &ug_filter_1pole_hp::CreateObject, 0x100);

// Pitch 1 reads position 512 and its right neighbour, so entry 513 must exist.
constexpr int tableSize = 514;
constexpr double minusTwoPi = -6.283185307179586;
constexpr float settleTolerance = 0.000001f;

std::mutex& safeInit()
{
    static std::mutex lock;
    return lock;
}
} // namespace

// A reference to this function makes the linker keep this object file, and with it the static
// initialisers that register both modules.
void mv_static_library_init_ug_filter_1pole()
{
    (void)registered;
}

void mv_static_library_init_ug_filter_1pole_hp()
{
    (void)registeredHp;
}

ug_base* ug_filter_1pole::CreateObject()
{
    return new ug_filter_1pole;
}

ug_base* ug_filter_1pole::Create()
{
    return new ug_filter_1pole;
}

ug_base* ug_filter_1pole_hp::CreateObject()
{
    return new ug_filter_1pole_hp;
}

// Without this override a high pass would create a low pass.
ug_base* ug_filter_1pole_hp::Create()
{
    return new ug_filter_1pole_hp;
}

// onSetPin compares plug indexes with the Pin enum, so the listing order has to follow it.
void ug_filter_1pole::ListInterface2(std::vector<InterfaceObject*>& pins)
{
    ListPin(pins, nullptr, L"Signal", DR_IN, DT_AUDIO, L"0", L"", 0x200, L"", &signalBuffer);
    ListPin(pins, nullptr, L"Pitch", DR_IN, DT_AUDIO, L"5", L"", 0x1,
            L"Controls the Filter's 'Cutoff'. 1 Volt per Octave or 1 Volt / kHz switchable", &pitchBuffer);
    ListPin(pins, nullptr, L"Output", DR_OUT, DT_AUDIO, L"0", L"", 0, L"", &outputBuffer);
    ListPin(pins, &freqScale, L"Freq Scale", DR_IN, DT_ENUM, L"0", L"1 Volt/Octave, 1 Volt/kHz ", 0x40001,
            L"Switches between 1 Volt per Octave or 1 Volt per kHz response.");
}

void ug_filter_1pole::Open()
{
    std::lock_guard<std::mutex> lock(safeInit());
    sampleRate = getSampleRate();
    const float rate = sampleRate;
    const auto w = static_cast<float>(minusTwoPi / rate);
    // Entry t is the pole at 440 * 2^(10t/512 - 5) Hz: entry 256 means 440 Hz, about 0.939 at a
    // rate of 44100. The same pitch needs another pole at another rate, so the rate is part of the
    // key.
    poleTable = shared_curves::sharedTable(this, L"1 pole l", shared_curves::rateKey(rate), tableSize, [rate, w](int t) {
        const float hz = 440.0f * std::exp2(static_cast<float>(t) * 10.0f * 0.001953125f - 5.0f);
        return std::exp(std::min(0.495f * rate, hz) * w);
    });
    poleData = poleTable ? poleTable->GetData() : nullptr;

    ug_base::Open();
    RunDelayed<&ug_filter_1pole::OnFirstSample>(sampleClock);
    state = 0.0f;
}

float ug_filter_1pole::ComputedPole(float pitch) const noexcept
{
    if (pitch != pitch)
        return poleData[0]; // NaN reads entry 0
    // A negative kHz pitch would give a pole above 1: the filter would grow without bound.
    const double hz = freqScale == 1 ? std::max(0.0, pitch * 10000.0) : shared_curves::octavePitchToHz(pitch);
    // The cap just below half the sample rate keeps the pole at or above about 0.045. In kHz mode
    // at 44100, pitch 0.3 is 3000 Hz and gives 0.652; pitch 3 would be 30000 Hz and is capped.
    return static_cast<float>(std::exp(std::min(0.495 * sampleRate, hz) * minusTwoPi / sampleRate));
}

// Without this a constant input would fade in from 0 on the low pass and give a decaying step on
// the high pass.
void ug_filter_1pole::OnFirstSample() noexcept
{
    if (!pin_access::streams(*this, PN_SIGNAL))
        state = pin_access::value(*this, PN_SIGNAL);
}

void ug_filter_1pole::PutStateToRest() noexcept
{
    state = 0.0f;
    CountStateReset();
}

void ug_filter_1pole::onSetPin(int64_t /*time*/, UPlug* pin, state_type /*state*/) noexcept
{
    if (!poleData)
        return;
    const int index = pin->getPlugIndex();
    if (index == PN_PITCH || index == PN_FREQ_SCALE)
        pole = PoleOf(pin_access::value(*this, PN_PITCH));
    // Even a static new input makes the output move for a while, so it is announced as running;
    // process_static reports the end. A pole change alone cannot move a settled output, because
    // state and input are equal then.
    if (index == PN_SIGNAL)
        pin_access::transmit(*this, PN_OUTPUT, sampleClock, ST_RUN);

    if (pin_access::streams(*this, PN_PITCH))
        isLowPass ? SetProcessFunction(&ug_filter_1pole::process_all_lp)
                  : SetProcessFunction(&ug_filter_1pole::process_all_hp);
    else if (pin_access::streams(*this, PN_SIGNAL))
        isLowPass ? SetProcessFunction(&ug_filter_1pole::process_fixed_freq_lp)
                  : SetProcessFunction(&ug_filter_1pole::process_fixed_freq_hp);
    else
        isLowPass ? SetProcessFunction(&ug_filter_1pole::process_fixed_freq_lp_settling)
                  : SetProcessFunction(&ug_filter_1pole::process_fixed_freq_hp_settling);
}

// ---------------------------------------------------------------------------
// Process routines

template <bool lowPass, bool pitchStreams>
void ug_filter_1pole::filter(int position, int count) noexcept
{
    // The state feeds back into itself, so one NaN would otherwise stay in it for good.
    StabilityCheck();
    const float* in = signalBuffer + position;
    const float* pitch = pitchBuffer + position;
    float* out = outputBuffer + position;
    float s = state;
    float a = pole;
    for (int j = 0; j < count; ++j)
    {
        if constexpr (pitchStreams)
            a = PoleOf(pitch[j]);
        const float x = in[j];
        // The distance to the input shrinks by the factor a: from state 0 with x = 1 and a = 0.9
        // the state becomes 0.1, so the low pass gives 0.1 and the high pass 0.9.
        s = (s - x) * a + x;
        out[j] = lowPass ? s : x - s;
    }
    state = s;
    pole = a;
}

template <bool lowPass>
void ug_filter_1pole::settle(int position, int count) noexcept
{
    const float x = signalBuffer[position];
    filter<lowPass, false>(position, count);
    const float s = state;
    const float a = pole;
    // With a pole near 1, rounding can stop the low pass further from x than the tolerance: at a =
    // 0.998 and x = 1, about 0.000015 short. The exact comparison catches that case.
    const bool still = lowPass ? (s - x) * a + x == s : (s - x) * a == 0.0f;
    if (still || std::fabs(x - s) < settleTolerance)
    {
        // Snapping to x removes the last difference, so process_static holds the exact input.
        state = x;
        ResetStaticOutput();
        SetProcessFunction(&ug_filter_1pole::process_static);
    }
}

void ug_filter_1pole::process_fixed_freq_lp(int position, int count) noexcept
{
    filter<true, false>(position, count);
}

void ug_filter_1pole::process_fixed_freq_hp(int position, int count) noexcept
{
    filter<false, false>(position, count);
}

void ug_filter_1pole::process_all_lp(int position, int count) noexcept
{
    filter<true, true>(position, count);
}

void ug_filter_1pole::process_all_hp(int position, int count) noexcept
{
    filter<false, true>(position, count);
}

void ug_filter_1pole::process_fixed_freq_lp_settling(int position, int count) noexcept
{
    settle<true>(position, count);
}

void ug_filter_1pole::process_fixed_freq_hp_settling(int position, int count) noexcept
{
    settle<false>(position, count);
}

void ug_filter_1pole::process_static(int position, int count) noexcept
{
    std::fill_n(outputBuffer + position, count, isLowPass ? state : 0.0f);
    // The count may pass zero: with 100 left, two stretches of 64 leave 36, then -28, and the
    // second one ends the countdown.
    static_output_count -= count;
    if (static_output_count <= 0)
    {
        SetProcessFunction(&ug_base::process_sleep);
        pin_access::transmit(*this, PN_OUTPUT, sampleClock + count, ST_STATIC);
    }
}
