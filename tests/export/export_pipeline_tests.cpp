/*
 * Runs the whole plug-in export and checks both the files it writes and the state it leaves in the
 * open document. Two plain tests cover the version parser and the folder layout. The others build
 * a small design through the fixture, call exportDesign(), then look at the sandboxed documents
 * folder, the recorded messages and the document itself. Refusals show up in application.boxes and
 * the closing report in application.deferred, so an empty deferred list goes with a refused
 * export. An export rebuilds the design's objects, so later checks compare handles instead of
 * keeping pointers.
 */
#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include <tinyxml2.h>

#include "export/ExportFolders.h"
#include "export/PluginVersion.h"
#include "plugin_export_fixture.h"
#include "sdk/Module_Info3.h"

namespace fs = std::filesystem;

namespace
{
// Handles stay the same when an export rebuilds the design, while object pointers do not, so
// before-and-after checks compare these sets. Only direct children are listed; modules nested
// inside a container are not.
std::set<int> childHandles(CContainer* container)
{
    std::set<int> handles;
    for (CDocOb* child : container->childList())
        handles.insert(child->handle);
    return handles;
}

// Works on its own copy, since Scramble changes the text in place. The input was already scrambled
// when the export wrote it, so this relies on a second pass giving back the readable XML.
std::string unscrambled(std::string text)
{
    Scramble(text);
    return text;
}
} // namespace

TEST(PluginVersion, ThreeNumbersOfOneByteEach)
{
    struct Case
    {
        const wchar_t* version;
        const char* text; // null: refused
        const char* integer;
    };
    // The integer is major * 65536 + minor * 256 + patch, so 1.2.3 gives 65536 + 512 + 3 = 66051,
    // and a part above 255 would spill into its neighbour. An empty version counts as 1.0.0, and
    // leading zeros disappear from the text. A wrong number of parts, an empty part, a sign, a
    // letter, a trailing space or a number too long for an int is refused.
    for (const Case& c : {Case{L"", "1.0.0", "65536"}, Case{L"1.2.3", "1.2.3", "66051"},
                          Case{L"255.255.255", "255.255.255", "16777215"}, Case{L"001.002.003", "1.2.3", "66051"},
                          Case{L"0.0.0", "0.0.0", "0"}, Case{L"1.2", nullptr, nullptr},
                          Case{L"1.2.3.4", nullptr, nullptr}, Case{L"1..3", nullptr, nullptr},
                          Case{L".1.2", nullptr, nullptr}, Case{L"1.2.3.", nullptr, nullptr},
                          Case{L"1.2.256", nullptr, nullptr}, Case{L"1.2.3 ", nullptr, nullptr},
                          Case{L"v1.2.3", nullptr, nullptr}, Case{L"99999999999.0.0", nullptr, nullptr},
                          Case{L"-1.2.3", nullptr, nullptr}})
    {
        SCOPED_TRACE(WStringToUtf8(c.version));
        const std::optional<PluginVersion> version = ParsePluginVersion(c.version);
        // Has to stop the test on a mismatch: the lines below build strings from c.text, which is
        // null for refused versions.
        ASSERT_EQ(version.has_value(), c.text != nullptr);
        if (!version)
            continue;
        EXPECT_EQ(version->text(), c.text);
        EXPECT_EQ(version->buildText(), std::string(c.text) + ".0");
        EXPECT_EQ(version->integerText(), c.integer);
    }
}

TEST(ExportFolders, EachFormHasItsPlace)
{
    // The dot in "Synth.2" is what tells the forms apart: the Vorn and VST3 bundles append their
    // extension to the full name, while the Audio Unit bundle loses the ".2" and becomes
    // "Synth.component".
    const ExportFolders folders = ExportFoldersFor("/home/u", "/opt/mv", "/home/u/.local/share", L"Synth.2");
    EXPECT_EQ(folders.vornBundle, fs::path("/home/u/Morvalent Projects/Vorn Export/Synth.2.vorn"));
    EXPECT_EQ(folders.audioUnitBundle, fs::path("/home/u/Morvalent Projects/Mac Export/Synth.component"));
    EXPECT_EQ(folders.vst3Bundle, fs::path("/home/u/.local/share/VST3/Synth.2.vst3"));
    EXPECT_EQ(folders.exportLog, fs::path("/home/u/Morvalent Projects/Mac Export/export_log.txt"));
    EXPECT_EQ(folders.templates, fs::path("/opt/mv/Resources/templates"));
}

