/*
 * Converts what crosses the edge of an oversampled container: one module filters outer samples up
 * to the inner rate, the other filters inner samples back down. A boundary pin and its outer pin
 * share an index, in plugs and outerPins. When a stream stops, the pin's state runs from Streaming
 * through Tail and Hold to Idle, so the filter can ring out and the buffer fill with the final
 * value. Between calls, phase carries the inner samples left over from a whole outer one. The
 * down-sampler needs calcLatency before Open, which picks its filter from that design.
 */
#include "engine/ug_oversampler_io.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>

#include "engine/IMvAudioMaster.h"
#include "engine/ug_oversampler.h"

namespace
{
// Two boundary modules that build or attach to the same tables never interleave: the one
// told to fill a table holds the lock until it is filled.
std::mutex boundaryTablesMutex;

// Largest gap between the recursive filter's output and its constant input at which the tail
// counts as settled.
constexpr float settledWithin = 1e-6f;

// Both numbers go into the name, so that kernels differing in taps or factor get separate tables.
std::wstring tableName(const wchar_t* format, int first, int second)
{
    wchar_t name[64];
    std::swprintf(name, sizeof name / sizeof name[0], format, first, second);
    return name;
}

// Named shared floats, filled once by whoever gets them first.
template <class Fill>
float* sharedTable(ug_base& module, const std::wstring& name, int floats, Fill&& fill)
{
    void* memory = nullptr;
    int needsFilling = 0;
    // Null comes back for a size below 1 or a failed allocation, and callers must cope with that.
    // Both Open methods call this with boundaryTablesMutex held.
    if (floats <= 0 ||
        module.allocateSharedMemory(name.c_str(), &memory, -1.0f, floats * static_cast<int>(sizeof(float)),
                                    needsFilling, 1) != 0 ||
        !memory)
        return nullptr;
    auto* table = static_cast<float*>(memory);
    if (needsFilling)
        fill(table);
    return table;
}
} // namespace

ug_oversampler_io::ug_oversampler_io()
{
    flags |= UgFlags::POLYPHONIC_AGGREGATOR;
}

UPlug* ug_oversampler_io::AddProxyPlug(UPlug* outer)
{
    auto* pin = new UPlug(this, outer);
    // The pin faces the other way from its outer pin: what enters the oversampler leaves this
    // module toward the inside.
    pin->Direction = outer->Direction == DR_IN ? DR_OUT : DR_IN;
    pin->flags = outer->flags & PF::CONTROL_VOLTAGE;
    AddPlug(pin);
    pin->CreateBuffer();
    // Added together with the pin, which keeps its index in outerPins equal to its index in plugs.
    outerPins.push_back(outer);
    return pin;
}

// For a cloned module, whose pins exist already. It appends without looking at the index, so calls
// must come in ascending pin order after outerPins has been cleared.
UPlug* ug_oversampler_io::GetProxyPlug(int index, UPlug* outer)
{
    outerPins.push_back(outer);
    return GetPlug(index);
}

// Sized by the pins present now, so it belongs in Open, after the pins have been added. The
// processing and event code indexes both arrays by pin.
void ug_oversampler_io::resetPinStates()
{
    counts.assign(plugs.size(), -1);
    states.assign(plugs.size(), Streaming);
    phase = 0;
}

// Sends a zero of the width the pin's type needs: 8 bytes for a double or 64-bit integer, 1 for a
// bool, 0 for text, otherwise 4. Audio and MIDI pins are passed over. A wider type would need a
// larger zeros array.
void ug_oversampler_io::TransmitZero(UPlug* pin) noexcept
{
    static const uint8_t zeros[8] = {};
    int size = 4;
    const int datatype = static_cast<int>(pin->DataType);
    if (datatype == DT_AUDIO || datatype == DT_MIDI)
        return;
    if (datatype == DT_DOUBLE || datatype == DT_INT64)
        size = 8;
    else if (datatype == DT_BOOL)
        size = 1;
    else if (datatype == DT_TEXT || datatype == 7 || datatype > 9)
        size = 0;
    pin->Transmit(0, size, zeros);
}

// ---------------------------------------------------------------------------
// Up-sampler

