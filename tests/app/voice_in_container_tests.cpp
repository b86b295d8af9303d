// The voice built by hand in a container (fixtures/voice_in_container.morvalent):
// a pulse oscillator at 0 V gates the ADSR of a saw through a ladder filter and a
// VCA, eight voices. Typing 1e30 into the pulse oscillator's Pitch and, seconds
// later, 0 again leaves the voices' level where it was within a second: the typed
// value reaches the engine as the pin's maximum, and no voice is left asleep.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include <tinyxml.h>

#include "app/MorvalentApp.h"
#include "app/started_app.h"
#include "document/CUG.h"
#include "foundation/UniqueSnowflake.h"
#include "document/MorvalentDoc.h"
#include "document/plug4.h"
#include "engine/harness/EngineHarness.h"
#include "foundation/conversion.h"
#include "foundation/home_sandbox.h"

namespace
{
namespace fs = std::filesystem;

constexpr int rate = 44100;
constexpr int block = 96;
constexpr int gateOscillator = 544028948;
// The gate's period at 0 V is 1/13.75 s; eleven of them are 0.8 s, a whole number of samples.
constexpr int levelWindow = rate * 8 / 10;

class PatchApp : public MorvalentApp
{
public:
    using CMorvalentAppBase::exportEnginePatch;
};

/// The "setd" record the module sends the running engine for its pin (CUG::OnPlugDefaultChange).
std::vector<uint8_t> defaultRecord(CUG& module, IPlug& pin)
{
    const std::wstring text = engineValue(pin);
    const int32_t index = module.getRuntimePinIndex(&pin, true);
    const auto count = static_cast<int32_t>(text.size());
    std::vector<uint8_t> payload(8 + 4 * text.size());
    std::memcpy(payload.data(), &index, 4);
    std::memcpy(payload.data() + 4, &count, 4);
    for (size_t i = 0; i < text.size(); ++i)
    {
        const auto c = static_cast<int32_t>(text[i]);
        std::memcpy(payload.data() + 8 + 4 * i, &c, 4);
    }
    return payload;
}

class VoiceInContainer : public HomeSandbox
{
protected:
    void SetUp() override
    {
        HomeSandbox::SetUp();
        app = std::make_unique<PatchApp>();
        startApplication(*app, window);
        const fs::path document = fs::path(MORVALENT_SOURCE_TREE) / "tests" / "fixtures" / "voice_in_container.morvalent";
        ASSERT_NE(app->OpenDocumentFile(document.wstring().c_str()), nullptr);
        module = dynamic_cast<CUG*>(app->Document()->handleOwner()->HandleToObjectWithNull(gateOscillator));
        ASSERT_NE(module, nullptr);
        pitch = module->GetPlug(std::wstring(L"Pitch"));
        ASSERT_NE(pitch, nullptr);

        std::unique_ptr<TiXmlDocument> patch = app->exportEnginePatch();
        TiXmlPrinter printer;
        patch->Accept(&printer);
        ASSERT_TRUE(engine.build(printer.CStr()));
        engine.open();
    }
    void TearDown() override
    {
        stopApplication(*app);
        app.reset();
        HomeSandbox::TearDown();
    }

    void play(double seconds)
    {
        std::vector<float> left(block), right(block);
        for (int n = static_cast<int>(seconds * rate / block); n > 0; --n)
        {
            engine.process(block, {left.data(), right.data()});
            heard.insert(heard.end(), left.begin(), left.end());
        }
    }
    void type(const wchar_t* text)
    {
        pitch->SetDefault(text);
        engine.sendToEngine(gateOscillator, id_to_long("setd"), defaultRecord(*module, *pitch));
    }
    /// The rms of the window of heard samples that ends `end` samples in.
    float levelBefore(size_t end) const
    {
        double sum = 0.0;
        for (size_t i = end - levelWindow; i < end; ++i)
            sum += static_cast<double>(heard[i]) * heard[i];
        return static_cast<float>(std::sqrt(sum / levelWindow));
    }

    QuietWindow window;
    std::unique_ptr<PatchApp> app;
    CUG* module = nullptr;
    IPlug* pitch = nullptr;
    engine_test::EngineHarness engine{static_cast<float>(rate), block};
    std::vector<float> heard;
};
} // namespace

TEST_F(VoiceInContainer, ATyped1e30PlaysAsTheMaximumAndTheLevelComesBackWithinASecond)
{
    play(2.0);
    const float level = levelBefore(heard.size());
    EXPECT_NEAR(level, 0.92f, 0.02f) << "the level the voices have on their own";

    type(L"1000000000000000019884624838656"); // 1e30 as the panel stores it
    EXPECT_EQ(engineValue(*pitch), L"10");
    play(3.0);
    type(L"0");
    play(1.0);
    EXPECT_NEAR(levelBefore(heard.size()), level, 0.02f * level);
}
