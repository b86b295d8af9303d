/*
 * Stores filter input now and steps it later, many filters together. A taken lane owns one slice
 * of a shared sample block, and appended stretches line up in it. Stepping overwrites that input
 * with output and leaves each final state in the lane, from where settling hands both on and frees
 * the lanes.
 */
#include "modules/sv_low_pass_backlog.h"

#include <algorithm>
#include <cstring>

namespace sv_low_pass
{
Backlog::Backlog(int laneCapacity)
    : laneCapacity_(std::max(laneCapacity, 1)),
      samples_(static_cast<size_t>(maxLanes) * static_cast<size_t>(laneCapacity_), 0.0f)
{
}

int Backlog::take(void* owner, float freqFactor, float damping, float low, float band) noexcept
{
    if (used_ == maxLanes)
        return -1;
    float* store = samples_.data() + static_cast<size_t>(used_) * static_cast<size_t>(laneCapacity_);
    // Input and output both point at the lane's own slice, so it is filtered in place.
    filters_[used_] = {owner, 0, 0, {store, store, freqFactor, damping, low, band}};
    return used_++;
}

bool Backlog::fits(int lane, int count) const noexcept
{
    // Subtracting from the capacity cannot overflow, as adding to the fill could.
    return lane >= 0 && lane < used_ && count >= 0 && filters_[lane].count <= laneCapacity_ - count;
}

void Backlog::append(int lane, const float* in, int count) noexcept
{
    Filter& filter = filters_[lane];
    std::memcpy(samples_.data() + static_cast<size_t>(lane) * static_cast<size_t>(laneCapacity_) + filter.count, in,
                static_cast<size_t>(count) * sizeof(float));
    filter.count += count;
    filter.last = count;
}

void Backlog::stepAll() noexcept
{
    // Lanes of unequal length step together up to the shortest remaining one, then the rest go
    // on without it. Each lane writes its outputs over its own inputs.
    Lane lanes[maxLanes];
    Filter* owners[maxLanes];
    int remaining[maxLanes];
    int active = 0;
    for (int k = 0; k < used_; ++k)
        if (filters_[k].count > 0)
        {
            owners[active] = &filters_[k];
            lanes[active] = filters_[k].lane;
            remaining[active] = filters_[k].count;
            ++active;
        }
    while (active > 0)
    {
        // Lanes of 64 and 160 samples step 64 together, then the longer one steps 96 alone.
        const int stretch = *std::min_element(remaining, remaining + active);
        step(lanes, active, stretch);
        int kept = 0;
        for (int k = 0; k < active; ++k)
        {
            lanes[k].in += stretch;
            lanes[k].out += stretch;
            remaining[k] -= stretch;
            if (remaining[k] == 0)
            {
                owners[k]->lane.low = lanes[k].low;
                owners[k]->lane.band = lanes[k].band;
                continue;
            }
            // Survivors move down because step needs contiguous lanes; kept never passes k, so no
            // unread entry is overwritten.
            owners[kept] = owners[k];
            lanes[kept] = lanes[k];
            remaining[kept] = remaining[k];
            ++kept;
        }
        active = kept;
    }
}
} // namespace sv_low_pass
