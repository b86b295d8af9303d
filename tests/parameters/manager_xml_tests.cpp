/*
 * Checks the manager's XML writers and its reader. Export writes through tinyxml2, ExportXml
 * writes the engine forms through TinyXML, and Import reads the tinyxml2 form. The format argument
 * decides what is written: program names, the MIDI channel, the parameters and their order, or
 * nothing at all. The tests fill a manager, write or read one format after another, and compare
 * the elements they find.
 */
#include <gtest/gtest.h>

#include <string>

#include <tinyxml.h>
#include <tinyxml2.h>

#include "parameter_test_support.h"

using namespace parameters_test;

namespace
{
// services is declared before manager, so it is still there when the manager destroys the
// parameters it owns.
class ManagerXml : public ::testing::Test
{
protected:
    // Clearing destroys the elements of earlier calls, so pointers taken from a previous parent()
    // are dead afterwards and the caller has to fetch its elements anew.
    tinyxml2::XMLElement* parent()
    {
        document.Clear();
        tinyxml2::XMLElement* element = document.NewElement("Container");
        document.InsertEndChild(element);
        return element;
    }

    static std::string print(tinyxml2::XMLElement* element)
    {
        // The second argument asks for compact output without line breaks or indentation, so the
        // result can be compared as one string.
        tinyxml2::XMLPrinter printer(nullptr, true);
        element->Accept(&printer);
        return printer.CStr();
    }

    static std::string print(TiXmlElement& element)
    {
        TiXmlPrinter printer;
        // Drops line breaks and indentation, as the other overload does.
        printer.SetStreamPrinting();
        element.Accept(&printer);
        return printer.CStr();
    }

    // Builds a parameter, hands it to the manager and returns a plain pointer, which is good only
    // while the manager keeps the parameter. A hostControl of -1 leaves it an ordinary parameter.
    template <class Kind>
    PatchParameter_base* add(int32_t handle, int32_t flags = parameter_description::PERSISTANT, int32_t hostControl = -1,
                             const wchar_t* name = L"")
    {
        parameter_description d = describe(DT_FLOAT, L"0");
        d.flags = flags;
        d.name = name;
        auto p = makeParameter<Kind>(manager, d, handle);
        if (hostControl != -1)
            p->setHostControl(hostControl);
        p->setName(name);
        // Taken before the move, which leaves p empty.
        PatchParameter_base* raw = p.get();
        manager.AddParameter(std::move(p));
        return raw;
    }

    TestServices services;
    RecordingManager manager;
    tinyxml2::XMLDocument document;
};
} // namespace

TEST_F(ManagerXml, ProjectFormWritesChannelNamesInIndexOrderAndOnlySavedParameters)
{
    tinyxml2::XMLElement* root = parent();
    // An empty manager still writes the ProgramNames element, but neither a Parameters element nor
    // a MidiChannel attribute.
    manager.Export(root, EXPORT_DOCUMENT);
    EXPECT_EQ(print(root), "<Container><PatchManager><ProgramNames/></PatchManager></Container>");

    manager.setMidiChannel(0);
    manager.setProgramNameIndexed(L"Five", 5);
    // Set after program 5 but expected before it in the output.
    manager.setProgramNameIndexed(L"Two", 2);
    add<FloatParameter>(40);
    add<FloatParameter>(31, 0);                    // ordinary, not stateful: written
    add<FloatParameter>(35, 0, HC_VOICE_TRIGGER); // host control, not stateful: never written
    root = parent();
    manager.Export(root, EXPORT_DOCUMENT);
    tinyxml2::XMLElement* pm = root->FirstChildElement("PatchManager");
    ASSERT_NE(pm, nullptr);
    // Channel 0 is a real setting and is written, while -1 further down means none and leaves the
    // attribute out.
    EXPECT_STREQ(pm->Attribute("MidiChannel"), "0");
    const tinyxml2::XMLElement* first = pm->FirstChildElement("ProgramNames")->FirstChildElement("Name");
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->Attribute("idx"), "2");
    EXPECT_STREQ(first->Attribute("text"), "Two");
    EXPECT_STREQ(first->NextSiblingElement("Name")->Attribute("idx"), "5");
    std::vector<int> handles;
    for (auto* p = pm->FirstChildElement("Parameters")->FirstChildElement("param"); p; p = p->NextSiblingElement("param"))
        handles.push_back(p->IntAttribute("handle"));
    // 40 was added before 31, so the file follows the handles and not the order of adding.
    EXPECT_EQ(handles, (std::vector<int>{31, 40}));

    // Not the project file: no names; the view models and the engine form of the plug-in GUI get nothing.
    manager.setMidiChannel(-1);
    root = parent();
    manager.Export(root, EXPORT_STRUCTURE_VIEW);
    EXPECT_EQ(root->FirstChildElement("PatchManager")->FirstChildElement("ProgramNames"), nullptr);
    EXPECT_EQ(root->FirstChildElement("PatchManager")->Attribute("MidiChannel"), nullptr);
    for (ExportFormatType format : {EXPORT_PANEL_VIEW, EXPORT_PLUGIN_GUI})
    {
        root = parent();
        manager.Export(root, format);
        EXPECT_EQ(root->FirstChildElement(), nullptr) << format;
    }
    // One element serves both calls: it stays empty for the plug-in GUI and then receives the
    // panel view. Export wrote nothing for that view, so the two writers differ on the same
    // format.
    TiXmlElement engine("Patch");
    manager.ExportXml(&engine, EXPORT_PLUGIN_GUI);
    EXPECT_EQ(engine.FirstChildElement(), nullptr);
    manager.ExportXml(&engine, EXPORT_PANEL_VIEW);
    ASSERT_NE(engine.FirstChildElement("PatchManager"), nullptr);
    EXPECT_NE(engine.FirstChildElement("PatchManager")->FirstChildElement("Parameters"), nullptr);
}

