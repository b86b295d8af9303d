#pragma once

// What the PipeWire driver's tests share: the driver with its stream replaced
// by the buffers a test hands it, a stream buffer made in memory, a client that
// writes a constant per channel, and the test rig's daemon when there is one.

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include <pipewire/stream.h>
#include <spa/buffer/buffer.h>

#include "engine/AudioDriverClient.h"
#include "frontend-wayland/IO_PipeWire.h"

namespace pipewire_test
{
/// The driver without a stream: Prepare only sizes the block, StartStream and Stop only turn the flag,
/// and the test calls fillBuffer as the loop thread would.
class OfflinePipeWire : public IO_PipeWire
{
public:
    bool Prepare(const std::wstring&, bool, bool wantOutput) override
    {
        clearError();
        adoptBlock(blockFor(latency_, getSampleRate()), wantOutput);
        return true;
    }
    void setLatency_ms(int milliseconds) override
    {
        latency_ = milliseconds;
        IO_PipeWire::setLatency_ms(milliseconds);
    }
    bool StartStream() override
    {
        setRunning(true);
        return true;
    }
    void Stop() override { setRunning(false); }
    using IO_PipeWire::channelCount;

private:
    int latency_ = 0;
};

/// A stream buffer of `maxFrames` frames of `channels` floats, every sample 7.0 (a value no engine writes).
struct StreamBuffer
{
    StreamBuffer(uint32_t maxFrames, int channels, uint64_t requested = 0)
        : samples(static_cast<size_t>(maxFrames) * static_cast<size_t>(channels), 7.0f)
    {
        data.maxsize = static_cast<uint32_t>(samples.size() * sizeof(float));
        data.data = samples.data();
        data.chunk = &chunk;
        buffer.n_datas = 1;
        buffer.datas = &data;
        pw.buffer = &buffer;
        pw.requested = requested;
    }
    StreamBuffer(const StreamBuffer&) = delete;
    StreamBuffer& operator=(const StreamBuffer&) = delete;

    std::vector<float> samples;
    spa_chunk chunk{};
    spa_data data{};
    spa_buffer buffer{};
    pw_buffer pw{};
};

/// Writes (channel + 1) × 0.25 into every output sample and keeps the length of every call.
class ConstantClient : public AudioDriverClient
{
public:
    void process(int count, const float**, float** outputs, int, int outputCount) noexcept override
    {
        for (int c = 0; c < outputCount; ++c)
            std::fill(outputs[c], outputs[c] + count, 0.25f * static_cast<float>(c + 1));
        if (chunks.size() < chunks.capacity())
            chunks.push_back(count);
    }
    bool isProcessingComplete() override { return complete.load(); }
    void DoAsyncRestart() override {}
    void DoImmediateRestart() override { ++immediateRestarts; }

    std::vector<int> chunks = std::vector<int>(); ///< reserve before rendering
    std::atomic<bool> complete{false};
    std::atomic<int> immediateRestarts{0};
};

/// True when the test rig's PipeWire daemon is up (its socket in XDG_RUNTIME_DIR); else prints why not.
bool daemonAvailable(std::string& why);
} // namespace pipewire_test
