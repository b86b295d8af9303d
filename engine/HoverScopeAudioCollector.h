#pragma once

// The scope of a hovered audio pin: each window of about 1/96 s of the pin's
// samples becomes one (minimum, maximum) point, sent to the scope's owner.

#include <cstdint>

namespace vorn::hosting
{
class IWriteableQue;
}

class HoverScopeAudioCollector
{
public:
    /// Points for `addressee` from `source`, one per window of round(sampleRate × 2 / 192) samples. // [audio thread]
    HoverScopeAudioCollector(int32_t addressee, int sampleRate, const float* source,
                             vorn::hosting::IWriteableQue* queue) noexcept;

    /// Takes `count` samples of the source from `start`; posts "hvsw" as each window closes. // [audio thread]
    void process(int start, int count) noexcept;

    /// Samples per point. // [audio thread]
    int32_t decimation() const noexcept { return decimation_; }

private:
    void post() noexcept;

    const float* source_;
    float maximum_ = -99.0f;
    float minimum_ = 99.0f;
    int32_t decimation_;
    int32_t countdown_;
    vorn::hosting::IWriteableQue* queue_;
    int32_t addressee_;
};
