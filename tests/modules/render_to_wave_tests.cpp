// The whole road of a rendered sound: an Oscillator into a Wave Recorder, run by
// the engine runtime behind the null driver as fast as possible until the
// recorder's time limit ends the run, and the file read back.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>

#include "engine/IO_None.h"
#include "engine/MessageIds.h"
#include "engine/SynthRuntime_editor.h"
#include "engine/runtime/RuntimeTestSupport.h"
#include "modules/wav_file.h"
#include "registry/ModuleAnchors.h"
#include "module_test_support.h"

namespace
{
namespace fs = std::filesystem;

std::string oscillatorIntoRecorder(const std::string& file, const std::string& waveform, const std::string& seconds)
{
    return R"(<Document><DSP><Module Type="Container" Id="1"><Modules>
  <Module Type="Oscillator" Id="2"><Plugs><Plug Idx="2" Default=")" + waveform + R"("/></Plugs></Module>
  <Module Type="Wave Recorder" Id="3"><Plugs>
    <Plug Idx="2" Default=")" + file + R"("/>
    <Plug Idx="3" Default="1"/>
    <Plug Idx="4" Default=")" + seconds + R"("/>
  </Plugs></Module>
</Modules><Lines><Line From="2" FromPin="3" To="3" ToPin="0"/></Lines></Module></DSP></Document>)";
}

/// Runs the patch to its end behind IO_None, rendering as fast as possible. [test thread]
bool renderToTheEnd(const std::string& patchText, int sampleRate)
{
    modules_test::registerModuleKinds();
    runtime_test::registerRuntimeTestModules();

    runtime_test::FakeApplication application;
    SynthRuntime_editor runtime(&application);
    application.setRuntime(&runtime);

    IO_None driver;
    driver.MakeDriverList();
    driver.setSampleRate(sampleRate);
    driver.setRealTime(false); // what the application sets for a patch with a Wave Recorder

    runtime.setPendingPatch(runtime_test::parsePatch(patchText));
    runtime.Init(&driver, L"<none>", 0, LatencyNone);
    if (!runtime.prepareToPlay())
        return false;
    runtime.StartBackgroundProcessing();
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (application.count(engine_messages::done) == 0 && std::chrono::steady_clock::now() < giveUp)
    {
        runtime.serviceQueues();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    runtime.OnSynthThreadExit();
    return application.count(engine_messages::done) == 1;
}

class RenderToWave : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder_ = fs::temp_directory_path() / ("render_to_wave_" + std::to_string(::getpid()));
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path folder_;
};

TEST_F(RenderToWave, AnOscillatorRecordedAsFastAsPossibleGivesTheFileItShould)
{
    const fs::path file = folder_ / "sine.wav";
    ASSERT_TRUE(renderToTheEnd(oscillatorIntoRecorder(file.string(), "0", "0.5"), 44100));

    WavFile wave(file, 2, 0);
    EXPECT_EQ(wave.sampleRate(), 44100.0);
    EXPECT_EQ(wave.numChannels(), 1u);
    EXPECT_EQ(wave.numFrames(), 22049); // the time limit's last sample ends the run unrecorded

    // A 440 Hz sine (5 V of pitch) at +-5 V: 220 rising zero crossings in half a second.
    int rising = 0;
    float peak = 0.0f;
    const auto& samples = wave.samples();
    for (size_t i = 1; i < static_cast<size_t>(wave.numFrames()); ++i)
    {
        rising += samples[i - 1] < 0.0f && samples[i] >= 0.0f;
        peak = std::max(peak, std::fabs(samples[i]));
    }
    EXPECT_NEAR(rising, 220, 1);
    EXPECT_NEAR(peak, 0.5f, 0.01f);
}
} // namespace

namespace
{
/// A 440 Hz sine through one module (its input pin 0, output `moduleOutPin`) into a 32-bit Wave Recorder.
std::string sineThrough(const std::string& file, const std::string& module, int moduleOutPin)
{
    return R"(<Document><DSP><Module Type="Container" Id="1"><Modules>
  <Module Type="Oscillator" Id="2"><Plugs><Plug Idx="2" Default="0"/></Plugs></Module>
  <Module Type=")" + module + R"(" Id="4"/>
  <Module Type="Wave Recorder" Id="3"><Plugs>
    <Plug Idx="2" Default=")" + file + R"("/>
    <Plug Idx="3" Default="1"/>
    <Plug Idx="4" Default="0.5"/>
  </Plugs></Module>
</Modules><Lines><Line From="2" FromPin="3" To="4" ToPin="0"/><Line From="4" FromPin=")" +
           std::to_string(moduleOutPin) + R"(" To="3" ToPin="0"/></Lines></Module></DSP></Document>)";
}
} // namespace

TEST_F(RenderToWave, FiltersAndTheVcaShapeARenderedSineAsTheirResponsesSay)
{
    const double w = 6.283185307179586 * 440.0 / 44100.0;
    const double a = std::exp(-w); // the one-pole's pole at a 440 Hz cutoff
    const double onePole = (1.0 - a) / std::sqrt(1.0 - 2.0 * a * std::cos(w) + a * a);
    struct Case
    {
        const char* module;
        int outPin;
        double gain;
    };
    const Case cases[] = {
        {"All Pass", 3, 1.0},
        {"1 Pole LP", 2, onePole},
        {"VCA", 2, 1.0 - (1.0 - std::exp(-0.6)) * 1.0523957},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.module);
        const fs::path file = folder_ / "filtered.wav";
        ASSERT_TRUE(renderToTheEnd(sineThrough(file.string(), c.module, c.outPin), 44100));
        WavFile wave(file, 2, 0);
        const auto& samples = wave.samples();
        ASSERT_GT(wave.numFrames(), 20000);
        float peak = 0.0f;
        for (size_t i = 11025; i < static_cast<size_t>(wave.numFrames()); ++i) // past the transients
            peak = std::max(peak, std::fabs(samples[i]));
        EXPECT_NEAR(peak, 0.5 * c.gain, 0.005);
    }
}
