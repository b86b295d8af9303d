/*
 * Multiplies an audio signal by a gain that depends on a volume input and a chosen curve. Open
 * makes or finds the shared curve tables; onSetPin then picks a process routine from the states of
 * the two inputs. A streaming volume is looked up in a table for each sample, or used directly
 * when the curve is linear, while CalcGain turns a static volume into one gain by the same curve
 * formulas. When the product cannot change, a constant is written and the module goes to sleep. A
 * change to a curve has to be made for both the table and CalcGain.
 */
#include "modules/ug_vca.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "engine/UPlug.h"
#include "modules/pin_access.h"
#include "modules/shared_curves.h"
#include "registry/ModuleAnchors.h"
#include "registry/UgDatabase.h"

namespace
{
const int registered = ModuleFactory_RegisterModule(L"VCA", 413, 303, nullptr, &ug_vca::CreateObject, 0x100);

constexpr float expNormal = 1.0523957f; // 1 / (1 - e^-3): the curve runs from 0 at 0 V to 1 at 10 V

// Recursive: the VCA's Open holds it while it calls the table functions, which the Pan calls too.
std::recursive_mutex& safeInit()
{
    // Made on the first call, so the lock exists whichever caller comes first.
    static std::recursive_mutex lock;
    return lock;
}

inline float expCurve(float v) noexcept
{
    // At v = 0.5, e^-1.5 is about 0.223, so the gain is 1 - 0.777 x 1.0524, about 0.18. At v = 1
    // it is exactly 1.
    return 1.0f - (1.0f - std::exp((v - 1.0f) * 3.0f)) * expNormal;
}

inline float oldDecibelEntry(int j) noexcept
{
    // Here a runs from -50 at entry 0 to 0 at entry 400. Below -40 (entry 80, v = 0.2) the slope
    // is three times as steep but starts from the same -40, so the two parts join without a step:
    // a = -45 becomes -55.
    const float a = static_cast<float>(j) * 50.0f / 400.0f - 50.0f;
    if (a >= -40.0f)
        return std::pow(10.0f, a * 0.1f);
    return std::pow(10.0f, ((a + 40.0f) * 3.0f - 40.0f) * 0.1f);
}
} // namespace

void mv_static_library_init_ug_vca()
{
    (void)registered;
}

ug_vca::ug_vca()
{
    flags |= UgFlags::SIMD_OVERWRITES_BUFFER_END;
}

ug_base* ug_vca::CreateObject()
{
    return new ug_vca;
}

ug_base* ug_vca::Create()
{
    return new ug_vca;
}

void ug_vca::ListInterface2(std::vector<InterfaceObject*>& pins)
{
    ListPin(pins, nullptr, L"Signal", DR_IN, DT_AUDIO, L"0", L"", 0x200, L"Audio Input Signal", &signalBuffer);
    ListPin(pins, nullptr, L"Volume", DR_IN, DT_AUDIO, L"8", L"", 0x1, L"", &volumeBuffer);
    ListPin(pins, nullptr, L"Output", DR_OUT, DT_AUDIO, L"0", L"", 0, L"", &outputBuffer);
    ListPin(pins, &responseCurve, L"Response Curve", DR_IN, DT_ENUM, L"1",
            L"Exponential=1,Linear,Decibel,Decibel (old)=0", 0,
            L"In db mode: 10V to 2V gives 0 to -40db, 2V to 0v gives -40db to -70db (silence)");
}

float ug_vca::calcDecibelGainCurve(float v) noexcept
{
    // v = 1 gives exponent 0 and gain 1; v = 0.5 gives 10^-0.972, about 0.107.
    float g = std::pow(10.0f, (v - 1.0f) * 3.8888888f * 0.5f);
    // The sine rises from 0 at v = 0 to 1 at v = 0.1, a quarter turn, so the fade meets the curve
    // without a step.
    if (v < 0.1f)
        g *= std::sin(v * 1.5707964f * 10.0f);
    return g;
}

