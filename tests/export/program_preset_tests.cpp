// The preset commands of a module in the application as the programs start it:
// a .vstpreset and an .aupreset are written and read back, in a folder of any name.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/IMVAppManaged.h"
#include "app/MorvalentApp.h"
#include "app/recording_dialog_host.h"
#include "document/CContainer.h"
#include "document/MorvalentDoc.h"
#include "engine/IO_None.h"
#include "export/InstallProgramServices.h"
#include "foundation/PathText.h"
#include "foundation/home_sandbox.h"
#include "parameters/PresetFileServices.h"

namespace fs = std::filesystem;

namespace
{
/// A main window whose dialogs the test answers; it keeps the deferred boxes.
class PresetWindow : public IMVAppManaged
{
public:
    void* MainWindowhandle() override { return nullptr; }
    vorn::api::IDialogHost* getCurrentDialogHost() override { return &host; }
    void UpdateUndoMenus(bool, bool, std::wstring, std::wstring) override {}
    void DeferredMessageBox(const wchar_t* text, int) override { deferred.emplace_back(text); }
    void AppPropertyChanged(const std::wstring&) override {}
    void AttachContainerModel(CContainer*) override {}
    void CloseAllViews() override {}
    void ReloadAllViews() override {}
    void OpenView(CContainer*, int) override {}

    RecordingDialogHost host;
    std::vector<std::wstring> deferred;
};

class ProgramPresets : public HomeSandbox
{
protected:
    void SetUp() override
    {
        HomeSandbox::SetUp();
        saved = presetFileServices();
        installProgramServices();
        app = std::make_unique<MorvalentApp>();
        app->addAudioDriver(std::make_unique<IO_None>());
        app->setWindow(&window);
        app->InitInstance();
        app->OnFileNew2();
        folder = root / "Préréglages ß";
        fs::create_directories(folder);
    }
    void TearDown() override
    {
        app->ExitInstance();
        app.reset();
        setPresetFileServices(saved);
        HomeSandbox::TearDown();
    }

    CContainer* design() { return app->Document()->root(); }

    /// Saves the current program through the module's preset dialog, then renames the program and loads
    /// the file back through the load dialog: the program's name as read.
    std::wstring saveRenameAndLoad(const std::string& file)
    {
        const std::string path = (folder / file).string();
        design()->SetProgramNameIndexed(-1, L"Lead Ä");
        design()->DoHostCommand(3);
        window.host.choose(0, path.c_str());
        EXPECT_TRUE(fs::exists(folder / file)) << file;
        design()->SetProgramNameIndexed(-1, L"Other");
        design()->DoHostCommand(2);
        window.host.choose(0, path.c_str());
        return design()->GetProgramNameIndexed(-1);
    }

    PresetWindow window;
    std::unique_ptr<MorvalentApp> app;
    PresetFileServices saved;
    fs::path folder;
};
} // namespace

TEST_F(ProgramPresets, VstAndAudioUnitPresetsSaveAndLoadThroughTheModulesDialogs)
{
    for (const char* file : {"Lead ß.vstpreset", "Lead ß.aupreset"})
    {
        window.deferred.clear();
        window.host.stockRequests.clear();
        EXPECT_EQ(saveRenameAndLoad(file), L"Lead Ä") << file;
        EXPECT_TRUE(window.host.stockRequests.empty()) << "no error box for " << file;
        EXPECT_TRUE(window.deferred.empty()) << file;
    }
    EXPECT_EQ(readFile(folder / "Lead ß.vstpreset").rfind("VST3", 0), 0u);
    EXPECT_NE(readFile(folder / "Lead ß.aupreset").find("<plist"), std::string::npos);
}