TEST_F(PluginExportTest, WritesTheVornBundleAndReportsIt)
{
    design({L"Left", L"Right"}, true);
    // Only the ".dll" may be cut off. Cutting at the first dot would give "Synth" and lose the
    // ".2" that the bundle path below expects.
    doc.vst_dll_name = L"Synth.2.dll";
    doc.vst_product = L"My Synth.dll";
    // Set by hand because the file name is already filled in: the preparation step hands out a new
    // code only when that name is empty.
    doc.vst_4char_id = L"Ab12";
    factory.GetById(L"Mixer")->serialise = true; // the export's marks must not outlive it
    factory.GetById(L"Gain")->serialise = false;
    CMorvalentDocBase::serializingMode = SerializingMode::NoDescriptions; // whatever was set stays set

    // The result is kept instead of asserted at once, so that the static serializing mode is put
    // back to Normal before a failed ASSERT can leave the test and pass the mode on to later
    // tests.
    const bool exported = exportDesign();
    EXPECT_EQ(CMorvalentDocBase::serializingMode, SerializingMode::NoDescriptions);
    CMorvalentDocBase::serializingMode = SerializingMode::Normal;
    ASSERT_TRUE(exported) << output;
    EXPECT_TRUE(output.starts_with("Exporting Plugin type 6\n")) << output;
    EXPECT_NE(output.find("SKIN:"), std::string::npos) << output;
    EXPECT_TRUE(errors().empty());

    const fs::path contents = bundle("Synth.2") / "Contents";
    // The binary is the template copied byte for byte; only its file name comes from the plug-in.
    EXPECT_EQ(Home::readFile(contents / "x86_64-linux" / "Synth.2.vorn"), templateBytes);
    EXPECT_TRUE(fs::is_directory(contents / "PlugIns"));
    for (const char* name : {"factory.mv.xml", "parameters.mv.xml", "gui.mv.json", "plugin.vorn.xml", "dsp.mv.xml",
                             "database.mv.xml"})
        EXPECT_TRUE(fs::is_regular_file(contents / "Resources" / name)) << name;

    ASSERT_EQ(application.deferred.size(), 1u);
    EXPECT_EQ(application.deferred[0].text, L"Exported OK. \nVORN: " + bundle("Synth.2").wstring());
    EXPECT_EQ(application.deferred[0].flags, 64);

    // The shortened names are written back into the document, not just used for the paths.
    EXPECT_EQ(doc.vst_dll_name, L"Synth.2");
    EXPECT_EQ(doc.vst_product, L"My Synth");
    EXPECT_EQ(CDocOb::exportFlags, 0);
    // One module started with the flag on and the other with it off, so clearing or setting both
    // after the export would fail one of these two checks.
    EXPECT_TRUE(factory.GetById(L"Mixer")->getSerialiseFlag());
    EXPECT_FALSE(factory.GetById(L"Gain")->getSerialiseFlag());
}

TEST_F(PluginExportTest, RefusesWithoutOneExportingContainerOrWithABadVersion)
{
    const std::wstring badVersion = L"Plugin version must be in the form major.minor.patch (e.g. 1.2.3) with each "
                                    L"component between 0 and 255.";
    const std::wstring many =
        L"Many Containers in main window, please remove/mute all except the one you wish to export.";
    const std::wstring none = L"To save as a VST, your patch should be in a Container, with 'Don't Export' not ticked.";
    CContainer* first = design({L"Out"}, false);
    // Filled in by the second case and used by the third, so the cases depend on running in the
    // order listed.
    CContainer* second = nullptr;

    struct Case
    {
        const char* shows;
        std::function<void()> arrange;
        // Refers to one of the three strings declared above, which outlive the loop.
        const std::wstring& message;
    };
    // The cases build on each other in one document. The second restores a valid version, since
    // the bad one would otherwise be refused first, and the third mutes both containers. Using the
    // two pointers after refused exports relies on these refusals leaving the design's objects in
    // place.
    for (const Case& c : {Case{"a bad version", [&] { doc.vst_version = L"1.2"; }, badVersion},
                          Case{"two exporting containers",
                               [&] {
                                   doc.vst_version = L"1.0.0";
                                   second = design({L"Out"}, false);
                               },
                               many},
                          Case{"only muted containers",
                               [&] {
                                   first->SetMute(true);
                                   second->SetMute(true);
                               },
                               none}})
    {
        SCOPED_TRACE(c.shows);
        c.arrange();
        // Without this the messages of earlier cases would still be counted in the size check
        // below.
        application.boxes.clear();
        EXPECT_FALSE(exportDesign());
        ASSERT_EQ(application.boxes.size(), 1u);
        EXPECT_EQ(application.boxes[0].text, c.message);
        EXPECT_EQ(application.boxes[0].caption, L"");
        EXPECT_EQ(application.boxes[0].flags, 16);
        EXPECT_TRUE(application.deferred.empty());
        // A refusal at this stage must come before the first folder is created.
        EXPECT_FALSE(fs::exists(documents() / "Morvalent Projects"));
    }
}

