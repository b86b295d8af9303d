/*
 * Checks how presets are collected and written as .vstpreset and .aupreset files. Presets come
 * either from the programs of a patch manager or from a folder on disk, as two parallel lists of
 * names and texts. WriteExportPresets() puts them in the folders derived from the targets, and
 * ExportPresets() joins the two steps. Files are read back to compare their text, while failures
 * are looked for in the recorded message boxes and in the report. Standard output is captured
 * throughout, since these steps print their progress.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "document/CContainer.h"
#include "document/DocumentApplication.h"
#include "export/AuPreset.h"
#include "export/ExportPresets.h"
#include "export/VstPreset.h"
#include "foundation/conversion.h"
#include "foundation/home_sandbox.h"
#include "parameters/CPatchManager.h"
#include "registry/UgDatabase.h"

namespace fs = std::filesystem;

namespace
{
// Keeps the text and flags of each message box so a test can count and compare them. The caption
// is dropped.
struct BoxApplication : DocumentApplication
{
    std::vector<std::pair<std::wstring, int>> boxes;
    void invalidateDsp() override {}
    void OpenView(CContainer*, int) override {}
    int MvMessageBox(const wchar_t* text, const wchar_t*, int flags) override
    {
        boxes.emplace_back(text, flags);
        return 0;
    }
};

// Treats the bytes of the path as UTF-8, the form the preset functions take once widened.
std::wstring wide(const fs::path& path) { return Utf8ToWstring(path.string()); }

// Gives each test fresh targets inside the sandbox, together with an application and a report that
// start empty.
class ExportedPresets : public HomeSandbox
{
protected:
    void SetUp() override
    {
        HomeSandbox::SetUp();
        targets.documents = root / "home";
        targets.macExportFolder = root / "home/Morvalent Projects/Mac Export";
        targets.vendor = "Morvalent";
        // Product and file name differ, so a folder built from the wrong one is noticed: the VST3
        // folder uses the product and the Audio Unit folder the file name.
        targets.product = L"My Synth";
        targets.fileName = L"Synth";
        targets.vendorCode = "Mvlt";
        targets.auType = "aumu";
        targets.fourCharId = "Ab12";
        targets.processorId = "{12345678-9ABC-DEF0-1234-56789ABCDEF0}";
    }

    fs::path vstFolder() const { return root / "home/VST3 Presets/Morvalent/My Synth"; }
    fs::path auFolder() const { return root / "home/Morvalent Projects/Mac Export/Presets/Morvalent/Synth"; }

    ExportPresetTargets targets;
    BoxApplication app;
    ExportFileReport report;
};
} // namespace

TEST(ExportPresetPrograms, NamedProgramsBecomePresetsAndAnUnnamedFirstIsInit)
{
    CPatchManager programs(nullptr);
    programs.setProgramNameIndexed(L"Bright Pad", 0);
    // Program 1 stays unnamed and is left out. Program 3 has a name but lies outside a count of 3,
    // which covers programs 0 to 2.
    programs.setProgramNameIndexed(L"Bass/Lead", 2);
    programs.setProgramNameIndexed(L"Beyond The Count", 3);

    const ExportPresetList presets = CollectPresetsFromPrograms(programs, 1096954162, 3);
    EXPECT_EQ(presets.names, (std::vector<std::wstring>{L"Bright Pad", L"BassLead"}));
    ASSERT_EQ(presets.texts.size(), 2u);
    EXPECT_EQ(presets.texts[0], programs.exportVst3Preset(1096954162, 0));
    // The second preset is program 2, not program 1: texts follow the program's own index, not its
    // place in the list.
    EXPECT_EQ(presets.texts[1], programs.exportVst3Preset(1096954162, 2));

    // Of two unnamed programs only the first is kept, under the name "Init". A count of 0 gives no
    // presets, not even that one.
    CPatchManager unnamed(nullptr);
    EXPECT_EQ(CollectPresetsFromPrograms(unnamed, 0, 2).names, std::vector<std::wstring>{L"Init"});
    EXPECT_TRUE(CollectPresetsFromPrograms(programs, 0, 0).names.empty());
    // A count far above what the manager holds must stop at its last program instead of reading
    // beyond it.
    EXPECT_EQ(CollectPresetsFromPrograms(unnamed, 0, 100000).names.size(), 1u) << "programs past the manager's";
}

TEST_F(ExportedPresets, EachPresetIsWrittenAsVst3AndAudioUnitFile)
{
    const ExportPresetList presets{{L"Bright Pad", L"BassLead"}, {"<Preset a/>", "<Preset b/>"}};
    testing::internal::CaptureStdout();
    WriteExportPresets(presets, targets, &app, report);
    const std::string out = testing::internal::GetCapturedStdout();

    EXPECT_EQ(VstPresetUtil::ReadPreset(wide(vstFolder() / "Bright Pad.vstpreset"), nullptr), "<Preset a/>");
    EXPECT_EQ(VstPresetUtil::ReadPreset(wide(vstFolder() / "BassLead.vstpreset"), nullptr), "<Preset b/>");
    EXPECT_EQ(AuPresetUtil::ReadPreset(wide(auFolder() / "Bright Pad.aupreset")), "<Preset a/>");
    EXPECT_EQ(AuPresetUtil::ReadPreset(wide(auFolder() / "BassLead.aupreset")), "<Preset b/>");
    // The printed output names each Audio Unit file, but only a heading is printed for the VST3
    // ones.
    EXPECT_EQ(out, "Writing vstpresets:\nWriting aupresets:\nPreset:\n" + (auFolder() / "Bright Pad.aupreset").string() +
                       "\nPreset:\n" + (auFolder() / "BassLead.aupreset").string() + "\n");
    EXPECT_TRUE(app.boxes.empty());
    EXPECT_FALSE(report.hasFailures());
}

TEST_F(ExportedPresets, NoPresetsStillMakesBothFolders)
{
    testing::internal::CaptureStdout();
    // An empty list still creates the folders, so folder creation cannot depend on there being a
    // first preset.
    WriteExportPresets({}, targets, &app, report);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(fs::is_directory(vstFolder()));
    EXPECT_TRUE(fs::is_empty(vstFolder()));
    EXPECT_TRUE(fs::is_directory(auFolder()));
    EXPECT_TRUE(fs::is_empty(auFolder()));
}

TEST_F(ExportedPresets, FolderNamesCannotClimbOutOfThePresetFolders)
{
    struct Case
    {
        const char* vendor;
        const wchar_t* product;
        const wchar_t* fileName;
        const char* vstFolder;
        const char* auFolder;
    };
    // Separators and ':' are removed but inner dots stay, so "../.." becomes "....", an ordinary
    // folder name, and "a/../b" becomes "a..b". An empty name, "." and ".." have nothing usable
    // left and are replaced by a default.
    const Case cases[] = {
        {"", L"..", L".", "VST3 Presets/Morvalent/Plugin", "Presets/Morvalent/Plugin"},
        {"../..", L"a/../b", L"", "VST3 Presets/..../a..b", "Presets/..../Plugin"},
        {"Acme: Audio", L"Pad\\Lead", L"Synth.2", "VST3 Presets/Acme Audio/PadLead", "Presets/Acme Audio/Synth.2"},
    };
    for (const Case& c : cases)
    {
        targets.vendor = c.vendor;
        targets.product = c.product;
        targets.fileName = c.fileName;
        EXPECT_EQ(VstPresetFolder(targets), targets.documents / c.vstFolder) << c.vendor;
        EXPECT_EQ(AuPresetFolder(targets), targets.macExportFolder / c.auFolder) << c.vendor;
    }
}

TEST_F(ExportedPresets, UnwrittenPresetsAreReportedAndTheRestGoOn)
{
    // A file where the Audio Unit preset folder should be stops every .aupreset, whoever runs the test.
    writeFile(targets.macExportFolder / "Presets", "in the way");
    fs::create_directories(vstFolder());
    // A folder with the preset's name stops just that one .vstpreset from being written;
    // "BassLead" beside it must still succeed.
    fs::create_directories(vstFolder() / "Bright Pad.vstpreset");
    const ExportPresetList presets{{L"Bright Pad", L"BassLead"}, {"<Preset a/>", "<Preset b/>"}};

    testing::internal::CaptureStdout();
    WriteExportPresets(presets, targets, &app, report);
    testing::internal::GetCapturedStdout();

    EXPECT_EQ(VstPresetUtil::ReadPreset(wide(vstFolder() / "BassLead.vstpreset"), nullptr), "<Preset b/>");
    const std::wstring first = wide(auFolder() / "Bright Pad.aupreset");
    const std::wstring second = wide(auFolder() / "BassLead.aupreset");
    // The failed .vstpreset goes into the report without a message box, while the two .aupreset
    // failures appear in both places.
    ASSERT_EQ(app.boxes.size(), 2u) << "only the Audio Unit files are shown";
    EXPECT_EQ(app.boxes[0].first, L"File open error (Not a directory) : " + first);
    EXPECT_EQ(app.boxes[0].second, 0);
    EXPECT_EQ(app.boxes[1].first, L"File open error (Not a directory) : " + second);

    std::vector<std::wstring> failed;
    for (const ExportFileFailure& failure : report.failures)
    {
        EXPECT_EQ(failure.kind, ExportFileKind::Preset);
        failed.push_back(failure.path);
    }
    // Failures are listed in the order of writing: the VST3 files first, then the Audio Unit
    // files.
    EXPECT_EQ(failed, (std::vector<std::wstring>{wide(vstFolder() / "Bright Pad.vstpreset"), first, second}));
}

TEST_F(ExportedPresets, APresetsFolderGivesItsPresetFilesInListingOrder)
{
    const fs::path folder = root / "presets";
    fs::create_directories(folder);
    ASSERT_TRUE(VstPresetUtil::WritePreset(wide(folder / "a.vstpreset"), "", "V", "P", "", "text a"));
    ASSERT_TRUE(AuPresetUtil::WritePreset(wide(folder / "b.aupreset"), "b", "aumu", "Mvlt", "Ab12", "text b"));
    writeFile(folder / "c.xmlpreset", "text c");
    writeFile(folder / "notes.txt", "not a preset");
    // Holds a valid preset but is skipped because of its upper-case extension. The empty
    // .xmlpreset is skipped as well, which leaves three presets out of six files.
    writeFile(folder / "A.VSTPRESET", readFile(folder / "a.vstpreset"));
    writeFile(folder / "empty.xmlpreset", "");

    std::vector<std::wstring> order;
    // Listing order is unspecified, so the expected order is read from the same unchanged folder
    // instead of being written down here.
    for (const auto& entry : fs::directory_iterator(folder))
    {
        const std::string name = entry.path().filename().string();
        if (name == "a.vstpreset" || name == "b.aupreset" || name == "c.xmlpreset")
            order.push_back(Utf8ToWstring(entry.path().stem().string()));
    }

    testing::internal::CaptureStdout();
    const ExportPresetList presets = CollectPresetsFromFolder(wide(folder));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Presets from folder on disk:\n" + folder.string() + "\n");
    EXPECT_EQ(presets.names, order);
    ASSERT_EQ(presets.texts.size(), 3u);
    // Each text ends in its file's stem, so this catches names and texts that have slipped out of
    // step.
    for (size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(presets.texts[i], "text " + WStringToUtf8(order[i]));

    testing::internal::CaptureStdout();
    // A missing folder is an error, not an empty list. Output is captured around the call to keep
    // it out of the test log.
    EXPECT_THROW(CollectPresetsFromFolder(wide(root / "no such folder")), fs::filesystem_error);
    testing::internal::GetCapturedStdout();
}

TEST_F(ExportedPresets, WithoutAPatchManagerAtTheRootNothingIsWritten)
{
    Module_Info description(L"Container");
    // A container that has not been initialised has no patch manager, and the step then ends
    // before printing or creating anything.
    CContainer container(&description);
    ASSERT_EQ(container.get_patch_manager(), nullptr);
    testing::internal::CaptureStdout();
    ExportPresets(&container, &container, L"", 3, targets, &app, report);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(fs::exists(root / "home/VST3 Presets"));
    EXPECT_FALSE(fs::exists(targets.macExportFolder));
}

TEST_F(ExportedPresets, TheStepTakesThePresetsFolderOverThePrograms)
{
    Module_Info description(L"Container");
    CContainer container(&description);
    // Initialising is what gives this container its patch manager.
    container.Initialise(false);
    ASSERT_NE(container.get_patch_manager(), nullptr);
    container.get_patch_manager()->setProgramNameIndexed(L"Bright Pad", 0);
    container.get_patch_manager()->setProgramNameIndexed(L"Bass/Lead", 2);

    testing::internal::CaptureStdout();
    ExportPresets(&container, &container, L"", 3, targets, &app, report);
    testing::internal::GetCapturedStdout();
    // The text must match what the manager gives for program 2 under the code from the targets,
    // converted to a number.
    EXPECT_EQ(VstPresetUtil::ReadPreset(wide(vstFolder() / "BassLead.vstpreset"), nullptr),
              container.get_patch_manager()->exportVst3Preset(id_to_long(std::string("Ab12")), 2));
    EXPECT_TRUE(fs::is_regular_file(auFolder() / "Bright Pad.aupreset"));

    writeFile(root / "presets/Folder Preset.xmlpreset", "<Preset/>");
    // Removes the files of the first run, so that finding "BassLead" afterwards would mean the
    // programs had been written again.
    fs::remove_all(vstFolder());
    testing::internal::CaptureStdout();
    ExportPresets(&container, &container, wide(root / "presets"), 3, targets, &app, report);
    testing::internal::GetCapturedStdout();
    // With a presets folder given, its file supplies both name and text, and the manager's
    // programs are not used.
    EXPECT_EQ(VstPresetUtil::ReadPreset(wide(vstFolder() / "Folder Preset.vstpreset"), nullptr), "<Preset/>");
    EXPECT_FALSE(fs::exists(vstFolder() / "BassLead.vstpreset"));
    EXPECT_FALSE(report.hasFailures());
}