void ug_oversampler_in::Open()
{
    std::unique_lock<std::mutex> lock(boundaryTablesMutex);
    const int rows = factor * oversampling::upsamplerTaps;
    if (factor > 0)
    {
        sincKernel_ = sharedTable(*this, tableName(L"OversamplerIn-SINC %d fac x%d", oversampling::upsamplerTaps, factor),
                                  rows, [&](float* table) { oversampling::fillUpsamplerKernel(table, factor, false); });
        gaussianKernel_ =
            sharedTable(*this, tableName(L"OversamplerIn-GAUS %d fac x%d", oversampling::upsamplerTaps, factor), rows,
                        [&](float* table) { oversampling::fillUpsamplerKernel(table, factor, true); });
    }
    const int blockSize = audioMaster ? audioMaster->BlockSize() : 1;
    filters_.assign(plugs.size(), {});
    for (size_t i = 0; i < plugs.size(); ++i)
    {
        // Control voltage pins use the Gaussian kernel and other audio the sinc one. If the table
        // could not be had, the pin's filter stays unprepared.
        const float* kernel = (plugs[i]->flags & PF::CONTROL_VOLTAGE) ? gaussianKernel_ : sincKernel_;
        if (plugs[i]->DataType == DT_AUDIO && kernel)
            filters_[i].prepare(blockSize, kernel, factor);
    }
    lock.unlock();
    resetPinStates();
    resumeCount_ = plugs.empty() ? factor : 21 * factor;
    ug_base::Open();
    // Processing is installed by a delayed call at the current clock rather than directly in Open.
    RunDelayed<&ug_oversampler_in::OnFirstSample>(sampleClock);
}

void ug_oversampler_in::OnFirstSample() noexcept
{
    SetProcessFunction(&ug_oversampler_in::subProcessUpsample);
}

// Called from the oversampler's Resume. Counts still running start again from resumeCount_; those
// at zero or below belong to pins with nothing left to count and stay as they are.
void ug_oversampler_in::OnOversamplerResume() noexcept
{
    phase = 0;
    for (int32_t& count : counts)
        if (count > 0)
            count = resumeCount_;
}

void ug_oversampler_in::HandleEvent(MorvalentEvent* event) noexcept
{
    const int index = event->parm1;
    UPlug* pin = GetPlug(index);
    switch (event->eventType)
    {
    case MvEventType::PinValue:
    case MvEventType::Midi:
        // Event times arrive already in inner time. Values are held back by the filter's latency,
        // so that they stay in step with the audio.
        if (pin)
            pin->Transmit(event->timeStamp + latencySamples, event->parm2, event->Data());
        return;
    case MvEventType::PinStreamingStart:
        if (pin)
        {
            pin->TransmitState(event->timeStamp, ST_RUN);
            states[static_cast<size_t>(index)] = Streaming;
        }
        return;
    case MvEventType::PinStreamingStop:
        // The filter's tail still streams.
        if (pin)
        {
            // The inner pin is told to keep running, not to stop. subProcessUpsample sends the
            // real stop once this count, in inner samples, is used up.
            pin->TransmitState(event->timeStamp, ST_RUN);
            counts[static_cast<size_t>(index)] = 2 * oversampling::upsamplerDelay * factor;
            states[static_cast<size_t>(index)] = Tail;
        }
        return;
    case MvEventType::GraphStart:
        ug_base::HandleEvent(event);
        for (UPlug* each : plugs)
            TransmitZero(each);
        return;
    default:
        ug_base::HandleEvent(event);
        return;
    }
}

// Fills the inner buffers from the outer ones. Pins with nothing connected outside are skipped, as
// are idle ones. The position and phase are shared by the pins, so they move on only after the
// loop.
void ug_oversampler_in::subProcessUpsample(int bufferOffset, int sampleFrames) noexcept
{
    for (size_t i = plugs.size(); i-- > 0;)
    {
        UPlug* pin = plugs[i];
        UPlug* outerPin = i < outerPins.size() ? outerPins[i] : nullptr;
        if (pin->DataType != DT_AUDIO || !outerPin || outerPin->connections.empty())
            continue;
        const float* outer = outerPin->GetSamplePtr();
        float* inner = pin->GetSamplePtr();
        if (!outer || !inner || states[i] == Idle)
            continue;
        outer += outerPosition;
        inner += bufferOffset;
        int done = 0;
        if (states[i] == Streaming)
        {
            filters_[i].process(outer, inner, sampleFrames, phase);
            continue;
        }
        if (states[i] == Tail)
        {
            // With 10 tail samples left, 64 frames and a block of 64, the filter makes 10 samples
            // and the stop is sent at sampleClock + 10. Hold then fills the other 54, and the last
            // 10 of its count fall in the next call.
            done = std::min(sampleFrames, counts[i]);
            filters_[i].process(outer, inner, done, phase);
            counts[i] -= done;
            if (counts[i] > 0)
                continue;
            pin->TransmitState(sampleClock + done, ST_ONE_OFF);
            states[i] = Hold;
            counts[i] = audioMaster ? audioMaster->BlockSize() : 1;
        }
        // Hold: one block of the constant input, so the whole buffer holds it.
        const int held = std::min(sampleFrames - done, counts[i]);
        if (held > 0)
        {
            // The outer sample last taken in.
            const int taken = (done + phase) / factor;
            // With done 10, phase 2 and factor 4, three outer samples have been taken, so index 2
            // is read. Before the first whole one, index 0 serves.
            std::fill_n(inner + done, held, outer[taken > 0 ? taken - 1 : 0]);
        }
        counts[i] -= held;
        if (counts[i] <= 0)
            states[i] = Idle;
    }
    // With factor 4, phase 1 and 10 frames, 11 / 4 moves the position by 2 and leaves phase 3.
    outerPosition += (sampleFrames + phase) / factor;
    phase = (sampleFrames + phase) % factor;
}

