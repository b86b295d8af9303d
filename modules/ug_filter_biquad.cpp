/*
 * Steps a resonant ladder whose state sits in members between process calls. Open finds or fills
 * two tables shared by sample rate, and freq_change turns a pitch and a resonance into p, k and
 * feedback from them or by direct computation. onSetPin refreshes those values and picks the
 * routine, and the routines all run the filter template. StabilityCheck, called from inside
 * filter, can replace the routine with the sleeping one, so filter looks at process_function again
 * after the call.
 */
#include "modules/ug_filter_biquad.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "engine/IMvAudioMaster.h"
#include "modules/pin_access.h"
#include "modules/shared_curves.h"
#include "registry/ModuleAnchors.h"
#include "registry/UgDatabase.h"

namespace
{
// Initialising this constant registers the module, so it happens during static initialisation,
// before any graph asks for it.
const int registered =
    ModuleFactory_RegisterModule(L"Moog Filter", 448, 301, nullptr, &ug_filter_biquad::CreateObject, 0x100);

// Pitch 0 to 1 spans entries 0 to 512, and interpolation in freq_change reads no further than
// entry 512.
constexpr int tableSize = 514;
constexpr float scaleExponent = 1.386249f;
constexpr float settleTolerance = 0.0000015f;

std::mutex& safeInit()
{
    static std::mutex lock;
    return lock;
}

/// k of the tuning polynomial for a cutoff given as a fraction f of the Nyquist frequency.
inline float tuningK(float f) noexcept
{
    // Rises from -1 at f = 0 to 1 at f = 1; at f = 0.5 it is 1.8 - 0.4 - 1 = 0.4.
    return 3.6f * f - 1.6f * f * f - 1.0f;
}
} // namespace

// A call from outside makes the linker keep this object file in a static library, and with it the
// registration above.
void mv_static_library_init_ug_filter_biquad()
{
    (void)registered;
}

ug_base* ug_filter_biquad::CreateObject()
{
    return new ug_filter_biquad;
}

ug_base* ug_filter_biquad::Create()
{
    return new ug_filter_biquad;
}

void ug_filter_biquad::ListInterface2(std::vector<InterfaceObject*>& pins)
{
    // The pins are listed in the order of enum Pin, whose values onSetPin compares with
    // getPlugIndex.
    ListPin(pins, nullptr, L"Signal", DR_IN, DT_AUDIO, L"0", L"", 0x200, L"", &signalBuffer);
    ListPin(pins, nullptr, L"Pitch", DR_IN, DT_AUDIO, L"5", L"", 0x1,
            L"Controls the Filter's 'Cutoff'. 1 Volt per Octave or 1 Volt / kHz switchable", &pitchBuffer);
    ListPin(pins, nullptr, L"Resonance", DR_IN, DT_AUDIO, L"5", L"", 0x1, L"Emphasises the Cutoff frequency",
            &resonanceBuffer);
    ListPin(pins, nullptr, L"Output", DR_OUT, DT_AUDIO, L"0", L"", 0, L"", &outputBuffer);
    ListPin(pins, &mode, L"Mode", DR_IN, DT_ENUM, L"0", L"4 Pole LP", 0x100, L"Not used at present");
    ListPin(pins, nullptr, L"Boost/Cut", DR_IN, DT_AUDIO, L"0", L"10,-10,10,-10", 0x101,
            L"For Parametric Filters, +ve = boost, -ve = cut. NOT USED AT PRESENT", &boostCutBuffer);
    ListPin(pins, &freqScale, L"Freq Scale", DR_IN, DT_ENUM, L"0", L"1 Volt/Octave, 1 Volt/kHz ", 0x40001,
            L"Switches between 1 Volt per Octave or 1 Volt per kHz response.");
}

