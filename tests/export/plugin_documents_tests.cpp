/*
 * Exports small designs as plug-in bundles and checks the documents found inside: the factory
 * description, the descriptor, the parameters, the panel size, the engine patch and the list of
 * module kinds. The tests share one path: design() builds a container, fields of doc set the
 * options, exportDesign() writes the bundle, and parse() or resource() reads a document back.
 * Attributes are compared as ordered pairs of name and value, so a changed order fails just as a
 * changed value does.
 */
#include <json/json.h>
#include <tinyxml2.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "plugin_export_fixture.h"
#include "sdk/Module_Info3.h"

namespace
{
using Attributes = std::vector<std::pair<std::string, std::string>>;

// Keeps the pairs in document order, because the expectations cover that order too. A null element
// gives an empty list, so a missing element shows up as a failed comparison rather than a crash.
Attributes attributesOf(const TiXmlElement* element)
{
    Attributes all;
    for (const TiXmlAttribute* a = element ? element->FirstAttribute() : nullptr; a; a = a->Next())
        all.emplace_back(a->Name(), a->Value());
    return all;
}

class PluginDocumentsTest : public PluginExportTest
{
protected:
    /// The bundle's document parsed; fails the test when it does not parse.
    void parse(TiXmlDocument& xml, const std::string& name)
    {
        const std::string text = resource(name);
        // Compares the exact first bytes, line break included, which the parsed tree would not
        // show. A fatal assertion leaves only this helper, which is why callers wrap parse in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(text.starts_with("<?xml version=\"1.0\" ?>\n")) << text.substr(0, 60);
        xml.Parse(text.c_str());
        ASSERT_FALSE(xml.Error()) << name << ": " << xml.ErrorDesc();
    }

    /// Mutes every container of the root, so that the next design is the one exported.
    void muteAll()
    {
        for (CDocOb* child : root->childList())
        {
            if (auto* container = dynamic_cast<CContainer*>(child))
                container->SetMute(true);
        }
    }
};
} // namespace

TEST_F(PluginDocumentsTest, FactoryTellsWhoMadeThePluginAndHowHostsSeeIt)
{
    struct Case
    {
        const char* shows;
        std::vector<std::wstring> outputs;
        bool midiIn;
        int32_t flags;
        bool mono;
        bool ignoreProgramChange;
        int32_t latency;
        Attributes plugin; // after Name, ManufacturerId, PluginID and Version
        const char* subCategories;
        // Depends on the MIDI input as well as on the flags: aumu for the instrument, aumf for the
        // effect with a MIDI input, aufx for the one without.
        const char* macCategory;
    };
    // Options are written only when they apply: latency 1 gives latencyCompensation, latency 0
    // gives no such attribute, and monoUseOk and emulateIgnorePC follow their booleans. The last
    // case sets flag 16 but has no pins, and yields neither vst316ChanCc nor outputsAsStereoPairs.
    // Its outputNames stays, empty, while outputCount is left out.
    const std::vector<Case> cases = {
        {"a stereo instrument",
         {L"Left", L"Right"},
         true,
         1 | 2 | 16,
         false,
         true,
         1,
         {{"latencyCompensation", "1"},
          {"outputsAsStereoPairs", "1"},
          {"numMidiIn", "1"},
          {"vst316ChanCc", "1"},
          {"emulateIgnorePC", "1"},
          {"outputNames", "Left,Right"},
          {"outputCount", "2"}},
         "Instrument|Synth",
         "aumu"},
        {"an effect with a MIDI input",
         {L"Out"},
         true,
         0,
         true,
         false,
         0,
         {{"numMidiIn", "1"}, {"monoUseOk", "1"}, {"outputNames", "Out"}, {"outputCount", "1"}},
         "Fx",
         "aumf"},
        {"no audio pins", {}, false, 16, false, false, 0, {{"outputNames", ""}}, "Fx", "aufx"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.shows);
        // Each round adds another container to the same document, so those of earlier rounds are
        // muted first; muting after design() would silence the new one too.
        muteAll();
        design(c.outputs, c.midiIn);
        doc.vst_dll_name = L"Synth";
        doc.vst_product = L"Synth";
        // Becomes the number in PluginID, one byte a character with the first one highest: A, b, 1
        // and 2 are 0x41, 0x62, 0x31 and 0x32, and 0x41623132 is 1096954162.
        doc.vst_4char_id = L"Ab12";
        // Leading zeros go and a fourth part is added, so this is written as 1.2.3.0.
        doc.vst_version = L"001.002.003";
        doc.vst_processor_id = "{00000000-0000-0000-0000-000000000001}";
        doc.vst_controller_id = "{00000000-0000-0000-0000-000000000002}";
        doc.vst_flags = c.flags;
        doc.vst_mono_use_ok = c.mono;
        doc.emulate_ignore_pc = c.ignoreProgramChange;
        doc.vst_latencyCompensation = c.latency;
        ASSERT_TRUE(exportDesign()) << output;

        TiXmlDocument xml;
        ASSERT_NO_FATAL_FAILURE(parse(xml, "factory.mv.xml"));
        const TiXmlElement* top = xml.RootElement();
        ASSERT_STREQ(top->Value(), "Factory");
        EXPECT_EQ(attributesOf(top), (Attributes{{"MVVersion", "1.6 B167"}}));
        // Taken by position, not by name, so the vendor's element also has to be the first child.
        // Url is written even when it is empty.
        EXPECT_EQ(attributesOf(top->FirstChildElement()), (Attributes{{"Email", ""}, {"Url", ""}, {"Name", "Morvalent"}}));
        const TiXmlElement* plugin = top->FirstChildElement("Plugins")->FirstChildElement("Plugin");
        Attributes expected = {{"subCategories", c.subCategories},
                               {"macCategory", c.macCategory},
                               {"ProcessorId", "{00000000-0000-0000-0000-000000000001}"},
                               {"ControllerId", "{00000000-0000-0000-0000-000000000002}"},
                               {"Name", "Synth"},
                               {"ManufacturerId", application.settings.Vendor4charCode},
                               {"PluginID", "1096954162"},
                               {"Version", "1.2.3.0"}};
        expected.insert(expected.end(), c.plugin.begin(), c.plugin.end());
        EXPECT_EQ(attributesOf(plugin), expected);
        EXPECT_EQ(application.settings.Vendor4charCode.size(), 4u) << "the application keeps the valid code";
    }
}

