// The program's role from its file name, the module folder, and the factory
// document an exported plug-in reads about itself.

#include <gtest/gtest.h>

#include "foundation/BundleInfo.h"
#include "foundation/conversion.h"
#include "home_sandbox.h"

namespace fs = std::filesystem;

namespace
{
using ProgramRole = HomeSandbox;

// The name has to match in case and extension: "Morvalent" is the editor but "morvalent" is not,
// and "Morvalent2.exe" is but "Morvalent2" is not. The names of test programs count as editor too.
TEST_F(ProgramRole, EditorOnlyForTheEditorsOwnFileNames)
{
    const std::pair<const char*, bool> cases[] = {
        {"Morvalent", true},
        {"Morvalent.wayland", true},
        {"Morvalent.bin", true},
        {"Morvalent2.exe", true},
        {"MorvalentCL-x", true},
        {"unit_tests", true},
        {"foundation_tests", true},
        {"MvPluginTestHost64", true},
        {"morvalent", false},
        {"morvalent-wayland", false},
        {"Morvalent2", false},
        {"Pad.so", false},
    };
    for (const auto& [name, editor] : cases)
    {
        // The test makes no file at this path, so the role follows from the text of the path.
        const BundleInfo info(Utf8ToWstring((root / "bin" / name).string()));
        EXPECT_EQ(info.isEditor, editor) << name;
    }
    // Appending an empty element leaves a path that ends in a separator, so its file name is
    // empty; that must not count as the editor.
    EXPECT_FALSE(BundleInfo(Utf8ToWstring((root / "bin" / "").string())).isEditor) << "no file name";
}

struct ModuleFolderCase
{
    const char* name;
    std::vector<const char*> folders; // made below the sandbox
    // Ends with a separator, as the folder reported by BundleInfo does; without it the text
    // comparison would fail.
    const char* expected;             // below the sandbox, or absolute
};

// A PlugIns folder beside the program wins, even when a source tree above has one as well.
// Otherwise the folders above are tried from the nearest outward, so src/build/Morvalent2/PlugIns
// comes before src/Morvalent2/PlugIns.
TEST_F(ProgramRole, ModuleFolderBesideTheProgramElseTheNearestSourceTreeAbove)
{
    const ModuleFolderCase cases[] = {
        {"beside the program", {"src/build/bin/PlugIns", "src/Morvalent2/PlugIns"}, "src/build/bin/PlugIns/"},
        {"found upwards", {"src/Morvalent2/PlugIns"}, "src/Morvalent2/PlugIns/"},
        {"nearest upwards", {"src/build/Morvalent2/PlugIns", "src/Morvalent2/PlugIns"},
         "src/build/Morvalent2/PlugIns/"},
        {"nothing found keeps the folder beside", {}, "src/build/bin/PlugIns/"},
    };
    for (const auto& c : cases)
    {
        // Removes the folders of the previous case, which could otherwise be found first and hide
        // the result of this one.
        fs::remove_all(root / "src");
        for (const char* folder : c.folders)
            fs::create_directories(root / folder);
        // The lookup starts from the program's path, which always lies in src/build/bin. In the
        // last case that folder does not exist, and the folder beside it is still reported.
        const BundleInfo info(Utf8ToWstring((root / "src/build/bin/editor").string()));
        EXPECT_EQ(info.mvmFolder, Utf8ToWstring((root / c.expected).string())) << c.name;
        EXPECT_EQ(info.getMvmFolder(), info.mvmFolder) << c.name;
    }
}

class FactoryDocument : public HomeSandbox
{
protected:
    // A plug-in bundle whose resource folder holds this factory document.

    std::wstring bundleWithFactory(const std::string& document, const char* program = "Pad.so",
                                   const char* bundle = "Pad.vst3")
    {
        // The document goes into Resources, and the returned path points into the folder next to
        // it. BundleInfo has to get from one to the other through Contents; the program file
        // itself is not made.
        const fs::path contents = root / bundle / "Contents";
        writeFile(contents / "Resources" / "factory.mv.xml", document);
        return Utf8ToWstring((contents / "x86_64-linux" / program).string());
    }