TEST_F(PluginExportTest, WithoutTheTemplateRefusesBeforeAnyFileIsTouched)
{
    design({L"Out"}, false);
    const int other = add(L"Gain")->handle;
    // Stands in for an earlier export. Its survival shows that the old bundle is not cleared
    // before the template has been found.
    Home::writeFile(bundle() / "Contents" / "older.txt", "from the last export");
    fs::remove(templateFile);

    EXPECT_FALSE(exportDesign());
    EXPECT_EQ(errors(), std::vector<std::wstring>{L"Can't find the VORN plugin template:\n" + templateFile.wstring()});
    EXPECT_EQ(Home::readFile(bundle() / "Contents" / "older.txt"), "from the last export");
    EXPECT_FALSE(fs::exists(documents() / "VST3 Presets"));
    EXPECT_TRUE(childHandles(doc.root()).count(other)) << "the design is restored after a refusal too";
}

TEST_F(PluginExportTest, KeepsTheRestOfTheDesignAndItsUnsavedEdits)
{
    CContainer* exported = design({L"Out"}, false);
    CContainer* muted = design({L"Out"}, false);
    muted->SetMute(true);
    const int unsaved = add(L"Gain")->handle;
    // Plain numbers are taken now because the export replaces the objects these pointers refer to.
    const int exportedHandle = exported->handle;
    const int mutedHandle = muted->handle;
    // Running the preparation step first means the names and parameter numbers it hands out are
    // already settled when the state to compare with is taken.
    preExport(&doc);
    // Marks the design as having unsaved edits; the export must not lose that mark when it puts
    // the design back.
    doc.SetModified(true);
    const std::set<int> before = childHandles(root);
    // Copied before the export, since the container it comes from is gone afterwards. The document
    // must end up with this rectangle's width and height.
    const RectL panel = exported->GetPanelRect();

    ASSERT_TRUE(exportDesign()) << output; // rebuilds every object of the design
    EXPECT_EQ(childHandles(doc.root()), before);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(doc.vst_panel_size_w, panel.right - panel.left);
    EXPECT_EQ(doc.vst_panel_size_h, panel.bottom - panel.top);

    TiXmlDocument dsp;
    dsp.Parse(unscrambled(resource("dsp.mv.xml")).c_str());
    ASSERT_FALSE(dsp.Error()) << dsp.ErrorDesc();
    std::set<int> exportedHandles;
    // Every element with a handle, anywhere in the patch.
    std::function<void(const TiXmlElement*)> collect = [&](const TiXmlElement* e) {
        for (; e; e = e->NextSiblingElement())
        {
            int handle = 0;
            // Succeeds only when the attribute exists and reads as an integer, so elements without
            // a handle add nothing.
            if (e->QueryIntAttribute("Id", &handle) == TIXML_SUCCESS)
                exportedHandles.insert(handle);
            // Goes down one level; for a leaf this passes null and the loop ends at once. The
            // lambda can call itself because it captures the std::function by reference.
            collect(e->FirstChildElement());
        }
    };
    collect(dsp.RootElement());
    // The file may hold the exported container only, although the muted container and the loose
    // Gain are back in the design by now.
    EXPECT_TRUE(exportedHandles.count(exportedHandle));
    EXPECT_FALSE(exportedHandles.count(mutedHandle));
    EXPECT_FALSE(exportedHandles.count(unsaved));
}

