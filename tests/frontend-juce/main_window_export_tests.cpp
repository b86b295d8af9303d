// The File menu's plug-in export on a real application and window: the
// greyed command, the export's own refusal followed by "Export failed", the
// boxes of a successful export one at a time, the views and modified state afterwards,
// and the written bundle played by a host that knows only the binary interface.

#include "frontend-juce/MainWindow.h"

#include "app/MorvalentApp.h"
#include "document/CContainer.h"
#include "document/CUG.h"
#include "document/MorvalentDoc.h"
#include "document/PlugIO4.h"
#include "engine/IO_None.h"
#include "export/runtime/vorn_host.h"
#include "foundation/home_sandbox.h"
#include "host_test_support.h"
#include "registry/UgDatabase.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using host_test::alertsOnScreen;

constexpr int kStructureView = MainWindow::kStructureView;

/// A container "Tone" holding an Oscillator at 440 Hz into "Sound Out"; written by the document
/// code after one export, so it carries its plug-in identity.
const fs::path kToneDocument = fs::path(MORVALENT_PROGRAM_FIXTURES) / "tone_out.morvalent";

class ExportCommand : public HomeSandbox {
protected:
    void SetUp() override {
        HomeSandbox::SetUp();
        REQUIRE_DISPLAY();
        app = std::make_unique<MorvalentApp>();
        app->addAudioDriver(std::make_unique<IO_None>());
        window = std::make_unique<MainWindow>(*app);
        app->setWindow(window.get());
        app->InitInstance();
        host_test::pump();
    }
    void TearDown() override {
        for (juce::AlertWindow* alert : alertsOnScreen())
            alert->exitModalState(0);
        host_test::pumpFor(50);
        if (app) {
            app->OnRunStop();
            if (window)
                window->CloseAllViews();
            app->ExitInstance();
            app->setWindow(nullptr);
        }
        window.reset();
        app.reset();
        host_test::pump();
        HomeSandbox::TearDown();
    }

    /// Opens a copy of the tone document from the sandbox.
    MorvalentDoc& openTone() {
        const fs::path copy = root / "tone_out.morvalent";
        fs::copy_file(kToneDocument, copy);
        MorvalentDoc* document = app->OpenDocumentFile(copy.wstring().c_str());
        EXPECT_NE(document, nullptr) << "the tone document does not open";
        window->updateWindowTitle();
        host_test::pump();
        return *app->Document();
    }
    /// A new document whose container "Tone" has the Oscillator in its two outputs.
    void makeToneWithOutputs() {
        app->OnFileNew2();
        auto* tone = dynamic_cast<CContainer*>(insert(app->Document()->root(), L"Container", {0, 0}));
        ASSERT_NE(tone, nullptr);
        tone->SetName(L"Tone");
        // The spare outer pin the container's outputs grow from.
        Module_Info* io = CModuleFactory::Instance()->GetById(L"IO Mod");
        ASSERT_NE(io, nullptr);
        if (tone->GetSparePlug() == nullptr)
            tone->AddPlug(tone->MakePlug(io->getPinDescriptionById(0)));
        auto* oscillator = dynamic_cast<CUG*>(insert(tone, L"Oscillator", {0, 0}));
        ASSERT_NE(oscillator, nullptr);
        for (int output = 0; output < 2; ++output)
            ASSERT_NE(tone->AddLine(oscillator->GetPlug(std::wstring(L"Audio Out")),
                                    tone->GetIoModule(DR_IN)->GetSparePlug(), -1),
                      nullptr);
        ASSERT_NE(tone->GetPlug(DR_OUT, DT_AUDIO, 1), nullptr);
    }
    CDocOb* insert(CContainer* into, const wchar_t* id, PointL at) {
        const int32_t handle = app->Document()->handleOwner()->GenerateUniqueHandleValue(false);
        return into->OnNewUG(kStructureView, id, handle, at);
    }
    fs::path bundle() const { return root / "home" / "Morvalent Projects" / "Vorn Export" / "Tone.vorn"; }
    bool commandActive() {
        juce::ApplicationCommandInfo info(MainWindow::cmdExportVornPlugin);
        window->getCommandInfo(MainWindow::cmdExportVornPlugin, info);
        return (info.flags & juce::ApplicationCommandInfo::isDisabled) == 0;
    }

    std::unique_ptr<MorvalentApp> app;
    std::unique_ptr<MainWindow> window;
};

