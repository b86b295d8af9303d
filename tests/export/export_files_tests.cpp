/*
 * Follows the files of an export from collecting them to placing them in the plug-in bundles and
 * logging what happened. The fixture lays out empty Vorn, VST3 and AU bundles in the sandbox and
 * describes two kinds of export over them. Tests fill a shipment by hand, or have it collected
 * from a registry and a document, and then compare files, log text, message boxes and the failure
 * report. All of these are checked because a file that fails to arrive shows up in several of them
 * at once.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "document/DocumentApplication.h"
#include "document/MorvalentDoc.h"
#include "export/ExportBundleFiles.h"
#include "foundation/conversion.h"
#include "foundation/home_sandbox.h"
#include "registry/UgDatabase.h"
#include "resources/VornResourceManager.h"
#include "sdk/Module_Info3.h"

namespace fs = std::filesystem;

namespace
{
// One message box as the code under test asked for it, kept so that tests can check its text and
// flags, or that none appeared.
struct Box
{
    std::wstring text;
    int flags;
};

// Resolves names relative to a folder of its own and keeps every message box.
struct FilesApplication : DocumentApplication
{
    fs::path folder;
    std::vector<Box> boxes;
    void invalidateDsp() override {}
    void OpenView(CContainer*, int) override {}
    int MvMessageBox(const wchar_t* text, const wchar_t*, int flags) override
    {
        // Recording the call and returning at once keeps a test from waiting for a user.
        boxes.push_back({text, flags});
        return 0;
    }
    std::wstring ResolveFilename(const std::wstring& name, const std::wstring&) override
    {
        // An absolute path passes through unchanged; "readme.txt" becomes a path in folder, which
        // the fixture sets to the modules folder.
        const fs::path path(WStringToUtf8(name));
        return Utf8ToWstring((path.is_absolute() ? path : folder / path).string());
    }
};

std::wstring wide(const fs::path& path) { return Utf8ToWstring(path.string()); }

// A fat Mach-O header naming x86_64 and arm64.
std::string universalHeader()
{
    // Each word is written with its highest byte first, as fat headers require on any host:
    // 0xCAFEBABE becomes CA FE BA BE. The eight words fill 32 bytes and end with the second
    // processor type; zeros pad the rest up to 80.
    std::string bytes;
    for (uint32_t word : {0xCAFEBABEu, 2u, 0x01000007u, 3u, 0x1000u, 0x2000u, 14u, 0x0100000Cu})
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes += char((word >> shift) & 0xFF);
    bytes.resize(80, '\0');
    return bytes;
}

// Holds the inputs and outputs of one export. Tests add to the shipment, pass it on with either
// set of targets, and then read the report, the recorded boxes and the disk.
class ShippedFiles : public HomeSandbox
{
protected:
    void SetUp() override
    {
        HomeSandbox::SetUp();
        app.folder = root / "modules";
        // The log is written only if its folder is already there, so one test removes this folder
        // again to export without a log.
        fs::create_directories(root / "Mac Export");
        for (const char* bundle : {"vorn", "vst3", "au"})
        {
            fs::create_directories(root / bundle / "Contents/PlugIns");
            fs::create_directories(root / bundle / "Contents/Resources");
        }
        vorn.vorn = true;
        vorn.vornContents = root / "vorn/Contents";
        vorn.logFile = root / "Mac Export/export_log.txt";
        // The copy has to come after the Vorn fields are filled in: the VST3 export takes over the
        // Vorn bundle and the log file from it and adds its own two bundles.
        vst3 = vorn;
        vst3.vst3 = true;
        vst3.vst3Contents = root / "vst3/Contents";
        vst3.auContents = root / "au/Contents";
    }

    /// A module record as GetMvmsForExport makes it.
    void module(const fs::path& source, std::string bytes = {})
    {
        // Nothing is written to disk here, so a test has to create the source itself. For a module
        // that is a folder, the bytes stay empty and the files are taken from sourcePath.
        auto record = std::make_unique<imbedded_file>(nullptr, L"", L"");
        record->sourcePath = wide(source);
        record->filename = wide(source.filename());
        record->contents = std::move(bytes);
        shipment.files.push_back(std::move(record));
    }

    /// A listed extra file read from `source`.
    void extra(const std::wstring& listed, const fs::path& source, std::string bytes)
    {
        auto record = std::make_unique<imbedded_file>(nullptr, L"", L"");
        record->filename = listed;
        record->contents = std::move(bytes);
        // The map is keyed by the record's address, so this has to run before the move below,
        // which leaves record null. The address stays valid as long as the shipment keeps the
        // record.
        shipment.extraSources[record.get()] = wide(source);
        shipment.files.push_back(std::move(record));
    }

    std::string log() const { return readFile(root / "Mac Export/export_log.txt"); }

    FilesApplication app;
    ExportShipment shipment;
    ExportBundleTargets vorn; ///< a Vorn-only export
    ExportBundleTargets vst3; ///< the VST3 kind with a Vorn bundle
    ExportFileReport report;
};
} // namespace

TEST(ExportFolderNames, NamesUsedAsFoldersCannotClimbOrVanish)
{
    struct Case
    {
        const wchar_t* name;
        const wchar_t* folder;
    };
    // Separators and other forbidden characters are removed first, and the result is judged after
    // that. An empty name, "." and ".." then fall back to "Plugin", while "./.." becomes "...", an
    // ordinary folder name, and is kept.
    const Case cases[] = {
        {L"My Synth", L"My Synth"}, {L"a/b\\c", L"abc"},  {L"../up", L"..up"}, {L"..", L"Plugin"},
        {L".", L"Plugin"},          {L"", L"Plugin"},     {L"/", L"Plugin"},   {L"<:>", L"Plugin"},
        {L"./..", L"..."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExportFolderName(c.name), c.folder) << WStringToUtf8(c.name);
    EXPECT_EQ(ExportFolderName(L"..", L"Morvalent"), L"Morvalent");
    EXPECT_EQ(ExportFolderName(L"", L"Morvalent"), L"Morvalent");
}

TEST_F(ShippedFiles, ModuleFilesLandInTheVornBundleAndTheLogTellsHowEachCame)
{
    // The four modules differ in how they come: a single file, a folder with its own Linux file, a
    // folder without a file of its own name, and a single file whose name is too long for the log
    // column.
    writeFile(root / "modules/Delay.mvm", "delay code");
    module(root / "modules/Delay.mvm", "delay code");
    writeFile(root / "modules/Fat.mvm/Contents/MacOS/Fat", universalHeader());
    writeFile(root / "modules/Fat.mvm/Contents/x86_64-linux/Fat.mvm", "fat linux code");
    module(root / "modules/Fat.mvm");
    writeFile(root / "modules/Plain.mvm/Contents/x86_64-linux/other.so", "other");
    module(root / "modules/Plain.mvm");
    const std::string longName = "A Module Name Of Thirty Chars.mvm";
    writeFile(root / "modules" / longName, "long");
    module(root / "modules" / longName, "long");

    PlaceExportFiles(shipment, vorn, &app, report);

    const fs::path plugIns = root / "vorn/Contents/PlugIns";
    EXPECT_EQ(readFile(plugIns / "Delay.mvm/Contents/x86_64-linux/Delay.mvm"), "delay code");
    EXPECT_EQ(readFile(plugIns / "Fat.mvm/Contents/MacOS/Fat"), universalHeader());
    EXPECT_EQ(readFile(plugIns / "Fat.mvm/Contents/x86_64-linux/Fat.mvm"), "fat linux code")
        << "a bundle that brought its own file is not unloaded over it";
    EXPECT_EQ(readFile(plugIns / "Plain.mvm/Contents/x86_64-linux/other.so"), "other");
    // The source folder had no Plain.mvm inside, so this file was added next to the copied
    // other.so.
    EXPECT_TRUE(fs::is_regular_file(plugIns / "Plain.mvm/Contents/x86_64-linux/Plain.mvm"));
    // The remark depends on what a module holds: a single file is marked as Windows only, while
    // the folder with a universal Mac file gets no remark. The name column pads short names but
    // doesn't cut long ones, so the last name runs straight into its status.
    EXPECT_EQ(log(), "MVM files required for plugin\n"
                     "Delay.mvm                     [Copied] (Windows only)\n"
                     "Fat.mvm                       [Copied]\n"
                     "Plain.mvm                     [Copied] ( only)\n" +
                         longName + "[Copied] (Windows only)\n");
    EXPECT_TRUE(app.boxes.empty());
    EXPECT_FALSE(report.hasFailures());
}

TEST_F(ShippedFiles, ExtraFilesLandInResourcesAndAreLoggedWithTheirSource)
{
    writeFile(root / "modules/Delay.mvm", "delay code");
    module(root / "modules/Delay.mvm", "delay code");
    // The source path is not created on disk, so the text found in Resources must come from the
    // record's contents. The listed subfolder docs is dropped in the bundle and in the log, but
    // the report keeps the name as listed.
    extra(L"docs/readme.txt", root / "shared/docs/readme.txt", "read me");

    PlaceExportFiles(shipment, vorn, &app, report);

    EXPECT_EQ(readFile(root / "vorn/Contents/Resources/readme.txt"), "read me");
    EXPECT_FALSE(fs::exists(root / "vorn/Contents/PlugIns/readme.txt"));
    EXPECT_EQ(log(), "MVM files required for plugin\n"
                     "Delay.mvm                     [Copied] (Windows only)\n"
                     "Extra files shipped with plugin\n"
                     "readme.txt                    " +
                         (root / "shared/docs/readme.txt").string() + "\n");
    ASSERT_EQ(report.extraFiles.size(), 1u);
    EXPECT_EQ(report.extraFiles[0].name, L"docs/readme.txt");
    EXPECT_EQ(report.extraFilesText(), L"\n\nExtra files shipped:\ndocs/readme.txt <- " + wide(root / "shared/docs/readme.txt"));
}

TEST_F(ShippedFiles, WithoutTheMacExportFolderNoLogIsWritten)
{
    fs::remove_all(root / "Mac Export");
    writeFile(root / "modules/Delay.mvm", "delay code");
    module(root / "modules/Delay.mvm", "delay code");

    PlaceExportFiles(shipment, vorn, &app, report);

    // The missing folder isn't created for the log's sake, and its absence doesn't count as a
    // failure.
    EXPECT_FALSE(fs::exists(root / "Mac Export"));
    EXPECT_EQ(readFile(root / "vorn/Contents/PlugIns/Delay.mvm/Contents/x86_64-linux/Delay.mvm"), "delay code");
    EXPECT_FALSE(report.hasFailures());
}

TEST_F(ShippedFiles, TheVst3FormGetsWindowsFilesAndAMacCopyWithoutThem)
{
    writeFile(root / "modules/Fat.mvm/Contents/MacOS/Fat", universalHeader());
    writeFile(root / "modules/Fat.mvm/Contents/x86_64-win/Fat.mvm", "windows code");
    module(root / "modules/Fat.mvm");
    extra(L"readme.txt", root / "readme.txt", "read me");

    PlaceExportFiles(shipment, vst3, &app, report);

    // The AU bundle takes the Mac side of the module and loses the Windows folder, while the VST3
    // bundle keeps the Windows file.
    EXPECT_EQ(readFile(root / "au/Contents/PlugIns/Fat.mvm/Contents/MacOS/Fat"), universalHeader());
    EXPECT_FALSE(fs::exists(root / "au/Contents/PlugIns/Fat.mvm/Contents/x86_64-win"));
    EXPECT_EQ(readFile(root / "vst3/Contents/PlugIns/Fat.mvm/Contents/x86_64-win/Fat.mvm"), "windows code");
    // The module brought no Linux file, yet the Vorn bundle must end up with one.
    EXPECT_TRUE(fs::is_regular_file(root / "vorn/Contents/PlugIns/Fat.mvm/Contents/x86_64-linux/Fat.mvm"));
    for (const char* bundle : {"vst3", "au", "vorn"})
        EXPECT_EQ(readFile(root / bundle / "Contents/Resources/readme.txt"), "read me") << bundle;
    EXPECT_FALSE(report.hasFailures());
}

TEST_F(ShippedFiles, FilesThatDoNotArriveAreShownLoggedAndReported)
{
    // A file where a folder should be makes the copies fail whoever runs the test.
    fs::remove_all(root / "au/Contents/PlugIns");
    // Blocked are the AU and Vorn PlugIns folders and the Vorn Resources folder. The VST3 bundle
    // stays usable, so the test can also show that one failed destination doesn't stop the others.
    writeFile(root / "au/Contents/PlugIns", "in the way");
    fs::remove_all(root / "vorn/Contents/PlugIns");
    writeFile(root / "vorn/Contents/PlugIns", "in the way");
    fs::remove_all(root / "vorn/Contents/Resources");
    writeFile(root / "vorn/Contents/Resources", "in the way");
    writeFile(root / "modules/Fat.mvm/Contents/MacOS/Fat", universalHeader());
    module(root / "modules/Fat.mvm");
    extra(L"readme.txt", root / "readme.txt", "read me");

    testing::internal::CaptureStderr();
    PlaceExportFiles(shipment, vst3, &app, report);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: Not all required MVMS were available!");

    EXPECT_EQ(log(), "MVM files required for plugin\n"
                     "Fat.mvm                       [macOS MVM NOT FOUND]\n")
        << "an extra file that did not arrive everywhere is not listed as shipped";
    const std::wstring vornFile = wide(root / "vorn/Contents/PlugIns/Fat.mvm/Contents/x86_64-linux/Fat.mvm");
    // Of the failures reported below, only the Vorn module file that could not be written raises a
    // box.
    ASSERT_EQ(app.boxes.size(), 1u);
    EXPECT_EQ(app.boxes[0].text, L"Error, can't copy MVM to VORN plugin: " + vornFile);
    EXPECT_EQ(app.boxes[0].flags, 16);
    EXPECT_TRUE(fs::is_regular_file(root / "vst3/Contents/PlugIns/Fat.mvm/Contents/x86_64-win/Fat.mvm"));

    // Kind and path are copied into pairs so that one comparison covers the number and order of
    // failures; the reasons are left out.
    std::vector<std::pair<ExportFileKind, std::wstring>> failed;
    for (const ExportFileFailure& failure : report.failures)
        failed.emplace_back(failure.kind, failure.path);
    // An entry may name the source or the destination. The module's own path appears twice, for
    // two failed copies, followed by the Vorn file that could not be written. The extra file comes
    // after the modules.
    const std::vector<std::pair<ExportFileKind, std::wstring>> expected = {
        {ExportFileKind::Module, wide(root / "modules/Fat.mvm")},
        {ExportFileKind::Module, wide(root / "modules/Fat.mvm")},
        {ExportFileKind::Module, vornFile},
        {ExportFileKind::ExtraFile, wide(root / "vorn/Contents/Resources/readme.txt")},
    };
    EXPECT_EQ(failed, expected);
    // The file could still reach the VST3 and AU bundles, but it counts as shipped only when it
    // arrives in every one.
    EXPECT_TRUE(report.extraFiles.empty());
    EXPECT_NE(report.failuresText().find(L"\nModule: " + vornFile), std::wstring::npos);
}

TEST_F(ShippedFiles, ResourcesGoToEveryDestinationAndTheProjectResourcesFollow)
{
    // The folder that doesn't exist stands in the middle, so the last destination shows that work
    // goes on after a failure.
    const std::vector<fs::path> destinations = {root / "vst3/Contents/Resources", root / "missing/Resources",
                                                root / "vorn/Contents/Resources"};
    writeFile(root / "song.resources/images/logo.png", "logo");
    std::vector<std::string> binaryNames = {"dsp.xml"};

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    WriteExportResources({{"__default__knob.png", "knob"}, {"PSS__back.png", "back"}}, destinations,
                         root / "song.resources", binaryNames, report);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();

    // The names are added behind those already in the list, once each however many destinations
    // there are. They come in byte order, not in the order given above: "P" is 0x50 and "_" is
    // 0x5F.
    EXPECT_EQ(binaryNames, (std::vector<std::string>{"dsp.xml", "PSS__back.png", "__default__knob.png"}));
    for (const fs::path& folder : {destinations[0], destinations[2]})
    {
        EXPECT_EQ(readFile(folder / "__default__knob.png"), "knob");
        EXPECT_EQ(readFile(folder / "PSS__back.png"), "back");
        EXPECT_EQ(readFile(folder / "images/logo.png"), "logo");
    }
    // Output goes name by name and, within a name, folder by folder: two names times two working
    // folders make four lines. The two lines for the project resources follow after all of them.
    std::string expectedOut;
    for (const char* name : {"PSS__back.png", "__default__knob.png"})
        for (const fs::path& folder : {destinations[0], destinations[2]})
            expectedOut += "Exporting: " + (folder / name).string() + "\n";
    for (const fs::path& folder : {destinations[0], destinations[2]})
        expectedOut += "Copied project resources: " + (root / "song.resources").string() + " -> " + folder.string() + "\n";
    EXPECT_EQ(out, expectedOut);

    const std::string missing = destinations[1].string();
    // Comparing with position 0 makes this a test of the beginning only, because the system's own
    // error text follows and can differ between hosts.
    EXPECT_EQ(err.find("Error: Can't write to file: " + missing + "/PSS__back.png\n"
                       "Error: Can't write to file: " + missing + "/__default__knob.png\n"
                       "Warning: Failed to copy project resources from " + (root / "song.resources").string() +
                       " to " + missing + ": "),
              0u)
        << err;
    // Two resource files and one folder copy failed. For the folder, the reported path is the
    // source and not the destination.
    ASSERT_EQ(report.failures.size(), 3u);
    EXPECT_EQ(report.failures[0].kind, ExportFileKind::Resource);
    EXPECT_EQ(report.failures[0].path, Utf8ToWstring(missing + "/PSS__back.png"));
    EXPECT_EQ(report.failures[2].path, wide(root / "song.resources"));
}

TEST_F(ShippedFiles, WithoutProjectResourcesNothingIsCopied)
{
    std::vector<std::string> names;
    testing::internal::CaptureStdout();
    // An empty path means there are no project resources, and in the next call a folder that
    // doesn't exist is treated the same way, without a warning.
    WriteExportResources({}, {root / "vorn/Contents/Resources"}, {}, names, report);
    WriteExportResources({}, {root / "vorn/Contents/Resources"}, root / "never.resources", names, report);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(fs::is_empty(root / "vorn/Contents/Resources"));
    EXPECT_FALSE(report.hasFailures());
}

TEST_F(ShippedFiles, CollectingTakesUsedModulesResourcesAndTheReadableListedFiles)
{
    CModuleFactory registry;
    writeFile(root / "modules/Delay.mvm", "delay code");
    auto used = std::make_unique<Module_Info3>(wide(root / "modules/Delay.mvm"), L"");
    // This mark decides what is collected: the second module below is registered without setting
    // it and stays out.
    used->serialise = true;
    // The unique_ptr is empty after the release below, so this pointer is kept to look at the mark
    // once collecting is done.
    Module_Info* usedDescription = used.get();
    registry.modules()[L"A Delay"] = used.release();
    writeFile(root / "modules/Other.mvm", "other code");
    registry.modules()[L"B Other"] = new Module_Info3(wide(root / "modules/Other.mvm"), L"");
    writeFile(root / "modules/readme.txt", "read me");
    writeFile(root / "modules/empty.txt", "");
    writeFile(root / "skins/default/knob.png", "knob");

    MorvalentDoc doc;
    doc.setApplication(&app);
    // Spaces around a comma don't belong to a name. Of the three files one can be read, one
    // doesn't exist and one has no content.
    doc.vst_embedded_file_list = L"readme.txt, missing.txt,empty.txt";
    VornResourceManager resources;
    resources.resourceUris.emplace(7, (root / "skins/default/knob.png").string());

    // The resource name is made from the path below the skins folder passed here, with its
    // separators turned into underscores: default/knob.png becomes __default__knob.png.
    ExportShipment collected = CollectExportFiles(registry, &doc, nullptr, resources, wide(root / "skins"), report);

    std::vector<std::pair<std::wstring, std::string>> files;
    for (const auto& record : collected.files)
        files.emplace_back(record->filename, record->contents);
    const std::vector<std::pair<std::wstring, std::string>> expected = {{L"Delay.mvm", "delay code"},
                                                                        {L"readme.txt", "read me"}};
    EXPECT_EQ(files, expected);
    ASSERT_EQ(collected.files.size(), 2u);
    EXPECT_EQ(collected.extraSources.at(collected.files.back().get()), wide(root / "modules/readme.txt"));
    EXPECT_EQ(collected.resources, (std::map<std::string, std::string>{{"__default__knob.png", "knob"}}));
    EXPECT_FALSE(usedDescription->getSerialiseFlag()) << "the serialise marks are reset after collecting";
    // Listed files that can't be read reach the user through the report alone.
    EXPECT_TRUE(app.boxes.empty());

    ASSERT_EQ(report.failures.size(), 2u);
    EXPECT_EQ(report.failures[0].kind, ExportFileKind::ExtraFile);
    EXPECT_EQ(report.failures[0].path, wide(root / "modules/missing.txt"));
    EXPECT_EQ(report.failures[0].reason, L"not found");
    // An empty file is a failure just like a missing one, and the failures keep the order of the
    // list.
    EXPECT_EQ(report.failures[1].path, wide(root / "modules/empty.txt"));
}