void ug_filter_biquad::Open()
{
    // Held to the end of Open, so two filters opening at one sample rate cannot both find the
    // tables unfilled and write them at once.
    std::lock_guard<std::mutex> lock(safeInit());
    sampleRate = getSampleRate();
    const float rate = sampleRate;
    const int key = shared_curves::rateKey(rate);
    const auto tuning = [rate](int t) {
        const auto hz = static_cast<float>(shared_curves::octavePitchToHz(t / 512.0));
        // The cutoff stops at Nyquist, so f is at most 1. At a rate of 48000, 12000 Hz gives f =
        // 0.5, k = 0.4 and p = 0.7.
        const float f = 2.0f * std::min(0.5f * rate, hz) / rate;
        return tuningK(f);
    };
    // Both are filled together by whoever finds the scale table unfilled.
    ULookup* scale = nullptr;
    CreateSharedLookup2(L"Moog LP Scale", scale, key, tableSize, true, SLS_ALL_MODULES);
    ULookup* ks = nullptr;
    CreateSharedLookup2(L"Moog LP kp", ks, key, tableSize, true, SLS_ALL_MODULES);
    // A missing or short table disables both: the data pointers stay null, onSetPin returns early
    // and no filter routine is installed.
    const bool usable = scale && ks && scale->GetSize() >= tableSize && ks->GetSize() >= tableSize &&
                        scale->GetData() && ks->GetData();
    if (usable && !scale->IsFilled())
    {
        for (int t = 0; t < tableSize; ++t)
        {
            const float kt = tuning(t);
            const float pt = (kt + 1.0f) * 0.5f;
            // Falls from about 4 at p = 0 to 1 at p = 1, so the same resonance feeds back less at
            // high cutoffs.
            scale->SetValue(t, std::exp((1.0f - pt) * scaleExponent));
            ks->SetValue(t, kt);
        }
        // The scale table is marked last because its flag alone is tested above and stands for
        // both tables.
        ks->MarkFilled();
        scale->MarkFilled();
    }
    scaleTable = usable ? scale : nullptr;
    kTable = usable ? ks : nullptr;
    scaleData = usable ? scale->GetData() : nullptr;
    kData = usable ? ks->GetData() : nullptr;

    ug_base::Open();
    if (kData)
        SetProcessFunction(&ug_filter_biquad::process_all);
    ClearLadder();
}

void ug_filter_biquad::ClearLadder() noexcept
{
    xPrev = y1 = y1Prev = y2 = y2Prev = y3 = y3Prev = y4 = 0.0f;
}

// ---------------------------------------------------------------------------
// Coefficients and checks

void ug_filter_biquad::freq_change(float pitch, float resonance) noexcept
{
    if (pitch != pitch)
        pitch = 0.0f; // NaN reads entry 0
    if (freqScale != 1 && pitch >= 0.0f)
    {
        // A pitch of 0.3 gives 153.6: entry 153 plus 0.6 of the step to entry 154. Pitches above 1
        // read as 1.
        const float a = std::min(1.0f, pitch) * 512.0f;
        const auto i = static_cast<int>(a);
        const float w = a - static_cast<float>(i);
        if (i >= 512)
        {
            k = kData[512];
            resonanceScale = scaleData[512];
        }
        else
        {
            k = kData[i] + (kData[i + 1] - kData[i]) * w;
            resonanceScale = scaleData[i] + (scaleData[i + 1] - scaleData[i]) * w;
        }
        // With p = (1 + k) / 2 each linear stage passes a constant unchanged: its resting value is
        // 2px / (1 + k) = x. Changing one without the other would alter the gain.
        p = (1.0f + k) * 0.5f;
    }
    else
    {
        // A negative kHz pitch would turn the ladder's poles unstable.
        const double hz = freqScale == 1 ? std::max(0.0, 10000.0 * pitch) : shared_curves::octavePitchToHz(pitch);
        // Held to 0.99 of Nyquist, which keeps k under 1: 3.564 - 1.568 - 1 is about 0.996.
        const auto f = static_cast<float>(2.0 * std::min(0.495 * sampleRate, hz) / sampleRate);
        k = tuningK(f);
        p = (k + 1.0f) * 0.5f;
        resonanceScale = std::exp((1.0f - p) * scaleExponent);
    }
    feedback = resonanceScale * resonance;
}

void ug_filter_biquad::PutLadderToRest() noexcept
{
    ClearLadder();
    CountStateReset();
}

void ug_filter_biquad::StabilityCheck() noexcept
{
    KeepStateFinite();
    if (settled || pin_access::streams(*this, PN_SIGNAL))
        return;

    // Cleared when y4 is snapped to zero below: the block in the buffer still holds the old tail,
    // so the flatness test waits for a later check.
    bool testFlat = true;
    // A tail that has decayed below the tolerance is cut to exact zero, so that the output can
    // become truly constant instead of shrinking on.
    if (std::fabs(xPrev) < settleTolerance)
    {
        xPrev = 0.0f;
        if (y4 != 0.0f && std::fabs(y4) < settleTolerance && pin_access::value(*this, PN_SIGNAL) == 0.0f)
        {
            y4 = 0.0f;
            testFlat = false;
        }
        for (float* y : {&y1, &y2, &y3})
            if (std::fabs(*y) < settleTolerance)
                *y = 0.0f;
    }
    const UPlug* out = GetPlug(PN_OUTPUT);
    const int block = AudioMaster() ? AudioMaster()->BlockSize() : 0;
    // The whole output block must hold one value, and a full block must have been written since
    // the last pin change. With blocks of 96, 64 samples are not enough.
    if (testFlat && writtenSinceChange >= block && out && out->CheckAllSame())
    {
        settled = true;
        pin_access::transmit(*this, PN_OUTPUT, sampleClock, ST_STATIC);
        SetProcessFunction(&ug_base::process_sleep);
    }
}

