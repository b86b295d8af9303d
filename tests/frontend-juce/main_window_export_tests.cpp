// The File menu's plug-in export on a real application and window: the
// greyed command, the export's own refusal followed by "Export failed", the
// two boxes of a successful export, the views and modified state afterwards,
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
using host_test::pumpUntil;

constexpr int kStructureView = MainWindow::kStructureView;

/// A container "Tone" holding an Oscillator at 440 Hz into "Sound Out"; written by the document
/// code after one export, so it carries its plug-in identity.
const fs::path kToneDocument = fs::path(MORVALENT_PROGRAM_FIXTURES) / "tone_out.morvalent";

/// The alert showing with that title, or null.
juce::AlertWindow* alertTitled(const juce::String& title) {
    for (juce::AlertWindow* alert : alertsOnScreen())
        if (alert->getName() == title)
            return alert;
    return nullptr;
}

/// What an alert shows after its title.
juce::String messageOf(const juce::AlertWindow& alert) {
    return alert.getDescription().fromFirstOccurrenceOf(alert.getName() + ". ", false, false);
}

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
    ASSERT_TRUE(pumpUntil([] { return alertsOnScreen().size() >= 2; })) << alertsOnScreen().size() << " alert(s)";
    host_test::pumpFor(100);

    const auto alerts = alertsOnScreen();
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(messageOf(*alerts[0]),
              "Many Containers in main window, please remove/mute all except the one you wish to export.");
    juce::AlertWindow* failed = alerts[1];
    EXPECT_EQ(failed->getName(), "Export failed");
    EXPECT_EQ(failed->getAlertType(), juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ(messageOf(*failed), "The project could not be exported. See the messages above for details.");
    EXPECT_EQ(host_test::buttonTexts(*failed), juce::StringArray({"OK"}));
    EXPECT_FALSE(fs::exists(bundle()));
}

TEST_F(ExportCommand, ASuccessfulExportReportsTheBundleAndTheFolderUnderTheHome) {
    MorvalentDoc& document = openTone();
    EXPECT_FALSE(document.IsModified());
    window->exportVornPlugin();
    ASSERT_TRUE(pumpUntil([] { return alertTitled("Morvalent") != nullptr && alertTitled("Export complete"); }))
        << alertsOnScreen().size() << " alert(s)";

    juce::AlertWindow* report = alertTitled("Morvalent");
    EXPECT_TRUE(messageOf(*report).startsWith("Exported OK. \nVORN: " + juce::String(bundle().string())))
        << messageOf(*report);
    juce::AlertWindow* complete = alertTitled("Export complete");
    EXPECT_EQ(complete->getAlertType(), juce::MessageBoxIconType::InfoIcon);
    EXPECT_EQ(messageOf(*complete),
              "VORN plugin written to:\n" + juce::String((root / "home").string()) + "/Morvalent Projects/Vorn Export");
    EXPECT_EQ(host_test::buttonTexts(*complete), juce::StringArray({"OK"}));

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
    ASSERT_TRUE(pumpUntil([] { return alertTitled("Export complete") != nullptr; }));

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
    ASSERT_TRUE(pumpUntil([] { return alertTitled("Export complete") != nullptr; }));

    CContainer* design = app->Document()->root();
    EXPECT_EQ(design->childList().size(), before + 1);
    EXPECT_TRUE(app->Document()->IsModified());
    EXPECT_EQ(window->getName(), "tone_out - Morvalent");
    // The views show the design as it is now, not the one the export took apart.
    EXPECT_EQ(window->currentContainer(), design);
    EXPECT_NE(window->currentView(), nullptr);
}

}  // namespace