void ug_vca::InitVolTable(ug_base* module, ULookup*& table)
{
    std::lock_guard<std::recursive_mutex> lock(safeInit());
    table = shared_curves::sharedTable(module, L"db Curve", -1, curveSize, [](int j) {
        return j == 0 ? 0.0f : calcDecibelGainCurve(static_cast<float>(j) / 400.0f);
    });
}

void ug_vca::InitVolTable_old(ug_base* module, ULookup*& table)
{
    std::lock_guard<std::recursive_mutex> lock(safeInit());
    // The formula alone would give 10^-7 at entry 0; the special case makes it true silence.
    table = shared_curves::sharedTable(module, L"db Curve - old", -1, curveSize,
                                       [](int j) { return j == 0 ? 0.0f : oldDecibelEntry(j); });
}

void ug_vca::Open()
{
    std::lock_guard<std::recursive_mutex> lock(safeInit());
    // Entry 0 is set to exactly 0 because TableGain returns it for zero, negative and NaN volumes.
    expTable = shared_curves::sharedTable(this, L"UVCA Trunc Exp Curve", -1, curveSize, [](int j) {
        return j == 0 ? 0.0f : expCurve(static_cast<float>(j) / 400.0f);
    });
    InitVolTable(this, dbTable);
    InitVolTable_old(this, dbOldTable);
    // Has to follow the three tables, since it takes its data pointer from them.
    OnCurveChange();
    ug_base::Open();
}

bool ug_vca::PPGetActiveFlag()
{
    const UPlug* signal = GetPlug(PN_SIGNAL);
    const UPlug* volume = GetPlug(PN_VOLUME);
    return signal && volume && (signal->flags & PF::POLYPHONIC) && (volume->flags & PF::POLYPHONIC);
}

// ---------------------------------------------------------------------------
// Gains

void ug_vca::OnCurveChange() noexcept
{
    ULookup* table = nullptr;
    switch (responseCurve)
    {
    case CURVE_EXPONENTIAL: table = expTable; break;
    case CURVE_DECIBEL: table = dbTable; break;
    case CURVE_DECIBEL_OLD: table = dbOldTable; break;
    default: break;
    }
    if (table)
        gainTable = table->GetData();
    else if (!gainTable && expTable)
        gainTable = expTable->GetData(); // Linear first: a table curve chosen later replaces it
}

float ug_vca::CalcGain(float v) const noexcept
{
    if (!(v > 0.0f)) // also NaN
        return 0.0f;
    float g;
    if (responseCurve == CURVE_LINEAR)
    {
        g = v;
    }
    else
    {
        // TableGain also stops at v = 3 (entry 1200), so static and streaming volumes reach the
        // same highest gain. The linear curve has no such cap on either path.
        v = std::min(v, 3.0f);
        switch (responseCurve)
        {
        case CURVE_EXPONENTIAL: g = expCurve(v); break;
        case CURVE_DECIBEL: g = calcDecibelGainCurve(v); break;
        default:
        {
            // The same law as oldDecibelEntry with d = a / 10, so the bend at -4 is again at v =
            // 0.2.
            float d = (v - 1.0f) * 5.0f;
            if (d < -4.0f)
                d = (d + 4.0f) * 3.0f - 4.0f;
            g = std::pow(10.0f, d);
            break;
        }
        }
    }
    // Leads the gain down to 0 over the last thousandth; the old curve would otherwise still be
    // near 10^-7 just above v = 0 and then drop.
    if (v < 0.001f)
        g *= v * 1000.0f;
    return g;
}

// ---------------------------------------------------------------------------
// Pins

