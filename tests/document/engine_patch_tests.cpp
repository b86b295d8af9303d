/*
 * Exports a document as XML or JSON in several formats and checks what each one contains. live
 * writes the root as the engine's patch, and ids and lines turn its modules and wires into simple
 * values to compare. Other tests export a single module, pin or plug-in panel to show where the
 * formats differ, such as mutes, CPU meters and default values. Exporting is not purely a read: a
 * patch with a note source adds voice parameters to the root's manager.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <json/json.h>
#include <tinyxml.h>
#include <tinyxml2.h>

#include "document/CUG.h"
#include "document_fixture.h"
#include "parameters/CPatchManager.h"

namespace
{
class EnginePatch : public DocumentTest
{
protected:
    EnginePatch()
    {
        // Bus has its output first and its input second, the reverse of Gain's layout. A wire
        // between them thus has different pin numbers at its two ends, and a mix-up of source and
        // target shows.
        factory.RegisterPluginsXml(R"(<PluginList>
            <Plugin id="Bus" name="Bus"><Audio>
              <Pin name="Out" datatype="float" rate="audio" direction="out"/>
              <Pin name="Chan" datatype="float" rate="audio" autoDuplicate="true"/>
            </Audio></Plugin>
            <Plugin id="Notes" name="Notes" polyphonicSource="true"><Audio>
              <Pin name="Pitch" datatype="float" rate="audio" direction="out"/>
            </Audio></Plugin>
          </PluginList>)");
    }

    /// The root's element of the live patch.
    TiXmlElement* live()
    {
        // Starting again from an empty element frees the previous export, so a pointer returned by
        // an earlier call is no longer valid after the next one.
        patch = TiXmlElement("DSP");
        root->ExportXml(&patch, EXPORT_ENGINE_PATCH);
        return patch.FirstChildElement("Module");
    }

    static std::vector<int> ids(TiXmlElement* modules)
    {
        std::vector<int> out;
        for (TiXmlElement* m = modules->FirstChildElement("Module"); m; m = m->NextSiblingElement("Module"))
        {
            // Stays 0 if the attribute is missing, so such a module still takes its place in the
            // list.
            int id = 0;
            m->QueryIntAttribute("Id", &id);
            out.push_back(id);
        }
        return out;
    }

    // Writes the attributes of each wire in their stored order, a space after each and a semicolon
    // after the wire, such as "From=5 To=3 ; ". The module must have a Lines element, even an
    // empty one.
    static std::string lines(TiXmlElement* module)
    {
        std::string out;
        for (TiXmlElement* l = module->FirstChildElement("Lines")->FirstChildElement("Line"); l;
             l = l->NextSiblingElement("Line"))
        {
            for (TiXmlAttribute* a = l->FirstAttribute(); a; a = a->Next())
                out += std::string(a->Name()) + "=" + a->Value() + " ";
            out += "; ";
        }
        return out;
    }

    TiXmlElement patch{"DSP"};
};
} // namespace

TEST_F(EnginePatch, ModulesLastChildFirstAndWiresFromTheirSource)
{
    CUG* a = add(L"Gain");
    CUG* b = add(L"Bus");
    CUG* c = add(L"Gain");
    wire(pinNamed(b, L"Out"), pinNamed(a, L"Signal")); // runtime pins 0 -> 0
    wire(pinNamed(a, L"Out"), b->GetPlug(1));           // runtime pins 2 -> 1

    TiXmlElement* r = live();
    ASSERT_NE(r, nullptr);
    // Inserting puts children at the front, so child order is C, B, A; the patch writes the last child first.
    std::vector<int> childOrder;
    // Wires are skipped, and each handle is put in front of the earlier ones, which reverses the
    // child order.
    for (CDocOb* child : root->childList())
        if (dynamic_cast<CUG*>(child))
            childOrder.insert(childOrder.begin(), child->handle);
    EXPECT_EQ(ids(r->FirstChildElement("Modules")), childOrder);
    (void)c;

    const std::string written = lines(r);
    // Pin number 0 is not written. The semicolon straight after the To value shows that no pin
    // attribute follows.
    EXPECT_NE(written.find("From=" + std::to_string(b->handle) + " To=" + std::to_string(a->handle) + " ;"),
              std::string::npos)
        << written;
    // Both pins differ from 0 here, so both numbers are written, each before the handle it belongs
    // to.
    EXPECT_NE(written.find("FromPin=2 From=" + std::to_string(a->handle) + " ToPin=1 To=" + std::to_string(b->handle)),
              std::string::npos)
        << written;
    EXPECT_EQ(r->Attribute("ExpandInline"), std::string("0")) << "the root owns a manager";
    EXPECT_EQ(r->Attribute("Polyphonic"), nullptr);
    EXPECT_NE(r->FirstChildElement("PatchManager"), nullptr);
}

TEST_F(EnginePatch, MutedModulesAndTheirWiresAreLeftOutOfTheLivePatch)
{
    CUG* a = add(L"Gain");
    CUG* b = add(L"Bus");
    wire(pinNamed(a, L"Out"), b->GetPlug(1));
    a->SetMute(true);
    // exportFlags is static, so it is set for this one export and put back to 0 before an
    // assertion can leave the test.
    CDocOb::exportFlags = 0x2001;
    TiXmlElement* r = live();
    CDocOb::exportFlags = 0;
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(ids(r->FirstChildElement("Modules")), std::vector<int>{b->handle});
    // The wire starts at the muted module. Its source is not in the patch, so the wire is dropped
    // too, though b remains.
    EXPECT_EQ(lines(r), "");

    // An empty container still writes both lists.
    CContainer* empty = add<CContainer>(L"Container");
    // Exports the sub-container by itself into a holder element, without going through the root.
    TiXmlElement holder("Modules");
    TiXmlElement* e = empty->ExportXml(&holder, EXPORT_ENGINE_PATCH);
    ASSERT_NE(e, nullptr);
    EXPECT_NE(e->FirstChildElement("Modules"), nullptr);
    EXPECT_NE(e->FirstChildElement("Lines"), nullptr);
    EXPECT_EQ(e->Attribute("ExpandInline"), nullptr);
}

TEST_F(EnginePatch, AModuleWithACpuMeterIsMarkedForTheEngineToMeasureOnlyInTheLivePatch)
{
    CUG* measured = add(L"Gain");
    CUG* plain = add(L"Gain");
    measured->AttachDebugger();
    // Gives an empty string both when nothing is exported and when the attribute is absent. The
    // value is copied out before the holder, which owns the element, is destroyed.
    const auto marked = [&](ExportFormatType format, CUG* module) {
        TiXmlElement holder("Modules");
        TiXmlElement* e = module->ExportXml(&holder, format);
        return e != nullptr && e->Attribute("Debugger") != nullptr ? std::string(e->Attribute("Debugger")) : "";
    };
    EXPECT_EQ(marked(EXPORT_ENGINE_PATCH, measured), "1");
    EXPECT_EQ(marked(EXPORT_ENGINE_PATCH, plain), "");
    EXPECT_EQ(marked(EXPORT_PLUGIN_PATCH, measured), "") << "an exported plug-in measures nothing";
    measured->AttachDebugger(); // a second time takes the meter away
    EXPECT_EQ(marked(EXPORT_ENGINE_PATCH, measured), "");
}

TEST_F(EnginePatch, ANoteSourceMakesThePatchPolyphonicAndAddsTheVoiceControls)
{
    add(L"Notes");
    CPatchManager& manager = *root->my_patch_manager();
    // The second argument is false, so the call only looks and does not create. The parameter is
    // missing before the export and present after it, which shows that the export made it.
    ASSERT_EQ(manager.GetHostGeneratedParameter(HC_POLYPHONY, false, root, L""), nullptr);
    TiXmlElement* r = live();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->Attribute("ExpandInline"), std::string("0"));
    EXPECT_EQ(r->Attribute("Polyphonic"), std::string("1"));
    for (HostControls control : {HC_POLYPHONY, HC_RESERVE_VOICES, HC_VOICE_ALLOCATION_MODE, HC_PORTAMENTO})
        EXPECT_NE(manager.GetHostGeneratedParameter(control, false, root, L""), nullptr) << control;
}

TEST_F(EnginePatch, AnInputCarriesItsValueOnlyWhileUnwired)
{
    CUG* gain = add(L"Gain");
    IPlug* level = pinNamed(gain, L"Level"); // float input, default 0.5
    // The element returned belongs to the caller, hence the unique_ptr and the resets below.
    auto entryOf = [&](IPlug* pin) { return static_cast<CPlug4*>(pin)->ExportXml(); };

    std::unique_ptr<TiXmlElement> e(entryOf(level));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Attribute("Default"), std::string("0.5"));
    tinyxml2::XMLDocument xml;
    tinyxml2::XMLElement* plug = xml.NewElement("plug");
    xml.InsertEndChild(plug);
    level->Export(plug, EXPORT_DOCUMENT);
    EXPECT_EQ(plug->Attribute("default"), nullptr) << "the project file keeps only a changed value";
    Json::Value view;
    level->Export(view, EXPORT_STRUCTURE_VIEW);
    EXPECT_EQ(view["default"].asString(), "0.5") << "the view model shows the value";

    CUG* source = add(L"Gain");
    wire(pinNamed(source, L"Out"), level);
    e.reset(entryOf(level));
    // Two results are accepted: no element at all for a pin with nothing to say, or an element
    // without a value.
    EXPECT_TRUE(!e || !e->Attribute("Default"));
    Json::Value wired;
    level->Export(wired, EXPORT_STRUCTURE_VIEW);
    EXPECT_FALSE(wired.isMember("default"));
    e.reset(entryOf(pinNamed(source, L"Out")));
    EXPECT_TRUE(!e || !e->Attribute("Default")) << "an output that is not settable carries no value";
}

namespace
{
// A panel control with a fixed panel rectangle.
struct PanelControl : CUG
{
    using CUG::CUG;
    // The menu gets a known panel rectangle, 100 wide and 20 high, so the exported frame can be
    // worked out by hand. Other views keep their normal answer.
    RectL getViewObRect(int viewType) override
    {
        return viewType == kPanelView ? RectL{10, 20, 110, 40} : CUG::getViewObRect(viewType);
    }
};
} // namespace

TEST_F(EnginePatch, APopupMenuOfThePluginGuiSitsInsideItsFrame)
{
    codeKind(factory, L"MV Popup Menu", 0x80, {pin(L"Choice", DR_IN, DT_INT, IO_FLAGS::UI_PLUG)});
    auto* menu = new PanelControl(factory.GetById(L"MV Popup Menu"));
    add<CContainer>(L"Container")->addToContainer(menu); // the plug-in is the root's container

    patch = TiXmlElement("DSP");
    root->ExportXml(&patch, EXPORT_PLUGIN_GUI);
    // The control's element, wherever the container put it.
    TiXmlElement* found = nullptr;
    std::vector<TiXmlElement*> pending{&patch};
    // Searches the whole tree with a list used as a stack, so the test does not depend on how deep
    // the export nests the control.
    while (!pending.empty() && !found)
    {
        TiXmlElement* e = pending.back();
        pending.pop_back();
        if (e->Attribute("Type") && std::string(e->Attribute("Type")) == "MV Popup Menu")
            found = e;
        for (TiXmlElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement())
            pending.push_back(c);
    }
    ASSERT_NE(found, nullptr);
    // The menu is inset by 3 units on each side: left 10 + 3 = 13, top 20 + 3 = 23, width 100 - 6
    // = 94, height 20 - 6 = 14.
    EXPECT_STREQ(found->Attribute("Canvas.Left"), "13");
    EXPECT_STREQ(found->Attribute("Canvas.Top"), "23");
    EXPECT_STREQ(found->Attribute("Width"), "94");
    EXPECT_STREQ(found->Attribute("Height"), "14");
}
