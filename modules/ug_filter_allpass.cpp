/*
 * Filters the input through a two-state recursion whose coefficients c1 and c2 follow from pitch
 * and resonance, read from two shared tables or computed directly. Open prepares the tables;
 * without them onSetPin leaves everything as it is. onSetPin refreshes the coefficients, picks the
 * routine and, if the filter was settled, starts OverflowCheck, which then reschedules itself
 * until it finds the filter at rest on a static input. From there process_static holds the output
 * for a countdown and sleeps.
 */
#include "modules/ug_filter_allpass.h"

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
    ModuleFactory_RegisterModule(L"All Pass", 467, 301, nullptr, &ug_filter_allpass::CreateObject, 0x100);

// The largest position read is 512, so a linear read needs entry 513 as its right neighbour.
constexpr int tableSize = 514;
constexpr double twoPi = 6.283185307179586;
constexpr double pi = 3.141592653589793;
constexpr float settleTolerance = 0.0000015f;

// Held for the whole of Open, so two instances opening at once cannot both fill the tables.
std::mutex& safeInit()
{
    static std::mutex lock;
    return lock;
}

/// u = -2 pi t / 512, in single precision.
inline float angleOf(int t) noexcept
{
    return static_cast<float>(t * -twoPi * 0.001953125);
}
} // namespace

void mv_static_library_init_ug_filter_allpass()
{
    (void)registered;
}

ug_base* ug_filter_allpass::CreateObject()
{
    return new ug_filter_allpass;
}

ug_base* ug_filter_allpass::Create()
{
    return new ug_filter_allpass;
}

void ug_filter_allpass::ListInterface2(std::vector<InterfaceObject*>& pins)
{
    ListPin(pins, nullptr, L"Signal", DR_IN, DT_AUDIO, L"0", L"", 0x200, L"", &signalBuffer);
    ListPin(pins, nullptr, L"Pitch", DR_IN, DT_AUDIO, L"5", L"", 0x1,
            L"Controls the Filter's 'Cutoff'. 1 Volt per Octave", &pitchBuffer);
    ListPin(pins, nullptr, L"Resonance", DR_IN, DT_AUDIO, L"5", L"", 0x1,
            L"Controls the rollover frequency band width", &resonanceBuffer);
    ListPin(pins, nullptr, L"Output", DR_OUT, DT_AUDIO, L"0", L"", 0, L"", &outputBuffer);
    ListPin(pins, &freqScale, L"Freq Scale", DR_IN, DT_ENUM, L"0", L"1 Volt/Octave, 1 Volt/kHz ", 0x40001,
            L"Switches between 1 Volt per Octave or 1 Volt per kHz response.");
}

void ug_filter_allpass::Open()
{
    std::lock_guard<std::mutex> lock(safeInit());
    sampleRate = getSampleRate();
    // Both are filled in one loop by whoever finds the first unfilled.
    ULookup* a = nullptr;
    // Positions are fractions of the sample rate, not Hz, so the contents do not depend on the
    // rate.
    CreateSharedLookup2(L"ug_filter_allpass A", a, -1, tableSize, true, SLS_ALL_MODULES);
    ULookup* b = nullptr;
    CreateSharedLookup2(L"ug_filter_allpass B", b, -1, tableSize, true, SLS_ALL_MODULES);
    // One table is no use without the other: if either fails, all pointers stay null.
    const bool usable =
        a && b && a->GetSize() >= tableSize && b->GetSize() >= tableSize && a->GetData() && b->GetData();
    if (usable && !a->IsFilled())
    {
        for (int t = 0; t < tableSize; ++t)
        {
            const float u = angleOf(t);
            a->SetValue(t, std::exp(u));
            b->SetValue(t, 2.0f * std::cos(-u));
        }
        // Only the first table's flag is tested above, so it is set last: once it is set, both
        // tables are complete.
        b->MarkFilled();
        a->MarkFilled();
    }
    expTable = usable ? a : nullptr;
    cosTable = usable ? b : nullptr;
    expData = usable ? a->GetData() : nullptr;
    cosData = usable ? b->GetData() : nullptr;

    ug_base::Open();
    z1 = z2 = 0.0f;
    // This routine works out the coefficients per sample from the pin buffers, so it does not rely
    // on c1 and c2, which are still 0 here.
    if (expData)
        SetProcessFunction(&ug_filter_allpass::process_all);
}

// ---------------------------------------------------------------------------
// Coefficients and checks

float ug_filter_allpass::WidthOf(float resonance) noexcept
{
    const float q = 1.5f * resonance + 0.5f;
    if (!(q > 0.5f))
        return 0.5f; // also NaN
    return q < 4.0f ? q : 4.0f;
}