// ---------------------------------------------------------------------------
// Down-sampler

ug_base* ug_oversampler_out::Clone(CUGLookupList& list)
{
    auto* clone = static_cast<ug_oversampler_out*>(ug_base::Clone(list));
    // The design is carried over because Setup1b does not call calcLatency on a clone, yet Open
    // picks the filter from it.
    clone->design_ = design_;
    clone->filterSetting_ = filterSetting_;
    return clone;
}

// Must come after the up-sampler's latency is set, as the design depends on it. The resulting
// latency also delays the values sent out in HandleEvent.
void ug_oversampler_out::calcLatency(int filterSetting, int oversamplingFactor, int upsamplerLatency)
{
    filterSetting_ = filterSetting;
    design_ = oversampling::downsamplerDesign(filterSetting, oversamplingFactor, upsamplerLatency);
    latencySamples = design_.latency;
}

void ug_oversampler_out::Open()
{
    std::lock_guard<std::mutex> lock(boundaryTablesMutex);
    const int blockSize = audioMaster ? audioMaster->BlockSize() : 1;
    // The design decides between a kernel filter with shared tables and a recursive one whose
    // coefficients are copied into each pin's own state.
    if (design_.fir)
    {
        const int taps = design_.taps;
        sincKernel_ = sharedTable(*this, tableName(L"Oversampler-SINC %d taps x%d", taps, factor), taps, [&](float* t) {
            oversampling::fillDownsamplerKernel(t, taps, factor, filterSetting_, false);
        });
        gaussianKernel_ = sharedTable(*this, tableName(L"Oversampler-GAUS %d taps x%d", taps, factor), taps,
                                      [&](float* t) {
                                          oversampling::fillDownsamplerKernel(t, taps, factor, filterSetting_, true);
                                      });
        firFilters_.assign(plugs.size(), {});
        for (size_t i = 0; i < plugs.size(); ++i)
        {
            const float* kernel = (plugs[i]->flags & PF::CONTROL_VOLTAGE) ? gaussianKernel_ : sincKernel_;
            if (plugs[i]->DataType == DT_AUDIO && kernel)
                firFilters_[i].prepare(blockSize, kernel, taps, factor, design_.predelay);
        }
    }
    else
    {
        const EllipticLowPass filter = oversampling::downsamplerIir(design_.order, factor);
        iirFilters_.assign(plugs.size(), {});
        for (auto& pin : iirFilters_)
            pin.prepare(filter);
    }
    resetPinStates();
    ug_base::Open();
}

void ug_oversampler_out::OnFirstSample() noexcept
{
    // With a kernel design, processing is installed only if both tables were obtained, since pins
    // may need either one.
    if (design_.fir && sincKernel_ && gaussianKernel_)
        SetProcessFunction(&ug_oversampler_out::subProcessFirFilter);
    else if (!design_.fir)
        SetProcessFunction(&ug_oversampler_out::subProcessDownsample);
    for (UPlug* pin : outerPins)
        TransmitZero(pin);
}

