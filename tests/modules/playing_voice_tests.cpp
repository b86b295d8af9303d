// A playing voice from end to end: a recorded MIDI stream through "MIDI In",
// the MIDI-CV redirect and "Midi to CV" into an Oscillator through an
// ADSR-driven VCA, rendered behind the null driver into a Wave Recorder file.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <string>

#include "engine/IO_None.h"
#include "engine/MessageIds.h"
#include "engine/SynthRuntime_editor.h"
#include "engine/runtime/ReplayMidiDriver.h"
#include "engine/runtime/RuntimeTestSupport.h"
#include "module_test_support.h"
#include "modules/wav_file.h"
#include "sdk/InstallSdkServices.h"

namespace
{
namespace fs = std::filesystem;
using runtime_test::ReplayMidiDriver;

constexpr int rate = 44100;

// The note source asks for soft stealing: the container's own mode comes from the document.

// Two overlapping notes: A 440 Hz from 100 to 600 ms, A 880 Hz from 300 to 700 ms.
constexpr const char* twoNotes = "100 90 45 64\n300 90 51 64\n600 80 45 00\n700 80 51 00\n";

/// A note source's module type and its plug defaults.
struct NoteSource
{
    const char* type;
    const char* plugs;
    const char* patchManager; // the container's own settings
};

std::string voicePatch(const NoteSource& voiceSource, const std::string& file)
{
    return R"(<Document><DSP><Module Type="Container" Id="1"><Modules>
  <Module Type="MIDI In" Id="2"/>
  <Module Type=")" + std::string(voiceSource.type) + R"(" Id="3"><Plugs>)" + voiceSource.plugs + R"(</Plugs></Module>
  <Module Type="Oscillator" Id="4"><Plugs><Plug Idx="2" Default="0"/></Plugs></Module>
  <Module Type="ADSR" Id="5"/>
  <Module Type="VCA" Id="6"><Plugs><Plug Idx="3" Default="2"/></Plugs></Module>
  <Module Type="Wave Recorder" Id="7"><Plugs>
    <Plug Idx="2" Default=")" + file + R"("/>
    <Plug Idx="3" Default="1"/>
    <Plug Idx="4" Default="1.2"/>
  </Plugs></Module>
</Modules><Lines>
  <Line From="2" FromPin="0" To="3" ToPin="0"/>
  <Line From="3" FromPin="4" To="4" ToPin="0"/>
  <Line From="3" FromPin="3" To="5" ToPin="0"/>
  <Line From="4" FromPin="3" To="6" ToPin="0"/>
  <Line From="5" FromPin="6" To="6" ToPin="1"/>
  <Line From="6" FromPin="2" To="7" ToPin="0"/>
</Lines>)" + voiceSource.patchManager + R"(</Module></DSP></Document>)";
}

/// The amplitude of the frequency `hz` in the samples [from, to) of the recording.
float amplitudeAt(const std::vector<float>& samples, double fromSeconds, double toSeconds, double hz)
{
    const auto from = static_cast<size_t>(fromSeconds * rate);
    const auto to = static_cast<size_t>(toSeconds * rate);
    std::complex<double> sum;
    for (size_t i = from; i < to; ++i)
        sum += static_cast<double>(samples[i]) * std::polar(1.0, -2.0 * M_PI * hz * static_cast<double>(i) / rate);
    return static_cast<float>(2.0 * std::abs(sum) / static_cast<double>(to - from));
}
} // namespace

// MIDI to CV 2 leaves the voice allocation to the container, whose mode word defaults to mono.
constexpr const char* polyphonicMode = R"(<PatchManager><Parameters>
  <Parameter DataType="24" HostControl="14" Module="1"><patch-list><s>0</s></patch-list></Parameter>
</Parameters></PatchManager>)";

class PlayingVoice : public ::testing::TestWithParam<NoteSource>
{
};

// Both note sources put gate and pitch on pins 3 and 4.
INSTANTIATE_TEST_SUITE_P(NoteSources, PlayingVoice,
                         ::testing::Values(NoteSource{"Midi to CV", R"(<Plug Idx="13" Default="0"/>)", ""},
                                           NoteSource{"MV MIDI to CV 2", "", polyphonicMode}));

TEST_P(PlayingVoice, TwoOverlappingNotesPlayAtTheirPitchesOnTwoVoicesAndEndInSilence)
{
    const fs::path folder = fs::temp_directory_path() / ("playing_voice_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path file = folder / "voices.wav";

    installSdkServices();
    modules_test::registerModuleKinds();
    runtime_test::registerRuntimeTestModules();
    std::string error;
    auto stream = ReplayMidiDriver::parseStream(twoNotes, error);
    ASSERT_TRUE(stream.has_value()) << error;
    ReplayMidiDriver midi(*stream);
    runtime_test::FakeApplication application;
    application.midi = &midi;
    SynthRuntime_editor runtime(&application);
    application.setRuntime(&runtime);
    IO_None driver;
    driver.setSampleRate(rate);
    driver.setRealTime(false);
    ASSERT_TRUE(runtime_test::startPatch(runtime, driver, voicePatch(GetParam(), file.string())));
    EXPECT_TRUE(runtime_test::tickUntil(application, [&] { return application.count(engine_messages::done) > 0; }, 60000));
    runtime.OnSynthThreadExit();

    WavFile wave(file, 2, 0);
    ASSERT_GT(wave.numFrames(), rate);
    const std::vector<float>& samples = wave.samples();

    // A sine at 5 V of pitch is 440 Hz, one volt more 880 Hz; at sustain (7 V) on the linear VCA its
    // amplitude is 0.5 x 0.7.
    EXPECT_NEAR(amplitudeAt(samples, 0.0, 0.09, 440.0), 0.0f, 1e-3f);
    EXPECT_NEAR(amplitudeAt(samples, 0.2, 0.29, 440.0), 0.35f, 0.03f);
    EXPECT_NEAR(amplitudeAt(samples, 0.2, 0.29, 880.0), 0.0f, 0.02f);
    EXPECT_NEAR(amplitudeAt(samples, 0.45, 0.59, 440.0), 0.35f, 0.03f); // both voices at once
    EXPECT_NEAR(amplitudeAt(samples, 0.45, 0.59, 880.0), 0.35f, 0.03f);
    EXPECT_NEAR(amplitudeAt(samples, 0.62, 0.69, 880.0), 0.35f, 0.05f);

    // Release at 4 V takes 110 ms from sustain: silence well after the last note-off.
    float tail = 0.0f;
    for (size_t i = static_cast<size_t>(0.85 * rate); i < samples.size(); ++i)
        tail = std::max(tail, std::fabs(samples[i]));
    EXPECT_EQ(tail, 0.0f);
    fs::remove_all(folder);
}