TEST_F(ManagerXml, ReadingKeepsTheLastNameSkipsUnknownKindsAndBindsModules)
{
    ASSERT_EQ(document.Parse("<PatchManager MidiChannel='3'>"
                             "<ProgramNames><Name idx='4' text='Old'/><Name idx='4' text='New'/><Name text='Zero'/>"
                             "</ProgramNames><Parameters>"
                             "<param type='6' handle='50' module='7' moduleParamId='1'/>"
                             "<param type='99999' handle='51' module='7'/>"
                             "<param type='6' handle='52' module='0'/>"
                             "<param type='6' handle='53'><patch-list><s>0.25</s></patch-list></param>"
                             "</Parameters></PatchManager>"),
              tinyxml2::XML_SUCCESS);
    // Import connects no modules itself. It returns pairs of a parameter and a module handle for
    // the caller to use.
    std::vector<std::pair<PatchParameter_base*, int32_t>> bindings;
    manager.Import(document.RootElement(), EXPORT_DOCUMENT, bindings);

    EXPECT_EQ(manager.getProgramNameIndexed(4), L"New");
    // The Name without an idx counts as program 0.
    EXPECT_EQ(manager.getProgramNameIndexed(0), L"Zero");
    EXPECT_EQ(manager.getMidiChannel(), -1) << "the container reads the channel";
    // Type 99999 matches no known kind, so handle 51 is skipped, and reading goes on with 52 and
    // 53.
    ASSERT_EQ(manager.parameterCount(), 3u);
    EXPECT_EQ(manager.parameterAt(0)->handle, 50);
    EXPECT_EQ(manager.parameterAt(1)->handle, 52);
    EXPECT_EQ(manager.parameterAt(2)->handle, 53);
    EXPECT_EQ(manager.parameterAt(2)->getPatchManager(), &manager);
    // Module 0 and a missing module attribute both mean no module, so handle 50 gives the only
    // pair.
    ASSERT_EQ(bindings.size(), 1u);
    EXPECT_EQ(bindings[0].first, manager.parameterAt(0));
    EXPECT_EQ(bindings[0].second, 7);

    // Another format leaves the names as they are.
    manager.Import(document.RootElement(), EXPORT_STRUCTURE_VIEW, bindings);
    EXPECT_EQ(manager.getProgramNameIndexed(4), L"New");
}

TEST_F(ManagerXml, PluginParameterFormOrdersByNumberThenNameThenLargerHandle)
{
    struct Entry
    {
        int32_t handle;
        int32_t number;
        const wchar_t* name;
    };
    for (Entry e : {Entry{10, 3, L"c"}, Entry{11, 1, L"b"}, Entry{12, -1, L"z"}, Entry{13, 1, L"b"}, Entry{14, 1, L"a"}})
    {
        PatchParameter_base* p = add<FloatParameter>(e.handle, parameter_description::PERSISTANT, -1, e.name);
        p->SetValueRaw(FT_VST_PARAMETER_NUMBER, &e.number, sizeof e.number, 0, -1);
    }
    TiXmlElement engine("Patch");
    manager.ExportXml(&engine, EXPORT_PLUGIN_PARAMETERS);
    std::vector<int> order;
    for (TiXmlElement* p = engine.FirstChildElement("PatchManager")->FirstChildElement("Parameters")->FirstChildElement();
         p; p = p->NextSiblingElement())
    {
        int handle = 0;
        p->QueryIntAttribute("Handle", &handle);
        order.push_back(handle);
    }
    // Number -1 is taken as it stands and puts 12 first. Among those numbered 1, name a puts 14
    // next, and the two named b go by larger handle, 13 before 11. Number 3 puts 10 last.
    EXPECT_EQ(order, (std::vector<int>{12, 14, 13, 11, 10}));

    // Every other engine form is by handle.
    TiXmlElement live("Patch");
    manager.ExportXml(&live, EXPORT_ENGINE_PATCH);
    const std::string text = print(live);
    // Handle 10 now comes ahead of 14 although its export number, 3, is higher; in the form above
    // it came last.
    EXPECT_LT(text.find("Handle=\"10\""), text.find("Handle=\"14\""));
}
