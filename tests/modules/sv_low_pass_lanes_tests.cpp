/*
 * Checks two ways of running several low-pass filters at once against a one-filter loop, down to
 * the last bit. The first test gives step an array of lanes, each with its own input, output,
 * factors and state, and compares the outputs and the end state left in the lanes. The others
 * drive the backlog, which collects input per lane through take, fits and append and hands results
 * to a callback in settle. Random filters come from fixed seeds, so a failing case can be run
 * again with the same data.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "modules/sv_low_pass_backlog.h"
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
    // The state is worked on in locals and written back after the loop, so a later call carries on
    // where this one stopped. Calling it twice on the same input therefore gives different
    // outputs.
    float l = filter.low;
    float b = filter.band;
    for (int j = 0; j < count; ++j)
    {
        // Low must move before h is taken, and band after it: h mixes the new low with the old
        // band. Starting from low 0, band 0.5, f 0.5, q 1 and input 1, low becomes 0.25, h is 1 -
        // 0.5 - 0.25 = 0.25 and band ends at 0.625.
        l += filter.f * b;
        const float h = in[j] - filter.q * b - l;
        b += filter.f * h;
        // Written by index, so out must already hold count samples.
        filter.out[static_cast<size_t>(j)] = l;
    }
    filter.low = l;
    filter.band = b;
}

// Builds filters with their own input, factors and a state that isn't zero, so a lane that started
// from zero or from its neighbour's state would differ at once. The same three arguments give the
// same filters again.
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

// A byte comparison, since == would pass 0.0 against -0.0 and fail two identical NaNs.
bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

/// What a backlog hands back for one filter when it settles.
struct Settled
{
    float low = 0.0f;
    float band = 0.0f;
    std::vector<float> lastStretch;
    int calls = 0;
};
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
    // With four filters to a vector, 5 filters fill one and start a second, 13 reach a fourth with
    // a single filter, and 16 fill all four. Lengths 7, 130 and 33 leave 3, 2 and 1 samples after
    // the last group of four, and length 1 never fills a group.
    for (const Case c : {Case{1, 96, false}, Case{3, 7, false}, Case{4, 96, false}, Case{5, 1, false},
                         Case{16, 96, false}, Case{10, 96, false}, Case{13, 130, false}, Case{16, 96, true}, Case{6, 33, true}})
    {
        SCOPED_TRACE(::testing::Message() << c.filters << " filters, " << c.count << " samples"
                                          << (c.inPlace ? ", in place" : ""));
        // The seed depends only on the sum of filters and samples, so the two cases of 16 filters
        // and 96 samples run the same data, once into a separate output and once in place.
        std::vector<Filter> expected = randomFilters(c.filters, c.count, 7u * static_cast<unsigned>(c.filters + c.count));
        // Copied before anything runs: one set goes through the plain loop, the other through the
        // lanes, from the same input and state.
        std::vector<Filter> lanesRun = expected;
        std::vector<sv_low_pass::Lane> lanes;
        // The lanes point into the vectors of lanesRun, which must not be resized until the
        // results are read. In place, input and output are the same pointer, so each input has to
        // be read before its output is written over it.
        for (Filter& filter : lanesRun)
            lanes.push_back({filter.in.data(), c.inPlace ? filter.in.data() : filter.out.data(), filter.f, filter.q,
                             filter.low, filter.band});
        // The plain loop writes to out even for the cases in place, so its input stays whole and
        // the expected values don't depend on overwriting.
        for (Filter& filter : expected)
            alone(filter, filter.in.data(), c.count);

        sv_low_pass::step(lanes.data(), c.filters, c.count);

        for (size_t k = 0; k < expected.size(); ++k)
        {
            const float* got = c.inPlace ? lanesRun[k].in.data() : lanesRun[k].out.data();
            for (int j = 0; j < c.count; ++j)
                ASSERT_TRUE(sameBits(got[j], expected[k].out[static_cast<size_t>(j)]))
                    << "lane " << k << " sample " << j << ": " << got[j] << " vs " << expected[k].out[static_cast<size_t>(j)];
            // The lanes must also hand back the state after the last sample, or the next block
            // would start wrong.
            EXPECT_TRUE(sameBits(lanes[k].low, expected[k].low)) << "lane " << k;
            EXPECT_TRUE(sameBits(lanes[k].band, expected[k].band)) << "lane " << k;
        }
    }
}

// Lanes of unequal length, filled stretch by stretch in turns, step to what each filter gives alone
// over all its stretches: the state after the last sample, and the outputs of the last stretch.
TEST(SvLowPassBacklog, EachLaneEndsAsItsFilterSteppedBlockByBlock)
{
    struct Case
    {
        int filters;
        std::vector<int> stretches; ///< lengths, taken by the filters in turn
    };
    // In the last case 18 stretches go to 16 filters, so only the first two lanes get a second
    // one: 96 + 96 = 192 and 40 + 96 = 136 samples, while the fifth holds just 13 and the twelfth
    // 2.
    for (const Case& c : {Case{1, {96, 96, 96, 96, 96, 96}}, Case{3, {96, 96, 96, 96, 96, 96, 96}},
                          Case{16, std::vector<int>(16 * 6, 96)}, Case{5, {7, 96, 33, 1, 96, 96, 64, 5, 96}},
                          Case{16, {96, 40, 96, 96, 13, 96, 96, 96, 96, 96, 96, 2, 96, 96, 96, 96, 96, 96}}})
    {
        SCOPED_TRACE(::testing::Message() << c.filters << " filters, " << c.stretches.size() << " stretches");
        std::mt19937 random(static_cast<unsigned>(c.filters * 131 + c.stretches.size()));
        std::uniform_real_distribution<float> signal(-1.0f, 1.0f);
        std::uniform_real_distribution<float> factor(0.001f, 0.9f);
        std::uniform_real_distribution<float> damping(0.0016f, 2.0f);

        sv_low_pass::Backlog backlog(8 * 96);
        std::vector<Filter> filters(static_cast<size_t>(c.filters));
        std::vector<int> lanes;
        std::vector<int> last(filters.size(), 0);
        for (Filter& filter : filters)
        {
            // The two empty braces are the sample vectors, which come first in this struct. The
            // draws in a braced list run left to right, so their order is fixed.
            filter = {{}, {}, factor(random), damping(random), signal(random), signal(random) * 1e-3f};
            lanes.push_back(backlog.take(&filter, filter.f, filter.q, filter.low, filter.band));
            ASSERT_GE(lanes.back(), 0);
        }
        for (size_t s = 0; s < c.stretches.size(); ++s)
        {
            const size_t k = s % filters.size();
            std::vector<float> stretch(static_cast<size_t>(c.stretches[s]));
            for (float& x : stretch)
                x = signal(random);
            // Asked before each append, as a caller would: the lane must still have room for the
            // whole stretch.
            ASSERT_TRUE(backlog.fits(lanes[k], c.stretches[s]));
            backlog.append(lanes[k], stretch.data(), c.stretches[s]);
            filters[k].in.insert(filters[k].in.end(), stretch.begin(), stretch.end());
            last[k] = c.stretches[s];
        }

        std::vector<Settled> settled(filters.size());
        backlog.settle([&](void* owner, float low, float band, const float* lastStretch, int count) {
            // The owner pointer is an element of filters, so subtracting the start of the vector
            // gives back its index, whatever order the lanes are reported in.
            const size_t k = static_cast<size_t>(static_cast<Filter*>(owner) - filters.data());
            settled[k] = {low, band, std::vector<float>(lastStretch, lastStretch + count), settled[k].calls + 1};
        });
        EXPECT_EQ(backlog.used(), 0);

        for (size_t k = 0; k < filters.size(); ++k)
        {
            // The loop writes by index, so the output is sized to the joined stretches first.
            filters[k].out.assign(filters[k].in.size(), 0.0f);
            alone(filters[k], filters[k].in.data(), static_cast<int>(filters[k].in.size()));
            ASSERT_EQ(settled[k].calls, 1) << "filter " << k;
            ASSERT_EQ(settled[k].lastStretch.size(), static_cast<size_t>(last[k])) << "filter " << k;
            // Only the last stretch is handed back, so it is matched with the tail of the outputs.
            // A filter with 103 samples and a last stretch of 96 is compared from sample 7 on.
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
    const std::vector<float> samples(96, 0.25f);
    int owners[sv_low_pass::maxLanes + 1] = {};
    for (int k = 0; k < sv_low_pass::maxLanes; ++k)
        EXPECT_EQ(backlog.take(&owners[k], 0.1f, 1.0f, 0.0f, 0.0f), k);
    EXPECT_EQ(backlog.take(&owners[sv_low_pass::maxLanes], 0.1f, 1.0f, 0.0f, 0.0f), -1);

    EXPECT_TRUE(backlog.fits(3, 192));
    backlog.append(3, samples.data(), 96);
    backlog.append(3, samples.data(), 96);
    // Two blocks of 96 use up the 192 samples of the lane, so not even one more fits.
    EXPECT_FALSE(backlog.fits(3, 1));
    EXPECT_TRUE(backlog.fits(4, 192));
    EXPECT_FALSE(backlog.fits(sv_low_pass::maxLanes, 1)) << "no such lane";

    int settled = 0;
    backlog.settle([&](void*, float, float, const float*, int) { ++settled; });
    // A lane counts as taken from take on, with or without input, and gets its callback.
    EXPECT_EQ(settled, sv_low_pass::maxLanes);
    // Lane 0 is given out again, which shows that settle freed it.
    EXPECT_EQ(backlog.take(&owners[0], 0.1f, 1.0f, 0.0f, 0.0f), 0);
}
