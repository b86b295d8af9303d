/*
 * Decides how the current envelope segment is computed. ChooseSubProcess looks up the segment's
 * target level and rate, then picks a segment routine by whether the slope is zero (holding) or
 * not (ramping) and by which inputs stream. onSetPin runs it again when an input of the current
 * segment changes, while gate changes go to OnGateChange or, for a streaming gate, to a routine
 * that scans it. The slope and segment have to be set before the choice, as it depends on both.
 */
#include "modules/ug_envelope.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/UPlug.h"

// An index outside the segment arrays gives null, which callers have to expect.
UPlug* ug_envelope::ratePin(int segment) const noexcept
{
    return segment >= 0 && segment < maxSegments ? ratePins[segment] : nullptr;
}

UPlug* ug_envelope::levelPin(int segment) const noexcept
{
    return segment >= 0 && segment < maxSegments ? levelPins[segment] : nullptr;
}

void ug_envelope::ChooseSubProcess() noexcept
{
    bool levelStreams = false;
    if (currentSegment == endSegment)
    {
        targetLevel = 0.0f;
    }
    else if (UPlug* target = levelPin(currentSegment))
    {
        targetLevel = target->getValue();
        levelStreams = target->state == ST_RUN;
    }
    else
    {
        targetLevel = currentSegment >= 0 && currentSegment < maxSegments ? constantLevels[currentSegment] : 0.0f;
    }

    if (gateStreams())
        SetProcessFunction(&ug_envelope_base::process_with_gate);
    else
        SetProcessFunction(&ug_envelope_base::sub_process);

    const UPlug* overallPin = GetPlug(overallLevelPinIndex);
    const float overallNow = overallPin ? overallPin->getValue() : 1.0f;
    state_type outputState = ST_RUN;
    if (slope == 0.0f)
    {
        if (levelStreams)
        {
            segmentProcess = &ug_envelope_base::sub_process9;
        }
        else if (overallStreams() && currentSegment == sustainSegment)
        {
            segmentProcess = &ug_envelope_base::sub_process4;
        }
        else
        {
            // Nothing that matters here streams, so the level jumps to its target and the output
            // is announced as static.
            overallLevel = overallNow;
            segmentProcess = &ug_envelope_base::sub_process3;
            level = targetLevel;
            ResetStaticOutput();
            outputState = ST_ONE_OFF;
        }
    }
    else
    {
        const UPlug* rate = ratePin(currentSegment);
        if (levelStreams)
        {
            segmentProcess = &ug_envelope_base::sub_process8;
        }
        else if (rate && rate->state == ST_RUN)
        {
            segmentProcess = &ug_envelope_base::sub_process5;
        }
        else
        {
            segmentProcess = overallStreams() ? &ug_envelope_base::sub_process5b : &ug_envelope_base::sub_process6;
            const float seconds = RateToSeconds(rate ? rate->getValue() : 0.0f);
            // The rate is the time for a full-scale change of 1.0: at 44100 Hz and 0.1 s a step is
            // 1/4410, so going from 0 to 0.5 takes about 2205 samples.
            const float step = 1.0f / (getSampleRate() * seconds);
            const float distance = targetLevel - level;
            // The slope takes the sign of the distance, so the quotient counts samples and is not
            // negative; a distance of 0 still runs one sample.
            slope = distance < 0.0f ? -step : step;
            const float quotient = distance / slope;
            // A ramp that cannot be counted in 32 bits is cut to one sample.
            if (!std::isfinite(quotient) || quotient >= 2147483648.0f || quotient <= -2147483648.0f)
                samplesRemaining = 1;
            else
                samplesRemaining = std::max(static_cast<int32_t>(quotient), int32_t{1});
            overallLevel = overallNow;
            scaledSlope = slope * overallLevel;
            scaledLevel = level * overallLevel;
        }
    }
    if (UPlug* out = GetPlug(outputPinIndex))
        out->TransmitState(sampleClock, outputState);
}

void ug_envelope::onSetPin(int64_t /*time*/, UPlug* pin, state_type state) noexcept
{
    const int index = pin->getPlugIndex();
    if (index == gatePinIndex)
    {
        if (state == ST_RUN)
        {
            SetProcessFunction(&ug_envelope_base::process_with_gate);
            return;
        }
        // Read before OnGateChange, so the answer does not depend on what that call does to
        // process_function.
        const bool wasScanning = process_function == static_cast<process_func_ptr>(&ug_envelope_base::process_with_gate);
        OnGateChange(pin->getValue());
        if (wasScanning)
            ChooseSubProcess();
        return;
    }
    if (slope == 0.0f && currentSegment >= endSegment)
        return; // idle: the next segment that starts reads its inputs
    if (index == overallLevelPinIndex || pin == ratePin(currentSegment) || pin == levelPin(currentSegment))
        ChooseSubProcess();
}
