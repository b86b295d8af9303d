// The wave modules' hand-overs with the file worker, as under a real-time
// driver: a Wave Player whose name keeps changing (its cursors go back and
// forth) and a Wave Recorder whose ring the worker drains into its file. Also
// built and run under ThreadSanitizer.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "engine/harness/EngineHarness.h"
#include "engine/harness/PatchXml.h"
#include "foundation/conversion.h"
#include "modules/BuiltInModules.h"
#include "modules/ug_wave_player.h"
#include "modules/wave_bytes.h"

namespace
{
namespace p = engine_test::patch;

constexpr int playerHandle = 3;
constexpr int recorderHandle = 4;

class FileWorkerThreads : public WaveFolder
{
};

TEST_F(FileWorkerThreads, APlayerChangingFilesAndARecorderShareTheWorker)
{
    linkBuiltInModules();
    const std::string files[2] = {
        writeFile("a.wav", WaveBytes().fmt(1, 1, 48000, 16).data(countingPcm16(48000)).bytes()),
        writeFile("b.wav", WaveBytes().fmt(1, 2, 48000, 16).data(countingPcm16(2 * 24000)).bytes())};
    const std::string recording = (root / "take.wav").string();

    auto engine = std::make_unique<engine_test::EngineHarness>(48000.0f, 96);
    engine->shell().setRealTime(true);
    const std::string modules =
        p::module("Wave Player", playerHandle, p::plugs(p::pinDefault(4, files[0]))) +
        p::module("Wave Recorder", recorderHandle, p::plugs(p::pinDefault(2, recording) + p::pinDefault(4, "0")));
    ASSERT_TRUE(engine->build(p::document(p::modules(modules) + p::lines(p::line(playerHandle, 2, recorderHandle, 0)))));
    engine->open();

    auto* player = engine->module<ug_wave_player>(playerHandle);
    ASSERT_NE(player, nullptr);
    for (int block = 0; block < 1500; ++block)
    {
        if (block % 40 == 39)
        {
            const std::wstring name = Utf8ToWstring(files[(block / 40) % 2]);
            player->SetPinValue(engine->master().SampleClock(), 4, DT_TEXT, name.data(),
                                static_cast<int>(name.size() * sizeof(wchar_t)));
        }
        engine->process(96);
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    engine.reset();

    const std::string bytes = readFile(recording);
    ASSERT_GE(bytes.size(), 44u);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
}
} // namespace
