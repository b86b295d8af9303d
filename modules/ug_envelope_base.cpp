/*
 * Runs a segment envelope by swapping member-function pointers. The process function, sub_process
 * or process_with_gate, hands samples to runSegments, which calls whatever routine segmentProcess
 * holds until the span is filled. A ramp that reaches its target calls next_segment, and a gate
 * edge goes through OnGateChange; both pick a segment with advance and then have the derived
 * class's ChooseSubProcess plan it. Within a block sampleClock doubles as the shared write
 * position, so a routine must move it by the samples it has finished.
 */
#include "modules/ug_envelope_base.h"

#include <cmath>
#include <limits>

#include "engine/UPlug.h"

ug_envelope_base::ug_envelope_base()
{
    SetProcessFunction(&ug_envelope_base::sub_process);
}

// Works out 2^((12000 * rate - 8000) / 1200), so every 0.1 of rate doubles the time: 0 gives about
// 0.0098 s, 2/3 gives 1 s and 1.0 gives about 10.1 s.
float ug_envelope_base::RateToSeconds(float rate) noexcept
{
    // Single precision, in this order, so that stored patches keep their timing to the sample.
    float e = rate * 10.0f;
    e = e * 12000.0f;
    e = e / 10.0f;
    e = e - 8000.0f;
    e = e / 1200.0f;
    return std::pow(2.0f, e);
}

void ug_envelope_base::Open()
{
    ug_control::Open();
    currentSegment = endSegment;
    slope = 0.0f;
    // Cleared first, so that a pin that is not found keeps -1 instead of an index from an earlier
    // Open.
    outputPinIndex = -1;
    gatePinIndex = -1;
    overallLevelPinIndex = -1;
    if (UPlug* pin = GetPlug(std::wstring(L"Signal Out")))
        outputPinIndex = pin->getPlugIndex();
    if (UPlug* pin = GetPlug(std::wstring(L"Gate")))
        gatePinIndex = pin->getPlugIndex();
    if (UPlug* pin = GetPlug(std::wstring(L"Overall Level")))
        overallLevelPinIndex = pin->getPlugIndex();
    if (UPlug* out = GetPlug(outputPinIndex))
        outputBuffer = out->GetSamplePtr();
    ResetStaticOutput();
    // Comes last because planning relies on the pin indices, the output buffer and the static
    // count set above.
    ChooseSubProcess();
}

bool ug_envelope_base::gateStreams() const noexcept
{
    const UPlug* gate = GetPlug(gatePinIndex);
    return gate && gate->state == ST_RUN;
}

bool ug_envelope_base::overallStreams() const noexcept
{
    const UPlug* overall = GetPlug(overallLevelPinIndex);
    return overall && overall->state == ST_RUN;
}

// ---------------------------------------------------------------------------
// Segments and the gate

void ug_envelope_base::advance() noexcept
{
    // Only marks the new segment as unplanned; the caller must still run ChooseSubProcess before
    // the next sample is written.
    slope = 1.0f;
    ++currentSegment;
}

void ug_envelope_base::next_segment() noexcept
{
    // Zero is the hold that stays in force when nothing advances below: in the end segment, or in
    // the sustain segment while the gate is high.
    slope = 0.0f;
    if (currentSegment < endSegment)
    {
        if (currentSegment == sustainSegment)
        {
            // A missing gate pin counts as low, so the sustain segment is then left at once.
            const UPlug* gate = GetPlug(gatePinIndex);
            if (!gate || !(gate->getValue() > 0.0f))
                advance();
        }
        else
        {
            advance();
        }
    }
    // The process function may be process_sleep by now (see sub_process3), so it is set again for
    // the new segment.
    if (!gateStreams())
        SetProcessFunction(&ug_envelope_base::sub_process);
    ChooseSubProcess();
}

