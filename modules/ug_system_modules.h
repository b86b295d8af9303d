#pragma once

// The delay modules of the engine's latency compensation, which it puts on the
// shorter inputs of a module so that every path into it lines up:
// "MV LatencyAdjust" delays audio by a fixed number of samples (a module-SDK
// module, run by the engine's plug-in wrapper); "MV LatencyAdjust-eventbased2"
// re-times the events of any other datatype. Neither is ever placed by a user.

#include <cstdint>
#include <vector>

#include "engine/ILatencyAdjuster.h"
#include "engine/ug_base.h"
#include "sdk/mp_sdk_audio.h"

/// Link anchor of this file (see registry/ModuleAnchors.h).
void mv_static_library_init_ug_system_modules();

/// "MV LatencyAdjust": pin 0 "In", pin 1 "Out"; the output is the input `latency` samples later.
class LatencyAdjust : public MpBase2, public ILatencyAdjuster
{
public:
    /// Binds the pins and selects the delay routine. [engine-build thread]
    LatencyAdjust();
    ~LatencyAdjust() override = default;

    /// The delay the engine asks for (the datatype is audio). [engine-build thread]
    void setLatencyAdjustment(EPlugDataType datatype, int32_t samples) override;
    /// A clone takes its prototype's latency; the delay line is made. [render-host or audio thread]
    vorn::ReturnCode open() override;
    /// The output follows the input's streaming, `latency` samples later. [audio thread]
    void onSetPins() noexcept override;
    /// Starts static, the delay line full of the input's first value. [audio thread]
    void onGraphStart() noexcept override;
    /// The delay itself: one read and one write of the ring per sample. [audio thread]
    void subProcess(int sampleFrames) noexcept;

    /// The delay in samples. [any thread]
    uint32_t latencySamples() const noexcept { return latency; }

protected:
    std::vector<float> delayLine;
    int32_t writePosition = 0;
    uint32_t latency = 0;
    AudioInPin pinInput;
    AudioOutPin pinOutput;
};

/// "MV LatencyAdjust-eventbased2": moves every value and MIDI event of its input to the receivers
/// of its output, `getReportedSelfLatency()` samples later. Its two pins are added by the engine.
class LatencyAdjustEventBased2 : public ug_base, public ILatencyAdjuster
{
public:
    LatencyAdjustEventBased2() = default;
    ~LatencyAdjustEventBased2() override = default;

    /// A new adjuster (the database's factory). [thread that builds the graph]
    static ug_base* CreateObject();

    /// Passes the pending events on, re-timed, then sleeps until the next arrives. [audio thread]
    void DoProcess(int bufferOffset, int sampleFrames) noexcept override;
    ug_base* Create() override;
    /// The base's clone with the same datatype (the latency comes with the base). [thread that builds the graph]
    ug_base* Clone(CUGLookupList& list) override;
    /// The datatype it carries and its latency. [thread that builds the graph]
    void setLatencyAdjustment(EPlugDataType datatype, int32_t samples) override;

    EPlugDataType datatype = DT_FLOAT;
};
