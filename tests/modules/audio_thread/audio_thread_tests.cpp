// Whole documents played through a driver while the audio-thread detector
// watches the driver's engine calls: nothing there may allocate, free, lock a
// mutex, open a file, print or sleep. The GUI side meanwhile edits pin
// defaults, hovers pins, gives the Wave Player a new file and asks for a rebuild, which the swap
// worker builds; the file worker opens the player's files and writes the recorder's.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/IO_None.h"
#include "engine/MessageIds.h"
#include "engine/SynthRuntime_editor.h"
#include "engine/runtime/RuntimeTestSupport.h"
#include "foundation/conversion.h"
#include "modules/BuiltInModules.h"
#include "sdk/InstallSdkServices.h"
#include "support/audio_thread_detector.h"
#include "support/runner_output.h"

namespace
{
namespace msg = engine_messages;
using namespace runtime_test;

// Module handles in many_modules.xml.
constexpr int oscillator = 3;
constexpr int delay2 = 6;
constexpr int voltsToFloat = 54;
constexpr int wavePlayer = 66;
constexpr int probeHandle = 99;

std::string readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

class AudioThread : public ::testing::Test
{
protected:
    AudioThread()
    {
        installSdkServices();
        linkBuiltInModules();
        registerRuntimeTestModules();
        resetProbes();
        application.setRuntime(&runtime);
        driver.MakeDriverList();
        driver.setSampleRate(48000);
        driver.setRealTime(true); // paced, so the GUI side acts while it plays and a rebuild runs aside
    }

    void send(int handle, int32_t id, const std::vector<int32_t>& words, const std::wstring& text = {})
    {
        auto& queue = runtime.MessageQueToDsp();
        const auto characters = static_cast<int32_t>(text.size());
        const int32_t bytes = static_cast<int32_t>(words.size() * 4) + (text.empty() ? 0 : 4 + 4 * characters);
        const int32_t header[3] = {handle, id, bytes};
        queue.pushString(sizeof header, header);
        queue.pushString(static_cast<int32_t>(words.size() * 4), words.data());
        if (!text.empty())
        {
            queue.pushString(4, &characters);
            queue.pushString(4 * characters, text.data());
        }
        queue.Send();
    }

    void hover(int module, int pin) { send(msg::masterHandle, id_to_long("hvsc"), {module, probeHandle, pin}); }
    void playFor(int milliseconds)
    {
        const int64_t until = driver.samplesRendered() + milliseconds * 48;
        ASSERT_TRUE(tickUntil(application, [&] { return driver.samplesRendered() >= until; }, 30000));
    }

    FakeApplication application;
    IO_None driver;
    SynthRuntime_editor runtime{&application};
};

TEST_F(AudioThread, ADocumentOfManyKindsPlaysWithEditsHoversAndARebuildWithoutWaiting)
{
    const rig::FilesDocument files = rig::manyModulesWithFiles(MORVALENT_RUNNER_PATCHES);
    ASSERT_FALSE(files.folder.empty());
    const std::string document = readFile(files.document);
    ASSERT_FALSE(document.empty());
    const std::string secondFile = files.folder + "/second.wav";
    std::filesystem::copy_file(files.folder + "/player.wav", secondFile);
    ASSERT_TRUE(preparePatch(runtime, driver, document, SynthRuntime_editor::timingSoundOut));
    audio_thread_detector::reset();
    runtime.StartBackgroundProcessing();
    ASSERT_TRUE(tickUntil(application, [] { return probe(probeHandle).samples > 0; }, 30000));

    playFor(300);
    send(delay2, msg::setDefault, {3}, L"2.5"); // a longer delay time
    send(delay2, msg::setDefault, {1}, L"7");
    hover(voltsToFloat, 3); // a float output's value
    playFor(300);
    hover(oscillator, 3); // an audio output's scope
    playFor(300);
    hover(-1, -1);
    playFor(300);
    send(wavePlayer, msg::setDefault, {4}, Utf8ToWstring(secondFile)); // a new file, opened by the file worker
    ASSERT_TRUE(tickUntil(application, [&] { return application.count(msg::consoleLine) >= 3; }, 30000))
        << "the player's second file and the recorder's file were announced";
    playFor(300);

    runtime.DoAsyncRestart();
    ASSERT_TRUE(tickUntil(application, [] { return probe(probeHandle).opens >= 2; }, 30000));
    playFor(300);

    runtime.Stop();
    ASSERT_TRUE(tickUntil(application, [&] { return application.count(msg::done) > 0; }, 30000));
    runtime.OnSynthThreadExit();
    EXPECT_GT(application.count(msg::hoverValue), 0);
    EXPECT_GT(application.count(msg::hoverWave), 0);
    EXPECT_EQ(audio_thread_detector::findings().total(), 0) << audio_thread_detector::describe();
    EXPECT_TRUE(application.messageBoxTexts().empty());
    std::filesystem::remove_all(files.folder);
}
} // namespace