void ug_filter_biquad::onSetPin(int64_t /*time*/, UPlug* pin, state_type /*state*/) noexcept
{
    const int index = pin->getPlugIndex();
    if (!kData)
        return;
    // Both pins are read whichever one changed, since k and feedback depend on the pair.
    if (index == PN_RESONANCE || index == PN_PITCH || index == PN_FREQ_SCALE)
        freq_change(pin_access::value(*this, PN_PITCH), pin_access::value(*this, PN_RESONANCE));
    if (index == PN_SIGNAL)
        pin_access::transmit(*this, PN_OUTPUT, sampleClock, ST_RUN);

    if (pin_access::streams(*this, PN_PITCH) || pin_access::streams(*this, PN_RESONANCE))
        SetProcessFunction(&ug_filter_biquad::process_all);
    else if (pin_access::streams(*this, PN_SIGNAL))
        SetProcessFunction(&ug_filter_biquad::process_fixed_freq);
    else
        SetProcessFunction(&ug_filter_biquad::process_no_input);
    // The count restarts so that a flat block written before this change cannot put the filter to
    // sleep.
    settled = false;
    writtenSinceChange = 0;
}

// ---------------------------------------------------------------------------
// Process routines

template <bool controlsStream>
void ug_filter_biquad::filter(int position, int count) noexcept
{
    KeepStateFinite();
    // The countdown starts at 0, so the first call checks. The reset to 50 then lets fifty calls
    // pass before it drops below zero again.
    if (--checkCountdown < 0)
    {
        StabilityCheck();
        checkCountdown = checkInterval;
        if (process_function == static_cast<process_func_ptr>(&ug_base::process_sleep))
        {
            // Settled on this call: the flat block goes on being written until the module sleeps.
            std::fill_n(outputBuffer + position, count, y4);
            return;
        }
    }
    const float* in = signalBuffer + position;
    const float* pitch = pitchBuffer + position;
    const float* resonance = resonanceBuffer + position;
    float* out = outputBuffer + position;
    float x0 = xPrev, a1 = y1, a1p = y1Prev, a2 = y2, a2p = y2Prev, a3 = y3, a3p = y3Prev, a4 = y4;
    for (int j = 0; j < count; ++j)
    {
        if constexpr (controlsStream)
            freq_change(pitch[j], resonance[j]);
        // Read afresh for each sample, because freq_change may just have replaced the members.
        const float pp = p;
        const float kk = k;
        // The feedback takes the last stage's output from the previous sample, already clipped.
        const float x = in[j] - feedback * a4;
        a1 = (x + x0) * pp - kk * a1;
        a2 = (a1 + a1p) * pp - kk * a2;
        a3 = (a2 + a2p) * pp - kk * a3;
        const float v = (a3 + a3p) * pp - kk * a4;
        // An input of 1 becomes 0.833 and 2 becomes 0.667; 3 would become -1.5 and is replaced by
        // 0. A NaN passes through and is cleared at the next call.
        const float w = v - v * v * v * 0.16666667f;
        // Beyond sqrt 6 the clip folds over; silence is the safer answer than a folded value.
        a4 = (w < 0.0f) != (v < 0.0f) ? 0.0f : w;
        out[j] = a4;
        x0 = x;
        a1p = a1;
        a2p = a2;
        a3p = a3;
    }
    xPrev = x0;
    y1 = a1;
    y1Prev = a1p;
    y2 = a2;
    y2Prev = a2p;
    y3 = a3;
    y3Prev = a3p;
    y4 = a4;
    if (writtenSinceChange < (1 << 30)) // only its passing a block matters
        writtenSinceChange += count;
}

void ug_filter_biquad::process_all(int position, int count) noexcept
{
    filter<true>(position, count);
}

void ug_filter_biquad::process_fixed_freq(int position, int count) noexcept
{
    filter<false>(position, count);
}

// A static input still needs the full loop, because the ladder goes on ringing until
// StabilityCheck finds the output flat.
void ug_filter_biquad::process_no_input(int position, int count) noexcept
{
    filter<false>(position, count);
}
