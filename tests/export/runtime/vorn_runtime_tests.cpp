// An exported design played by a host that knows only the binary interface.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/harness/EngineHarness.h"
#include "export/runtime/exported_designs.h"
#include "export/runtime/vorn_host.h"

namespace fs = std::filesystem;
using namespace vorn_host;

namespace
{
// Pins of the "Tone" descriptor: the two outputs, then the six host values.
constexpr int32_t outL = 0;
constexpr int32_t outR = 1;

class VornRuntimeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const ExportedDesigns& designs = exportedDesigns();
        ASSERT_TRUE(designs.error.empty()) << designs.error;
    }
};

/// The tone a design gives: frequency and level of each output over one second.
struct Tone
{
    double frequencyL = 0, frequencyR = 0, levelL = 0, levelR = 0;
};

Tone playTone(const fs::path& bundle, float sampleRate, int32_t blockSize)
{
    Library library(bundle);
    EXPECT_TRUE(library.loaded()) << library.error();
    Instance instance(library.factory(), "Tone", sampleRate, blockSize);
    EXPECT_TRUE(instance.created());
    if (!instance.created())
        return {};
    EXPECT_EQ(instance.open(), 0);
    instance.run(static_cast<int64_t>(sampleRate), {outL, outR});
    const auto& l = instance.outputs[0];
    const auto& r = instance.outputs[1];
    const size_t settled = static_cast<size_t>(sampleRate / 10);
    return {frequency(l, sampleRate), frequency(r, sampleRate), rms(l, settled), rms(r, settled)};
}

/// The level of a lone Oscillator with its defaults in the engine harness over the same second.
double oscillatorLevel(float sampleRate)
{
    namespace p = engine_test::patch;
    engine_test::EngineHarness engine(sampleRate, 64);
    if (!engine.build(p::document(p::modules(p::module("Oscillator", 2) + p::module("Test Recorder", 3)) +
                                  p::lines(p::line(2, 3, 3, 0)))))
        return 0.0;
    engine.open();
    for (int done = 0; done < static_cast<int>(sampleRate); done += 64)
        engine.process(64);
    return rms(engine.module<engine_test::TestRecorder>(3)->samples, static_cast<size_t>(sampleRate / 10));
}
} // namespace

TEST_F(VornRuntimeTest, PlaysTheExportedToneAtFortyEightKilohertzInBlocksOfSixtyFour)
{
    const Tone tone = playTone(exportedDesigns().tone, 48000.0f, 64);
    EXPECT_NEAR(tone.frequencyL, 440.0, 1.0);
    EXPECT_NEAR(tone.frequencyR, 440.0, 1.0);
    const double level = oscillatorLevel(48000.0f);
    EXPECT_GT(level, 0.1);
    EXPECT_NEAR(tone.levelL, level, 0.01 * level);
    EXPECT_NEAR(tone.levelR, level, 0.01 * level);
}

TEST_F(VornRuntimeTest, TheToneDoesNotDependOnTheHostsRateOrBlockSize)
{
    const Tone reference = playTone(exportedDesigns().tone, 48000.0f, 64);
    struct Case
    {
        float rate;
        int32_t block;
    };
    for (const Case c : {Case{44100.0f, 64}, Case{44100.0f, 1}, Case{44100.0f, 37}, Case{44100.0f, 4096}})
    {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, blocks of " << c.block);
        const Tone tone = playTone(exportedDesigns().tone, c.rate, c.block);
        EXPECT_NEAR(tone.frequencyL, 440.0, 1.0);
        EXPECT_NEAR(tone.frequencyR, 440.0, 1.0);
        EXPECT_NEAR(tone.levelL, reference.levelL, 0.01 * reference.levelL);
    }
}
