#pragma once

// The driver without a device: it renders the engine's blocks itself on the
// render-host thread, paced to the wall clock, or as fast as the engine allows
// when the output need not keep pace with real time (a Wave Recorder run). It
// has no channels, so the sound goes nowhere.

#include <chrono>
#include <cstdint>

#include "engine/IO_base.h"

class IO_None : public IO_base
{
public:
    /// Samples per block: the engine's optimum block size.
    static constexpr int blockSize = 96;

    /// Latency 0, offset 0, nothing rendered. // [GUI thread]
    IO_None();

    /// Clears the error flag; never fails. // [GUI thread]
    bool Prepare(const std::wstring& deviceId, bool wantInput, bool wantOutput) override;
    /// One device, "<none>", once. // [GUI thread]
    void MakeDriverList() override;
    /// [any thread]
    int getSampleRate() override;
    /// 96. // [any thread]
    int getBufferSize() override { return blockSize; }
    /// [any thread]
    int getLatency_ms() override { return latencyMs_; }
    /// Restarts the count of rendered samples and the stream clock. // [render-host thread]
    bool StartStream() override;
    /// Renders until processing is complete or the error flag is set. // [render-host thread]
    void Render() override;
    /// [render-host thread]
    void Stop() override {}
    /// [audio thread]
    int getOffsetMs() override { return offsetMs_; }
    /// [any thread]
    int MaxInputChannels() override { return 0; }

    /// Samples rendered since the stream started (paced and fast alike). // [any thread]
    int64_t samplesRendered() const { return samplesRendered_.load(std::memory_order_relaxed); }

    /// The rendered time in whole milliseconds (integer division); 0 for a rate below 1. // [any thread]
    static int64_t renderedMs(int64_t samples, int rate) noexcept;
    /// How long the paced loop sleeps after a block: the rendered time ahead of the wall clock, else 0. // [any thread]
    static int64_t pacingSleepMs(int64_t samples, int rate, int64_t elapsedMs) noexcept;

private:
    /// Counts one more block rendered; the new count. // [render-host thread]
    int64_t addRendered() noexcept;

    int latencyMs_ = 0;
    int offsetMs_ = 0;
    std::chrono::steady_clock::time_point streamStart_;
    std::atomic<int64_t> samplesRendered_{0};
};
