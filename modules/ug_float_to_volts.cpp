/*
 * Turns float events into audio samples through a small state machine built on settled,
 * staticCount and the ramp fields. onSetPin works out the step towards a new target and switches
 * to sub_process, which writes one step per sample. When the target is reached, finishRamp fills
 * the rest of the call and reports the output static. Later calls of sub_process hold the value
 * until staticCount runs out, then put the module to sleep.
 */
#include "modules/ug_float_to_volts.h"

#include <algorithm>
#include <cmath>

#include "engine/IMvAudioMaster.h"
#include "engine/UPlug.h"
#include "registry/UgDatabase.h"

namespace
{
constexpr int smoothingPin = 0;
constexpr int inputPin = 1;
constexpr int outputPinIndex = 2;

constexpr pin_description pins[] = {
    {L"Smoothing", DR_IN, DT_ENUM, L"2", L"None,Fast (4 samp),Smooth (30ms)", 0, L""},
    {L"Float In", DR_IN, DT_FLOAT, L"", L"", 0, L""},
    {L"Volts Out", DR_OUT, DT_AUDIO, L"", L"", 0, L""},
};

bool registerFloatToVolts()
{
    module_description_dsp record;
    record.id = "FloatToVolts";
    record.name = 141;
    record.category = 299;
    record.ug_create = &ug_float_to_volts::CreateObject;
    record.flags = 0x100;
    record.pins = pins;
    record.pin_count = static_cast<int32_t>(std::size(pins));
    return CModuleFactory::Instance()->RegisterModule(record) != 0;
}

const bool registered = registerFloatToVolts();

int blockSizeOf(IMvAudioMaster* master) noexcept
{
    return master ? master->BlockSize() : 0;
}
} // namespace

void mv_static_library_init_ug_float_to_volts()
{
    (void)registered;
}

ug_base* ug_float_to_volts::CreateObject()
{
    return new ug_float_to_volts;
}

ug_base* ug_float_to_volts::Create()
{
    return new ug_float_to_volts;
}

void ug_float_to_volts::assignPlugVariable(int pinId, UPlug* pin)
{
    switch (pinId)
    {
    case smoothingPin: pin->valueVariable = &smoothing; break;
    case inputPin: pin->valueVariable = &inputValue; break;
    case outputPinIndex: pin->bufferVariable = &outputBuffer; break;
    default: break;
    }
}

void ug_float_to_volts::Open()
{
    ug_base::Open();
    outputPin = GetPlug(outputPinIndex);
    if (outputPin && outputPin->DataType == DT_AUDIO)
        outputBuffer = outputPin->GetSamplePtr();
    staticCount = blockSizeOf(audioMaster);
    // Unsettled, so the first value takes the full path in onSetPin even if it equals the initial
    // target of 0; otherwise the output would never be written or reported.
    settled = false;
    increment = -currentValue;
    nextValue = 0.0f;
    SetProcessFunction(&ug_base::process_sleep);
}

void ug_float_to_volts::onSetPin(int64_t time, UPlug* pin, state_type /*state*/) noexcept
{
    // A change of "Smoothing" starts nothing by itself; it is read when the next float value
    // arrives.
    if (pin->getPlugIndex() != inputPin)
        return;
    // Scales volts to sample values: 5 V becomes 0.5.
    const float newTarget = 0.1f * inputValue;
    // The same value again needs no ramp. The routine just writes what is left of the static count
    // and goes back to sleep.
    if (newTarget == target && settled)
    {
        SetProcessFunction(&ug_float_to_volts::sub_process);
        return;
    }
    settled = false;

    int steps = 1;
    // At time 0 there is no earlier signal to glide from, so the value jumps in one step.
    if (time != 0)
    {
        if (smoothing == Fast)
        {
            steps = 4;
        }
        else if (smoothing == Smooth)
        {
            const float rate = getSampleRate();
            // A rate that is not a number, or one too low for a ramp, makes a jump.
            const int wholeRate = rate > 31.0f ? static_cast<int>(std::min(rate, 1.0e9f)) : 0;
            // At 44100 Hz this gives 44100 / 32 = 1378 steps, about 31 ms. The bound above keeps
            // the conversion to int in range.
            steps = wholeRate > 31 ? wholeRate / 32 : 1;
        }
    }
    increment = (newTarget - currentValue) / static_cast<float>(steps);
    // The first sample is already one step along: from 0 to 0.4 in four steps writes about 0.1,
    // 0.2, 0.3 and 0.4.
    nextValue = currentValue + increment;
    target = newTarget;
    // Only a ramp is announced as running; a jump leaves the report to finishRamp.
    if (steps != 1 && outputPin)
        outputPin->TransmitState(time, ST_RUN);
    SetProcessFunction(&ug_float_to_volts::sub_process);
}

void ug_float_to_volts::sub_process(int bufferOffset, int sampleFrames) noexcept
{
    if (settled)
    {
        if (staticCount <= 0)
        {
            SetProcessFunction(&ug_base::process_sleep);
            return;
        }
        // The count can end inside a call, so no more than the remainder is written. The
        // subtraction below may then go negative, which is why the test above is for zero or less.
        if (outputBuffer)
            std::fill_n(outputBuffer + bufferOffset, std::min(sampleFrames, staticCount), currentValue);
        staticCount -= sampleFrames;
        return;
    }

    for (int j = 0; j < sampleFrames; ++j)
    {
        if (outputBuffer)
            outputBuffer[bufferOffset + j] = nextValue;
        // A value that is not finite (a NaN or infinite target, or a step from infinity) ends the
        // ramp at once: it could never reach the target and would keep the module streaming.
        const bool reached = increment > 0.0f ? nextValue >= target : target >= nextValue;
        // With an increment of 0 the value already equals the target, so the ramp ends on its
        // first sample.
        if (reached || !std::isfinite(nextValue) || std::isnan(increment))
        {
            finishRamp(bufferOffset, j, sampleFrames);
            return;
        }
        nextValue += increment;
    }
    // Keeps the position of an unfinished ramp, so a new target arriving now sets off from there.
    currentValue = nextValue;
}

void ug_float_to_volts::finishRamp(int bufferOffset, int index, int sampleFrames) noexcept
{
    // Snaps to the exact target, dropping any rounding error or overshoot from the repeated
    // additions.
    nextValue = currentValue = target;
    if (outputBuffer)
        std::fill(outputBuffer + bufferOffset + index, outputBuffer + bufferOffset + sampleFrames, target);
    if (outputPin)
    {
        const int64_t blockStart = audioMaster ? audioMaster->BlockStartClock() : 0;
        outputPin->TransmitState(blockStart + bufferOffset + index, ST_ONE_OFF);
    }
    settled = true;
    // The hold is counted from the next call on, in addition to the samples just filled.
    staticCount = blockSizeOf(audioMaster);
}

void ug_float_to_volts::Resume() noexcept
{
    ug_base::Resume();
    if (staticCount > 0)
        staticCount = blockSizeOf(audioMaster);
}