TEST_F(PluginDocumentsTest, FactoryNamesTheWebsiteAndPadsAShortCode)
{
    design({L"Out"}, false);
    doc.vst_dll_name = L"Synth";
    // Two characters short: blanks fill the low bytes, so the code is packed as 0x41622020, which
    // is 1096949792.
    doc.vst_4char_id = L"Ab";
    doc.vst_website = L"https://example.org/synth?a=1&b=2";
    ASSERT_TRUE(exportDesign()) << output;
    TiXmlDocument xml;
    ASSERT_NO_FATAL_FAILURE(parse(xml, "factory.mv.xml"));
    EXPECT_STREQ(xml.RootElement()->FirstChildElement("Vendor")->Attribute("Url"), "https://example.org/synth?a=1&b=2");
    const TiXmlElement* plugin = xml.RootElement()->FirstChildElement("Plugins")->FirstChildElement("Plugin");
    EXPECT_STREQ(plugin->Attribute("PluginID"), "1096949792") << "\"Ab\" packed with two blanks";
    // Searched as raw text, because the parsed attributes no longer show how the file was
    // indented.
    EXPECT_NE(resource("factory.mv.xml").find("\n  <Vendor "), std::string::npos) << "two-space indent";
}

TEST_F(PluginDocumentsTest, DescriptorNumbersItsPinsWithoutGaps)
{
    // One audio input, two audio outputs, a MIDI input and two parameters; the pin ids checked
    // below run on through these and the host's pins, from 0 to 11.
    CContainer* c = design({L"Left", L"Right"}, true, {L"Side"});
    parameter(c, L"Cutoff", 1.0f / 3.0f);
    parameter(c, L"Level", 0.5f);
    doc.vst_flags = 1;
    ASSERT_TRUE(exportDesign()) << output;

    TiXmlDocument xml;
    ASSERT_NO_FATAL_FAILURE(parse(xml, "plugin.vorn.xml"));
    const TiXmlElement* plugin = xml.RootElement();
    EXPECT_EQ(attributesOf(plugin),
              (Attributes{{"id", "Synth"}, {"name", "Synth"}, {"vendor", "Morvalent"}, {"category", "Instrument"}}));

    std::vector<Attributes> parameters;
    for (const TiXmlElement* e = plugin->FirstChildElement("Parameters")->FirstChildElement(); e;
         e = e->NextSiblingElement())
        parameters.push_back(attributesOf(e));
    // Fatal, because the next lines index both entries.
    ASSERT_EQ(parameters.size(), 2u);
    // The parameter ids are read from the document instead of being spelled out. The test fixes
    // only that they come first, under the name id, and that the parameter pins refer to the same
    // values.
    const std::string cutoff = parameters[0][0].second;
    const std::string level = parameters[1][0].second;
    // One third is written with six significant digits, while one half stays 0.5 without trailing
    // zeros.
    EXPECT_EQ(parameters[0], (Attributes{{"id", cutoff}, {"name", "Cutoff"}, {"datatype", "float"}, {"min", "0"},
                                         {"max", "1"}, {"default", "0.333333"}}));
    EXPECT_EQ(parameters[1], (Attributes{{"id", level}, {"name", "Level"}, {"datatype", "float"}, {"min", "0"},
                                         {"max", "1"}, {"default", "0.5"}}));

    const std::vector<Attributes> pins = [&] {
        std::vector<Attributes> all;
        for (const TiXmlElement* e = plugin->FirstChildElement("Audio")->FirstChildElement(); e;
             e = e->NextSiblingElement())
            all.push_back(attributesOf(e));
        return all;
    }();
    auto host = [](const char* id, const char* name) { return Attributes{{"id", id}, {"hostConnect", name}}; };
    // The order is audio inputs, audio outputs, MIDI, host values, then parameters. Only the
    // outputs carry a direction, and the host and parameter pins have neither a name nor a
    // datatype.
    EXPECT_EQ(pins, (std::vector<Attributes>{
                        {{"id", "0"}, {"name", "Side"}, {"datatype", "float"}, {"rate", "audio"}},
                        {{"id", "1"}, {"name", "Left"}, {"datatype", "float"}, {"rate", "audio"}, {"direction", "out"}},
                        {{"id", "2"}, {"name", "Right"}, {"datatype", "float"}, {"rate", "audio"}, {"direction", "out"}},
                        {{"id", "3"}, {"name", "MIDI In"}, {"datatype", "midi"}},
                        host("4", "Time/BPM"),
                        host("5", "Time/SongPosition"),
                        host("6", "Time/TransportPlaying"),
                        host("7", "Time/Numerator"),
                        host("8", "Time/Denominator"),
                        host("9", "Time/BarStartPosition"),
                        {{"id", "10"}, {"parameterId", cutoff}},
                        {{"id", "11"}, {"parameterId", level}},
                    }));
}

