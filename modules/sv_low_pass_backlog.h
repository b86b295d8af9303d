#pragma once

// Stretches of the static low pass that filters put off while nothing reads their output: a
// voice the refresh wakes for a few blocks, its VCA asleep. One filter alone waits on the
// latency of its recurrence; kept here, the stretches of up to sixteen filters are stepped
// together later, in whatever order they came, each lane through its own samples exactly as
// its filter would have stepped them block by block.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "modules/sv_low_pass_lanes.h"

namespace sv_low_pass
{
class Backlog
{
public:
    /// Room for `maxLanes` filters of `laneCapacity` samples each. // [thread that builds the graph]
    explicit Backlog(int laneCapacity);

    /// A lane for `owner`, which starts from these coefficients and this state; -1 when every
    /// lane is taken. // [audio thread]
    int take(void* owner, float freqFactor, float damping, float low, float band) noexcept;
    /// True when `count` more samples fit in the lane. // [audio thread]
    bool fits(int lane, int count) const noexcept;
    /// Appends the input of a stretch; it must fit. // [audio thread]
    void append(int lane, const float* in, int count) noexcept;
    /// Steps every lane through its samples, then for each lane calls done(owner, lane's last
    /// state, the outputs of its last stretch, that stretch's length) and empties it; `done` takes
    /// no lane. // [audio thread]
    template <class Done>
    void settle(Done&& done) noexcept;

    /// Lanes taken. // [audio thread]
    int used() const noexcept { return used_; }
    /// Samples a lane holds. // [any thread]
    int laneCapacity() const noexcept { return laneCapacity_; }
    /// Forgets every lane unsettled. // [thread that opens the filters]
    void clear() noexcept { used_ = 0; }

private:
    struct Filter
    {
        void* owner;
        int32_t count;
        int32_t last;
        Lane lane;
    };

    void stepAll() noexcept;

    int laneCapacity_;
    int used_ = 0;
    Filter filters_[maxLanes];
    std::vector<float> samples_;
};

// ---------------------------------------------------------------------------

template <class Done>
void Backlog::settle(Done&& done) noexcept
{
    stepAll();
    for (int k = 0; k < used_; ++k)
    {
        const Filter& filter = filters_[k];
        const float* outputs = samples_.data() + static_cast<size_t>(k) * static_cast<size_t>(laneCapacity_);
        done(filter.owner, filter.lane.low, filter.lane.band, outputs + filter.count - filter.last, filter.last);
    }
    used_ = 0;
}
} // namespace sv_low_pass
