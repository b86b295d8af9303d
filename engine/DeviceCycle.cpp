/*
 * Moves samples between the engine's per-channel buffers and a driver's layout, interleaved or one
 * buffer per channel. For each chunk of a cycle, `first` is the offset into the device's buffers,
 * while the engine's buffers are used from their start. Channels that only the receiving side has
 * are filled with silence, and those that only the sending side has are left out.
 */
#include "engine/DeviceCycle.h"

#include <cstring>

namespace device_cycle
{
void interleave(const EngineChannels& channels, float* device, int deviceChannels, int first, int n) noexcept
{
    if (!device || deviceChannels <= 0 || n <= 0)
        return;
    const auto stride = static_cast<size_t>(deviceChannels);
    const auto copied = std::min(channels.outputCount, stride);
    // Frame `first` begins at sample first * stride: with 2 channels and first 64, at sample 128.
    float* __restrict frames = device + static_cast<size_t>(first) * stride;
    const auto count = static_cast<size_t>(n);
    // The common stereo case in one pass the compiler can vectorise.
    if (stride == 2 && copied == 2)
    {
        const float* __restrict left = channels.outputs[0];
        const float* __restrict right = channels.outputs[1];
        for (size_t i = 0; i < count; ++i)
        {
            frames[2 * i] = left[i];
            frames[2 * i + 1] = right[i];
        }
        return;
    }
    // One channel at a time, stepping `stride` samples per frame, so any channel count works.
    for (size_t c = 0; c < stride; ++c)
    {
        float* __restrict out = frames + c;
        if (c < copied)
        {
            const float* __restrict in = channels.outputs[c];
            for (size_t i = 0; i < count; ++i)
                out[i * stride] = in[i];
        }
        else
        {
            for (size_t i = 0; i < count; ++i)
                out[i * stride] = 0.0f;
        }
    }
}

void copyToChannels(const EngineChannels& channels, float* const* device, int deviceChannels, int first,
                    int n) noexcept
{
    if (!device || n <= 0)
        return;
    const auto bytes = static_cast<size_t>(n) * sizeof(float);
    for (int c = 0; c < deviceChannels; ++c)
    {
        if (!device[c])
            continue;
        // Separate channels need no stride, so each chunk is one block copy.
        if (static_cast<size_t>(c) < channels.outputCount)
            std::memcpy(device[c] + first, channels.outputs[c], bytes);
        else
            std::memset(device[c] + first, 0, bytes);
    }
}

void copyFromChannels(const EngineChannels& channels, const float* const* device, int deviceChannels, int first,
                      int n) noexcept
{
    if (n <= 0)
        return;
    const auto bytes = static_cast<size_t>(n) * sizeof(float);
    for (size_t c = 0; c < channels.inputCount; ++c)
    {
        const bool present = device && static_cast<int>(c) < deviceChannels && device[c];
        // An input without a source is cleared on every chunk, or samples left in the buffer could
        // be rendered again.
        if (present)
            std::memcpy(channels.inputs[c], device[c] + first, bytes);
        else
            std::memset(channels.inputs[c], 0, bytes);
    }
}
} // namespace device_cycle