TEST_F(PluginDocumentsTest, ParametersGuiDspAndDatabase)
{
    // A kind from a module plug-in file: built-in kinds are compiled into the plug-in and left out.
    auto* echo = new Module_Info3(L"Echo.mvm", L"");
    tinyxml2::XMLDocument description;
    description.Parse(R"(<Plugin id="Echo" name="Echo"><Audio>
                           <Pin name="In" datatype="float" rate="audio"/>
                           <Pin name="Out" datatype="float" rate="audio" direction="out"/>
                         </Audio></Plugin>)");
    echo->ScanXml(description.RootElement());
    // Registered before the design is built, since add(L"Echo", c) needs the kind to be known by
    // its id.
    factory.RegisterModule(echo);
    // Always exported, unless it is the container kind, whose mark the engine patch alone decides.
    factory.GetById(L"Line")->flags |= CF_FLAGS::ALWAYS_EXPORT;
    factory.GetById(L"Container")->flags |= CF_FLAGS::ALWAYS_EXPORT;

    CContainer* c = design({L"Out"}, false);
    add(L"Echo", c);
    parameter(c, L"Cutoff", 0.25f);
    ASSERT_TRUE(exportDesign()) << output;

    TiXmlDocument parameters;
    ASSERT_NO_FATAL_FAILURE(parse(parameters, "parameters.mv.xml"));
    const TiXmlElement* controller = parameters.RootElement();
    ASSERT_STREQ(controller->Value(), "Controller");
    ASSERT_NE(controller->LastChild(), nullptr);
    EXPECT_STREQ(controller->LastChild()->Value(), "ChildControllers") << "after everything the first pass wrote";
    // With a single child the first element and the last child would be the same node; two
    // different ones prove that something stands before ChildControllers.
    EXPECT_NE(controller->FirstChildElement(), controller->LastChild()) << "the parameters pass wrote nothing";

    Json::Value gui;
    std::istringstream(resource("gui.mv.json")) >> gui;
    ASSERT_TRUE(gui.isObject());
    EXPECT_TRUE(gui["gui"].isObject());
    EXPECT_EQ(gui["height"].asInt(), doc.vst_panel_size_h);
    EXPECT_EQ(gui["width"].asInt(), doc.vst_panel_size_w);
    // A missing JSON member reads as 0 through asInt, so this keeps an absent width from matching
    // an unset one.
    EXPECT_GT(doc.vst_panel_size_w, 0);

    std::string dsp = resource("dsp.mv.xml");
    EXPECT_FALSE(dsp.starts_with("<?xml")) << "stored scrambled";
    // Works in place and here turns the stored text back into XML, so the check of the scrambled
    // form has to come first.
    Scramble(dsp);
    TiXmlDocument patch;
    patch.Parse(dsp.c_str());
    ASSERT_FALSE(patch.Error()) << patch.ErrorDesc();
    EXPECT_STREQ(patch.RootElement()->Value(), "Document");
    ASSERT_NE(patch.RootElement()->FirstChildElement("DSP"), nullptr);
    EXPECT_NE(patch.RootElement()->FirstChildElement("DSP")->FirstChildElement(), nullptr);

    tinyxml2::XMLDocument database;
    ASSERT_EQ(database.Parse(resource("database.mv.xml").c_str()), tinyxml2::XML_SUCCESS);
    const tinyxml2::XMLElement* list = database.RootElement()->FirstChildElement("PluginList");
    ASSERT_NE(list, nullptr);
    std::vector<std::string> kinds;
    for (const tinyxml2::XMLElement* e = list->FirstChildElement("Plugin"); e; e = e->NextSiblingElement("Plugin"))
        kinds.emplace_back(e->Attribute("id"));
    // The design also holds Container and Gain modules. Container is absent in spite of its mark,
    // Gain because it is built in, and Line is listed although this test places none.
    EXPECT_EQ(kinds, (std::vector<std::string>{"Echo", "Line"}));
}
