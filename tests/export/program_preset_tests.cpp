// The preset commands of a module in the application as the programs start it:
// a .vstpreset and an .aupreset are written and read back, in a folder of any name.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/app_fixture.h"
#include "document/CContainer.h"
#include "export/InstallProgramServices.h"
#include "foundation/PathText.h"
#include "parameters/PresetFileServices.h"

namespace fs = std::filesystem;

namespace
{
class ProgramPresets : public AppTest
{
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        saved = presetFileServices();
        installProgramServices();
        start();
        app->OnFileNew2();
        folder = root / "Préréglages ß";
        fs::create_directories(folder);
    }
    void TearDown() override
    {
        setPresetFileServices(saved);
        AppTest::TearDown();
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
