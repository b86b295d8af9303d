// Writing module descriptions back as description XML, per export format, and
// the services the document side uses around descriptions: document objects,
// compatibility of stored descriptions and the host controls pins use.

#include <gtest/gtest.h>

#include <string>
#include <tinyxml2.h>
#include <vector>

#include "registry/DocumentServices.h"
#include "registry/HostControls.h"
#include "registry/LegacyModuleNames.h"
#include "registry/ModuleDescriptionExport.h"
#include "registry/ModuleFactory_Editor.h"
#include "registry/Module_Info3_base.h"
#include "registry/UgDatabase.h"
#include "module_editor_support.h"
#include "registry_test_support.h"

namespace
{
/// Writes descriptions into a document of its own and reads attributes back.
class Writer : public EditorTest
{
protected:
    // The returned element belongs to the fixture's document and stays valid as long as that does.
    // It is null for a kind that the format leaves out, such as a built-in XML kind in a plug-in
    // export.
    tinyxml2::XMLElement* write(Module_Info& description, ExportFormatType format, const std::string& idOverride = {},
                                const std::string& nameOverride = {})
    {
        return ExportModuleInfo(&description, &document, format, idOverride, nameOverride);
    }

    static std::string attribute(const tinyxml2::XMLElement* element, const char* name)
    {
        const char* value = element->Attribute(name);
        return value ? value : "<none>";
    }

    /// Attributes of an element as name=value, in order.
    static std::vector<std::string> attributes(const tinyxml2::XMLElement* element)
    {
        // Keeps the order in which the attributes were written, so the comparisons below check
        // that order as well as the values.
        std::vector<std::string> list;
        for (const tinyxml2::XMLAttribute* a = element->FirstAttribute(); a; a = a->Next())
            list.push_back(std::string(a->Name()) + "=" + a->Value());
        return list;
    }