void ug_envelope_base::OnGateChange(float gate) noexcept
{
    const bool high = gate > 0.0f;
    if (high == gateState)
        return;
    gateState = high;
    if (high)
    {
        if (!released)
            return;
        released = false;
        // advance turns -1 into segment 0. The level is left alone, so a retrigger ramps on from
        // wherever the output stands.
        currentSegment = -1;
        advance();
        if (!gateStreams())
            SetProcessFunction(&ug_envelope_base::sub_process);
    }
    else
    {
        if (released)
            return;
        released = true;
        slope = 0.0f;
        // Only a release out of the sustain segment plays the segments after it. With
        // sustainSegment 2 and endSegment 5, a gate falling in segment 2 goes on to 3, while one
        // falling in segment 0 jumps straight to 5.
        if (currentSegment == sustainSegment && currentSegment < endSegment)
        {
            advance();
        }
        else
        {
            currentSegment = static_cast<int16_t>(endSegment - 1);
            advance();
        }
        if (!gateStreams())
            SetProcessFunction(&ug_envelope_base::sub_process);
    }
    ChooseSubProcess();
}

void ug_envelope_base::Resume() noexcept
{
    ug_control::Resume();
    slope = 0.0f;
    level = 0.0f;
    gateState = false;
    currentSegment = endSegment;
    if (sleeping)
        Wake();
    RunDelayed<&ug_envelope_base::VoiceReset>(sampleClock);
}

void ug_envelope_base::VoiceReset() noexcept
{
    const UPlug* gate = GetPlug(gatePinIndex);
    OnGateChange(gate ? gate->getValue() : 0.0f);
}

// ---------------------------------------------------------------------------
// Process routines. The framework moves the clock after a process routine
// returns; inside it the clock follows the segments so that pin reads and
// state changes happen at their own sample.

void ug_envelope_base::runSegments(int start, int count) noexcept
{
    const int64_t end = sampleClock + count;
    const int64_t first = sampleClock;
    // A routine may use fewer samples than offered, or none when it only switches segments, so the
    // offset and the rest are worked out from the clock on each turn. If a ramp ends after 20 of
    // 64 samples, the following routine starts at start + 20 with 44 left.
    while (sampleClock < end)
        (this->*segmentProcess)(start + static_cast<int>(sampleClock - first), static_cast<int>(end - sampleClock));
}

void ug_envelope_base::sub_process(int start, int count) noexcept
{
    const int64_t begin = sampleClock;
    runSegments(start, count);
    // Put back because the framework adds the block length itself; otherwise the block would count
    // twice.
    sampleClock = begin;
}

void ug_envelope_base::process_with_gate(int start, int count) noexcept
{
    const int64_t begin = sampleClock;
    const int end = start + count;
    int position = start;
    while (position < end)
    {
        int edge = position;
        while (edge < end && (gateBuffer[edge] > 0.0f) == gateState)
            ++edge;
        // Samples before the edge still belong to the old plan. This also leaves the clock on the
        // edge itself, so OnGateChange plans from there. An edge on the first sample gives a count
        // of 0, and nothing runs.
        runSegments(position, edge - position);
        position = edge;
        if (edge < end)
            OnGateChange(gateBuffer[edge]);
    }
    sampleClock = begin;
}

void ug_envelope_base::sub_process3(int start, int count) noexcept
{
    const float value = level * overallLevel;
    float* out = outputBuffer + start;
    for (int j = 0; j < count; ++j)
        out[j] = value;
    sampleClock += count;
    // Counts down the samples still to be written with the constant value; after that the buffer
    // needs no more writes.
    static_output_count -= count;
    if (static_output_count <= 0)
    {
        if (!gateStreams())
            SetProcessFunction(&ug_base::process_sleep);
        // With a streaming gate the module stays awake to look for edges, and sub_process7 then
        // only moves the clock.
        segmentProcess = &ug_envelope_base::sub_process7;
    }
}

void ug_envelope_base::sub_process4(int start, int count) noexcept
{
    float* out = outputBuffer + start;
    const float* overall = overallLevelBuffer + start;
    for (int j = 0; j < count; ++j)
        out[j] = level * overall[j];
    sampleClock += count;
}

