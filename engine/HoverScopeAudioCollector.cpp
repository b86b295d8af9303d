/*
 * Reduces a pin's samples to minimum/maximum points for a scope. process() folds samples into a
 * running pair and, once a window is full, has post() queue it as one record. Pair and countdown
 * persist between calls, so a window may span several.
 */
#include "engine/HoverScopeAudioCollector.h"

#include <algorithm>
#include <cmath>

#include "engine/MessageIds.h"
#include "foundation/lock_free_fifo.h"

// At 48000 Hz a window is 48000 × 2 / 192 = 500 samples; it is never below 1.
HoverScopeAudioCollector::HoverScopeAudioCollector(int32_t addressee, int sampleRate, const float* source,
                                                   vorn::hosting::IWriteableQue* queue) noexcept
    : source_(source),
      decimation_(std::max(1, static_cast<int32_t>(std::lround(sampleRate * 2.0 / 192.0)))),
      countdown_(decimation_), queue_(queue), addressee_(addressee)
{
}

void HoverScopeAudioCollector::process(int start, int count) noexcept
{
    if (!source_)
        return;
    for (const float* sample = source_ + start; count > 0; --count, ++sample)
    {
        if (countdown_ > 0)
        {
            minimum_ = std::min(minimum_, *sample);
            maximum_ = std::max(maximum_, *sample);
        }
        else
        {
            // With a 500-sample window, sample 501 posts the first point, then seeds the next
            // window and counts towards it.
            post();
            countdown_ = decimation_;
            minimum_ = maximum_ = *sample;
        }
        --countdown_;
    }
}

void HoverScopeAudioCollector::post() noexcept
{
    struct
    {
        int32_t handle;
        int32_t id;
        int32_t length;
        int32_t kind;
        float minimum;
        float maximum;
    } record{addressee_, engine_messages::hoverWave, engine_messages::hoverWaveLength, 2, minimum_, maximum_};
    // A record that does not fit whole is dropped: a torn one would garble every later record.
    if (!queue_ || queue_->freeSpace() < static_cast<int32_t>(sizeof record))
        return;
    queue_->pushString(sizeof record, &record);
    queue_->Send();
}
