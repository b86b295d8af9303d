/*
 * Tests the export of a design as VST3 bundles, an Audio Unit and a JUCE project. Plain TESTs feed
 * the text builders, the folder rule and the executable copy directly and compare exact results.
 * The ExportFormsTest cases run the whole export in a sandbox: they set up a design, change or
 * remove templates, call exportDesign, then read the files on disk, the message boxes and the
 * deferred final report. Boxes and reports pile up in the shared application object, so tests that
 * export in a loop clear them before each pass.
 */
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "export/ExportFolders.h"
#include "export/ExportFormFiles.h"
#include "parameters/ExportTables.h"
#include "plugin_export_fixture.h"

namespace fs = std::filesystem;

namespace
{
// Flattens the substitutions into tuples, which compare with ==, so one EXPECT_EQ checks
// placeholder, value, form and list order together.
std::vector<std::tuple<std::string, std::string, TemplateValueForm>> triples(const TemplateSubstitutions& list)
{
    std::vector<std::tuple<std::string, std::string, TemplateValueForm>> result;
    for (const TemplateSubstitution& pair : list)
        result.emplace_back(pair.placeholder, pair.value, pair.form);
    return result;
}

// An empty part is found in every text, so pass a real fragment.
bool contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

using Form = TemplateValueForm;

// The VST3 kind and kind 4 beside the Vorn form: stand-ins for the binary templates the program does not
// ship, its own text templates, and a VST3 plug-ins folder in the sandbox's data folder.
class ExportFormsTest : public PluginExportTest
{
protected:
    // The base set-up runs first because templateFile, from which the template folder is derived,
    // belongs to it. The plug-ins folder is made here since the VST3 kind refuses to export
    // without it.
    void SetUp() override
    {
        PluginExportTest::SetUp();
        templates = templateFile.parent_path();
        Home::writeFile(templates / "mv_vst3_64.dat", windowsBinary);
        Home::writeFile(templates / macTemplate, macBinary);
        Home::writeFile(templates / auTemplate, auBinary);
        fs::create_directories(pluginsFolder());
    }
    // Removes what SetUp added and restores hidden templates before the base tears down. Errors
    // are ignored because a test may already have deleted these files itself.
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove(templates / "mv_vst3_64.dat", ignored);
        // Only the MacOS folder goes: the Info.plist beside it in the same bundle is a template
        // that other tests hide and put back. MvAu.component is removed whole.
        fs::remove_all(templates / "Morvalent_VST3.vst3" / "Contents" / "MacOS", ignored);
        fs::remove_all(templates / "MvAu.component", ignored);
        for (const std::string& name : hidden)
            fs::rename(templates / (name + ".hidden"), templates / name, ignored);
        hidden.clear();
        PluginExportTest::TearDown();
    }

    /// Moves one of the shipped templates out of the export's way until the test ends.
    void hide(const std::string& name)
    {
        // The rename comes before the bookkeeping, so a rename that throws leaves no entry for
        // TearDown or reveal() to undo. A name may hold subfolders; the .hidden file then stays in
        // that same subfolder.
        fs::rename(templates / name, templates / (name + ".hidden"));
        hidden.push_back(name);
    }

    // These helpers rebuild the expected paths from the sandbox, apart from the export's own code.
    // They assume the design exports under the name Synth and that the data folder is the sandbox
    // default; a test that changes either must build its own paths.
    fs::path pluginsFolder() const { return home.root / "data" / "VST3"; }
    fs::path vst3Bundle() const { return pluginsFolder() / "Synth.vst3"; }
    fs::path macExport() const { return documents() / "Morvalent Projects" / "Mac Export"; }
    fs::path macCopy() const { return macExport() / "Synth.vst3"; }
    fs::path audioUnit() const { return macExport() / "Synth.component"; }

    std::wstring finalReport() const
    {
        // Anything but exactly one deferred message gives a fixed text, so a comparison fails
        // readably instead of indexing an empty list or quietly taking the first of several.
        return application.deferred.size() == 1 ? application.deferred[0].text : L"(no single final report)";
    }
    /// Every box the export showed, in order; the test design's missing skin is none of its business.
    std::vector<std::wstring> exportBoxes() const
    {
        std::vector<std::wstring> texts;
        for (const auto& box : application.boxes)
        {
            // Matches on the opening words alone, so the filter drops every box that starts this
            // way, whatever skin it names.
            if (!box.text.starts_with(L"Can't find skin"))
                texts.push_back(box.text);
        }
        return texts;
    }
    /// Puts the hidden templates back.
    void reveal()
    {
        // Unlike the same loop in TearDown, a failed rename throws here, because the next pass of
        // a test relies on the template being back. Clearing the list keeps TearDown from renaming
        // a second time.
        for (const std::string& name : hidden)
            fs::rename(templates / (name + ".hidden"), templates / name);
        hidden.clear();
    }
    /// The boxes shown with the flags, in order.
    std::vector<std::wstring> shown(int flags) const
    {
        std::vector<std::wstring> texts;
        for (const auto& box : application.boxes)
        {
            // Compares the whole flags value, not single bits. The tests below look for file-open
            // errors under 0, refusals under 16 and the warning under 48.
            if (box.flags == flags)
                texts.push_back(box.text);
        }
        return texts;
    }

