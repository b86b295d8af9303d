#pragma once

// The sound-card driver of the Wayland build: one PipeWire output stream on a
// thread loop of its own ("Morvalent audio"). The loop's thread renders the
// engine block by block and writes interleaved 32-bit float frames into the
// stream's buffers. One device, the default PipeWire output; no inputs.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/IO_base.h"

struct PipeWireHandles;
struct pw_buffer;
struct spa_pod;

class IO_PipeWire : public IO_base
{
public:
    /// Block size before Prepare, and with no latency asked for.
    static constexpr int defaultBlock = 512;
    /// The rate asked for when the application has not chosen one.
    static constexpr int defaultRate = 48000;

    /// Opens nothing. // [GUI thread]
    IO_PipeWire();
    /// Stops and frees the stream and the loop. // [GUI thread]
    ~IO_PipeWire() override;

    /// Opens the stream and waits (at most 5 s) until PipeWire has negotiated it; false with the error
    /// text set. The device id and the input flag are not used. // [GUI thread]
    bool Prepare(const std::wstring& deviceId, bool wantInput, bool wantOutput) override;
    /// One device, "PipeWire:default", once. // [GUI thread]
    void MakeDriverList() override;
    /// The negotiated rate. // [any thread]
    int getSampleRate() override { return sampleRate_.load(std::memory_order_relaxed); }
    /// [any thread]
    int getBufferSize() override { return bufferSize_; }
    /// The last cycle's length (else the block size) in whole ms. // [any thread]
    int getLatency_ms() override;
    /// Used by the next Prepare. // [GUI thread]
    void setLatency_ms(int milliseconds) override { latencyMs_ = milliseconds; }
    /// Waits until the run ends or the stream fails. // [render-host thread]
    void Render() override { waitForRunEnd(); }
    /// [any thread]
    int MaxOutputChannels() override { return 2; }
    /// [any thread]
    int MaxInputChannels() override { return 0; }
    /// Silence from the next cycle on; the stream is deactivated. // [render-host thread]
    void Stop() override;
    /// Stop, then frees the stream and the loop. // [render-host thread]
    void Cleanup() override;
    /// Activates the stream; false without one. // [render-host thread]
    bool StartStream() override;
    /// [audio thread]
    int getOffsetMs() override { return 0; }

    /// The stream's process event, on PipeWire's real-time data thread: takes a buffer, fills it, gives it
    /// back. // [audio thread]
    void onProcess() noexcept;
    /// Fills one buffer: the engine's output while running, else silence of the whole cycle. // [audio thread]
    void fillBuffer(pw_buffer* buffer) noexcept;
    /// Graph cycles that went by without this stream since it was opened: the sound server's clock moved
    /// further between two process events than one cycle, so what was played there is lost. // [any thread]
    uint64_t missedCycles() const noexcept { return missedCycles_.load(std::memory_order_relaxed); }
    /// Takes the rate and channel count of a negotiated format; a new rate while running asks the runtime
    /// for a new run, which builds the engine at that rate. // [loop thread]
    void onParamChanged(uint32_t id, const spa_pod* param) noexcept;
    /// Records a stream error while running (text first, then the flag) and wakes a waiting Prepare.
    /// // [loop thread]
    void onStateChanged(int state, const char* error) noexcept;

    /// The "node.latency" asked for: empty without a latency, else "frames/rate". // [any thread]
    static std::string nodeLatency(int requestedRate, int latencyMs);
    /// The rate asked for: the requested one, or 48000 when none is set. // [any thread]
    static int rateToAsk(int requestedRate) noexcept { return requestedRate > 0 ? requestedRate : defaultRate; }
    /// Frames per engine block for a latency at the negotiated rate. // [any thread]
    static int blockFor(int latencyMs, int rate) noexcept;

protected:
    /// What a successful Prepare leaves besides the stream: block size, render block, engine buffers.
    /// // [GUI thread]
    void adoptBlock(int block, bool wantOutput);
    /// The flag StartStream and Stop turn; turned off, it returns only once no cycle is still rendering, so the
    /// caller may free the engine next. // [render-host thread]
    void setRunning(bool running) noexcept;
    /// The value of a property of the open stream; empty when it has none. // [GUI thread]
    std::string streamProperty(const char* key) const;
    /// Interleaved channels of the negotiated format. // [any thread]
    int channelCount() const noexcept { return channelCount_.load(std::memory_order_relaxed); }

private:
    bool ensureLoop();
    void teardownStream();
    void teardownLoop();
    void trace(const float* device, int channels, int frames) noexcept;

    std::unique_ptr<PipeWireHandles> handles_;
    std::atomic<int> channelCount_{2};
    std::atomic<int> sampleRate_{defaultRate};
    int bufferSize_ = defaultBlock;
    std::atomic<int> renderBlockSize_{0};
    int latencyMs_ = 0;
    std::atomic<int> lastQuantum_{0};
    std::atomic<bool> running_{false};
    std::atomic<int> cyclesRendering_{0};
    std::atomic<uint64_t> missedCycles_{0};
    uint64_t nextTicks_ = 0; // where the server's clock should stand at the next cycle; audio thread only
};
