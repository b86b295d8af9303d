#pragma once

// One cycle of a sound card, rendered through the I/O manager. A device may ask
// for more frames than the engine's block (the block was sized before the
// device settled on its quantum), so the cycle is cut into chunks of at most
// the render block; what the device wants of every chunk (its inputs before,
// its outputs after) is the driver's own layout, interleaved or per channel.

#include <algorithm>
#include <cstddef>

#include "engine/IO_base.h"
#include "engine/UIoManager.h"

namespace device_cycle
{
/// Renders `frames` frames in chunks of at most `maxChunk` (read again before every chunk):
/// before(done, n), the I/O manager's RenderBlock(n) on the engine channels, after(done, n).
/// Nothing is rendered while `maxChunk` is 0 or below. // [audio thread]
template <class MaxChunk, class Before, class After>
void render(UIoManager& manager, int frames, MaxChunk&& maxChunk, const EngineChannels& channels, Before&& before,
            After&& after) noexcept
{
    int done = 0;
    while (done < frames)
    {
        const int chunk = maxChunk();
        if (chunk <= 0)
            return;
        const int n = std::min(chunk, frames - done);
        before(done, n);
        manager.RenderBlock(n, const_cast<const float**>(channels.inputs), const_cast<float**>(channels.outputs),
                            channels.inputCount, channels.outputCount);
        after(done, n);
        done += n;
    }
}

/// Writes `n` frames of the engine's outputs into interleaved device frames starting at frame `first`;
/// device channels past the engine's get 0.0. // [audio thread]
void interleave(const EngineChannels& channels, float* device, int deviceChannels, int first, int n) noexcept;

/// Writes `n` frames of the engine's outputs into separate device channels at offset `first`; device
/// channels past the engine's get 0.0 and null device channels are skipped. // [audio thread]
void copyToChannels(const EngineChannels& channels, float* const* device, int deviceChannels, int first,
                    int n) noexcept;

/// Fills the engine's inputs for one chunk from separate device channels at offset `first`; engine inputs
/// the device lacks (or whose device channel is null) get 0.0. // [audio thread]
void copyFromChannels(const EngineChannels& channels, const float* const* device, int deviceChannels, int first,
                      int n) noexcept;
} // namespace device_cycle