// The poles have radius exp(-pi * bw) and angle 2 pi * fn; c1 is twice the radius times the
// cosine, c2 the radius squared.
void ug_filter_allpass::Coefficients(float pitch, float resonance) noexcept
{
    const float q = WidthOf(resonance);
    double hz;
    if (freqScale == 1)
        hz = std::max(0.0, 10000.0 * pitch);
    else
        hz = shared_curves::octavePitchToHz(pitch);
    // NaN reads entry 0 of the tables.
    const float fn = shared_curves::clampPosition(static_cast<float>(hz / sampleRate), 0.5f);
    if (pitch >= 0.0f || pitch != pitch)
    {
        // fn in [0, 0.5] and bw in [0, 1]: every position lies inside the tables.
        const float bw = std::min(1.0f, q * fn);
        // For fn = 0.1 and resonance 0.5, q is 1.25 and bw 0.125. The positions are 51.2, 32 and
        // 64, giving c1 about 1.093 and c2 about 0.456.
        c1 = shared_curves::readLinear(cosData, 512.0f * fn) * shared_curves::readLinear(expData, 256.0f * bw);
        c2 = shared_curves::readLinear(expData, 512.0f * bw);
    }
    else
    {
        // One table step is 1/512 of the sample rate, about 86 Hz at 44100, which is coarse for
        // very low frequencies; here the formulas are evaluated directly.
        const double theta = twoPi * fn;
        c1 = static_cast<float>(2.0 * std::cos(theta) * std::exp(-pi * fn * q));
        c2 = static_cast<float>(std::exp(-theta * q));
    }
}

void ug_filter_allpass::onSetPin(int64_t /*time*/, UPlug* pin, state_type /*state*/) noexcept
{
    if (!expData)
        return;
    const int index = pin->getPlugIndex();
    if (index == PN_RESONANCE || index == PN_PITCH || index == PN_FREQ_SCALE)
        Coefficients(pin_access::value(*this, PN_PITCH), pin_access::value(*this, PN_RESONANCE));
    if (index == PN_SIGNAL)
        pin_access::transmit(*this, PN_OUTPUT, sampleClock, ST_RUN);

    if (pin_access::streams(*this, PN_PITCH) || pin_access::streams(*this, PN_RESONANCE))
        SetProcessFunction(&ug_filter_allpass::process_all);
    else
        SetProcessFunction(&ug_filter_allpass::process_fixed_freq);

    // Must come after the coefficients and the routine are set: the check uses c1 and c2 and may
    // replace the routine with process_static. While the flag is false a check is already
    // scheduled, so testing it keeps a second chain from starting.
    if (settled)
    {
        settled = false;
        OverflowCheck();
    }
}

void ug_filter_allpass::PutStateToRest() noexcept
{
    z1 = z2 = 0.0f;
    CountStateReset();
}

void ug_filter_allpass::OverflowCheck() noexcept
{
    KeepStateFinite();
    if (settled)
        return;
    // Streaming controls do not prevent settling, because a constant input at rest comes out
    // unchanged whatever the coefficients are.
    if (!pin_access::streams(*this, PN_SIGNAL))
    {
        const float x = pin_access::value(*this, PN_SIGNAL);
        if (c1 * z1 + x - z2 * c2 == z1 || std::fabs(z1 - z2) < settleTolerance)
        {
            settled = true;
            // From here z1 is the value process_static writes, no longer a filter state.
            z1 = z2 = x;
            ResetStaticOutput();
            SetProcessFunction(&ug_filter_allpass::process_static);
            return;
        }
    }
    // sampleRate samples ahead is one second.
    RunDelayed<&ug_filter_allpass::OverflowCheck>(sampleClock + static_cast<int64_t>(sampleRate));
}

// ---------------------------------------------------------------------------
// Process routines

template <bool controlsStream>
void ug_filter_allpass::filter(int position, int count) noexcept
{
    KeepStateFinite();
    const float* in = signalBuffer + position;
    const float* pitch = pitchBuffer + position;
    const float* resonance = resonanceBuffer + position;
    float* out = outputBuffer + position;
    float s1 = z1;
    float s2 = z2;
    for (int j = 0; j < count; ++j)
    {
        // Writes the members c1 and c2, so the last sample's values remain for OverflowCheck.
        if constexpr (controlsStream)
            Coefficients(pitch[j], resonance[j]);
        const float w = in[j] + c1 * s1 - c2 * s2;
        // The output weights are the feedback weights in reverse order, which is what makes the
        // gain 1 at every frequency. With c1 = 1.093 and c2 = 0.456, an impulse of 1 from rest
        // gives 0.456, then about -0.595.
        out[j] = c2 * w + s2 - c1 * s1;
        // The older state has to be moved first, or s1 would be lost.
        s2 = s1;
        s1 = w;
    }
    z1 = s1;
    z2 = s2;
}

void ug_filter_allpass::process_all(int position, int count) noexcept
{
    filter<true>(position, count);
}

void ug_filter_allpass::process_fixed_freq(int position, int count) noexcept
{
    filter<false>(position, count);
}

void ug_filter_allpass::process_static(int position, int count) noexcept
{
    std::fill_n(outputBuffer + position, count, z1);
    static_output_count -= count;
    if (static_output_count <= 0)
    {
        SetProcessFunction(&ug_base::process_sleep);
        pin_access::transmit(*this, PN_OUTPUT, sampleClock + count, ST_STATIC);
    }
}
