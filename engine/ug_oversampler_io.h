#pragma once

// The two boundary modules an oversampler places inside its container. The
// up-sampler turns what enters the container at the outer rate into inner-rate
// signals and events; the down-sampler turns what leaves at the inner rate
// back into outer ones. Each pairs its pins, by index, with pins of the
// oversampler. Audio is filtered; values and MIDI cross as events delayed by
// the same latency as the audio; the end of a stream is held back until the
// filter's tail has rung out, then one block of constant output, then idle.

#include <cstdint>
#include <vector>

#include "engine/OversamplingFilters.h"
#include "engine/ug_base.h"

class ug_oversampler;

class ug_oversampler_io : public ug_base
{
public:
    /// Per-pin states.
    enum PinState : int32_t
    {
        Streaming = 0,
        Tail = 1,
        Hold = 2,
        Idle = 3,
    };

    ug_oversampler_io();

    /// A pin paired with the oversampler pin `outer`, of the opposite direction, with a value buffer. // [thread that builds the graph]
    UPlug* AddProxyPlug(UPlug* outer);
    /// A voice clone's existing pin at `index`, paired with `outer`. // [thread that builds the graph]
    UPlug* GetProxyPlug(int index, UPlug* outer);

    ug_oversampler* owner = nullptr;
    int32_t outerPosition = 0;   ///< next outer sample of the outer pins' buffers (set by the owner)
    int32_t factor = 1;
    int32_t phase = 0;           ///< inner samples into the current group of F
    std::vector<UPlug*> outerPins;
    std::vector<int32_t> counts; ///< samples left of a tail or hold; -1 after open
    std::vector<int32_t> states;

protected:
    /// Counts and states of every pin back to the start. // [render-host thread, or audio thread for a swapped-in engine]
    void resetPinStates();
    /// One zero value of the pin's datatype at time 0 (nothing for audio and MIDI). // [audio thread]
    static void TransmitZero(UPlug* pin) noexcept;
};

class ug_oversampler_in : public ug_oversampler_io
{
public:
    ug_base* Create() override { return new ug_oversampler_in; }
    /// Kernels and per-pin histories; schedules the first sample. // [render-host thread, or audio thread for a swapped-in engine]
    void Open() override;
    /// Values and MIDI delayed by the latency; streaming starts and stops held for the tail. // [audio thread]
    void HandleEvent(MorvalentEvent* event) noexcept override;
    int calcDelayCompensation() override { return latencySamples; }
    int calcReportedLatency() override { return latencySamples; }
    /// After the oversampler slept: phase 0, pending counts restart at the resume count. // [audio thread]
    void OnOversamplerResume() noexcept;
    /// The kernel table an audio pin is filtered with (shared by name), or null. // [any thread]
    const float* pinKernel(size_t index) const noexcept
    {
        return index < filters_.size() ? filters_[index].kernel() : nullptr;
    }

private:
    void OnFirstSample() noexcept;
    void subProcessUpsample(int bufferOffset, int sampleFrames) noexcept;

    float* sincKernel_ = nullptr;
    float* gaussianKernel_ = nullptr;
    std::vector<oversampling::UpsamplerPin> filters_;
    int32_t resumeCount_ = 0;
};

class ug_oversampler_out : public ug_oversampler_io
{
public:
    ug_base* Create() override { return new ug_oversampler_out; }
    ug_base* Clone(CUGLookupList& list) override;
    /// Latency and tail from the filter setting; the up-sampler's latency must be set. // [thread that builds the graph]
    void calcLatency(int filterSetting, int oversamplingFactor, int upsamplerLatency);
    /// Designs or attaches to the filters, under a process-wide lock. // [render-host thread, or audio thread for a swapped-in engine]
    void Open() override;
    /// Streaming changes and values passed on to the oversampler's outer pins. // [audio thread]
    void HandleEvent(MorvalentEvent* event) noexcept override;
    /// The FIR kernel an audio pin is filtered with (shared by name), or null in IIR mode. // [any thread]
    const float* pinKernel(size_t index) const noexcept
    {
        return index < firFilters_.size() ? firFilters_[index].kernel() : nullptr;
    }

private:
    void OnFirstSample() noexcept;
    void subProcessDownsample(int bufferOffset, int sampleFrames) noexcept;
    void subProcessFirFilter(int bufferOffset, int sampleFrames) noexcept;

    int32_t filterSetting_ = 7;
    oversampling::DownsamplerDesign design_;
    float* sincKernel_ = nullptr;
    float* gaussianKernel_ = nullptr;
    std::vector<oversampling::FirDecimatorPin> firFilters_;
    std::vector<oversampling::IirDecimatorPin> iirFilters_;
};