    tinyxml2::XMLDocument document;
};

TEST_F(Writer, PlainKindAttributesDependOnFormat)
{
    Module_Info plain(L"Plain");
    plain.name = L"Plain one";
    plain.flags = 0x180;
    plain.helpUrl = L"http://help";

    const tinyxml2::XMLElement* cache = write(plain, EXPORT_MODULE_CACHE);
    // The flags are written in decimal: 0x180 becomes 384. The category is written even when it is
    // empty, while the plug-in export below reduces the same kind to its id and name.
    EXPECT_EQ(attributes(cache), (std::vector<std::string>{"id=Plain", "class=1", "name=Plain one", "flags=384",
                                                           "category=", "helpUrl=http://help"}));

    const tinyxml2::XMLElement* exported = write(plain, EXPORT_PLUGIN_PATCH);
    EXPECT_EQ(attributes(exported), (std::vector<std::string>{"id=Plain", "name=Plain one"}));

    // The module skeleton: overrides, no class or flags, "alwaysExport" in their place.
    plain.flags |= CF_FLAGS::ALWAYS_EXPORT;
    const tinyxml2::XMLElement* skeleton = write(plain, EXPORT_MODULE_SKELETON, "New id", "New name");
    EXPECT_EQ(attributes(skeleton), (std::vector<std::string>{"id=New id", "name=New name", "alwaysExport=true",
                                                              "category=", "helpUrl=New id.html"}));
    plain.helpUrl.clear();
    EXPECT_EQ(attribute(write(plain, EXPORT_MODULE_SKELETON, "New id"), "helpUrl"), "<none>");
}

TEST_F(Writer, LegacyNumbersGiveDisplayNameAndGroup)
{
    Module_Info legacy(L"SV Filter");
    legacy.name = L"own";
    legacy.group = L"own group";
    // Numbers found in the tables win over the kind's own texts: 412 gives the name "SV Filter"
    // and 301 the group "Filters", although name and group are both filled in.
    legacy.legacyNameNumber = 412;
    legacy.legacyGroupNumber = 301;
    const tinyxml2::XMLElement* plugin = write(legacy, EXPORT_DOCUMENT);
    EXPECT_EQ(attribute(plugin, "name"), "SV Filter");
    EXPECT_EQ(attribute(plugin, "category"), "Filters");

    // A number no table holds falls back to the own texts.
    legacy.legacyNameNumber = 99999;
    legacy.legacyGroupNumber = 99999;
    EXPECT_EQ(GetName(&legacy), L"own");
    EXPECT_EQ(GetGroupName(&legacy), L"own group");
    // Pins the sizes of both tables, so an entry dropped or added by mistake fails here.
    EXPECT_EQ(legacyModuleNames().size(), 84u);
    EXPECT_EQ(legacyModuleGroups().size(), 16u);
}

TEST_F(Writer, PluginFileKindsCarryTheirFileOnlyWhileCaching)
{
    FakePluginFile file(L"/modules/Echo.mvm", L"");
    scanPlugin(file, R"(<Plugin id="Echo" name="Echo" category="Effects"><Audio><Pin name="In"/></Audio></Plugin>)");

    const tinyxml2::XMLElement* document8 = write(file, EXPORT_DOCUMENT);
    EXPECT_EQ(attribute(document8, "class"), "<none>");
    EXPECT_EQ(attribute(document8, "file"), "<none>");

    // Set by hand because this test calls the writer directly, without StoreModuleData around it.
    // The file attribute depends on this mode, and the write in Normal mode above leaves it out.
    MorvalentDocStatics::serializingMode = SerializingMode::ModuleCache;
    EXPECT_EQ(attribute(write(file, EXPORT_MODULE_CACHE), "file"), "/modules/Echo.mvm");
    MorvalentDocStatics::serializingMode = SerializingMode::Normal;

    // A plug-in export carries the bare file name under another attribute: "/modules/Echo.mvm" is
    // cut down to "Echo.mvm".
    EXPECT_EQ(attribute(write(file, EXPORT_PLUGIN_PATCH), "imbeddedFilename"), "Echo.mvm");

    // Built-in XML kinds are not part of an exported plug-in's database.
    Module_Info3_internal internal(L"Internal");
    EXPECT_EQ(write(internal, EXPORT_PLUGIN_PATCH), nullptr);
    EXPECT_EQ(attribute(write(internal, EXPORT_DOCUMENT), "class"), "2");
}

// The first three pins get ids 0, 1 and 2, which a reader can count for itself, so no id is
// written. The next would be 3, but the pin has 5, and so it is spelled out. The GUI section
// counts from 0 again.
TEST_F(Writer, PinsCarryIdsOnlyWhereTheNumberingJumps)
{
    Module_Info3_base description;
    scanPlugin(description, R"(<Plugin id="P">
        <Audio><Pin name="a"/><Pin name="b"/><Pin name="c"/><Pin id="5" name="f"/></Audio>
        <GUI><Pin name="g0" datatype="int"/><Pin name="g1" datatype="int"/></GUI></Plugin>)");
    const tinyxml2::XMLElement* plugin = write(description, EXPORT_DOCUMENT);

    std::vector<std::string> ids;
    for (const auto* pin = plugin->FirstChildElement("Audio")->FirstChildElement("Pin"); pin;
         pin = pin->NextSiblingElement("Pin"))
        ids.push_back(attribute(pin, "id"));
    EXPECT_EQ(ids, (std::vector<std::string>{"<none>", "<none>", "<none>", "5"}));
    EXPECT_EQ(attribute(plugin->FirstChildElement("GUI")->FirstChildElement("Pin"), "id"), "<none>");
}

TEST_F(Writer, PinAttributes)
{
    tinyxml2::XMLElement* section = document.NewElement("Audio");
    document.InsertEndChild(section);
    const auto pinText = [&](InterfaceObject& pin, ExportFormatType format) {
        // The expected id is set to the pin's own, so the numbering never jumps and no id
        // attribute appears in the lists below.
        int expectedId = pin.getId();
        SaveModuleInfoPinXml(&pin, format, section, expectedId);
        // Each call appends to the same section, so the last Pin is the one just written.
        return attributes(section->LastChildElement("Pin"));
    };

    pin_description2 audioIn;
    audioIn.name = L"In";
    // Comes out as "0.5", a tenth of the stored value. The host pin further down shows that a
    // plain float pin is written without a rate.
    audioIn.default_value = L"5";
    // Four flags are set but two are written: the adder and redraw flags leave no attribute in
    // this list.
    audioIn.flags = IO_FLAGS::ADDER_INPUT | IO_FLAGS::REDRAW_ON_CHANGE | IO_FLAGS::PRIVATE | IO_FLAGS::LINEAR_INPUT;
    InterfaceObject in(0, audioIn);
    EXPECT_EQ(pinText(in, EXPORT_DOCUMENT), (std::vector<std::string>{"name=In", "datatype=float", "rate=audio",
                                                                       "default=0.5", "private=true",
                                                                       "linearInput=true"}));

    // The copy keeps the default of "5", yet the expected list has no default, so an output's
    // default isn't written here.
    pin_description2 audioOut = audioIn;
    audioOut.name = L"Out";
    audioOut.direction = DR_OUT;
    audioOut.flags = 0;
    InterfaceObject out(1, audioOut);
    EXPECT_EQ(pinText(out, EXPORT_DOCUMENT),
              (std::vector<std::string>{"name=Out", "datatype=float", "rate=audio", "direction=out"}));

    pin_description2 structPin;
    structPin.name = L"S";
    // The type name isn't an attribute of its own but joins the datatype, as "struct:Point".
    structPin.datatype = DT_STRUCT;
    structPin.typeName = "Point";
    structPin.meta_data = L"x,y";
    InterfaceObject structured(2, structPin);
    EXPECT_EQ(pinText(structured, EXPORT_DOCUMENT),
              (std::vector<std::string>{"name=S", "datatype=struct:Point", "metadata=x,y"}));

    pin_description2 hostPin;
    hostPin.name = L"Pitch";
    hostPin.datatype = DT_FLOAT;
    hostPin.hostConnect = L"Voice/Pitch";
    InterfaceObject host(3, hostPin);
    // Field 6 is written by name, as RangeMaximum, in a document and as the bare number in a
    // plug-in export.
    host.setParameterFieldId(6);
    EXPECT_EQ(pinText(host, EXPORT_DOCUMENT), (std::vector<std::string>{"name=Pitch", "datatype=float",
                                                                         "hostConnect=Voice/Pitch",
                                                                         "parameterField=RangeMaximum"}));
    EXPECT_EQ(pinText(host, EXPORT_PLUGIN_PATCH),
              (std::vector<std::string>{"name=Pitch", "datatype=float", "hostConnect=Voice/Pitch",
                                        "parameterField=6"}));

    // A parameter id changes the order too: parameterId and parameterField now come first and
    // hostConnect moves to the end, where before it preceded the field.
    host.setParameterId(4);
    EXPECT_EQ(pinText(host, EXPORT_DOCUMENT),
              (std::vector<std::string>{"name=Pitch", "datatype=float", "parameterId=4",
                                        "parameterField=RangeMaximum", "hostConnect=Voice/Pitch"}));
}

TEST_F(Writer, UiPinsOfTheDspMapGoToTheGuiSection)
{
    Module_Info description(L"Ui only");
    pin_description2 record;
    record.name = L"U";
    record.datatype = DT_FLOAT;
    record.flags = IO_FLAGS::UI_PLUG;
    // The pin sits in dspPins, but its UI_PLUG flag sends it to the GUI section, and no Audio
    // section is written for it.
    description.dspPins[0] = new InterfaceObject(0, record);
    description.flags = CF_FLAGS::STRUCTURE_VIEW;

    const tinyxml2::XMLElement* plugin = write(description, EXPORT_DOCUMENT);
    EXPECT_EQ(plugin->FirstChildElement("Audio"), nullptr);
    const tinyxml2::XMLElement* gui = plugin->FirstChildElement("GUI");
    ASSERT_NE(gui, nullptr);
    EXPECT_EQ(attribute(gui->FirstChildElement("Pin"), "name"), "U");

    // The indicator alone brings the Audio section back, although the pins haven't changed.
    description.hasDspPart = true;
    EXPECT_NE(write(description, EXPORT_DOCUMENT)->FirstChildElement("Audio"), nullptr);
}

// Writes, reads and writes again, then compares the two writings. The text above can't serve as
// the reference, because the writer needn't keep its layout, its attribute order or values that
// equal a default.
TEST_F(Writer, WhatIsWrittenReadsBackTheSame)
{
    Module_Info3_base original;
    scanPlugin(original, R"(<Plugin id="Round" name="Round trip" category="Tests/Deep" polyphonicSource="true"
                                     cloned="true">
        <Parameters>
            <Parameter id="0" datatype="float" name="Gain" default="0.5" metadata="0,10" automation="CC"
                       private="true" persistant="false"/>
            <Parameter id="3" datatype="enum" name="Mode" metadata="a,b" ignorePatchChange="true"/>
        </Parameters>
        <Audio latency="12">
            <Pin name="In" datatype="float" rate="audio" default="0.25" linearInput="true"/>
            <Pin name="Gain" datatype="float" parameterId="0"/>
            <Pin id="7" name="Midi" datatype="midi" direction="out"/>
        </Audio>
        <GUI graphicsApi="composited" DisplayOnStructure="false">
            <Pin name="Mode" datatype="int" parameterId="3" metadata="a,b"/>
        </GUI>
        <Controller><Pin name="C" datatype="int" autoRename="true"/></Controller>
    </Plugin>)");
    // A message here would mean that the sample itself wasn't read cleanly, which would make the
    // comparison worthless. The first message is printed to show why.
    ASSERT_TRUE(messages.messages.empty()) << WStringToUtf8(messages.messages[0].text);

    const std::string written = printed(*write(original, EXPORT_DOCUMENT));
    Module_Info3_base copy;
    scanPlugin(copy, written.c_str());
    EXPECT_EQ(printed(*write(copy, EXPORT_DOCUMENT)), written);
    EXPECT_TRUE(isCompatibleWith(&copy, &original));
    // The two texts would also agree if the writer dropped something both times. Comparing these
    // fields with the original catches such a loss.
    EXPECT_EQ(copy.flags, original.flags);
    EXPECT_EQ(copy.engineFlags, original.engineFlags);
    EXPECT_EQ(copy.latency, 12);
    EXPECT_EQ(copy.dspPins.at(0)->GetDefaultVal(), original.dspPins.at(0)->GetDefaultVal());
    EXPECT_TRUE(messages.messages.empty());
}

// ---------------------------------------------------------------------------
// List forms

TEST_F(Writer, ListFormFollowsTheSerializingMode)
{
    addPlain(R"(<Plugin id="Marked"/>)")->serialise = true;
    addPlain(R"(<Plugin id="Unmarked"/>)");
    registry.modules().at(L"Unmarked")->codeAvailable = true;
    addPlain(R"(<Plugin id="No code"/>)")->codeAvailable = false;

    // Sets the static mode and leaves it set, so each call replaces the mode of the one before.
    // "<no list>" stands for a missing PluginList element, as opposed to a list without entries.
    const auto listed = [&](int mode) {
        MorvalentDocStatics::serializingMode = mode;
        tinyxml2::XMLDocument out;
        editor.ExportModuleInfo(&out, EXPORT_DOCUMENT);
        std::vector<std::string> ids;
        const tinyxml2::XMLElement* list = out.FirstChildElement("PluginList");
        if (!list)
            return std::vector<std::string>{"<no list>"};
        for (const auto* plugin = list->FirstChildElement("Plugin"); plugin; plugin = plugin->NextSiblingElement())
            ids.push_back(plugin->Attribute("id"));
        return ids;
    };
    // In Normal mode the serialise mark decides, in ModuleCache mode the availability of the code,
    // and NoDescriptions leaves out even the empty list element.
    EXPECT_EQ(listed(SerializingMode::Normal), (std::vector<std::string>{"Marked"}));
    EXPECT_EQ(listed(SerializingMode::ModuleCache), (std::vector<std::string>{"Marked", "Unmarked"}));
    EXPECT_EQ(listed(SerializingMode::NoDescriptions), (std::vector<std::string>{"<no list>"}));

    // The plug-in export writes the marked ones whatever the mode.
    MorvalentDocStatics::serializingMode = SerializingMode::ModuleCache;
    tinyxml2::XMLElement* exportRoot = document.NewElement("Export");
    document.InsertEndChild(exportRoot);
    // In this mode a document export would list Unmarked as well. Finding Marked with nothing
    // after it shows that ExportModuleData goes by the marks.
    editor.ExportModuleData(exportRoot, EXPORT_PLUGIN_PATCH);
    EXPECT_STREQ(exportRoot->FirstChildElement("PluginList")->FirstChildElement("Plugin")->Attribute("id"), "Marked");
    EXPECT_EQ(exportRoot->FirstChildElement("PluginList")->FirstChildElement("Plugin")->NextSiblingElement(), nullptr);
}

// ---------------------------------------------------------------------------
// Menu data

TEST_F(EditorTest, MenuDataOrderAndPrefabs)
{
    addPlain(R"(<Plugin id="NoGroup" name="Zed"/>)");
    addPlain(R"(<Plugin id="Filter" name="Alpha" category="Filters"/>)");
    addPlain(R"(<Plugin id="Deep" name="Deep" category="Effects/Delay"/>)");
    // Has its code available and is still absent from the expected list, unlike the kinds of the
    // other categories.
    addPlain(R"(<Plugin id="Debugging" name="Dbg" category="Debug"/>)");
    addPlain(R"(<Plugin id="Hidden" name="Hidden"/>)")->codeAvailable = false;
    // Registered by hand because addPlain would make a plain Module_Info. Its text has no name, so
    // the menu shows the id, and with VornGui as its graphics API it gets kind 2.
    auto* panel = new Module_Info3_base(L"Panel");
    scanPlugin(*panel, R"(<Plugin id="Panel"><GUI graphicsApi="VornGui"><Pin name="p" datatype="int"/></GUI></Plugin>)");
    registry.modules().emplace(L"Panel", panel);
    addPlain(R"(<Plugin id="GuiPins" name="Gui pins" category="Filters"><GUI><Pin name="p" datatype="int"/></GUI>
             </Plugin>)");
    // Both Kick files come to the same group and name, so one entry remains, that of the later
    // file. Snare_Roll is shown with a space, and the file in the Controls folder gets kind 1
    // where the other prefabs get 0.
    for (const wchar_t* prefab : {L"Kick.mvprefab", L"Kick.morvalentprefab", L"Drums/Snare_Roll.mvprefab",
                                  L"Controls/Knob.morvalent"})
        registry.prefabs().push_back(prefab);

    std::vector<std::wstring> order;
    for (const auto& [key, entry] : editor.ExportModuleNames())
        order.push_back(entry.group + L"|" + entry.name + L"|" + entry.id + L"|" + std::to_wstring(entry.kind));

    // The entries run by group and then by name, with the slash of a category turned into a
    // backslash. Those without a group come first.
    EXPECT_EQ(order, (std::vector<std::wstring>{
                         L"|Panel|Panel|2",
                         L"|Zed|NoGroup|0",
                         L"Controls|Knob|*P=Controls/Knob.morvalent|1",
                         L"Drums|Snare Roll|*P=Drums/Snare_Roll.mvprefab|0",
                         L"Effects\\Delay|Deep|Deep|0",
                         L"Filters|Alpha|Filter|0",
                         L"Filters|Gui pins|GuiPins|1",
                         L"Prefabs|Kick|*P=Kick.morvalentprefab|0",
                     }));
    // The run of a's stands in for an empty group and sorts ahead of the group names used here.
    // The name is put in lower case, so case doesn't affect the order.
    EXPECT_EQ(menuSortKey(L"", L"Zed"), L"aaaaaaaaa\\zed");
}

// ---------------------------------------------------------------------------
// Document services

TEST_F(EditorTest, DocumentObjectKindFollowsTheDescription)
{
    // Static because the maker is a lambda without captures and can reach nothing else in this
    // test. It outlives the test, so it is cleared first in case the test runs again in the same
    // process.
    static std::vector<DocObjectKind> made;
    made.clear();
    static int token = 0;
    // Records the kind it was asked for and returns the address of a dummy, which serves only as a
    // recognisable non-null result.
    setDocObjectMaker([](DocObjectKind kind, Module_Info*) {
        made.push_back(kind);
        return reinterpret_cast<CDocOb*>(&token);
    });

    for (const char* id : {"Container", "List Entry", "KeyBoard", "Slider", "Text Entry", "Adder"})
        addPlain(("<Plugin id=\"" + std::string(id) + "\"/>").c_str());
    FakePluginFile* shell = addPluginFile(L"", R"(<Plugin id="Shell" shellPlugin="true"/>)");
    auto* xmlSlider = new Module_Info3_internal(L"Xml");
    registry.modules().emplace(L"Xml", xmlSlider);

    for (const wchar_t* id : {L"Container", L"List Entry", L"KeyBoard", L"Slider", L"Text Entry", L"Adder",
                              L"Shell", L"Xml"})
        EXPECT_EQ(editor.CreateDocObject(id), reinterpret_cast<CDocOb*>(&token));
    // An unknown id gives null without calling the maker: the list below has eight entries, one
    // for each known id.
    EXPECT_EQ(editor.CreateDocObject(L"Unknown"), nullptr);
    // Five plain ids have an object kind of their own, and Adder falls through to the general
    // Module. The shell plug-in and the built-in XML kind both become XmlModule.
    EXPECT_EQ(made, (std::vector<DocObjectKind>{DocObjectKind::Container, DocObjectKind::ListEntry,
                                                 DocObjectKind::Keyboard, DocObjectKind::Slider,
                                                 DocObjectKind::TextEntry, DocObjectKind::Module,
                                                 DocObjectKind::XmlModule, DocObjectKind::XmlModule}));
    // Creating the object made one attempt to load the plug-in file. With its empty path that
    // can't succeed, and the object is made all the same.
    EXPECT_EQ(shell->onDemandLoads, 1);
    // The maker is global, so it is taken out again for the tests that follow. Without one, even a
    // known id gives null.
    setDocObjectMaker(nullptr);
    EXPECT_EQ(editor.CreateDocObject(L"Slider"), nullptr);
}

TEST_F(EditorTest, SetAsideDescriptionsComeFirstForDocuments)
{
    Module_Info* registered = addPlain(R"(<Plugin id="K"/>)");
    EXPECT_EQ(editor.GetByIdSerializing(L"K"), registered);
    auto stored = std::make_unique<Module_Info>(L"K");
    // Taken before the move, which leaves the unique_ptr empty while the object stays at the same
    // address inside the list.
    Module_Info* storedPointer = stored.get();
    editor.m_in_use_old_module_list.emplace(L"K", std::move(stored));
    EXPECT_EQ(editor.GetByIdSerializing(L"K"), storedPointer);
    EXPECT_EQ(editor.GetByIdSerializing(L"None"), nullptr);
}

TEST(Compatibility, StoredAgainstRegistered)
{
    const std::string registered = R"(<Plugin id="C">
        <Parameters><Parameter id="0" datatype="float"/></Parameters>
        <Audio><Pin name="In" default="0.1"/><Pin name="Out" direction="out" default="0"/>
               <Pin name="Midi" datatype="midi"/></Audio>
        <GUI><Pin name="G" datatype="int" default="3"/></GUI></Plugin>)";
    const struct
    {
        const char* shows;
        // Replaced once, at its first occurrence in the registered text. It must occur there, or
        // the replace throws; an empty string leaves the text unchanged.
        std::string find;
        std::string replace;
        bool compatible;
    } cases[] = {
        {"identical", "", "", true},
        {"another output default", R"(direction="out" default="0")", R"(direction="out" default="0.7")", true},
        {"the same default written differently", R"(default="0.1")", R"(default="0.10")", true},
        {"a settable output's default", R"(direction="out" default="0")",
         R"(direction="out" settableOutput="true" default="0.7")", false},
        {"another input default", R"(default="0.1")", R"(default="0.2")", false},
        {"MIDI defaults ignored", R"(datatype="midi")", R"(datatype="midi" default="9")", true},
        {"another GUI default", R"(default="3")", R"(default="4")", false},
        {"an extra parameter", R"(<Parameter id="0" datatype="float"/>)",
         R"(<Parameter id="0" datatype="float"/><Parameter id="1" datatype="float"/>)", false},
        {"another parameter id", R"(<Parameter id="0")", R"(<Parameter id="2")", false},
        {"an extra pin", R"(<Pin name="In")", R"(<Pin name="Extra"/><Pin name="In")", false},
    };
    MessageRecorder quiet;
    Module_Info reference;
    scanPlugin(reference, registered.c_str());
    for (const auto& c : cases)
    {
        std::string text = registered;
        if (!c.find.empty())
            text.replace(text.find(c.find), c.find.size(), c.replace);
        Module_Info stored;
        scanPlugin(stored, text.c_str());
        // The order matters for reading the table: the changed description is the stored one, and
        // the unchanged reference plays the registered one.
        EXPECT_EQ(isCompatibleWith(&stored, &reference), c.compatible) << c.shows;
    }
}

TEST(HostControlFlags, PinsOfEverySectionMarkTheirControls)
{
    MessageRecorder quiet;
    Module_Info description;
    scanPlugin(description, R"(<Plugin id="H">
        <Audio><Pin name="P" datatype="float" hostConnect="Voice/Pitch"/></Audio>
        <GUI><Pin name="B" datatype="float" hostConnect="Bender"/></GUI></Plugin>)");
    bool used[kHostControlCount] = {};
    // Set beforehand to show that marks add up, so one array can gather the controls of several
    // descriptions.
    used[HC_PROGRAM] = true;
    FlagHostControls(&description, used);
    EXPECT_TRUE(used[HC_VOICE_PITCH]);
    EXPECT_TRUE(used[HC_BENDER]);
    EXPECT_TRUE(used[HC_PROGRAM]); // never cleared
    // Three are the preset one plus one each from the Audio and GUI pins, so no other control was
    // marked by mistake.
    EXPECT_EQ(std::count(std::begin(used), std::end(used), true), 3);
}
} // namespace
