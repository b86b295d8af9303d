#include "engine/DeviceCycle.h"

#include <cstring>

namespace device_cycle
{
void interleave(const EngineChannels& channels, float* device, int deviceChannels, int first, int n) noexcept
{
    if (!device || deviceChannels <= 0 || n <= 0)
        return;
    const auto stride = static_cast<size_t>(deviceChannels);
    const int copied = static_cast<int>(std::min(channels.outputCount, stride));
    float* frame = device + static_cast<size_t>(first) * stride;
    for (int i = 0; i < n; ++i, frame += stride)
    {
        int c = 0;
        for (; c < copied; ++c)
            frame[c] = channels.outputs[c][i];
        for (; c < deviceChannels; ++c)
            frame[c] = 0.0f;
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
        if (present)
            std::memcpy(channels.inputs[c], device[c] + first, bytes);
        else
            std::memset(channels.inputs[c], 0, bytes);
    }
}
} // namespace device_cycle