    fs::path templates;
    std::vector<std::string> hidden;
    // Paths relative to the template folder. As member initialisers they are set when the fixture
    // is constructed, so SetUp can already use them.
    const std::string macTemplate = "Morvalent_VST3.vst3/Contents/MacOS/Morvalent_VST3";
    const std::string auTemplate = "MvAu.component/Contents/MacOS/MvAu";
    // The length is given because the text holds a zero byte, where the plain constructor would
    // stop: 21 visible characters plus two bytes make 23. A copy that treats the file as text
    // would therefore show up.
    const std::string windowsBinary = std::string("stand-in Windows VST3\0\x7F", 23);
    const std::string macBinary = "stand-in macOS VST3";
    // Counted as 4 bytes, a zero, the 37-character marker and 2 closing bytes, 44 in all. The
    // marker lets the export test show that the executable is not edited on its way.
    const std::string auBinary = std::string("\xCA\xFE\xBA\xBE\0_GUID_GOES_HERE_PLUS_SOME_MORE_CHARTR\0\x01", 44);
};

// The documents expected in the Resources folder of the three plug-in bundles and of the JUCE
// project. The JUCE resource list must also name them in this order.
const std::vector<std::string> kDocuments = {"dsp.mv.xml", "gui.mv.json", "factory.mv.xml", "database.mv.xml",
                                             "parameters.mv.xml"};
} // namespace

TEST(ExportFormTexts, TheTemplatesGetTheirListsInOrder)
{
    ExportFormTexts texts;
    texts.fileName = "My Synth";
    texts.executableName = "My Synth.vst3";
    texts.version = "1.2.3";
    // The three version parts packed one byte each: 1 * 65536 + 2 * 256 + 3 = 66051.
    texts.versionInteger = "66051";
    texts.instrument = true;
    texts.auType = "aumu";
    texts.vendorName = "Morvalent";
    texts.vendorCode = "Mvlt";
    texts.fourCharId = "Ab12";
    texts.website = "example.org";
    EXPECT_EQ(PluginInfoText(texts), "My Synth 1.2.3");

    using T = std::tuple<std::string, std::string, Form>;
    EXPECT_EQ(triples(Vst3PropertyList(texts)),
              (std::vector<T>{{"UNIQ", "Ab12", Form::Xml},
                              {"Morvalent_VST3", "My Synth.vst3", Form::Xml},
                              {"MANU", "Mvlt", Form::Xml},
                              {"[NAME]", "My Synth", Form::Xml},
                              {"PLUGIN_NAME_HUMAN", "My Synth", Form::Xml},
                              {"[VERSION]", "1.2.3", Form::Xml},
                              {"[COPYRIGHT]", "", Form::Xml},
                              {"[WEBSITE]", "example.org", Form::Xml},
                              {"[GET_INFO]", "My Synth 1.2.3", Form::Xml}}));
    // The Audio Unit list takes the type code and a tag besides the names. The placeholder aumu is
    // itself a valid type, so for an instrument the entry replaces the text with the same text.
    EXPECT_EQ(triples(AudioUnitPropertyList(texts)),
              (std::vector<T>{{"[NAME]", "My Synth", Form::Xml},
                              {"[VENDOR]", "Morvalent", Form::Xml},
                              {"UNIQ", "Ab12", Form::Xml},
                              {"MANU", "Mvlt", Form::Xml},
                              {"aumu", "aumu", Form::Xml},
                              {"[TAG]", "Synthesizer", Form::Xml},
                              {"[VERSION]", "1.2.3", Form::Xml},
                              {"[VERSION_INT]", "66051", Form::Xml},
                              {"[COPYRIGHT]", "", Form::Xml},
                              {"[WEBSITE]", "example.org", Form::Xml},
                              {"[GET_INFO]", "My Synth 1.2.3", Form::Xml}}));
    // The product name loses its space because it is used as an identifier: My Synth becomes
    // MySynth. The domain entry takes the vendor code, not the website.
    EXPECT_EQ(triples(JuceCMakeList(texts)), (std::vector<T>{{"XX_PRODUCT_4CC_XX", "Ab12", Form::QuotedString},
                                                             {"XX_PRODUCT_NAME_XX", "MySynth", Form::Identifier},
                                                             {"XX_COMPANY_NAME_XX", "Morvalent", Form::QuotedString},
                                                             {"XX_COMPANY_DOMAIN_NAME_XX", "Mvlt",
                                                              Form::QuotedString}}));
    // The company name has the Identifier form here but QuotedString in the CMake list, since the
    // two files use it in different places.
    EXPECT_EQ(triples(JucePipelineList(texts)), (std::vector<T>{{"XX_PRODUCT_NAME_XX", "MySynth", Form::Identifier},
                                                                {"XX_COMPANY_NAME_XX", "Morvalent",
                                                                 Form::Identifier}}));

    texts.copyright = "2024 Me";
    texts.instrument = false;
    texts.auType = "aufx";
    EXPECT_EQ(PluginInfoText(texts), "My Synth 1.2.3, 2024 Me");
    const TemplateSubstitutions effect = AudioUnitPropertyList(texts);
    // The indexes follow the Audio Unit list checked above: 4 is the type, 5 the tag and 10 the
    // info text. A change to that list's order must be carried over here.
    EXPECT_EQ(effect[4].value, "aufx");
    EXPECT_EQ(effect[5].value, "Effects");
    EXPECT_EQ(effect[10].value, "My Synth 1.2.3, 2024 Me");
}

