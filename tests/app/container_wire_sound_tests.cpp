// A tone wired into a container's spare pin plays through the "Sound Out"
// inside it: the application's engine patch of the saved and reopened
// document, built and run by the engine on driver buffers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include <tinyxml.h>

#include "app/MorvalentApp.h"
#include "app/started_app.h"
#include "document/CContainer.h"
#include "document/CLine2.h"
#include "document/ConnectionRules.h"
#include "document/PlugIO4.h"
#include "document/MorvalentDoc.h"
#include "engine/harness/EngineHarness.h"
#include "foundation/home_sandbox.h"
#include "registry/ModuleFactory_Editor.h"

namespace
{
// The first audio pin of that direction; a spare counts.
IPlug* audioPin(CUG* module, EDirection direction)
{
    for (int i = 0; module && i < module->plugCount(); ++i)
    {
        IPlug* pin = module->GetPlug(i);
        if (!pin->isUiPlug() && pin->GetDirection() == direction && pin->getDatatype() == DT_AUDIO)
            return pin;
    }
    return nullptr;
}

template <class T = CUG> T* place(CContainer* into, const wchar_t* id)
{
    auto* made = dynamic_cast<T*>(ModuleFactory_Editor::Instance().CreateDocObject(id));
    if (made)
        into->addToContainer(made);
    return made;
}

/// The application's engine patch, as it hands it to the engine.
class PatchApp : public MorvalentApp
{
public:
    using CMorvalentAppBase::exportEnginePatch;
};

class ContainerWireSound : public HomeSandbox
{
protected:
    void SetUp() override
    {
        HomeSandbox::SetUp();
        app = std::make_unique<PatchApp>();
        startApplication(*app, window);
        app->createNewDocument();
        ASSERT_TRUE(app->Document()->OnNewDocument());
    }
    void TearDown() override
    {
        stopApplication(*app);
        app.reset();
        HomeSandbox::TearDown();
    }

    QuietWindow window;
    std::unique_ptr<PatchApp> app;
};
} // namespace

TEST_F(ContainerWireSound, AToneWiredIntoAContainerSoundsFromTheSoundOutInsideAfterReopening)
{
    CContainer* design = app->Document()->root();
    CUG* tone = place(design, L"1 KHz Tone");
    auto* box = place<CContainer>(design, L"Container");
    ASSERT_TRUE(tone && box);
    CUG* sound = place(box, L"Sound Out");
    ASSERT_NE(sound, nullptr);

    // What the structure view's drop does: the tone onto the container's spare, then inside on to the output.
    CPlugIO4* spare = box->GetSparePlug();
    ASSERT_TRUE(spare && audioPin(tone, DR_OUT) && audioPin(sound, DR_IN));
    ASSERT_NE(ConnectPlugs(audioPin(tone, DR_OUT), spare, -1), nullptr);
    ASSERT_NE(spare->tiedPlug, nullptr);
    ASSERT_NE(ConnectPlugs(spare->tiedPlug, audioPin(sound, DR_IN), -1), nullptr);

    const std::filesystem::path file = root / "tone.morvalent";
    ASSERT_TRUE(app->Document()->OnSaveDocument(file.wstring().c_str()));
    ASSERT_NE(app->OpenDocumentFile(file.wstring().c_str()), nullptr);

    std::unique_ptr<TiXmlDocument> patch = app->exportEnginePatch();
    ASSERT_NE(patch, nullptr);
    TiXmlPrinter printer;
    patch->Accept(&printer);

    engine_test::EngineHarness engine{48000.0f, 96};
    ASSERT_TRUE(engine.build(printer.CStr())) << printer.CStr();
    engine.open();
    std::vector<float> heard;
    std::vector<float> left(96), right(96);
    for (int block = 0; block < 100; ++block)
    {
        engine.process(96, {left.data(), right.data()});
        heard.insert(heard.end(), left.begin(), left.end());
    }
    // Past the fade-in: a 1 kHz sine of peak 0.5 has about 2 sign changes a millisecond.
    const std::vector<float> steady(heard.begin() + 960, heard.end());
    float peak = 0.0f;
    int crossings = 0;
    for (std::size_t i = 0; i < steady.size(); ++i)
    {
        peak = std::max(peak, std::fabs(steady[i]));
        if (i > 0 && (steady[i - 1] < 0.0f) != (steady[i] < 0.0f))
            ++crossings;
    }
    EXPECT_NEAR(peak, 0.5f, 0.02f);
    const double milliseconds = static_cast<double>(steady.size()) / 48.0;
    EXPECT_NEAR(crossings / milliseconds, 2.0, 0.1);
}