void ug_vca::onSetPin(int64_t time, UPlug* pin, state_type state) noexcept
{
    const int index = pin->getPlugIndex();
    const float volume = pin_access::value(*this, PN_VOLUME);
    if (index == PN_RESPONSE_CURVE)
    {
        OnCurveChange();
        gain = CalcGain(volume);
    }
    // A streaming volume leaves gain as it was, since the two streaming-volume routines do not
    // read it.
    if (index == PN_VOLUME && state == ST_ONE_OFF)
        gain = CalcGain(volume);

    const state_type signalState = pin_access::state(*this, PN_SIGNAL);
    const state_type volumeState = pin_access::state(*this, PN_VOLUME);
    const state_type outputState = std::max(signalState, volumeState);
    const bool signalStreams = signalState == ST_RUN;
    const bool volumeStreams = volumeState == ST_RUN;
    const float signal = pin_access::value(*this, PN_SIGNAL);
    // One static zero makes the product zero even while the other input streams, so the module can
    // still sleep.
    const bool staticZero = (!signalStreams && signal == 0.0f) || (!volumeStreams && volume <= 0.0f);

    if (!staticZero && volumeStreams)
    {
        if (responseCurve == CURVE_LINEAR)
            SetProcessFunction(&ug_vca::process_both_run_linear);
        else if (gainTable)
            SetProcessFunction(&ug_vca::process_both_run);
        pin_access::transmit(*this, PN_OUTPUT, time, outputState);
        lastStaticOutput = streamingMark;
        return;
    }
    if (!staticZero && signalStreams)
    {
        // A volume of v = 1 gives exactly 1 under each of the four curves, so it takes the copy
        // instead of the multiplication.
        if (gain == 1.0f)
            SetProcessFunction(&ug_vca::process_bypass);
        else
            SetProcessFunction(&ug_vca::process_vol_fixed);
        pin_access::transmit(*this, PN_OUTPUT, time, outputState);
        lastStaticOutput = streamingMark;
        return;
    }

    // A static output: written for one block, then sleep.
    SetProcessFunction(&ug_vca::process_both_stop);
    // Lets repeated silence go unsent. lastStaticOutput starts at 99999 and is streamingMark after
    // a stream, so the first silence in either case differs from it and is sent; the next finds 0
    // stored and returns. A non-zero result is classed as streamingMark, which an ordinary stored
    // product does not equal, so a new static level is sent.
    const float valueClass = staticZero ? 0.0f : streamingMark;
    const UPlug* output = GetPlug(PN_OUTPUT);
    if (output && output->state != ST_RUN && valueClass == lastStaticOutput)
        return; // still the same silence: nothing to tell downstream
    ResetStaticOutput();
    pin_access::transmit(*this, PN_OUTPUT, time, ST_ONE_OFF);
    lastStaticOutput = signal * gain;
}

// ---------------------------------------------------------------------------
// Process routines

void ug_vca::process_both_run(int position, int count) noexcept
{
    const float* in = signalBuffer + position;
    const float* volume = volumeBuffer + position;
    float* out = outputBuffer + position;
    const float* table = gainTable;
    for (int j = 0; j < count; ++j)
        out[j] = in[j] * TableGain(table, volume[j]);
}

void ug_vca::process_both_run_linear(int position, int count) noexcept
{
    const float* in = signalBuffer + position;
    const float* volume = volumeBuffer + position;
    float* out = outputBuffer + position;
    // Negative volumes count as 0, as in CalcGain, so they never invert the signal.
    for (int j = 0; j < count; ++j)
        out[j] = in[j] * std::max(volume[j], 0.0f);
}

void ug_vca::process_vol_fixed(int position, int count) noexcept
{
    const float* in = signalBuffer + position;
    float* out = outputBuffer + position;
    const float g = gain;
    for (int j = 0; j < count; ++j)
        out[j] = in[j] * g;
}

void ug_vca::process_bypass(int position, int count) noexcept
{
    // With a shared buffer the samples are already in place.
    if (signalBuffer != outputBuffer)
        std::copy_n(signalBuffer + position, count, outputBuffer + position);
}

void ug_vca::process_both_stop(int position, int count) noexcept
{
    // One sample can stand for the whole run: either the signal is static, or it streams and the
    // gain is 0.
    std::fill_n(outputBuffer + position, count, signalBuffer[position] * gain);
    // A call may cover only part of a block, so the samples are counted down and sleep waits until
    // the count is used up.
    static_output_count -= count;
    if (static_output_count <= 0)
        SetProcessFunction(&ug_base::process_sleep);
}