TEST(ExportFormTexts, ParameterHeaderListsTheConstantsByPluginNumber)
{
    // Keyed by handle; printed by plug-in parameter number.
    const std::map<int32_t, paramSummary> constants = {{7, {"PARAM_CUTOFF", DT_FLOAT, 1}},
                                                       {3, {"PARAM_MODE", DT_ENUM, 0}}};
    // The enum values are the plug-in numbers 0 and 1, not the handles 3 and 7. NUM_PARAMS follows
    // the last constant without a value of its own, so the compiler makes it 2 here.
    EXPECT_EQ(JuceParametersHeader(constants), "#pragma once\n"
                                               "#include <map>\n"
                                               "\n"
                                               "namespace MvParameters {\n"
                                               "enum {\n"
                                               "PARAM_MODE = 0, // (enum)\n"
                                               "PARAM_CUTOFF = 1, // (float)\n"
                                               "NUM_PARAMS\n"
                                               "};\n"
                                               "\n"
                                               "\n"
                                               "#ifdef _DEBUG\n"
                                               "inline static std::map<int32_t, const char*> parameterNames =\n"
                                               "{\n"
                                               "{PARAM_MODE, \"PARAM_MODE\"},\n"
                                               "{PARAM_CUTOFF, \"PARAM_CUTOFF\"},\n"
                                               "\n"
                                               "};\n"
                                               "inline const char* getParameterName(int32_t param)\n"
                                               "{\n"
                                               "    const auto it = parameterNames.find(param);\n"
                                               "    if (it != parameterNames.end())\n"
                                               "        return it->second;\n"
                                               "    return \"Unknown\";\n"
                                               "}\n"
                                               "#endif\n"
                                               "}");
}

TEST(ExportFormTexts, ResourceListQuotesEveryName)
{
    // Inside a quoted CMake argument a quote would end the text, a dollar sign could start a
    // variable reference and a semicolon would split a list, so each gets a backslash. The fixed
    // lines are compared exactly, spelling and trailing space included.
    EXPECT_EQ(JuceResourcesCMake({"dsp.mv.xml", "PSS__a \"b\" $x;y.png", "presets/Init.xmlpreset"}),
              "file(GLOB_RECURSE AssetFiles CONFIGURE_DEPENDS \"${CMAKE_CURRENT_SOURCE_DIR}/../Resources2/*\")\n"
              "\n"
              "# Don't edit manualy. These are any binary resources automatically exported by Morvalent\n"
              "juce_add_binary_data(BinaryData SOURCES \n"
              "${AssetFiles}\n"
              "\"dsp.mv.xml\"\n"
              "\"PSS__a \\\"b\\\" \\$x\\;y.png\"\n"
              "\"presets/Init.xmlpreset\"\n"
              ")\n");
}

// A project inside a folder named MV_Project exports to that folder's parent; others go to
// JUCE_Export under the given documents folder, in a subfolder named after the file without its
// extension.
TEST(ExportFolders, TheJuceProjectSitsBesideItsMvProjectFolder)
{
    struct Case
    {
        const char* project;
        fs::path expected;
    };
    const fs::path exports = "/home/u/Morvalent Projects/JUCE_Export";
    // With two MV_Project folders in the path the outermost decides, giving /a. MV_Projects does
    // not count, as the whole folder name must match. An empty path, from a project not yet saved,
    // gives JUCE_Export itself with no subfolder.
    for (const Case& c : {Case{"/home/u/proj/MV_Project/song.morvalent", "/home/u/proj"},
                          Case{"/a/MV_Project/b/MV_Project/x.morvalent", "/a"},
                          Case{"/home/u/songs/song.morvalent", exports / "song"},
                          Case{"/home/u/MV_Projects/song.morvalent", exports / "song"}, Case{"", exports}})
    {
        SCOPED_TRACE(c.project);
        EXPECT_EQ(JuceProjectFolder(c.project, "/home/u"), c.expected);
    }
}

