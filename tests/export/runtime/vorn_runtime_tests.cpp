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

namespace
{
void writeResource(const fs::path& bundle, const char* name, const std::string& bytes)
{
    std::ofstream(bundle / "Contents" / "Resources" / name, std::ios::binary | std::ios::trunc) << bytes;
}

std::string readResource(const fs::path& bundle, const char* name)
{
    std::ifstream in(bundle / "Contents" / "Resources" / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
} // namespace

TEST_F(VornRuntimeTest, AMissingOrDamagedDocumentRefusesTheProcessorAndNothingMore)
{
    struct Case
    {
        const char* what;
        const char* document;
        std::string (*damage)(std::string);
    };
    const Case cases[] = {
        {"no descriptor", "plugin.vorn.xml", nullptr},
        {"no engine patch", "dsp.mv.xml", nullptr},
        {"no parameters document", "parameters.mv.xml", nullptr},
        {"a descriptor cut short", "plugin.vorn.xml", [](std::string t) { return t.substr(0, t.size() / 2); }},
        {"pin ids out of order", "plugin.vorn.xml",
         [](std::string t) { return t.replace(t.find("id=\"1\""), 6, "id=\"7\""); }},
        {"a pin of no kind", "plugin.vorn.xml",
         [](std::string t) { return t.replace(t.find("rate=\"audio\""), 12, "rate=\"never\""); }},
        {"an engine patch left unscrambled", "dsp.mv.xml",
         [](std::string) { return std::string("<Document><DSP/></Document>"); }},
        {"an engine patch cut short", "dsp.mv.xml", [](std::string t) { return t.substr(0, t.size() / 3); }},
        {"a parameters document of another kind", "parameters.mv.xml",
         [](std::string) { return std::string("<Other/>"); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const fs::path bundle = copyBundle(exportedDesigns().tone);
        ASSERT_FALSE(bundle.empty());
        if (c.damage)
            writeResource(bundle, c.document, c.damage(readResource(bundle, c.document)));
        else
            fs::remove(bundle / "Contents" / "Resources" / c.document);

        Library library(bundle);
        ASSERT_TRUE(library.loaded()) << library.error();
        vorn::api::IPluginFactory* factory = library.factory();
        ASSERT_NE(factory, nullptr);
        void* object = reinterpret_cast<void*>(1);
        EXPECT_EQ(factory->createInstance("Tone", 0, &object), -1);
        EXPECT_EQ(object, nullptr);
    }
}

TEST_F(VornRuntimeTest, TheFactoryMakesOnlyTheAudioPartOfItsOwnId)
{
    Library library(copyBundle(exportedDesigns().tone));
    vorn::api::IPluginFactory* factory = library.factory();
    ASSERT_NE(factory, nullptr);
    void* object = nullptr;
    EXPECT_EQ(factory->createInstance("Other", 0, &object), -1);
    EXPECT_EQ(factory->createInstance("Tone", 2, &object), -1);
    EXPECT_EQ(object, nullptr);
    EXPECT_TRUE(Instance(factory, "Tone", 48000.0f, 64).created());
}
