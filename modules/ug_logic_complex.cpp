/*
 * Splits the work between finding input edges and drawing outputs. With a streaming input,
 * process_run scans for crossings and calls input_changed at each one; with static inputs,
 * onSetPin calls it directly. The derived module answers through setOutput, which only records a
 * target, and the next render writes it, reports it and counts down towards sleep. Open must run
 * first, since it builds the records and input lists the rest relies on.
 */
#include "modules/ug_logic_complex.h"

#include <algorithm>

#include "engine/IMvAudioMaster.h"
#include "engine/UPlug.h"
#include "modules/logic_levels.h"
#include "modules/pin_access.h"

ug_logic_complex::ug_logic_complex() noexcept
{
    SetProcessFunction(&ug_logic_complex::sub_process);
}

void ug_logic_complex::Open()
{
    inputCount = 0;
    outputCount = 0;
    for (const UPlug* pin : plugs)
    {
        if (pin->Direction == DR_IN)
            ++inputCount;
        else
            ++outputCount;
    }
    inputReadings.assign(static_cast<size_t>(inputCount), false);
    inputCursors.assign(static_cast<size_t>(inputCount), nullptr);

    ug_base::Open();

    // After the base's Open the pins' buffers are the ones the graph uses.
    const int32_t blockSize = audioMaster ? audioMaster->BlockSize() : 0;
    // Cleared so that opening again does not add a second record per pin. New records are
    // unsettled with target 0, so the first render writes and reports 0 V unless a module sets
    // another level before it.
    outputs.clear();
    outputs.reserve(static_cast<size_t>(outputCount));
    for (UPlug* pin : plugs)
    {
        if (pin->Direction != DR_OUT)
            continue;
        OutputRecord record;
        record.pin = pin;
        record.staticCountdown = blockSize;
        record.buffer = pin->DataType == DT_AUDIO ? pin->GetSamplePtr() : nullptr;
        outputs.push_back(record);
    }
}

void ug_logic_complex::onSetPin(int64_t /*time*/, UPlug* /*pin*/, state_type /*state*/) noexcept
{
    Wake();
    // All inputs are checked, not just the one that changed, because another may still be
    // streaming when this one turns static.
    someInputStreaming = std::any_of(plugs.begin(), plugs.end(),
                                     [](const UPlug* p) { return p->Direction == DR_IN && p->state == ST_RUN; });
    if (someInputStreaming)
    {
        SetProcessFunction(&ug_logic_complex::process_run);
        return;
    }
    SetProcessFunction(&ug_logic_complex::sub_process);
    input_changed();
}

void ug_logic_complex::process_run(int bufferOffset, int sampleFrames) noexcept
{
    size_t k = 0;
    for (const UPlug* pin : plugs)
    {
        if (pin->Direction != DR_IN || k >= inputCursors.size())
            continue;
        // Fetched anew in each call. The cursors follow the order of the input pins, which is also
        // the order of inputReadings; an input without a buffer is skipped by the scan.
        const float* samples = pin->DataType == DT_AUDIO ? pin->GetSamplePtr() : nullptr;
        inputCursors[k++] = samples ? samples + bufferOffset : nullptr;
    }

    const int64_t callStart = sampleClock;
    int rendered = 0;
    for (int s = 0; s < sampleFrames; ++s)
    {
        bool changed = false;
        for (size_t i = 0; i < inputCursors.size(); ++i)
        {
            const float* cursor = inputCursors[i];
            if (!cursor)
                continue;
            const bool reading = logic_level::read(inputReadings[i], cursor[s]);
            if (reading != inputReadings[i])
            {
                inputReadings[i] = reading;
                changed = true;
            }
        }
        if (!changed)
            continue;
        // Draws the old levels up to the crossing before the module may change them. With 64
        // frames and crossings at samples 10 and 40, the pieces are 10, 30 and 24 samples long.
        render(bufferOffset + rendered, s - rendered, callStart + rendered);
        rendered = s;
        // The clock is moved to the crossing while the module reacts, because rises reads pin
        // values at the clock. It is put back afterwards, as the scan works from the start of the
        // call.
        sampleClock = callStart + s;
        input_changed();
        sampleClock = callStart;
    }
    render(bufferOffset + rendered, sampleFrames - rendered, callStart + rendered);
}

void ug_logic_complex::sub_process(int bufferOffset, int sampleFrames) noexcept
{
    render(bufferOffset, sampleFrames, sampleClock);
}

void ug_logic_complex::render(int bufferOffset, int sampleFrames, int64_t startTime) noexcept
{
    // A crossing at the first sample of a call gives an empty piece, which must not settle a
    // record or report a change.
    if (sampleFrames <= 0)
        return;
    bool allQuiet = true;
    for (OutputRecord& record : outputs)
    {
        float* out = record.buffer ? record.buffer + bufferOffset : nullptr;
        if (!record.settled)
        {
            if (out)
                std::fill_n(out, sampleFrames, record.target);
            if (record.pin)
                record.pin->TransmitState(startTime, ST_ONE_OFF);
            record.value = record.target;
            record.settled = true;
            // After the piece that holds the change, the level is written for one more block.
            record.staticCountdown = audioMaster ? audioMaster->BlockSize() : 0;
            allQuiet = false;
        }
        else if (record.staticCountdown > 0)
        {
            if (out)
                std::fill_n(out, std::min(record.staticCountdown, sampleFrames), record.value);
            record.staticCountdown -= sampleFrames;
            allQuiet = false;
        }
    }
    // Sleeps only after a call in which no output had anything left to write.
    if (allQuiet && !someInputStreaming)
        SetProcessFunction(&ug_base::process_sleep);
}

void ug_logic_complex::setOutput(int index, float value) noexcept
{
    if (index < 0 || static_cast<size_t>(index) >= outputs.size())
        return;
    OutputRecord& record = outputs[static_cast<size_t>(index)];
    // Setting an unchanged, settled level is ignored, so it causes no new state report. Of several
    // changes before a render, the last one wins.
    if (record.target == value && record.settled)
        return;
    record.target = value;
    record.settled = false;
}

bool ug_logic_complex::rises(bool& reading, int pinIndex) const noexcept
{
    const bool before = reading;
    // Stored on falls too; otherwise the next rise would go unnoticed.
    reading = logic_level::read(reading, pin_access::value(*this, pinIndex));
    return reading && !before;
}