TEST(AudioUnitExecutable, IsCopiedByteForByte)
{
    // The process number in the name keeps test programs running at the same time out of each
    // other's folder.
    const fs::path folder = fs::temp_directory_path() / ("mv-au-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    // Two zero bytes, the 37-character marker, two letters and the marker again make 78. Zero
    // bytes at the start and a repeated marker would expose both a text-style copy and a
    // replacement of either marker.
    const std::string bytes("\0\0_GUID_GOES_HERE_PLUS_SOME_MORE_CHARTRxx_GUID_GOES_HERE_PLUS_SOME_MORE_CHARTR", 78);
    // The temporary stream is closed at the end of this statement, so the bytes are on disk before
    // the copy reads them.
    std::ofstream(folder / "MvAu", std::ios::binary) << bytes;
    const auto read = [](const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };

    // An empty result means success; any other text is the reason for the failure.
    EXPECT_EQ(CopyAudioUnitExecutable(folder / "MvAu", folder / "copy"), "");
    EXPECT_EQ(read(folder / "copy"), bytes);

    // A missing source is reported, yet the target is still created with no content. The whole
    // export relies on the same result when the Audio Unit template is absent.
    EXPECT_NE(CopyAudioUnitExecutable(folder / "missing", folder / "empty"), "");
    EXPECT_TRUE(fs::is_regular_file(folder / "empty"));
    EXPECT_EQ(fs::file_size(folder / "empty"), 0u) << "a missing template is written empty";

    // A missing target folder is an error and is not created on the way, so callers must make the
    // folder first.
    EXPECT_NE(CopyAudioUnitExecutable(folder / "MvAu", folder / "no folder" / "MvAu"), "");
    EXPECT_FALSE(fs::exists(folder / "no folder"));
    fs::remove_all(folder);
}

TEST_F(ExportFormsTest, Vst3KindWritesBothVst3BundlesTheAudioUnitAndTheVornBundle)
{
    // The second argument decides the plug-in type: true leads to aumu and Synthesizer in the
    // property list below, while the next test passes false and gets Effects.
    design({L"Left", L"Right"}, true);
    doc.vst_4char_id = L"Ab12";
    doc.vst_version = L"1.2.3";
    doc.vst_copyright = L"2024 Me & Co";
    doc.vst_website = L"example.org";
    // A leftover from an earlier export, which must be gone afterwards: the bundle is replaced,
    // not merged into.
    Home::writeFile(vst3Bundle() / "Contents" / "old.txt", "from the last export");

    ASSERT_TRUE(exportDesign(0)) << output;
    EXPECT_EQ(exportBoxes(), std::vector<std::wstring>{});
    // Read from the application, so the expected bundle identifier follows whatever vendor code is
    // set there.
    const std::string vendorCode = application.getVendor4charCode();

    const fs::path windows = vst3Bundle() / "Contents";
    EXPECT_EQ(Home::readFile(windows / "x86_64-win" / "Synth.vst3"), windowsBinary);
    EXPECT_FALSE(fs::exists(windows / "old.txt"));
    // The macOS binary is first placed in this bundle, as the path in the missing-binaries report
    // shows, so the finished Windows bundle must be rid of it and of the property list.
    EXPECT_FALSE(fs::exists(windows / "MacOS"));
    EXPECT_FALSE(fs::exists(windows / "Info.plist"));
    EXPECT_TRUE(fs::is_directory(windows / "PlugIns"));

    const fs::path mac = macCopy() / "Contents";
    EXPECT_EQ(Home::readFile(mac / "MacOS" / "Synth.vst3"), macBinary);
    EXPECT_FALSE(fs::exists(mac / "x86_64-win"));
    const std::string vst3List = Home::readFile(mac / "Info.plist");
    for (const std::string& part : {std::string("<string>Synth.vst3</string>"),
                                    "<string>com." + vendorCode + ".Ab12.vst3</string>",
                                    std::string("<string>Synth 1.2.3, 2024 Me &amp; Co</string>"),
                                    std::string("<string>example.org</string>")})
        EXPECT_TRUE(contains(vst3List, part)) << part << "\n" << vst3List;

    const fs::path au = audioUnit() / "Contents";
    // The executable keeps the name MvAu although the bundle around it is renamed to
    // Synth.component.
    EXPECT_EQ(Home::readFile(au / "MacOS" / "MvAu"), auBinary) << "the marker keeps its bytes";
    EXPECT_TRUE(fs::is_directory(au / "Resources" / "English.lproj"));
    EXPECT_TRUE(fs::is_directory(au / "PlugIns"));
    const std::string auList = Home::readFile(au / "Info.plist");
    for (const char* part : {"<string>aumu</string>", "<string>Synthesizer</string>", "<integer>66051</integer>",
                             "<string>Morvalent: Synth</string>"})
        EXPECT_TRUE(contains(auList, part)) << part << "\n" << auList;
    // The id placeholder may not survive anywhere in the list.
    EXPECT_FALSE(contains(auList, "UNIQ")) << auList;

    // The three bundles carry the same documents and licence, so one loop checks them all.
    for (const fs::path& resources : {windows / "Resources", mac / "Resources", au / "Resources"})
    {
        for (const std::string& name : kDocuments)
            EXPECT_TRUE(fs::is_regular_file(resources / name)) << resources / name;
        EXPECT_EQ(Home::readFile(resources / "License.txt"), Home::readFile(templates / "License.txt"));
    }
    EXPECT_TRUE(fs::is_regular_file(bundle() / "Contents" / "Resources" / "License.txt"));

    // Compared as a whole, which fixes the order of the forms and the space before the first line
    // break.
    EXPECT_EQ(finalReport(), L"Exported OK. \nWindows VST3: " + vst3Bundle().wstring() + L"\nmacOS VST3: " +
                                 macCopy().wstring() + L"\nAudio Unit: " + audioUnit().wstring() + L"\nVORN: " +
                                 bundle().wstring());
}

TEST_F(ExportFormsTest, Vst3KindWithoutTheVornTemplateStillWritesItsOwnForms)
{
    design({L"Out"}, false);
    // Takes away the Vorn template alone. The fixture stored the template folder's path in SetUp,
    // so the other templates are still found.
    fs::remove(templateFile);

    ASSERT_TRUE(exportDesign(1)) << output;
    EXPECT_FALSE(fs::exists(bundle()));
    EXPECT_TRUE(fs::is_regular_file(vst3Bundle() / "Contents" / "x86_64-win" / "Synth.vst3"));
    EXPECT_TRUE(fs::is_regular_file(audioUnit() / "Contents" / "Info.plist"));
    EXPECT_TRUE(contains(Home::readFile(audioUnit() / "Contents" / "Info.plist"), "<string>Effects</string>"));
    // A form that was not written must not be claimed in the report, though the export as a whole
    // succeeds.
    EXPECT_EQ(finalReport().find(L"\nVORN: "), std::wstring::npos) << WStringToUtf8(finalReport());
}

// Three refusals, each with one box, no final report and the previous bundle left intact. The
// first two happen before anything is written; the missing binary is noticed only after the Mac
// Export folder exists.
TEST_F(ExportFormsTest, Vst3KindRefusesWithoutItsFolderItsBinaryOrWithAControlCharacter)
{
    design({L"Out"}, false);
    const fs::path windowsTemplate = templates / "mv_vst3_64.dat";
    struct Case
    {
        const char* shows;
        std::function<void()> arrange;
        std::wstring message; // empty: only checked to name the value
        bool touchesNothing;
    };
    const Case cases[] = {
        {"no VST3 plug-ins folder", [&] { fs::remove_all(pluginsFolder()); },
         L"VST3 plugins folder not found:\n" + pluginsFolder().wstring() +
             L"\n\nInstall a VST3 host (or create this folder) before exporting as a plugin.",
         true},
        {"a copyright with a line break",
         [&] {
             fs::create_directories(pluginsFolder());
             doc.vst_copyright = L"2024\nMe";
         },
         L"", true},
        {"no Windows binary",
         [&] {
             doc.vst_copyright.clear();
             fs::remove(windowsTemplate);
         },
         L"Error, can't find Windows plugin template file .. " + windowsTemplate.wstring(), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.shows);
        std::error_code ignored;
        // Clears the output of the previous pass, so the later check on the Mac Export folder
        // speaks for this export alone.
        fs::remove_all(documents() / "Morvalent Projects", ignored);
        c.arrange();
        // Taken after arrange(), since the first case removes the folder. Writing old.txt then
        // would bring the folder back and spoil the case.
        const bool bundleBefore = fs::exists(pluginsFolder());
        if (bundleBefore)
            Home::writeFile(vst3Bundle() / "Contents" / "old.txt", "from the last export");
        application.boxes.clear();

        EXPECT_FALSE(exportDesign(0));
        ASSERT_EQ(application.boxes.size(), 1u);
        EXPECT_EQ(application.boxes[0].flags, 16);
        if (c.message.empty())
        {
            // The message must name the placeholder whose value was refused, which tells the user
            // which field to correct.
            EXPECT_NE(application.boxes[0].text.find(L"[COPYRIGHT]"), std::wstring::npos)
                << WStringToUtf8(application.boxes[0].text);
        }
        else
        {
            EXPECT_EQ(application.boxes[0].text, c.message);
        }
        EXPECT_TRUE(application.deferred.empty());
        EXPECT_EQ(fs::exists(macExport()), !c.touchesNothing);
        if (bundleBefore)
        {
            // A refused export must not cost the user the last good bundle, so clearing it has to
            // come after these checks.
            EXPECT_EQ(Home::readFile(vst3Bundle() / "Contents" / "old.txt"), "from the last export");
        }
    }
}

// Both property lists raise the same file-open box when missing. Without the VST3 one the export
// goes on and lists the file in its report; without the Audio Unit one, which lies directly in the
// template folder, it fails with no report.
TEST_F(ExportFormsTest, OnlyTheAudioUnitPropertyListStopsTheExport)
{
    design({L"Out"}, false);
    struct Case
    {
        std::string hidden;
        bool exported;
    };
    for (const Case& c : {Case{"Morvalent_VST3.vst3/Contents/Info.plist", true}, Case{"Info.plist", false}})
    {
        SCOPED_TRACE(c.hidden);
        hide(c.hidden);
        application.boxes.clear();
        application.deferred.clear();

        EXPECT_EQ(exportDesign(0), c.exported) << output;
        EXPECT_EQ(shown(0), std::vector<std::wstring>{L"File open error : " + (templates / c.hidden).wstring()});
        EXPECT_EQ(application.deferred.size(), c.exported ? 1u : 0u);
        // Restored within the pass, so that the next one has a single template missing.
        reveal();
        if (c.exported)
        {
            EXPECT_NE(finalReport().find(L"\n\nThese files could not be exported:\nBundle file: "), std::wstring::npos)
                << WStringToUtf8(finalReport());
        }
    }
}

TEST_F(ExportFormsTest, MissingBinariesAndLicenceAreListedAndTheExportGoesOn)
{
    design({L"Out"}, false);
    // These two were written by SetUp and can simply be deleted, while the licence belongs to the
    // shipped templates and has to be hidden and restored.
    fs::remove(templates / macTemplate);
    fs::remove(templates / auTemplate);
    hide("License.txt");

    ASSERT_TRUE(exportDesign(0)) << output;
    EXPECT_TRUE(contains(output, "Could not copy ")) << output;
    EXPECT_FALSE(fs::exists(audioUnit() / "Contents" / "Resources" / "License.txt"));
    const fs::path executable = audioUnit() / "Contents" / "MacOS" / "MvAu";
    // The empty executable comes from CopyAudioUnitExecutable, which creates its target even when
    // it cannot read the source.
    EXPECT_TRUE(fs::is_regular_file(executable));
    EXPECT_EQ(fs::file_size(executable), 0u);

    const std::wstring report = finalReport();
    // The binary lines are checked up to the opening bracket, because the reason after it may
    // differ between systems. Binaries are listed by their target path, the licence by its
    // template path.
    for (const std::wstring& line :
         {L"\nBinary: " + (vst3Bundle() / "Contents" / "MacOS" / "Synth.vst3").wstring() + L" (",
          L"\nBinary: " + executable.wstring() + L" (", L"\nBundle file: " + (templates / "License.txt").wstring()})
        EXPECT_NE(report.find(line), std::wstring::npos) << WStringToUtf8(line) << "\n" << WStringToUtf8(report);
}

TEST_F(ExportFormsTest, AMacCopyThatCannotBeMadeIsAWarning)
{
    // A plug-ins folder inside the place of the macOS copy: clearing that place takes the bundle with it, so
    // the copy has nothing to copy (a folder the export may not write cannot be had when tests run as root).
    const fs::path data = macCopy() / "data";
    fs::create_directories(data / "VST3");
    // Redirects the export's plug-ins folder to data/VST3 inside the copy's place. It must be set
    // before exportDesign, and pluginsFolder() and vst3Bundle() do not follow it, so this test
    // avoids them.
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    design({L"Out"}, false);

    ASSERT_TRUE(exportDesign(0)) << output;
    const std::vector<std::wstring> warnings = shown(48);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_TRUE(warnings[0].starts_with(L"Unable to write macOS VST3 export bundle:\n" + macCopy().wstring() + L"\n"))
        << WStringToUtf8(warnings[0]);
    // Longer than the fixed part means that a reason follows the path; its wording is left open.
    EXPECT_GT(warnings[0].size(), (L"Unable to write macOS VST3 export bundle:\n" + macCopy().wstring() + L"\n").size());
    // The failed copy is also listed in the final report, so it is still on record once the
    // warning box is closed.
    EXPECT_NE(finalReport().find(L"\nBundle file: " + macCopy().wstring()), std::wstring::npos);
}

// Follows one JUCE export from the project path to the finished tree. Resources holds the
// generated documents, header and resource list, while the project folder above it gets the CMake
// file, Source and pipelines.
TEST_F(ExportFormsTest, JuceProjectHoldsDocumentsSourcesAndTemplates)
{
    const fs::path project = home.root / "proj";
    // The MV_Project folder in the path makes its parent the JUCE project folder, so the files
    // land in proj and not in JUCE_Export.
    doc.setPathName((project / "MV_Project" / "song.morvalent").wstring());
    CContainer* c = design({L"Out"}, false);
    parameter(c, L"Cutoff", 0.5f);
    doc.vst_dll_name = L"My Synth";
    // Three of the four characters need escaping in a quoted CMake argument, so the code must
    // appear there as A\"\$\; further down.
    doc.vst_4char_id = L"A\"$;";
    // Presets already in the folder are taken into the resource list by their path below
    // Resources; the text file beside it must be left out.
    Home::writeFile(project / "Resources" / "presets" / "Init.xmlpreset", "<Preset/>");
    Home::writeFile(project / "Resources" / "presets" / "notes.txt", "not a preset");

    ASSERT_TRUE(exportDesign(4)) << output;
    EXPECT_EQ(exportBoxes(), std::vector<std::wstring>{});
    EXPECT_EQ(finalReport(), L"Exported OK. " + (project / "Resources").wstring());
    // The JUCE kind writes its project alone, with neither a Vorn bundle nor a VST3 bundle.
    EXPECT_FALSE(fs::exists(documents() / "Morvalent Projects" / "Vorn Export"));
    EXPECT_FALSE(fs::exists(pluginsFolder() / "My Synth.vst3"));

    const fs::path resources = project / "Resources";
    for (const std::string& name : kDocuments)
        EXPECT_TRUE(fs::is_regular_file(resources / name)) << name;
    EXPECT_FALSE(fs::exists(resources / "plugin.vorn.xml"));
    EXPECT_TRUE(contains(Home::readFile(resources / "module_static_link.cpp"), "INIT_STATIC_FILE(Gain);\n"));

    const std::string header = Home::readFile(resources / "parameters.h");
    EXPECT_TRUE(header.starts_with("#pragma once\n#include <map>\n\nnamespace MvParameters {\nenum {\n")) << header;
    EXPECT_TRUE(contains(header, "PARAM_CUTOFF = ")) << header;
    EXPECT_TRUE(contains(header, "{PARAM_CUTOFF, \"PARAM_CUTOFF\"},\n")) << header;
    EXPECT_TRUE(header.ends_with("#endif\n}")) << header;

    const std::string resourceList = Home::readFile(resources / "CMakeLists.txt");
    // Only the start and the end are fixed, which leaves room for further resources between the
    // documents and the preset.
    EXPECT_TRUE(resourceList.starts_with(
        "file(GLOB_RECURSE AssetFiles CONFIGURE_DEPENDS \"${CMAKE_CURRENT_SOURCE_DIR}/../Resources2/*\")\n\n"
        "# Don't edit manualy. These are any binary resources automatically exported by Morvalent\n"
        "juce_add_binary_data(BinaryData SOURCES \n${AssetFiles}\n\"dsp.mv.xml\"\n\"gui.mv.json\"\n"
        "\"factory.mv.xml\"\n\"database.mv.xml\"\n\"parameters.mv.xml\"\n"))
        << resourceList;
    EXPECT_TRUE(resourceList.ends_with("\"presets/Init.xmlpreset\"\n)\n")) << resourceList;
    EXPECT_FALSE(contains(resourceList, "notes.txt"));

    const std::string cmake = Home::readFile(project / "CMakeLists.txt");
    for (const char* part : {"juce_add_plugin(MySynth\n", "COMPANY_NAME \"Morvalent\"", "PLUGIN_CODE \"A\\\"\\$\\;\""})
        EXPECT_TRUE(contains(cmake, part)) << part << "\n" << cmake;
    // Any placeholder left over would mean that the template and its substitution list no longer
    // agree.
    EXPECT_FALSE(contains(cmake, "XX_PRODUCT") || contains(cmake, "XX_COMPANY")) << cmake;
    EXPECT_EQ(Home::readFile(project / "Source" / "ProcessorFactory.cpp"), JuceProcessorFactorySource());
    EXPECT_EQ(Home::readFile(project / "Source" / "ExtraModules.cpp"), JuceExtraModulesSource());
    // Six pipelines, P_00 to P_05, each with the product name filled in as an identifier.
    for (int n = 0; n <= 5; ++n)
    {
        const std::string pipeline = Home::readFile(project / "pipelines" / ("P_0" + std::to_string(n) + ".yml"));
        EXPECT_TRUE(contains(pipeline, "name: MySynth_")) << n << "\n" << pipeline;
        EXPECT_FALSE(contains(pipeline, "XX_PRODUCT") || contains(pipeline, "XX_COMPANY")) << n;
    }
}

// Files under Resources are generated anew on each export. The CMake file, the sources and the
// pipelines are starting points for the user, written when absent and then left alone.
TEST_F(ExportFormsTest, ASecondJuceExportRewritesOnlyWhatTheExportOwns)
{
    const fs::path project = home.root / "proj";
    doc.setPathName((project / "MV_Project" / "song.morvalent").wstring());
    design({L"Out"}, false);
    ASSERT_TRUE(exportDesign(4)) << output;

    const std::vector<fs::path> owned = {"Resources/dsp.mv.xml", "Resources/parameters.h",
                                         "Resources/module_static_link.cpp", "Resources/CMakeLists.txt"};
    const std::vector<fs::path> users = {"CMakeLists.txt", "Source/ProcessorFactory.cpp", "Source/ExtraModules.cpp",
                                         "pipelines/P_00.yml", "pipelines/P_05.yml"};
    // Overwrites the results of the first export with known text, so the second export shows which
    // files it touches.
    for (const fs::path& file : owned)
        Home::writeFile(project / file, "stale");
    for (const fs::path& file : users)
        Home::writeFile(project / file, "edited by the user");

    ASSERT_TRUE(exportDesign(4)) << output;
    for (const fs::path& file : owned)
        EXPECT_NE(Home::readFile(project / file), "stale") << file;
    for (const fs::path& file : users)
        EXPECT_EQ(Home::readFile(project / file), "edited by the user") << file;
}

TEST_F(ExportFormsTest, AProjectNeverSavedGoesToTheJuceExportFolder)
{
    // No path is set on the document, so the folder rule gets an empty path and answers with
    // JUCE_Export itself.
    design({L"Out"}, false);
    ASSERT_TRUE(exportDesign(4)) << output;
    const fs::path exports = documents() / "Morvalent Projects" / "JUCE_Export";
    EXPECT_TRUE(fs::is_regular_file(exports / "Resources" / "dsp.mv.xml"));
    EXPECT_TRUE(fs::is_regular_file(exports / "CMakeLists.txt"));
    EXPECT_EQ(finalReport(), L"Exported OK. " + (exports / "Resources").wstring());
}

TEST_F(ExportFormsTest, AJuceTemplateThatCannotBeCopiedStopsTheExport)
{
    design({L"Out"}, false);
    const fs::path project = documents() / "Morvalent Projects" / "JUCE_Export";
    struct Case
    {
        std::string hidden;
        std::vector<std::string> written;
        std::vector<std::string> notWritten;
    };
    // The two cases pin down the order of writing: CMake file, sources, then pipelines by number.
    // Without P_03.yml the sources and P_02.yml are already there, but P_04.yml is not reached.
    // What was written before the failure stays.
    for (const Case& c : {Case{"MV2JUCE_CMakeLists.txt", {}, {"Source/ExtraModules.cpp", "pipelines/P_00.yml"}},
                          Case{"P_03.yml", {"Source/ExtraModules.cpp", "pipelines/P_02.yml"}, {"pipelines/P_04.yml"}}})
    {
        SCOPED_TRACE(c.hidden);
        std::error_code ignored;
        // An export keeps existing user files, so leftovers of the previous pass could be taken
        // for files written in this one.
        fs::remove_all(project, ignored);
        hide(c.hidden);
        application.boxes.clear();
        application.deferred.clear();

        EXPECT_FALSE(exportDesign(4)) << output;
        EXPECT_EQ(shown(0), std::vector<std::wstring>{L"File open error : " + (templates / c.hidden).wstring()});
        EXPECT_TRUE(application.deferred.empty());
        for (const std::string& file : c.written)
            EXPECT_TRUE(fs::is_regular_file(project / file)) << file;
        for (const std::string& file : c.notWritten)
            EXPECT_FALSE(fs::exists(project / file)) << file;
        reveal();
    }
}

TEST_F(ExportFormsTest, AJuceValueWithAControlCharacterIsRefusedBeforeAnyFileIsWritten)
{
    design({L"Out"}, false);
    // The tab must be refused, and the message shows it as \x09 followed by the 2, so the user can
    // see a character that would otherwise be invisible.
    doc.vst_4char_id = L"Ab\t2";
    EXPECT_FALSE(exportDesign(4));
    ASSERT_EQ(shown(16).size(), 1u);
    EXPECT_NE(shown(16)[0].find(L"XX_PRODUCT_4CC_XX"), std::wstring::npos) << WStringToUtf8(shown(16)[0]);
    EXPECT_NE(shown(16)[0].find(L"Ab\\x092"), std::wstring::npos) << WStringToUtf8(shown(16)[0]);
    // This unsaved project would go below this folder, so its absence shows that the values are
    // checked before the first folder is made.
    EXPECT_FALSE(fs::exists(documents() / "Morvalent Projects"));
}
