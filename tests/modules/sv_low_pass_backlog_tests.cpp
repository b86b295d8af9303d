/*
 * Checks a backlog that puts off the work of several low-pass filters and steps them later, by
 * comparing it bit for bit with a plain one-filter loop. Each filter takes a lane, stretches of
 * input are appended to the lanes in turn, and settle reports end states and last outputs through
 * a callback. The same input is kept in the filter, so the plain loop can replay it from the same
 * starting state. A second test probes the limits on lanes and on room per lane.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "modules/sv_low_pass_backlog.h"

namespace
{
struct Filter
{
    float f;
    float q;
    float low;
    float band;
    std::vector<float> in;  ///< every stretch put off, one after another
    std::vector<float> out; ///< what the filter alone gives for them
};

// Low moves first with the old band, then h uses the new low and the old band, and band moves
// last; another order gives other bits. With f 0.5, q 1, a zero state and inputs 1, 1 the outputs
// are 0 and 0.25, and band ends at 0.625.
void alone(Filter& filter)
{
    float l = filter.low;
    float b = filter.band;
    filter.out.clear();
    for (const float x : filter.in)
    {
        l += filter.f * b;
        const float h = x - filter.q * b - l;
        b += filter.f * h;
        filter.out.push_back(l);
    }
    filter.low = l;
    filter.band = b;
}

// Compares bytes, so unlike == it tells 0.0 from -0.0 and accepts two NaNs of the same pattern.
bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

struct Settled
{
    float low = 0.0f;
    float band = 0.0f;
    std::vector<float> lastStretch;
    int calls = 0;
};
} // namespace

// Lanes of unequal length, filled stretch by stretch in turns, step to what each filter gives alone
// over all its stretches: the state after the last sample, and the outputs of the last stretch.
TEST(SvLowPassBacklog, EachLaneEndsAsItsFilterSteppedBlockByBlock)
{
    struct Case
    {
        int filters;
        std::vector<int> stretches; ///< lengths, taken by the filters in turn
    };
    // No case has fewer stretches than filters, so no lane stays empty. Five filters with nine
    // stretches give the first lane 7 + 96 = 103 samples and the third 33 + 5 = 38.
    for (const Case& c : {Case{1, {96, 96, 96, 96, 96, 96}}, Case{3, {96, 96, 96, 96, 96, 96, 96}},
                          Case{16, std::vector<int>(16 * 6, 96)}, Case{5, {7, 96, 33, 1, 96, 96, 64, 5, 96}},
                          Case{16, {96, 40, 96, 96, 13, 96, 96, 96, 96, 96, 96, 2, 96, 96, 96, 96, 96, 96}}})
    {
        SCOPED_TRACE(::testing::Message() << c.filters << " filters, " << c.stretches.size() << " stretches");
        std::mt19937 random(static_cast<unsigned>(c.filters * 131 + c.stretches.size()));
        std::uniform_real_distribution<float> signal(-1.0f, 1.0f);
        std::uniform_real_distribution<float> factor(0.001f, 0.9f);
        std::uniform_real_distribution<float> damping(0.0016f, 2.0f);

        // Room for 768 samples a lane; the fullest lanes here take six stretches of 96, 576 in
        // all.
        sv_low_pass::Backlog backlog(8 * 96);
        std::vector<Filter> filters(static_cast<size_t>(c.filters));
        std::vector<int> lanes;
        std::vector<int> last(filters.size(), 0);
        for (Filter& filter : filters)
        {
            filter = {factor(random), damping(random), signal(random), signal(random) * 1e-3f, {}, {}};
            // The filter's address is the owner handed back by settle, so the vector has its full
            // size beforehand and must not grow until then.
            lanes.push_back(backlog.take(&filter, filter.f, filter.q, filter.low, filter.band));
            ASSERT_GE(lanes.back(), 0);
        }
        for (size_t s = 0; s < c.stretches.size(); ++s)
        {
            const size_t k = s % filters.size();
            std::vector<float> stretch(static_cast<size_t>(c.stretches[s]));
            for (float& x : stretch)
                x = signal(random);
            ASSERT_TRUE(backlog.fits(lanes[k], c.stretches[s]));
            backlog.append(lanes[k], stretch.data(), c.stretches[s]);
            filters[k].in.insert(filters[k].in.end(), stretch.begin(), stretch.end());
            last[k] = c.stretches[s];
        }

        std::vector<Settled> settled(filters.size());
        backlog.settle([&](void* owner, float low, float band, const float* lastStretch, int count) {
            const size_t k = static_cast<size_t>(static_cast<Filter*>(owner) - filters.data());
            // The right side is built before the assignment, so calls counts on from the old entry
            // and a second report would show as 2.
            settled[k] = {low, band, std::vector<float>(lastStretch, lastStretch + count), settled[k].calls + 1};
        });
        EXPECT_EQ(backlog.used(), 0);

        for (size_t k = 0; k < filters.size(); ++k)
        {
            // Replayed only now, because it overwrites low and band, the starting state given to
            // take.
            alone(filters[k]);
            ASSERT_EQ(settled[k].calls, 1) << "filter " << k;
            ASSERT_EQ(settled[k].lastStretch.size(), static_cast<size_t>(last[k])) << "filter " << k;
            const size_t from = filters[k].out.size() - static_cast<size_t>(last[k]);
            for (size_t j = 0; j < settled[k].lastStretch.size(); ++j)
                ASSERT_TRUE(sameBits(settled[k].lastStretch[j], filters[k].out[from + j]))
                    << "filter " << k << " sample " << j;
            EXPECT_TRUE(sameBits(settled[k].low, filters[k].low)) << "filter " << k;
            EXPECT_TRUE(sameBits(settled[k].band, filters[k].band)) << "filter " << k;
        }
    }
}

// Sixteen lanes at most, each holding what it was made for; settling frees them all.
TEST(SvLowPassBacklog, LanesAndTheirRoomAreBounded)
{
    sv_low_pass::Backlog backlog(2 * 96);
    std::vector<float> block(96, 0.25f);
    // One owner more than there are lanes, for the take that must be refused with -1.
    int owners[sv_low_pass::maxLanes + 1] = {};
    for (int k = 0; k < sv_low_pass::maxLanes; ++k)
        EXPECT_EQ(backlog.take(&owners[k], 0.1f, 1.0f, 0.0f, 0.0f), k);
    EXPECT_EQ(backlog.take(&owners[sv_low_pass::maxLanes], 0.1f, 1.0f, 0.0f, 0.0f), -1);

    EXPECT_TRUE(backlog.fits(3, 192));
    backlog.append(3, block.data(), 96);
    backlog.append(3, block.data(), 96);
    EXPECT_FALSE(backlog.fits(3, 1));
    // Room is counted per lane: filling lane 3 with its 192 samples takes nothing from lane 4.
    EXPECT_TRUE(backlog.fits(4, 192));
    EXPECT_FALSE(backlog.fits(sv_low_pass::maxLanes, 1)) << "no such lane";

    int settled = 0;
    backlog.settle([&](void*, float, float, const float*, int) { ++settled; });
    // Lanes taken but never given a sample are reported too; only lane 3 had input.
    EXPECT_EQ(settled, sv_low_pass::maxLanes);
    EXPECT_EQ(backlog.take(&owners[0], 0.1f, 1.0f, 0.0f, 0.0f), 0);
}