TEST_F(PluginExportTest, LeavesTheDocumentModifiedOnlyWhenTheExportChangedIt)
{
    design({L"Out"}, false);
    // The first export fills in the names and the panel size, so the next one has nothing left to
    // change.
    ASSERT_TRUE(exportDesign());

    doc.SetModified(false); // saved
    ASSERT_TRUE(exportDesign());
    EXPECT_FALSE(doc.IsModified()) << "names and panel size as saved";

    doc.vst_dll_name = L"Synth.dll";
    // Cleared after the name is set, so a modified mark found later can only come from the export
    // cutting off ".dll".
    doc.SetModified(false);
    ASSERT_TRUE(exportDesign());
    EXPECT_EQ(doc.vst_dll_name, L"Synth");
    EXPECT_TRUE(doc.IsModified());
}

TEST_F(PluginExportTest, ABundleThatCannotBeWrittenRefuses)
{
    design({L"Out"}, false);
    // An ordinary file in the folder's place makes creating the bundle fail without relying on
    // file permissions.
    Home::writeFile(documents() / "Morvalent Projects" / "Vorn Export", "a file where the folder goes");

    EXPECT_FALSE(exportDesign());
    const std::vector<std::wstring> shown = errors();
    // A binary that fails does not stop the documents from being attempted, so two errors appear
    // in that order. Only their beginnings are compared, leaving the text after the line break
    // open.
    ASSERT_EQ(shown.size(), 2u);
    const fs::path binary = bundle() / "Contents" / "x86_64-linux" / "Synth.vorn";
    EXPECT_TRUE(shown[0].starts_with(L"Can't create VORN Plugin file. \"" + binary.wstring() + L"\"\n")) << shown[0];
    EXPECT_TRUE(shown[1].starts_with(L"Can't write the plugin document \"" +
                                     (bundle() / "Contents" / "Resources" / "dsp.mv.xml").wstring() + L"\"\n"))
        << shown[1];
    EXPECT_TRUE(application.deferred.empty());
}

TEST_F(PluginExportTest, AFailureInsideTheExportIsShownAndTheDesignRestored)
{
    design({L"Out"}, false);
    const int other = add(L"Gain")->handle;
    const fs::path missing = home.root / "no such presets";

    // The second argument is the presets folder. Reading one that does not exist throws, and that
    // exception has to end up as a single message naming the path, with the design and the export
    // flags restored.
    EXPECT_FALSE(exportDesign(6, missing.wstring()));
    const std::vector<std::wstring> shown = errors();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].find(missing.wstring()), std::wstring::npos) << WStringToUtf8(shown[0]);
    EXPECT_TRUE(application.deferred.empty());
    EXPECT_TRUE(childHandles(doc.root()).count(other));
    EXPECT_EQ(CDocOb::exportFlags, 0);
}

TEST_F(PluginExportTest, NamesUsedAsFoldersStayInsideTheExportFolder)
{
    struct Case
    {
        const wchar_t* fileName;
        const char* bundleName;
    };
    // Separators and characters such as ':' or '?' are taken out, so "a:b?c*.dll" becomes "abc".
    // Names that are only dots fall back to "Plugin", which is why two cases share a bundle and
    // the last one exports over the first.
    for (const Case& c : {Case{L"..", "Plugin"}, Case{L"../../Escape.dll", "Escape"}, Case{L"a:b?c*.dll", "abc"},
                          Case{L".", "Plugin"}})
    {
        SCOPED_TRACE(WStringToUtf8(c.fileName));
        // Containers from earlier rounds are muted, because a second exporting container would
        // make the export refuse.
        for (CDocOb* child : root->childList())
        {
            if (auto* container = dynamic_cast<CContainer*>(child))
                container->SetMute(true);
        }
        design({L"Out"}, false);
        doc.vst_dll_name = c.fileName;
        doc.vst_4char_id = L"Ab12";
        ASSERT_TRUE(exportDesign()) << output;
        const fs::path contents = bundle(c.bundleName) / "Contents";
        EXPECT_EQ(Home::readFile(contents / "x86_64-linux" / (std::string(c.bundleName) + ".vorn")), templateBytes);
        EXPECT_TRUE(fs::is_regular_file(contents / "Resources" / "factory.mv.xml"));
    }
    std::vector<std::string> made;
    for (const auto& entry : fs::directory_iterator(documents() / "Morvalent Projects"))
        made.push_back(entry.path().filename().string());
    // Directory listing order is unspecified, so the names are sorted before comparing.
    std::sort(made.begin(), made.end());
    EXPECT_EQ(made, (std::vector<std::string>{"Mac Export", "Vorn Export"}));
}