// Holds on a streaming level pin, so the current segment must have one: levelPin is used here
// without a null check.
void ug_envelope_base::sub_process9(int start, int count) noexcept
{
    float* out = outputBuffer + start;
    const float* overall = overallLevelBuffer + start;
    const float* target = levelPin(currentSegment)->GetSamplePtr() + start;
    for (int j = 0; j < count; ++j)
        out[j] = target[j] * overall[j];
    // Remembers where the pin left off, so that the next ramp starts there.
    if (count > 0)
        level = target[count - 1];
    sampleClock += count;
}

// Overwrites the last sample with the exact target, since adding up float steps can end slightly
// off it. Needs last >= 0, which holds because runSegments never passes a count of 0.
void ug_envelope_base::finishStaticRamp(float* out, int last, float overall) noexcept
{
    out[last] = targetLevel * overall;
    level = targetLevel;
}

void ug_envelope_base::sub_process6(int start, int count) noexcept
{
    if (samplesRemaining <= 0)
    {
        next_segment();
        return;
    }
    const int n = count < samplesRemaining ? count : samplesRemaining;
    float* out = outputBuffer + start;
    float value = scaledLevel;
    const float step = scaledSlope;
    for (int j = 0; j < n; ++j)
    {
        value += step;
        out[j] = value;
    }
    scaledLevel = value;
    // The loop works on values already multiplied by the overall level; the plain level is kept in
    // step for any re-planning midway.
    level += static_cast<float>(n) * slope;
    samplesRemaining -= n;
    if (samplesRemaining == 0)
        finishStaticRamp(out, n - 1, overallLevel);
    sampleClock += n;
}

void ug_envelope_base::sub_process5b(int start, int count) noexcept
{
    if (samplesRemaining <= 0)
    {
        next_segment();
        return;
    }
    const int n = count < samplesRemaining ? count : samplesRemaining;
    float* out = outputBuffer + start;
    const float* overall = overallLevelBuffer + start;
    for (int j = 0; j < n; ++j)
    {
        level += slope;
        out[j] = level * overall[j];
    }
    samplesRemaining -= n;
    if (samplesRemaining == 0)
        finishStaticRamp(out, n - 1, overall[n - 1]);
    sampleClock += n;
}

// Ramp with a streaming rate: the step is worked out anew for each sample as 1 / (sampleRate *
// seconds), so the time applies to a full swing of 1.0 and half a swing takes half of it.
void ug_envelope_base::sub_process5(int start, int count) noexcept
{
    float* out = outputBuffer + start;
    const float* overall = overallLevelBuffer + start;
    const float* rate = ratePin(currentSegment)->GetSamplePtr() + start;
    const float sampleRate = getSampleRate();
    // A level already at its target counts as falling and ends the segment on the first sample.
    const bool rising = targetLevel - level > 0.0f;
    for (int j = 0; j < count; ++j)
    {
        const float step = 1.0f / (sampleRate * RateToSeconds(rate[j]));
        if (rising ? (level += step) >= targetLevel : (level -= step) <= targetLevel)
        {
            level = targetLevel;
            out[j] = targetLevel * overall[j];
            // Moves by j, not j + 1, so the next segment begins on this same sample and may write
            // it again.
            sampleClock += j;
            next_segment();
            return;
        }
        out[j] = level * overall[j];
    }
    sampleClock += count;
}

void ug_envelope_base::sub_process8(int start, int count) noexcept
{
    float* out = outputBuffer + start;
    const float* overall = overallLevelBuffer + start;
    const float* rate = ratePin(currentSegment)->GetSamplePtr() + start;
    const float* target = levelPin(currentSegment)->GetSamplePtr() + start;
    const float sampleRate = getSampleRate();
    // The direction is fixed from the first target sample of this call, even if the target moves
    // later in the block.
    const bool rising = target[0] - level > 0.0f;
    for (int j = 0; j < count; ++j)
    {
        const float step = 1.0f / (sampleRate * RateToSeconds(rate[j]));
        if (rising ? (level += step) >= target[j] : (level -= step) <= target[j])
        {
            level = target[j];
            out[j] = level * overall[j];
            sampleClock += j;
            next_segment();
            return;
        }
        out[j] = level * overall[j];
    }
    sampleClock += count;
}

void ug_envelope_base::sub_process7(int /*start*/, int count) noexcept
{
    sampleClock += count;
}
