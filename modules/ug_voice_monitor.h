#pragma once

// "VoiceMonitor": the hidden module the engine wires each voice's outgoing
// audio into. It tells the container's parameter setter, and so the voice
// list, whether the voice still streams, its peak level every few block ends,
// and when it has been quiet long enough to be checked for suspension.

#include <cstdint>

#include "modules/ug_adder2.h"

/// Link anchor of this file (see registry/ModuleAnchors.h).
void mv_static_library_init_ug_voice_monitor();

/// The larger of `peak` (not NaN) and the largest magnitude among `count` samples; NaN samples are
/// passed over. // [audio thread]
float voicePeak(float peak, const float* samples, int count) noexcept;

class ug_voice_monitor : public ug_adder2
{
public:
    /// A new monitor (the database's factory). // [thread that builds the graph]
    static ug_base* CreateObject();
    ug_base* Create() override;
    /// Streaming, writes nothing; reports to the container's parameter setter. // [render-host thread, or audio thread for a swapped-in engine]
    void Open() override;
    /// Restarts the report countdown. // [audio thread]
    void Resume() noexcept override;
    /// Inputs' streaming changes; everything else to the base. // [audio thread]
    void HandleEvent(MorvalentEvent* event) noexcept override;
    /// Follows the peak and reports at each block end. // [audio thread]
    void DoProcess(int bufferOffset, int sampleFrames) noexcept override;

    /// Block ends between level reports, less one. // [any thread]
    int32_t reportPeriod() const noexcept { return reportPeriod_; }

private:
    void post(int32_t type, int32_t parameter) noexcept;

    ug_base* reportTarget_ = nullptr;
    int8_t streaming_ = 2;
    int8_t lastReported_ = 1; // so that the first block end reports
    int32_t quietBlocks_ = 0;
    int32_t reportCountdown_ = 0;
    float peak_ = 0.0f;
    int32_t reportPeriod_ = 1;
};
