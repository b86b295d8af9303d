/*
 * Builds small patches around the Oscillator module, runs them offline for a counted number of
 * samples, and checks both the recorded output and the module's own state. The single-module tests
 * make an OscillatorRun, assert that it built, then call run(), which returns only the samples
 * recorded during that call. SyncRun instead puts three Oscillators side by side so that their
 * recordings can be compared sample for sample. Defaults of the Oscillator's voltage pins are
 * texts in volts, while signal levels are a tenth of that, so a Pitch of "5" is a level of 0.5. A
 * change of wave table goes through a crossfade, so several checks depend on exactly how many
 * samples have run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <utility>
#include <vector>

#include "modules/osc_tables.h"
#include "modules/osc_test_support.h"
#include "modules/ug_oscillator2.h"
#include "registry/InterfaceObject.h"
#include "registry/UgDatabase.h"

using namespace osc_test;
using engine_test::EngineHarness;
using engine_test::TestRecorder;
using engine_test::TestSource;

namespace
{
constexpr int outPin = ug_oscillator2::PN_AUDIO_OUT;

/// One Oscillator (handle 2) feeding a recorder (handle 3).
struct OscillatorRun : RecordedRun<ug_oscillator2>
{
    // The rate matters beyond pitch: a table's range is expressed as a phase increment, so the
    // same pitch can need another table at another rate.
    explicit OscillatorRun(const Defaults& pinDefaults, float rate = 44100.0f)
        : RecordedRun("Oscillator", outPin, pinDefaults, rate)
    {
    }
};

// The expected sine at a phase counted in cycles, peaking at 0.5 (5 V). Whole cycles drop out, so
// a caller can pass a running total such as (96 + j) times the cycles per sample without wrapping
// it.
float sineAt(double cycles)
{
    return static_cast<float>(0.5 * std::sin(2.0 * std::numbers::pi * cycles));
}
} // namespace

// The fixed-pitch table read, several samples at a time, against the per-sample read it replaced: bit
// for bit over random tables, phases (wrapping too), steps and lengths, for each way the run is read
// (the one the processor takes, the four-wide one, and the eight-wide one where AVX2 is there).
TEST(OscillatorTableRead, ARunReadsWhatSampleBySampleReads)
{
    using Reader = uint32_t (*)(const float*, uint32_t, uint32_t, float*, int) noexcept;
    // The names only label failures, so that a mismatch tells which reader produced it.
    std::vector<std::pair<const char*, Reader>> readers = {{"chosen", &osc_tables::ReadInterpolatedRun},
                                                           {"narrow", &osc_tables::ReadInterpolatedRunNarrow}};
#if defined(__x86_64__)
    // The wide reader uses instructions that the processor may lack, so it joins the list only
    // when the run-time check says they are there.
    if (osc_tables::detail::wideReads)
        readers.emplace_back("wide", &osc_tables::detail::ReadInterpolatedRunWide);
#endif
    for (const auto& [name, read] : readers)
    {
        // Seeded afresh for each reader, so they all face the same tables, phases and steps, and a
        // failing trial number can be reproduced.
        std::mt19937 random(80);
        std::uniform_real_distribution<float> level(-1.0f, 1.0f);
        std::uniform_int_distribution<uint32_t> phase;
        std::vector<float> table(osc_tables::waveSamples);
        // Room for the longest run: count is trial % 200, so at most 199 samples are written.
        std::vector<float> run(200), expected(200);
        for (int trial = 0; trial < 2000; ++trial)
        {
            // Every seventh trial scales the table to 1e-38 at most, below the smallest normal
            // float (about 1.18e-38). The reads then work on subnormal numbers, where a reader
            // that flushed them to zero would differ.
            for (float& sample : table)
                sample = level(random) * (trial % 7 == 0 ? 1e-38f : 1.0f);
            const uint32_t start = phase(random);
            // Every fifth trial steps by anything in the 32-bit range, so the phase wraps often.
            // The others shift the step down by up to 23 bits: trial 23 gives a step below 512,
            // where neighbouring reads mostly fall between the same two table samples.
            const uint32_t step = trial % 5 == 0 ? phase(random) : phase(random) >> (trial % 24);
            // Trial 0 and each 200th after it read nothing, which checks that an empty run returns
            // the start phase unchanged. The other counts cover lengths that leave a remainder
            // after four-wide or eight-wide steps.
            const int count = trial % 200;
            // Unsigned addition wraps modulo 2^32, which is the wrap of the phase itself. After
            // the loop p is start + count * step, the value the run has to hand back for the next
            // run to continue from.
            uint32_t p = start;
            for (int j = 0; j < count; ++j, p += step)
                expected[static_cast<size_t>(j)] = osc_tables::ReadInterpolated(table.data(), p);
            const uint32_t end = read(table.data(), start, step, run.data(), count);
            ASSERT_EQ(end, p) << name << " trial " << trial;
            // The bits are compared, not the values, since a float comparison would accept -0 for
            // +0.
            for (int j = 0; j < count; ++j)
                ASSERT_EQ(std::bit_cast<uint32_t>(run[static_cast<size_t>(j)]),
                          std::bit_cast<uint32_t>(expected[static_cast<size_t>(j)]))
                    << name << " trial " << trial << " sample " << j;
        }
    }
}

TEST(Oscillator, RegistersItsTenPinsInOrder)
{
    linkModules();
    Module_Info* info = CModuleFactory::Instance()->GetById(L"Oscillator");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->legacyNameNumber, 32819);
    EXPECT_EQ(info->legacyGroupNumber, 144);
    EXPECT_EQ(info->flags & 0x100, 0x100);

    struct Pin
    {
        const wchar_t* name;
        EDirection direction;
        EPlugDataType datatype;
    };
    const Pin expected[] = {
        {L"Pitch", DR_IN, DT_AUDIO},
        {L"Pulse Width", DR_IN, DT_AUDIO},
        {L"Waveform", DR_IN, DT_ENUM},
        {L"Audio Out", DR_OUT, DT_AUDIO},
        {L"Sync", DR_IN, DT_AUDIO},
        {L"Phase Mod", DR_IN, DT_AUDIO},
        {L"Freq Scale", DR_IN, DT_ENUM},
        {L"PM Depth", DR_IN, DT_AUDIO},
        {L"Smooth Peaks (Gibbs Effect)", DR_IN, DT_BOOL},
        {L"Sync X-Fade (Anti Alias)", DR_IN, DT_BOOL},
    };
    // Position matters as much as presence: patches address pins by index, and the tests below set
    // Pitch as 0, Waveform as 2 and the sync crossfade as 9.
    for (int i = 0; i < 10; ++i)
    {
        InterfaceObject* pin = info->getPinDescriptionByPosition(i);
        ASSERT_NE(pin, nullptr) << i;
        EXPECT_EQ(pin->GetName(), expected[i].name) << i;
        EXPECT_EQ(pin->GetDirection(), expected[i].direction) << i;
        EXPECT_EQ(pin->GetDatatype(), expected[i].datatype) << i;
    }
    // A null at position 10 shows that the list ends there, so an added pin fails the test as well
    // as a moved one.
    EXPECT_EQ(info->getPinDescriptionByPosition(10), nullptr);
    // The order of the names fixes the enum values that patches store: Sine is 0, Saw 1, Triangle
    // 3, Pulse 4, White Noise 5 and Pink Noise 6. The text is compared exactly, with its uneven
    // spacing.
    EXPECT_EQ(info->getPinDescriptionByPosition(2)->GetEnumList(),
              L"Sine, Saw, Ramp, Triangle, Pulse,White Noise,Pink Noise");
    EXPECT_EQ(info->getPinDescriptionByPosition(6)->GetFlags() & 0x40000, 0x40000);
}

TEST(Oscillator, SawPlaysAtThePitchFromTheTableForItsRange)
{
    OscillatorRun run({{0, "5"}, {2, "1"}});
    ASSERT_TRUE(run.built);
    // 20 blocks are 1,920 samples, a little over 19 cycles of 100.23 samples.
    const std::vector<float> out = run.run(96 * 20);

    // 440 Hz: a cycle of 100.23 samples, so the ramp rises through 0 at 50, 150 ... 1854.
    int crossings = 0;
    // Counts only rises through zero, so the saw's downward jump at the end of each cycle adds
    // nothing.
    for (size_t j = 1; j < out.size(); ++j)
        crossings += out[j - 1] < 0.0f && out[j] >= 0.0f ? 1 : 0;
    EXPECT_EQ(crossings, 19);
    // The increment is the fraction of a cycle per sample scaled to 2^32: 440 / 44100 of it is
    // about 42.85 million. A tolerance of 2 leaves room only for rounding.
    EXPECT_NEAR(run.osc()->FixedIncrement(), 440.0 * twoPow32 / 44100.0, 2.0);

    // After the start-up crossfade the table is the one whose range holds the increment.
    const float* table = run.osc()->ReadingTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table, run.osc()->SelectedTable());
    EXPECT_LE(osc_tables::LowerBound(table), run.osc()->FixedIncrement());
    EXPECT_GE(osc_tables::UpperBound(table), run.osc()->FixedIncrement());
    // The front record is the richest table, the one a waveform starts from, so this shows that
    // the module has moved on to the table for its pitch.
    EXPECT_NE(table, osc_tables::Record(run.osc()->WaveSet(ug_oscillator2::WS_SAW)->front()));
    // The first 40 samples are skipped because the start-up crossfade falls there. The window from
    // 0.45 to 0.53 allows a small overshoot past the saw's 0.5 peak.
    EXPECT_LT(*std::max_element(out.begin() + 40, out.end()), 0.53f);
    EXPECT_GT(*std::max_element(out.begin() + 40, out.end()), 0.45f);
}

struct PitchCase
{
    // Becomes the suffix of the test's name, so it must be unique and use only letters, digits and
    // underscores.
    const char* label;
    int freqScale;
    float pitch;
    double expectedHz; ///< -1: exactly half a cycle per sample
};

class OscillatorPitch : public testing::TestWithParam<PitchCase>
{
};

// Calls the conversion directly with a level, so values such as NaN and infinity can be tried
// without a patch having to carry them.
TEST_P(OscillatorPitch, ConvertsPitchToAPhaseIncrement)
{
    const PitchCase& c = GetParam();
    OscillatorRun run({{6, std::to_string(c.freqScale)}});
    ASSERT_TRUE(run.built);
    // One block lets the Freq Scale default reach the module before the conversion is asked for.
    run.run(96);
    const uint32_t increment = run.osc()->IncrementFromPitch(c.pitch);
    // Half of 2^32 is half a cycle per sample, the Nyquist limit, and is compared exactly because
    // it is a clamp. Other cases are turned back into Hz: at 440 Hz the tolerance is 0.001 +
    // 0.0044, and the fixed 0.001 serves the cases that expect 0.
    if (c.expectedHz < 0)
        EXPECT_EQ(increment, 0x80000000u);
    else
        EXPECT_NEAR(increment * 44100.0 / twoPow32, c.expectedHz, 0.001 + c.expectedHz * 1e-5);
}

// On scale 0 each volt doubles the frequency: 0.6 is 6 V, hence 880 Hz, and 12 V would be 440 *
// 2^7 = 56,320 Hz, so it clamps. At -10 V that rule would still give about 0.013 Hz, so the
// expected 0 is a deliberate stop. Scale 1 is linear: 0.1 is 1 V or 1,000 Hz, and 3.0 would be 30
// kHz, above half the rate. NaN stops the phase on both scales.
INSTANTIATE_TEST_SUITE_P(
    Scales, OscillatorPitch,
    testing::Values(PitchCase{"FiveVoltsIsA440", 0, 0.5f, 440.0}, PitchCase{"SixVolts", 0, 0.6f, 880.0},
                    PitchCase{"MinusTenVoltsStops", 0, -1.0f, 0.0}, PitchCase{"BelowMinusTen", 0, -3.0f, 0.0},
                    PitchCase{"NaNStops", 0, std::numeric_limits<float>::quiet_NaN(), 0.0},
                    PitchCase{"TwelveVoltsIsAboveNyquist", 0, 1.2f, -1},
                    PitchCase{"Infinity", 0, std::numeric_limits<float>::infinity(), -1},
                    PitchCase{"OneVoltPerKilohertz", 1, 0.1f, 1000.0}, PitchCase{"KilohertzNegative", 1, -0.5f, 0.0},
                    PitchCase{"KilohertzAboveNyquist", 1, 3.0f, -1},
                    PitchCase{"KilohertzNaN", 1, std::numeric_limits<float>::quiet_NaN(), 0.0}),
    [](const testing::TestParamInfo<PitchCase>& param) { return std::string(param.param.label); });

TEST(Oscillator, AtMinusTenVoltsOnlyPhaseModulationMovesThePhase)
{
    // 2.5 V of Phase Mod at 10 V of depth: a quarter cycle, so the stopped sine reads -0.5.
    OscillatorRun run({{0, "-10"}, {2, "0"}, {5, "2.5"}, {7, "10"}});
    ASSERT_TRUE(run.built);
    const std::vector<float> out = run.run(96 * 3);
    EXPECT_EQ(run.osc()->FixedIncrement(), 0u);
    // The sine at minus a quarter cycle is -0.5, while a quarter forward would be +0.5. The sign
    // therefore also checks that a positive voltage moves the phase back.
    for (size_t j = 0; j < out.size(); ++j)
        ASSERT_NEAR(out[j], -0.5f, 1e-4f) << j;
}

TEST(Oscillator, AboveTheLastTableSilenceTakesOverAfterATwentySampleCrossfade)
{
    // 20 kHz (0.4535 x rate) is above the sine table's range. The initial values reach the module in
    // pin order: Waveform, then Smooth Peaks each start from the richest table, so the table for the
    // pitch is chosen at the end of the first call and faded in from the next.
    OscillatorRun run({{0, "20"}, {2, "0"}, {6, "1"}});
    ASSERT_TRUE(run.built);
    const std::vector<float> first = run.run(96);
    const std::vector<float> out = run.run(96);
    EXPECT_EQ(run.osc()->ReadingTable(), osc_tables::Record(run.osc()->SilenceTable()));
    // Taken from the module's own increment rather than from 20,000 / 44,100, so rounding of the
    // pitch does not build up as a phase error over the 116 samples compared.
    const double cyclesPerSample = run.osc()->FixedIncrement() / twoPow32;
    for (int j = 0; j < 96; ++j)
        ASSERT_NEAR(first[static_cast<size_t>(j)], sineAt(j * cyclesPerSample), 2e-4f) << j;
    // The old table's share falls in steps of 1/21: 20/21 at j = 0 and 1/21 at j = 19. The new
    // table is silence and adds nothing, so the expected output is the share times the sine, whose
    // phase runs on from the first block.
    for (int j = 0; j < 20; ++j)
    {
        const float sine = sineAt((96 + j) * cyclesPerSample);
        const float oldShare = (20.0f - static_cast<float>(j)) / 21.0f;
        EXPECT_NEAR(out[static_cast<size_t>(j)], oldShare * sine, 2e-4f) << j;
    }
    // Exactly zero, not nearly: once the crossfade is over only the silence table is read.
    for (size_t j = 20; j < out.size(); ++j)
        EXPECT_EQ(out[j], 0.0f) << j;

    // Just below the range the sine plays on.
    OscillatorRun below({{0, "19.5"}, {2, "0"}, {6, "1"}});
    // 19.5 kHz is 0.442 of the rate, against 0.4535 for 20 kHz, so the end of the last table's
    // range lies between the two.
    ASSERT_TRUE(below.built);
    below.run(96);
    const std::vector<float> played = below.run(96);
    EXPECT_GT(*std::max_element(played.begin() + 20, played.end()), 0.45f);
    EXPECT_NE(below.osc()->ReadingTable(), osc_tables::Record(below.osc()->SilenceTable()));
}

TEST(Oscillator, StreamingPitchSwitchesTablesWithACrossfade)
{
    linkModules();
    EngineHarness engine(44100.0f, 96);
    // The source's "0.5" is a raw level, equal to 5 V, whereas the Oscillator's own Pitch default
    // would be written "5".
    ASSERT_TRUE(engine.build(pitchSourcedPatch("Oscillator", outPin, {{2, "1"}}, "0.5")));
    engine.open();
    auto* source = engine.module<TestSource>(sourceHandle);
    auto* osc = engine.module<ug_oscillator2>(moduleHandle);
    // Two blocks, because the table for the pitch is chosen at the end of the first and faded in
    // during the second.
    engine.process(96 * 2);
    const float* at440 = osc->SelectedTable();
    EXPECT_EQ(osc->ReadingTable(), at440);

    source->level = 0.9f; // 7040 Hz
    engine.process(1);
    EXPECT_NE(osc->SelectedTable(), at440);
    EXPECT_EQ(osc->ReadingTable(), at440); // the old table is read until the crossfade ends
    // One sample plus these 19 make 20, the length of the crossfade, and the old table is still
    // the one being read. The next sample completes the switch.
    engine.process(19);
    EXPECT_NE(osc->ReadingTable(), osc->SelectedTable());
    engine.process(1);
    EXPECT_EQ(osc->ReadingTable(), osc->SelectedTable());
    const uint32_t increment = osc->IncrementFromPitch(0.9f);
    EXPECT_LE(osc_tables::LowerBound(osc->ReadingTable()), increment);
    EXPECT_GE(osc_tables::UpperBound(osc->ReadingTable()), increment);
}

TEST(Oscillator, AWaveformChangeDuringACrossfadeReadsTheNewRichestTableUntilItEnds)
{
    OscillatorRun run({{0, "5"}, {2, "0"}});
    ASSERT_TRUE(run.built);
    run.run(96);
    ug_oscillator2* osc = run.osc();
    const auto* triangle = osc->WaveSet(ug_oscillator2::WS_TRIANGLE);
    // The set's front record is the table a waveform change starts from, before one is chosen for
    // the pitch.
    const float* triangleRichest = osc_tables::Record(triangle->front());

    // Stamps the change with the module's current clock, so it applies before the next sample
    // processed. The value must be four bytes, as DT_ENUM is sent here as an int32_t.
    auto setWaveform = [&](int32_t value) {
        osc->SetPinValue(osc->sampleClock, ug_oscillator2::PN_WAVEFORM, DT_ENUM, &value, sizeof value);
    };
    setWaveform(ug_oscillator2::WS_SAW); // crossfades from the saw's richest table into the one for 440 Hz
    run.run(5);
    setWaveform(ug_oscillator2::WS_TRIANGLE);
    run.run(1);
    EXPECT_EQ(osc->ReadingTable(), triangleRichest);
    EXPECT_EQ(osc->SelectedTable(), triangleRichest);
    // The counts add up as 5 + 1 + 13 = 19. One more sample ends the first crossfade, and 20 more
    // end the second, so changing any of them breaks the checks that follow.
    run.run(13); // 19 samples into the first crossfade
    EXPECT_EQ(osc->SelectedTable(), triangleRichest);
    run.run(1); // the first crossfade ends: the proper triangle table is chosen, with a crossfade of its own
    EXPECT_NE(osc->SelectedTable(), triangleRichest);
    EXPECT_EQ(osc->ReadingTable(), triangleRichest);
    run.run(20);
    EXPECT_EQ(osc->ReadingTable(), osc->SelectedTable());
    EXPECT_NE(osc->ReadingTable(), triangleRichest);
}

struct PulseCase
{
    const char* width;
    double highFraction;
};

class OscillatorPulse : public testing::TestWithParam<PulseCase>
{
};

TEST_P(OscillatorPulse, IsHighForTheFirstPartOfEachCycleWithoutDC)
{
    // 55 Hz: 801.8 samples a cycle.
    OscillatorRun run({{0, "2"}, {1, GetParam().width}, {2, "4"}});
    ASSERT_TRUE(run.built);
    // 42 blocks are 4,032 samples. The last 3,207, four cycles, are measured, so the first 825
    // with the start-up crossfade are left out.
    const std::vector<float> out = run.run(96 * 42);
    const auto cycle = static_cast<size_t>(4 * 44100.0 / 55.0); // four whole cycles, near enough
    const std::vector<float> tail(out.end() - static_cast<long>(cycle), out.end());
    const double w = GetParam().highFraction;
    // Halfway between the levels +1.005 x (1 - w) and -1.005 x w.
    const auto high = std::count_if(tail.begin(), tail.end(), [w](float s) { return s > 0.5 - w; });
    double sum = 0;
    for (float s : tail)
        sum += s;
    // The count may be off by 1 % of the samples, about 32 of 3,207, for edges that are not
    // vertical and cycles that are not whole.
    EXPECT_NEAR(static_cast<double>(high) / static_cast<double>(tail.size()), w, 0.01);
    // Zero mean follows from the two levels: with w = 0.25 the pulse is about 0.754 for a quarter
    // of the cycle and -0.251 for the rest, which cancel.
    EXPECT_NEAR(sum / static_cast<double>(tail.size()), 0.0, 0.01);
    EXPECT_NEAR(*std::max_element(tail.begin(), tail.end()), 1.005 * (1 - w), 0.12); // a narrow pulse rings less
}

// The high part is 0.5 - 0.05 per volt: 5 V gives 0.25 and -5 V gives 0.75. At 10 V that would be
// 0 and at -10 V it would be 1, a constant level, so the width is held to 0.005 and 0.995.
INSTANTIATE_TEST_SUITE_P(Widths, OscillatorPulse,
                         testing::Values(PulseCase{"0", 0.5}, PulseCase{"5", 0.25}, PulseCase{"-5", 0.75},
                                         PulseCase{"10", 0.005}, PulseCase{"-10", 0.995}));

namespace
{
/// Three Oscillators at 440 Hz: A synced with the anti-alias crossfade, B synced without it, C free.
struct SyncRun
{
    // Handles 2, 3 and 4 keep the meaning they have in the shared patches. The additional modules
    // start from 5, as two modules may not share a handle.
    static constexpr int a = 2, b = 5, c = 6;
    static constexpr int recorderA = 3, recorderB = 7, recorderC = 8;

    explicit SyncRun(const char* waveform = "0") : engine(44100.0f, 96)
    {
        linkModules();
        const Defaults sine = {{0, "5"}, {2, waveform}};
        // B differs from A only in pin 9, the sync crossfade, so any difference between their
        // recordings comes from it.
        Defaults noFade = sine;
        noFade.emplace_back(9, "0");
        // One source drives both Sync pins, so A and B cross at the same sample. It starts at
        // -0.1, below zero, so that the later step to 0.1 is a rising crossing.
        built = engine.build(p::document(
            p::modules(p::module("Oscillator", a, defaults(sine)) + p::module("Oscillator", b, defaults(noFade)) +
                       p::module("Oscillator", c, defaults(sine)) + p::module("Test Recorder", recorderA) +
                       p::module("Test Recorder", recorderB) + p::module("Test Recorder", recorderC) +
                       p::module("Test Source", sourceHandle, defaults({{1, "-0.1"}}))) +
            p::lines(p::line(a, outPin, recorderA, 0) + p::line(b, outPin, recorderB, 0) +
                     p::line(c, outPin, recorderC, 0) + p::line(sourceHandle, 0, a, ug_oscillator2::PN_SYNC) +
                     p::line(sourceHandle, 0, b, ug_oscillator2::PN_SYNC))));
        if (built)
            engine.open();
    }
    // Refers to the recorder's own vector, so fetch it after the last process() call whose samples
    // are needed.
    const std::vector<float>& samples(int recorder) { return engine.module<TestRecorder>(recorder)->samples; }

    EngineHarness engine;
    bool built = false;
};
} // namespace

TEST(OscillatorSync, ARisingCrossingResetsThePhaseToThePartOfASampleSinceIt)
{
    SyncRun run;
    ASSERT_TRUE(run.built);
    run.engine.process(96);
    run.engine.module<TestSource>(sourceHandle)->level = 0.1f; // crosses at sample 0 of the next block
    run.engine.process(96);

    const std::vector<float>& b = run.samples(SyncRun::recorderB);
    const std::vector<float>& c = run.samples(SyncRun::recorderC);
    ASSERT_EQ(b.size(), 192u);
    // Until the crossing the synced and free Oscillators must agree, which shows that a connected
    // but quiet Sync pin changes nothing.
    for (int j = 0; j < 96; ++j)
        ASSERT_FLOAT_EQ(b[static_cast<size_t>(j)], c[static_cast<size_t>(j)]) << j;

    // prev = -0.1 (the last sample of the block before), cur = 0.1: half a sample since the crossing.
    const double cyclesPerSample = 440.0 / 44100.0;
    // The part of a sample since the crossing is 0.1 / (0.1 + 0.1) = 0.5, so the first sample
    // after the reset is half a step into the cycle, not at phase 0.
    for (int j = 0; j < 96; ++j)
        EXPECT_NEAR(b[96 + static_cast<size_t>(j)], sineAt((j + 0.5) * cyclesPerSample), 2e-4f) << j;
}

class OscillatorSyncCrossfade : public testing::TestWithParam<const char*>
{
};

TEST_P(OscillatorSyncCrossfade, BlendsTheUnresetSignalOutOverFourSamples)
{
    // The sync comes at sample 0 of the second block, where the saw's table crossfade also starts:
    // the trial render of the unreset signal must not advance that crossfade.
    SyncRun run(GetParam());
    ASSERT_TRUE(run.built);
    run.engine.process(96);
    run.engine.module<TestSource>(sourceHandle)->level = 0.1f;
    run.engine.process(96);

    const std::vector<float>& a = run.samples(SyncRun::recorderA);
    const std::vector<float>& reset = run.samples(SyncRun::recorderB);
    const std::vector<float>& unreset = run.samples(SyncRun::recorderC);
    // The unreset signal's shares fall by a fifth per sample. At j = 0 the output is 0.2 of the
    // reset signal (B) plus 0.8 of the unreset one (C), and after four samples A equals B.
    const float shares[] = {0.8f, 0.6f, 0.4f, 0.2f};
    for (size_t j = 0; j < 4; ++j)
    {
        const float w = shares[j];
        EXPECT_NEAR(a[96 + j], (1 - w) * reset[96 + j] + w * unreset[96 + j], 1e-5f) << j;
    }
    for (size_t j = 100; j < 192; ++j)
        ASSERT_FLOAT_EQ(a[j], reset[j]) << j;
    // A renders additional samples for the blend, so its table state could run ahead of B's. Equal
    // reading tables, with the crossfade finished, show that it did not.
    auto* synced = run.engine.module<ug_oscillator2>(SyncRun::a);
    EXPECT_EQ(synced->ReadingTable(), run.engine.module<ug_oscillator2>(SyncRun::b)->ReadingTable());
    EXPECT_EQ(synced->ReadingTable(), synced->SelectedTable());
}

INSTANTIATE_TEST_SUITE_P(Waveforms, OscillatorSyncCrossfade, testing::Values("0", "1"));

TEST(Oscillator, WhiteNoiseIsALinearCongruentialSequenceSeededWithTheHandle)
{
    OscillatorRun run({{2, "5"}});
    ASSERT_TRUE(run.built);
    const std::vector<float> out = run.run(96);
    uint32_t s = moduleHandle;
    for (size_t j = 0; j < out.size(); ++j)
    {
        // The multiplication wraps modulo 2^32. The low 23 bits become the mantissa of a float
        // from 1 up to 2, and subtracting 1.5 centres it on 0. With seed 2 the first s is
        // 1,017,233,273, whose low bits are 2,211,705, giving about 1.26366 - 1.5 = -0.23634.
        s = s * 1664525u + 1013904223u;
        ASSERT_EQ(out[j], std::bit_cast<float>(0x3F800000u | (s & 0x7FFFFFu)) - 1.5f) << j;
    }
}

TEST(Oscillator, PinkNoiseIsLowPassedWhiteNoise)
{
    // Energy of the sample-to-sample change over the energy of the signal, which is 2 * (1 - r)
    // for a correlation r between neighbours. Unrelated samples give 2, and low-passing raises r
    // and so lowers the figure. Silence would give 0 / 0, a NaN that fails the checks below.
    auto roughness = [](const std::vector<float>& x) {
        double level = 0, change = 0;
        for (size_t j = 1; j < x.size(); ++j)
        {
            level += x[j] * x[j];
            change += (x[j] - x[j - 1]) * (x[j] - x[j - 1]);
        }
        return change / level;
    };
    OscillatorRun white({{2, "5"}});
    OscillatorRun pink({{2, "6"}});
    ASSERT_TRUE(white.built && pink.built);
    const std::vector<float> w = white.run(96 * 40);
    const std::vector<float> k = pink.run(96 * 40);
    EXPECT_NEAR(roughness(w), 2.0, 0.2); // uncorrelated samples
    EXPECT_LT(roughness(k), 0.5 * roughness(w));
    EXPECT_LT(*std::max_element(k.begin(), k.end()), 1.5f);
}

TEST(Oscillator, ASecondOscillatorAtTheSameRateCollectsTheTablesTheFirstBuilt)
{
    // A rate no other test uses, so that the first Oscillator builds the tables.
    constexpr float rate = 22222.0f;
    linkModules();
    EngineHarness engine(rate, 96);
    ASSERT_TRUE(engine.build(p::document(p::modules(p::module("Oscillator", 2) + p::module("Oscillator", 3)))));
    engine.open();
    auto* first = engine.module<ug_oscillator2>(2);
    auto* second = engine.module<ug_oscillator2>(3);
    ASSERT_TRUE(first && second);
    // A negative rate in a record marks a table that was found rather than built. Swapping keeps
    // the checks independent of the order in which the engine opens the two modules.
    if (first->WaveSet(ug_oscillator2::WS_SINE)->front().sampleRate < 0)
        std::swap(first, second); // whichever opened first built them

    LookupTable* sine = nullptr;
    // Looks the sine table up by its shared name, outside either module, to show that it is
    // registered and filled.
    RequestSharedLookup(nullptr, L"MvOsc2Wave0H0G1", &sine, static_cast<int>(rate), 0, false, false,
                        SLS_ALL_MODULES);
    ASSERT_NE(sine, nullptr);
    EXPECT_TRUE(sine->IsFilled());

    for (const int waveform : {ug_oscillator2::WS_SINE, ug_oscillator2::WS_SAW, ug_oscillator2::WS_TRIANGLE})
    {
        const auto& built = *first->WaveSet(waveform);
        const auto& found = *second->WaveSet(waveform);
        ASSERT_EQ(found.size(), built.size()) << waveform;
        ASSERT_FALSE(built.empty());
        for (size_t k = 0; k < built.size(); ++k)
        {
            // Equal pointers, not equal contents: the second Oscillator must use the same memory
            // instead of a copy.
            EXPECT_EQ(found[k].table, built[k].table) << waveform << " " << k;
            EXPECT_FLOAT_EQ(built[k].sampleRate, rate) << waveform << " " << k;
            EXPECT_FLOAT_EQ(found[k].sampleRate, -1.0f) << waveform << " " << k;
        }
    }
    EXPECT_EQ(first->WaveSet(ug_oscillator2::WS_SINE)->front().table, sine);
    EXPECT_EQ(second->SilenceTable().table, first->SilenceTable().table);
}