TEST_F(PluginExportTest, TheFinalReportEndsWithWhatFailedAndTheExtraFilesShipped)
{
    design({L"Out"}, false);
    const fs::path readme = home.root / "notes" / "readme.txt";
    const fs::path missing = home.root / "notes" / "missing.txt";
    Home::writeFile(readme, "read me");
    // The list is separated by commas. One file exists and one does not, and the missing one must
    // not make the export fail.
    doc.vst_embedded_file_list = readme.wstring() + L"," + missing.wstring();

    ASSERT_TRUE(exportDesign()) << output;
    EXPECT_EQ(Home::readFile(bundle() / "Contents" / "Resources" / "readme.txt"), "read me");
    ASSERT_EQ(application.deferred.size(), 1u);
    const std::wstring& report = application.deferred[0].text;
    // The report's order is fixed: the success line, then the failures, then the extra files
    // shipped.
    EXPECT_TRUE(report.starts_with(L"Exported OK. \nVORN: " + bundle().wstring() +
                                   L"\n\nThese files could not be exported:\nExtra file: " + missing.wstring()))
        << WStringToUtf8(report);
    EXPECT_TRUE(report.ends_with(L"\n\nExtra files shipped:\n" + readme.wstring() + L" <- " + readme.wstring()))
        << WStringToUtf8(report);
}

TEST_F(PluginExportTest, ShipsTheModuleFilesAndPresetsOfTheDesign)
{
    const fs::path moduleFile = home.root / "modules" / "Echo.mvm";
    Home::writeFile(moduleFile, "module code");
    auto* echo = new Module_Info3(moduleFile.wstring(), L"");
    tinyxml2::XMLDocument description;
    description.Parse(R"(<Plugin id="Echo" name="Echo"><Audio>
                           <Pin name="Out" datatype="float" rate="audio" direction="out"/>
                         </Audio></Plugin>)");
    // The description supplies the id "Echo", under which the module is added to the design below.
    echo->ScanXml(description.RootElement());
    factory.RegisterModule(echo);
    CContainer* c = design({L"Out"}, false);
    // Placed inside the exported container, which makes its module file one the plug-in needs.
    add(L"Echo", c);
    manager().setProgramNameIndexed(L"Bright Pad", 0);
    manager().setProgramNameIndexed(L"Bass/Lead", 1);
    // Covers programs 0 and 1, the two named above.
    doc.vst_preset_count = 2;

    ASSERT_TRUE(exportDesign()) << output;
    // A module that is a single file on disk is shipped in a bundle layout of its own, with the
    // binary under the platform folder.
    EXPECT_EQ(Home::readFile(bundle() / "Contents" / "PlugIns" / "Echo.mvm" / "Contents" / "x86_64-linux" / "Echo.mvm"),
              "module code");
    const fs::path projects = documents() / "Morvalent Projects";
    EXPECT_TRUE(Home::readFile(projects / "Mac Export" / "export_log.txt")
                    .starts_with("MVM files required for plugin\nEcho.mvm                      [Copied] (Windows only)\n"));
    // The '/' is dropped from "Bass/Lead", as it would otherwise split the file name into a folder
    // and a file.
    for (const char* name : {"Bright Pad", "BassLead"})
    {
        EXPECT_TRUE(fs::is_regular_file(documents() / "VST3 Presets" / "Morvalent" / "Synth" /
                                        (std::string(name) + ".vstpreset")))
            << name;
        EXPECT_TRUE(fs::is_regular_file(projects / "Mac Export" / "Presets" / "Morvalent" / "Synth" /
                                        (std::string(name) + ".aupreset")))
            << name;
    }
    ASSERT_EQ(application.deferred.size(), 1u);
    EXPECT_EQ(application.deferred[0].text, L"Exported OK. \nVORN: " + bundle().wstring());
}
