/*
 * Checks the tables an oscillator reads: volts to hertz, pitch to phase step, and sets of waves
 * with a limited number of harmonics. Except for the tops and the names, they are asked for
 * through a module attached to an engine at a chosen rate. Steps and bounds are 32-bit phase
 * increments with 2^32 as one cycle, so increment x rate / 2^32 is the frequency in hertz. A wave
 * set runs from the richest table to the poorest, and its bounds decide which table serves an
 * increment. Tables are shared between users, which is why many checks compare pointers and not
 * contents.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "modules/osc_tables.h"
#include "modules/osc_test_support.h"
#include "modules/ug_oscillator2.h"

using namespace osc_tables;

namespace
{
/// A module with a master at `rate`, through which the tables are asked for.
struct TableUser
{
    explicit TableUser(float rate) : engine(rate) { module.audioMaster = &engine.master(); }
    // Detaches the module before its own destructor runs. As the later member it is destroyed
    // first, while the engine still exists.
    ~TableUser() { module.audioMaster = nullptr; }

    engine_test::EngineHarness engine;
    ug_oscillator2 module;
};

std::vector<uint32_t> upperBounds(const std::vector<SharedOscWaveTable>& set)
{
    std::vector<uint32_t> bounds;
    for (const auto& handle : set)
        bounds.push_back(UpperBound(Record(handle)));
    return bounds;
}

// The largest absolute sample, so an overshoot counts on either side of zero.
float peak(const float* record)
{
    const float* samples = Samples(record);
    float most = 0.0f;
    for (int s = 0; s < waveSamples; ++s)
        most = std::max(most, std::fabs(samples[s]));
    return most;
}
} // namespace

TEST(OscTables, VoltToHzHoldsFortyEightEntriesPerVoltCappedAtFiftyFivePercentOfTheRate)
{
    TableUser user(44100.0f);
    ULookup* table = nullptr;
    InitVoltToHzTable(&user.module, table);
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(table->IsFilled());
    // 22 V x 48 entries make indices 0 to 1056 for -10 V to +12 V, and there is one more entry
    // after them.
    EXPECT_EQ(table->GetSize(), 1058);
    const float* hz = table->GetData();
    // The index is (volts + 10) x 48, so +5 V is 15 x 48 = 720, and 48 entries more double the
    // frequency.
    EXPECT_FLOAT_EQ(hz[720], 440.0f);                          // +5 V
    EXPECT_FLOAT_EQ(hz[768], 880.0f);                          // +6 V
    EXPECT_FLOAT_EQ(hz[0], static_cast<float>(440.0 / 32768)); // -10 V
    for (int j = 0; j < 1058; ++j)
    {
        const double uncapped = 440.0 * std::pow(2.0, j * 22.0 / 1056.0 - 15.0);
        // The cap is 0.55 x 44100 = 24255 Hz. It first applies at entry 998, a little under +10.8
        // V; entries below it are not checked by this loop.
        if (uncapped > 24255.0)
        {
            EXPECT_FLOAT_EQ(hz[j], 24255.0f) << j;
        }
    }
    EXPECT_FLOAT_EQ(hz[1057], 24255.0f);

    TableUser other(48000.0f);
    ULookup* at48 = nullptr;
    InitVoltToHzTable(&other.module, at48);
    ASSERT_NE(at48, nullptr);
    // The cap depends on the rate, so each rate needs a table of its own; here it is 0.55 x 48000
    // = 26400 Hz.
    EXPECT_NE(at48, table);
    EXPECT_FLOAT_EQ(at48->GetData()[1056], 26400.0f);
}

TEST(OscTables, PitchLookupSpansTheOctaveFrom3520To7040Hz)
{
    TableUser user(44100.0f);
    ULookup_Integer* table = nullptr;
    InitPitchTable(&user.module, table);
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(table->IsFilled());
    // 512 steps for the octave, the entry that closes it at 512, and one more beyond.
    EXPECT_EQ(table->GetSize(), 514);
    const int32_t* steps = table->GetData();
    const double hzPerStep = 44100.0 / 4294967296.0;
    EXPECT_NEAR(steps[0] * hzPerStep, 3520.0, 0.01);
    // Half the octave's entries give half an octave, a factor of root two: the spacing is even in
    // pitch, not in hertz.
    EXPECT_NEAR(steps[256] * hzPerStep, 3520.0 * std::sqrt(2.0), 0.01);
    EXPECT_NEAR(steps[512] * hzPerStep, 7040.0, 0.01);
    EXPECT_TRUE(std::is_sorted(steps, steps + 514));
    EXPECT_GT(steps[513], steps[512]);
}

TEST(OscTables, PitchLookupAtALowRateStopsAtTheLargestStep)
{
    TableUser user(4000.0f); // 7040 Hz is far above this rate: no overflowing conversion
    ULookup_Integer* table = nullptr;
    InitPitchTable(&user.module, table);
    ASSERT_NE(table, nullptr);
    // 7040 / 4000 is 1.76 cycles per sample, or about 7.6 x 10^9 as a step, far beyond the
    // 2147483647 that an int32_t holds.
    EXPECT_EQ(table->GetData()[513], INT32_MAX);
}

struct TopsCase
{
    osc_waveform2 kind;
    std::vector<int> topHarmonics;
};

class OscTableTops : public testing::TestWithParam<TopsCase>
{
};

// A top is the first harmonic of the wave at or above root two times the one before. For the saw 5
// x 1.414 = 7.07 gives 8; the triangle has only odd harmonics, so the same 7.07 gives 9. The
// richest table stops at the wave's last harmonic, 256 or 255.
TEST_P(OscTableTops, EachTableReachesRootTwoTimesTheLastTop)
{
    const std::vector<int> harmonics = Harmonics(GetParam().kind);
    std::vector<int> tops;
    // TableTops returns indices into the harmonics, poorest table first, the reverse of the order
    // in a filled set.
    for (const int index : TableTops(GetParam().kind))
        tops.push_back(harmonics[static_cast<size_t>(index)]);
    EXPECT_EQ(tops, GetParam().topHarmonics);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, OscTableTops,
    testing::Values(TopsCase{OWF_SAW, {1, 2, 3, 5, 8, 12, 17, 25, 36, 51, 73, 104, 148, 210, 256}},
                    TopsCase{OWF_TRIANGLE, {1, 3, 5, 9, 13, 19, 27, 39, 57, 81, 115, 163, 231, 255}},
                    TopsCase{OWF_SINE, {1}}, TopsCase{OWF_COSINE, {1}}));

// The sample rate is not part of the name.
TEST(OscTables, NamesCarryKindIndexAndSmoothing)
{
    EXPECT_EQ(WaveTableName(OWF_SAW, 0, true), L"MvOsc2Wave2H0G1");
    EXPECT_EQ(WaveTableName(OWF_TRIANGLE, 13, false), L"MvOsc2Wave5H13G0");
    EXPECT_EQ(WaveTableName(OWF_COSINE, 0, true), L"MvOsc2Wave1H0G1");
}

TEST(OscTables, SawSetBoundsHandOverBetweenNeighbours)
{
    TableUser user(44100.0f);
    std::vector<SharedOscWaveTable> saw;
    FillWaveTable(&user.module, 44100.0f, saw, OWF_SAW, true);
    ASSERT_EQ(saw.size(), 15u);

    const float* richest = Record(saw.front());
    EXPECT_EQ(UpperBound(richest), 7473400u); // trunc(2^31 x 2^(-1/6) / 256)
    // At 76.7 Hz the 256th harmonic lies at about 19640 Hz, which is 0.89 of half the sample rate.
    EXPECT_NEAR(UpperBound(richest) * 44100.0 / 4294967296.0, 76.7, 0.05);
    EXPECT_EQ(LowerBound(richest), 0u);
    EXPECT_EQ(SelectThreshold(richest), 0u);
    // The poorest table holds the fundamental alone, so it reaches as high as the sine table.
    EXPECT_EQ(UpperBound(Record(saw.back())), sineUpperBound);
    EXPECT_EQ(sineUpperBound, static_cast<uint32_t>(2147483648.0 * 0.8908987181403393));

    for (size_t k = 1; k < saw.size(); ++k)
    {
        const float* record = Record(saw[k]);
        const uint32_t richerUpper = UpperBound(Record(saw[k - 1]));
        // A table is chosen from the increment where its richer neighbour ends, but its own lower
        // bound lies a little below that. In this overlap both tables are valid, so a pitch
        // wavering around the border need not change tables each time.
        EXPECT_EQ(SelectThreshold(record), richerUpper) << k;
        EXPECT_NEAR(LowerBound(record), richerUpper * handBackRatio, 1.0) << k;
        EXPECT_LT(LowerBound(record), SelectThreshold(record)) << k;
        EXPECT_GT(UpperBound(record), richerUpper) << k;
    }

    // Kind 2 is a rising ramp of about +-0.503; the guard samples repeat the first two.
    const float* samples = Samples(richest);
    EXPECT_FLOAT_EQ(samples[0], 0.0f);
    EXPECT_LT(samples[8], -0.4f);
    EXPECT_GT(samples[504], 0.4f);
    EXPECT_NEAR(samples[512], samples[0], 1e-6f);
    EXPECT_NEAR(samples[513], samples[1], 1e-6f);
    // The fundamental alone: -0.32 sin.
    EXPECT_NEAR(Samples(Record(saw.back()))[128], -0.32f, 1e-6f);
}

TEST(OscTables, SmoothingRollsOffTheOvershootOfTheRichTables)
{
    TableUser user(44100.0f);
    std::vector<SharedOscWaveTable> smooth, plain;
    FillWaveTable(&user.module, 44100.0f, smooth, OWF_SAW, true);
    FillWaveTable(&user.module, 44100.0f, plain, OWF_SAW, false);
    ASSERT_EQ(plain.size(), 15u);
    EXPECT_NE(smooth.front().table, plain.front().table);
    // The bounds follow from the harmonics alone; smoothing changes their strengths, not their
    // number.
    EXPECT_EQ(upperBounds(smooth), upperBounds(plain));
    EXPECT_GT(peak(Record(plain.front())), 0.54f);  // Gibbs overshoot of 256 harmonics
    EXPECT_LT(peak(Record(smooth.front())), 0.52f);
}

TEST(OscTables, TriangleAndSineSets)
{
    TableUser user(44100.0f);
    std::vector<SharedOscWaveTable> triangle, sine;
    FillWaveTable(&user.module, 44100.0f, triangle, OWF_TRIANGLE, false);
    FillWaveTable(&user.module, 44100.0f, sine, OWF_SINE, true);
    ASSERT_EQ(triangle.size(), 14u);
    EXPECT_NEAR(Samples(Record(triangle.front()))[128], 0.499f, 0.001f); // the peak at a quarter cycle
    EXPECT_EQ(UpperBound(Record(triangle.front())), static_cast<uint32_t>(2147483648.0 / 255 * nyquistMargin));

    ASSERT_EQ(sine.size(), 1u);
    const float* record = Record(sine.front());
    EXPECT_EQ(LowerBound(record), 0u);
    EXPECT_EQ(SelectThreshold(record), 0u);
    EXPECT_EQ(UpperBound(record), 1913190429u);
    EXPECT_FLOAT_EQ(Samples(record)[128], 0.5f);
    // An eighth of a cycle, where the sine is root one half.
    EXPECT_NEAR(Samples(record)[64], 0.5f * std::sqrt(0.5f), 1e-6f);
}

TEST(OscTables, ASecondUserCollectsTheTablesTheFirstBuilt)
{
    // A rate no other test uses, so that this user is the first.
    TableUser user(12345.0f);
    std::vector<SharedOscWaveTable> first, second;
    FillWaveTable(&user.module, 12345.0f, first, OWF_SAW, false);
    ASSERT_EQ(first.size(), 15u);
    for (const auto& handle : first)
        EXPECT_FLOAT_EQ(handle.sampleRate, 12345.0f);

    FillWaveTable(&user.module, 12345.0f, second, OWF_SAW, false);
    ASSERT_EQ(second.size(), first.size());
    for (size_t k = 0; k < first.size(); ++k)
    {
        EXPECT_EQ(second[k].table, first[k].table) << k;
        // Only the call that built a table finds the rate in its handle; -1 marks one that was
        // already there.
        EXPECT_FLOAT_EQ(second[k].sampleRate, -1.0f) << k;
    }

    // Another rate gets tables of its own.
    std::vector<SharedOscWaveTable> otherRate;
    FillWaveTable(&user.module, 12346.0f, otherRate, OWF_SAW, false);
    ASSERT_EQ(otherRate.size(), 15u);
    EXPECT_NE(otherRate.front().table, first.front().table);
}

TEST(OscTables, SelectionStepsToThePoorestTableWhoseThresholdIsReached)
{
    TableUser user(44100.0f);
    std::vector<SharedOscWaveTable> saw, sine;
    SharedOscWaveTable silence;
    FillWaveTable(&user.module, 44100.0f, saw, OWF_SAW, true);
    FillWaveTable(&user.module, 44100.0f, sine, OWF_SINE, true);
    InitSilenceTable(&user.module, silence, sine.front());
    const float* silent = Record(silence);
    ASSERT_NE(silent, nullptr);

    const auto upper = upperBounds(saw);
    struct Case
    {
        uint32_t increment;
        const float* expected;
    };
    // An increment equal to upper[0] already belongs to table 1, whose threshold it is. The last
    // table has no poorer neighbour, so it still serves upper[14] itself, and silence starts one
    // above. 0x80000000 is half a cycle per sample, half the sample rate.
    for (const Case c : {Case{0, Record(saw[0])}, Case{upper[0] - 1, Record(saw[0])}, Case{upper[0], Record(saw[1])},
                         Case{upper[6], Record(saw[7])}, Case{upper[13] - 1, Record(saw[13])},
                         Case{upper[14], Record(saw[14])}, Case{upper[14] + 1, silent},
                         Case{0x80000000u, silent}})
    {
        EXPECT_EQ(SelectWaveTable(saw, silent, c.increment), c.expected) << c.increment;
    }
    EXPECT_EQ(SelectWaveTable(sine, silent, sineUpperBound), Record(sine.front()));
    EXPECT_EQ(SelectWaveTable(sine, silent, sineUpperBound + 1), silent);
    // An empty set gives null even though a silent record was passed in.
    EXPECT_EQ(SelectWaveTable({}, silent, 0), nullptr);
}

TEST(OscTables, SilenceStartsWhereTheSineTableEnds)
{
    TableUser user(44100.0f);
    std::vector<SharedOscWaveTable> sine;
    SharedOscWaveTable silence;
    FillWaveTable(&user.module, 44100.0f, sine, OWF_SINE, true);
    InitSilenceTable(&user.module, silence, sine.front());
    const float* record = Record(silence);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(LowerBound(record), sineUpperBound);
    EXPECT_EQ(SelectThreshold(record), sineUpperBound);
    // The largest 32-bit value, so no increment lies above the silent table.
    EXPECT_EQ(UpperBound(record), 0xFFFFFFFFu);
    EXPECT_TRUE(std::all_of(Samples(record), Samples(record) + waveSamples, [](float s) { return s == 0.0f; }));

    // Rate-independent: a module at another rate finds the same table.
    TableUser other(96000.0f);
    SharedOscWaveTable again;
    InitSilenceTable(&other.module, again, sine.front());
    EXPECT_EQ(again.table, silence.table);
}
