#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "modules/sv_low_pass_lanes.h"

namespace
{
struct Filter
{
    std::vector<float> in;
    std::vector<float> out;
    float f = 0.0f;
    float q = 0.0f;
    float low = 0.0f;
    float band = 0.0f;
};

/// The one-filter loop of "SV Filter"'s static low pass.
void alone(Filter& filter, const float* in, int count)
{
    float l = filter.low;
    float b = filter.band;
    for (int j = 0; j < count; ++j)
    {
        l += filter.f * b;
        const float h = in[j] - filter.q * b - l;
        b += filter.f * h;
        filter.out[static_cast<size_t>(j)] = l;
    }
    filter.low = l;
    filter.band = b;
}

std::vector<Filter> randomFilters(int filters, int count, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> signal(-1.0f, 1.0f);
    std::uniform_real_distribution<float> factor(0.001f, 0.9f);
    std::uniform_real_distribution<float> damping(0.0016f, 2.0f);
    std::vector<Filter> result(static_cast<size_t>(filters));
    for (Filter& filter : result)
    {
        filter.in.resize(static_cast<size_t>(count));
        for (float& x : filter.in)
            x = signal(random);
        filter.out.assign(static_cast<size_t>(count), 0.0f);
        filter.f = factor(random);
        filter.q = damping(random);
        filter.low = signal(random);
        filter.band = signal(random) * 1e-3f;
    }
    return result;
}

bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}
} // namespace

// Every lane gives, bit for bit, what the filter gives alone: one filter, one to four vectors whole
// and in part, stretches not a multiple of four, and an output written over its own input.
TEST(SvLowPassLanes, EachLaneMatchesTheFilterAloneBitForBit)
{
    struct Case
    {
        int filters;
        int count;
        bool inPlace;
    };
    for (const Case c : {Case{1, 96, false}, Case{3, 7, false}, Case{4, 96, false}, Case{5, 1, false},
                         Case{16, 96, false}, Case{10, 96, false}, Case{13, 130, false}, Case{16, 96, true}, Case{6, 33, true}})
    {
        SCOPED_TRACE(::testing::Message() << c.filters << " filters, " << c.count << " samples"
                                          << (c.inPlace ? ", in place" : ""));
        std::vector<Filter> expected = randomFilters(c.filters, c.count, 7u * static_cast<unsigned>(c.filters + c.count));
        std::vector<Filter> lanesRun = expected;
        std::vector<sv_low_pass::Lane> lanes;
        for (Filter& filter : lanesRun)
            lanes.push_back({filter.in.data(), c.inPlace ? filter.in.data() : filter.out.data(), filter.f, filter.q,
                             filter.low, filter.band});
        for (Filter& filter : expected)
            alone(filter, filter.in.data(), c.count);

        sv_low_pass::step(lanes.data(), c.filters, c.count);

        for (size_t k = 0; k < expected.size(); ++k)
        {
            const float* got = c.inPlace ? lanesRun[k].in.data() : lanesRun[k].out.data();
            for (int j = 0; j < c.count; ++j)
                ASSERT_TRUE(sameBits(got[j], expected[k].out[static_cast<size_t>(j)]))
                    << "lane " << k << " sample " << j << ": " << got[j] << " vs " << expected[k].out[static_cast<size_t>(j)];
            EXPECT_TRUE(sameBits(lanes[k].low, expected[k].low)) << "lane " << k;
            EXPECT_TRUE(sameBits(lanes[k].band, expected[k].band)) << "lane " << k;
        }
    }
}