void ug_oversampler_out::HandleEvent(MorvalentEvent* event) noexcept
{
    const int32_t type = event->eventType;
    // The range test relies on the event types being numbered in order from PinValue to
    // GraphStart.
    if (type < MvEventType::PinValue || type > MvEventType::GraphStart)
    {
        ug_base::HandleEvent(event);
        return;
    }
    if (type == MvEventType::GraphStart)
    {
        OnFirstSample();
        return;
    }
    const int index = event->parm1;
    if (index < 0 || static_cast<size_t>(index) >= outerPins.size() || !owner)
        return;
    switch (type)
    {
    case MvEventType::PinStreamingStart: states[static_cast<size_t>(index)] = Streaming; break;
    case MvEventType::PinStreamingStop:
        // The outer pin keeps streaming while the tail rings out.
        states[static_cast<size_t>(index)] = Tail;
        // Only the kernel filter has a tail of known length, in inner samples. The recursive
        // filter's tail ends when subProcessDownsample finds it settled, so it needs no count
        // here.
        if (design_.fir)
            counts[static_cast<size_t>(index)] = design_.tail;
        // The relay turns event types into states, so relabelling the stop as a start keeps the
        // outer pin running until the tail is over.
        event->eventType = MvEventType::PinStreamingStart;
        break;
    default: event->timeStamp += latencySamples; break;
    }
    owner->RelayOutGoingEvent(outerPins[static_cast<size_t>(index)], event);
}

// The recursive form. Here the Hold count is in outer samples, unlike in subProcessFirFilter. A
// piece yields the whole outer samples completed in it: factor 4, phase 3 and 10 frames give 13 /
// 4 = 3 and leave phase 1.
void ug_oversampler_out::subProcessDownsample(int bufferOffset, int sampleFrames) noexcept
{
    const int outputs = (sampleFrames + phase) / factor;
    for (size_t i = plugs.size(); i-- > 0;)
    {
        UPlug* pin = plugs[i];
        UPlug* outerPin = i < outerPins.size() ? outerPins[i] : nullptr;
        if (pin->DataType != DT_AUDIO || !outerPin || states[i] == Idle)
            continue;
        const float* inner = pin->GetSamplePtr();
        float* outer = outerPin->GetSamplePtr();
        if (!inner || !outer)
            continue;
        inner += bufferOffset;
        outer += outerPosition;
        if (states[i] == Hold)
        {
            const int written = std::clamp(counts[i], 0, outputs);
            std::fill_n(outer, written, inner[0]);
            counts[i] -= written;
            if (counts[i] <= 0)
            {
                states[i] = Idle;
                // The relay expects inner time, so the outer samples written are multiplied back
                // by the factor.
                owner->RelayOutGoingState(sampleClock + static_cast<int64_t>(written) * factor, outerPin, ST_ONE_OFF);
            }
            continue;
        }
        iirFilters_[i].process(inner, outer, sampleFrames, phase, factor);
        // The input is constant during the tail, so one sample of it can stand for the rest.
        // Without an output in this piece, outer[0] would be an old value, hence the test on
        // outputs.
        if (states[i] == Tail && outputs > 0 && std::fabs(outer[0] - inner[0]) <= settledWithin)
        {
            states[i] = Hold;
            counts[i] = audioMaster ? audioMaster->BlockSize() : 1;
        }
    }
    outerPosition += outputs;
    phase = (sampleFrames + phase) % factor;
}

// The kernel form, with both Tail and Hold counted in inner samples. The filter goes on running
// through Hold, so no separate fill is needed.
void ug_oversampler_out::subProcessFirFilter(int bufferOffset, int sampleFrames) noexcept
{
    const int outputs = (sampleFrames + phase) / factor;
    const int blockSize = audioMaster ? audioMaster->BlockSize() : 1;
    for (size_t i = plugs.size(); i-- > 0;)
    {
        UPlug* pin = plugs[i];
        UPlug* outerPin = i < outerPins.size() ? outerPins[i] : nullptr;
        if (pin->DataType != DT_AUDIO || !outerPin)
            continue;
        const float* inner = pin->GetSamplePtr();
        float* outer = outerPin->GetSamplePtr();
        if (!inner || !outer)
            continue;
        if (states[i] == Idle)
        {
            // An idle pin writes nothing, but its filter is still told how many samples went by.
            firFilters_[i].skip(sampleFrames, phase);
            continue;
        }
        firFilters_[i].process(inner + bufferOffset, outer + outerPosition, sampleFrames, phase);
        if (states[i] == Streaming)
            continue;
        counts[i] -= sampleFrames;
        if (counts[i] >= 0)
            continue;
        if (states[i] == Tail)
        {
            // The count is negative here by the amount the piece ran past the tail: 20 left and 64
            // frames give -44, so the stop is sent at sampleClock + 20.
            owner->RelayOutGoingState(sampleClock + sampleFrames + counts[i], outerPin, ST_ONE_OFF);
            states[i] = Hold;
            // Adding to the negative count measures the hold from the tail's end. With a block of
            // 64 and factor 4, -44 becomes 216.
            counts[i] += (blockSize + 1) * factor;
        }
        else
        {
            states[i] = Idle;
        }
    }
    outerPosition += outputs;
    phase = (sampleFrames + phase) % factor;
}