TEST_F(ExportCommand, WithoutADocumentItIsGreyedAndDoesNothing) {
    ASSERT_EQ(app->Document(), nullptr);
    EXPECT_FALSE(commandActive());
    window->exportVornPlugin();
    host_test::pumpFor(100);
    EXPECT_TRUE(alertsOnScreen().empty());
    EXPECT_FALSE(fs::exists(root / "home" / "Morvalent Projects" / "Vorn Export"));

    openTone();
    EXPECT_TRUE(commandActive());
}

TEST_F(ExportCommand, TwoExportingContainersAreRefusedThenExportFailedIsShown) {
    MorvalentDoc& document = openTone();
    ASSERT_NE(insert(document.root(), L"Container", {300, 300}), nullptr);
    window->exportVornPlugin();
    const auto boxes = host_test::closeBoxesInTurn("Export failed");
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].message,
              "Many Containers in main window, please remove/mute all except the one you wish to export.");
    const host_test::SeenBox& failed = boxes[1];
    EXPECT_EQ(failed.icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ(failed.message, "The project could not be exported. See the messages above for details.");
    EXPECT_EQ(failed.buttons, juce::StringArray({"OK"}));
    EXPECT_FALSE(fs::exists(bundle()));
}

TEST_F(ExportCommand, ASuccessfulExportReportsTheBundleThenTheFolderUnderTheHome) {
    MorvalentDoc& document = openTone();
    EXPECT_FALSE(document.IsModified());
    window->exportVornPlugin();
    // The export's own messages come first, in the order it raised them, the command's box last.
    const auto boxes = host_test::closeBoxesInTurn("Export complete");
    ASSERT_GE(boxes.size(), 2u);
    const host_test::SeenBox& report = boxes[boxes.size() - 2];
    EXPECT_EQ(report.title, "Morvalent");
    EXPECT_TRUE(report.message.startsWith("Exported OK. \nVORN: " + juce::String(bundle().string())))
        << report.message;
    const host_test::SeenBox& complete = boxes.back();
    EXPECT_EQ(complete.icon, juce::MessageBoxIconType::InfoIcon);
    EXPECT_EQ(complete.message,
              "VORN plugin written to:\n" + juce::String((root / "home").string()) + "/Morvalent Projects/Vorn Export");
    EXPECT_EQ(complete.buttons, juce::StringArray({"OK"}));

    for (const char* file : {"dsp.mv.xml", "plugin.vorn.xml", "parameters.mv.xml"})
        EXPECT_TRUE(fs::is_regular_file(bundle() / "Contents" / "Resources" / file)) << file;
    // The document already carried its plug-in identity: nothing in it changed.
    EXPECT_FALSE(document.IsModified());
}

TEST_F(ExportCommand, TheBundleTheCommandWrotePlaysTheDesign) {
    makeToneWithOutputs();
    if (HasFatalFailure())
        return;
    window->exportVornPlugin();
    host_test::closeBoxesInTurn("Export complete");

    constexpr float kRate = 48000.0f;
    vorn_host::Library library(bundle());
    ASSERT_TRUE(library.loaded()) << library.error();
    vorn_host::Instance plugin(library.factory(), "Tone", kRate, 64);
    ASSERT_TRUE(plugin.created());
    ASSERT_EQ(plugin.open(), 0);
    plugin.run(static_cast<int64_t>(kRate), {0, 1});
    const auto settled = static_cast<size_t>(kRate / 10);
    for (const std::vector<float>& output : plugin.outputs) {
        EXPECT_NEAR(vorn_host::frequency(output, kRate), 440.0, 1.0);
        EXPECT_GT(vorn_host::rms(output, settled), 0.1);
    }
}

TEST_F(ExportCommand, AnUnsavedEditMadeBeforeTheExportStaysAndStaysModified) {
    MorvalentDoc& document = openTone();
    const size_t before = document.root()->childList().size();
    // Outside the exported container: the export deletes it from the design it builds, then puts it back.
    ASSERT_NE(insert(document.root(), L"Oscillator", {0, 240}), nullptr);
    ASSERT_TRUE(document.IsModified());

    window->exportVornPlugin();
    host_test::closeBoxesInTurn("Export complete");

    CContainer* design = app->Document()->root();
    EXPECT_EQ(design->childList().size(), before + 1);
    EXPECT_TRUE(app->Document()->IsModified());
    EXPECT_EQ(window->getName(), "tone_out - Morvalent");
    // The views show the design as it is now, not the one the export took apart.
    EXPECT_EQ(window->currentContainer(), design);
    EXPECT_NE(window->currentView(), nullptr);
}

}  // namespace