    // Wraps the attributes in a complete document with vendor V and outputs L and R. The
    // attributes must not contain outputNames, as a repeated attribute would make the document
    // malformed.
    static std::string plugin(const std::string& attributes)
    {
        return "<Factory><Vendor Name=\"V\"/><Plugins><Plugin " + attributes + " outputNames=\"L,R\"/></Plugins></Factory>";
    }
};

TEST_F(FactoryDocument, PluginReadsEveryFieldOfItsFactoryDocument)
{
    const BundleInfo info(bundleWithFactory(
        "<Factory>\n"
        "  <Vendor Name=\"A &amp; B\"/>\n"
        "  <Plugins>\n"
        "    <Plugin Name=\" Pad \" subCategories=\"Instrument|Synth\" ManufacturerId=\"AbCd\" PluginID=\"1098145124\"\n"
        "            outputsAsStereoPairs=\"true\" monoUseOk=\"true\" emulateIgnorePC=\"true\" numMidiIn=\"1\"\n"
        "            vst316ChanCc=\"true\" latencyCompensation=\"2\" inputCount=\"2\" outputCount=\"4\"\n"
        "            outputNames=\"Left, Right,Aux &#233;\"/>\n"
        "    <Plugin Name=\"second\"/>\n"
        "  </Plugins>\n"
        "</Factory>\n"));
    // Checked first, because for an editor the document is not read and the field checks below
    // would fail for the wrong reason.
    ASSERT_FALSE(info.isEditor);
    const auto& record = info.getPluginInfo();
    EXPECT_EQ(record.vendorName, "A & B");
    // White space in the name is kept as written, unlike the space in front of "Right" in the
    // output names, which is removed. The second plug-in in the document has no influence on the
    // record.
    EXPECT_EQ(record.name, " Pad ");
    EXPECT_EQ(record.subCategories, "Instrument|Synth");
    EXPECT_EQ(record.manufacturerId, "AbCd");
    EXPECT_EQ(record.pluginId, 1098145124);
    EXPECT_EQ(info.getPluginId(), 1098145124);
    EXPECT_TRUE(record.outputsAsStereoPairs);
    EXPECT_TRUE(record.monoUseOk);
    EXPECT_TRUE(record.emulateIgnorePC);
    EXPECT_EQ(record.numMidiIn, 1);
    EXPECT_TRUE(record.vst316ChanCc);
    EXPECT_EQ(record.latencyCompensation, 2);
    EXPECT_EQ(record.inputCount, 2);
    EXPECT_EQ(record.outputCount, 4);
    // The list is split at commas. The character reference &#233; is resolved by the XML reader
    // and arrives as the two UTF-8 bytes C3 A9.
    EXPECT_EQ(record.outputNames, (std::vector<std::string>{"Left", "Right", "Aux \xC3\xA9"}));
    EXPECT_TRUE(info.presetFolder.empty()) << "not an Audio Unit bundle";
}

struct AttributeCase
{
    const char* name;
    const char* attributes;
    PluginInformation expected; // outputNames are always [L, R]
};

// Starts from a default-constructed record, so a case states just the field it expects to change.
// The lambdas passed in must capture nothing, as they are converted to a plain function pointer.
PluginInformation withDefaults(void (*change)(PluginInformation&))
{
    PluginInformation record;
    record.vendorName = "V";
    record.outputNames = {"L", "R"};
    change(record);
    return record;
}

TEST_F(FactoryDocument, OptionalAttributesKeepTheirDefaultsWhenAbsentOrUnreadable)
{
    // Values out of range or unreadable fall back to the default and do not spoil the rest of the
    // record. Latency 3 gives 0, while 1 is kept. Channel CC needs at least one MIDI input, so it
    // stays off when numMidiIn is absent or 0. The identifier 4294967297 is 2^32 + 1 and keeps its
    // low 32 bits, 1, but a number too long for 64 bits counts as unreadable.
    const AttributeCase cases[] = {
        {"latency 3 gives 0", "latencyCompensation=\"3\"", withDefaults([](PluginInformation&) {})},
        {"latency 1 stays", "latencyCompensation=\"1\"",
         withDefaults([](PluginInformation& r) { r.latencyCompensation = 1; })},
        {"unreadable latency gives 0", "latencyCompensation=\"x\"", withDefaults([](PluginInformation&) {})},
        {"channel CC needs MIDI inputs", "vst316ChanCc=\"true\"", withDefaults([](PluginInformation&) {})},
        {"channel CC with no MIDI inputs", "numMidiIn=\"0\" vst316ChanCc=\"true\"",
         withDefaults([](PluginInformation&) {})},
        {"unreadable boolean and integer", "monoUseOk=\"maybe\" inputCount=\"two\"",
         withDefaults([](PluginInformation&) {})},
        {"id with white space and sign", "PluginID=\" +42\"", withDefaults([](PluginInformation& r) { r.pluginId = 42; })},
        {"negative id wraps", "PluginID=\"-2\"", withDefaults([](PluginInformation& r) { r.pluginId = -2; })},
        {"id keeps its low 32 bits", "PluginID=\"4294967297\"",
         withDefaults([](PluginInformation& r) { r.pluginId = 1; })},
        {"id without a number", "PluginID=\"abc\"", withDefaults([](PluginInformation&) {})},
        {"id beyond 64 bits", "PluginID=\"99999999999999999999999\"", withDefaults([](PluginInformation&) {})},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const auto& c = cases[i];
        // A bundle for each case keeps the document of one case from being read by another.
        const std::string bundle = "Case" + std::to_string(i) + ".vst3";
        const BundleInfo info(bundleWithFactory(plugin(c.attributes), "Pad.so", bundle.c_str()));
        const auto& record = info.getPluginInfo();
        EXPECT_EQ(record.pluginId, c.expected.pluginId) << c.name;
        EXPECT_EQ(record.latencyCompensation, c.expected.latencyCompensation) << c.name;
        EXPECT_EQ(record.numMidiIn, c.expected.numMidiIn) << c.name;
        EXPECT_EQ(record.vst316ChanCc, c.expected.vst316ChanCc) << c.name;
        EXPECT_EQ(record.monoUseOk, c.expected.monoUseOk) << c.name;
        EXPECT_EQ(record.inputCount, c.expected.inputCount) << c.name;
        EXPECT_EQ(record.vendorName, c.expected.vendorName) << c.name;
        EXPECT_EQ(record.outputNames, c.expected.outputNames) << c.name;
    }
}

TEST_F(FactoryDocument, IncompleteOrBrokenDocumentsLeaveTheDefaults)
{
    // A null text means that no document is written at all, which is a different case from the
    // empty file after it.
    const std::pair<const char*, const char*> documents[] = {
        {"missing", nullptr},
        {"empty", ""},
        {"not well-formed", "<Factory><Vendor Name=\"V\">"},
        {"no root element", "<!-- nothing -->"},
        {"no vendor, plug-ins or names", "<Factory/>"},
        {"vendor without name, plug-ins without plug-in", "<Factory><Vendor/><Plugins/></Factory>"},
        {"plug-in without output names", "<Factory><Plugins><Plugin/></Plugins></Factory>"},
        {"empty output names", "<Factory><Plugins><Plugin outputNames=\"\"/></Plugins></Factory>"},
    };
    for (size_t i = 0; i < std::size(documents); ++i)
    {
        const auto& [name, text] = documents[i];
        const fs::path contents = root / ("Case" + std::to_string(i) + ".vst3") / "Contents";
        // When this is skipped, the Contents folder is not made either, so the lookup must cope
        // with a path that does not exist.
        if (text)
            writeFile(contents / "Resources" / "factory.mv.xml", text);
        const BundleInfo info(Utf8ToWstring((contents / "x86_64-linux" / "Pad.so").string()));
        const auto& record = info.getPluginInfo();
        // -1 is the value of an identifier that was not read, so it tells a missing document from
        // one with a real number.
        EXPECT_EQ(record.pluginId, -1) << name;
        // Holds for the malformed document too, although its vendor name stands before the point
        // where it breaks off: nothing is taken from a document that fails to parse.
        EXPECT_EQ(record.vendorName, "") << name;
        EXPECT_EQ(record.name, "") << name;
        EXPECT_TRUE(record.outputNames.empty()) << name;
        EXPECT_TRUE(info.presetFolder.empty()) << name;
    }
}

// The root is taken by position and its children by name, so "X" serves as well as "Factory".
TEST_F(FactoryDocument, RootElementMayHaveAnyName)
{
    const BundleInfo info(bundleWithFactory("<X><Vendor Name=\"V\"/><Plugins><Plugin Name=\"P\" outputNames=\"L\"/>"
                                            "</Plugins></X>"));
    EXPECT_EQ(info.getPluginInfo().name, "P");
    EXPECT_EQ(info.getPluginInfo().vendorName, "V");
}

TEST_F(FactoryDocument, EditorReadsNoFactoryDocument)
{
    // The document is present and valid, with identifier 7, so the defaults below show that the
    // editor's file name alone prevents the reading.
    const BundleInfo info(bundleWithFactory(plugin("Name=\"P\" PluginID=\"7\""), "Morvalent"));
    ASSERT_TRUE(info.isEditor);
    EXPECT_EQ(info.getPluginInfo().pluginId, -1);
    EXPECT_EQ(info.getPluginInfo().vendorName, "");
    EXPECT_TRUE(info.getPluginInfo().outputNames.empty());
}

TEST_F(FactoryDocument, AudioUnitBundleKeepsItsPresetsInTheUsersLibrary)
{
    // Sets the home folder the sandbox reports for the user. It must come before BundleInfo is
    // built, because the preset folder is already filled in when the object is first examined.
    passwordEntry() = "/home/u";
    const fs::path contents = root / "Library/Audio/Plug-Ins/Components/Pad.component/Contents";
    writeFile(contents / "Resources" / "factory.mv.xml", plugin("Name=\"P\""));
    const BundleInfo info(Utf8ToWstring((contents / "MacOS" / "Pad").string()));
    // Made of the home folder, the vendor from the document and "Pad". That last part comes from
    // the path, since the document names the plug-in "P".
    EXPECT_EQ(info.presetFolder, L"/home/u/Library/Audio/Presets/V/Pad/");

    const fs::path noRoot = root / "Empty.component/Contents";
    writeFile(noRoot / "Resources" / "factory.mv.xml", "<!-- nothing -->");
    const BundleInfo withoutRoot(Utf8ToWstring((noRoot / "MacOS" / "Empty").string()));
    // Without a root element there is no vendor, so that part of the path is empty and two
    // separators meet. The folder is still set, unlike for the .vst3 bundles above, where it stays
    // empty.
    EXPECT_EQ(withoutRoot.presetFolder, L"/home/u/Library/Audio/Presets//Empty/");
}
} // namespace
