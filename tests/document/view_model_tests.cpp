// The JSON models the structure view, the panel view and the plug-in GUI draw.

#include <json/json.h>

#include "document_fixture.h"

namespace
{
// Lets a test switch the application's default wire shape between two exports.
struct CurvedLinesApplication : RecordingApplication
{
    bool curved = false;
    bool defaultLinesCurved() override { return curved; }
};

class ViewModelTest : public DocumentTest
{
protected:
    ViewModelTest() { doc.setApplication(&curvedApp); }
    // The member curvedApp is destroyed before the base class part that holds doc, so doc must be
    // given the base's application back first.
    ~ViewModelTest() override { doc.setApplication(&app); }

    // Exports into a fresh object, starting at the root unless a container is given. The result is
    // a copy of that moment, so a change made afterwards shows only in the next call.
    Json::Value model(ExportFormatType format, CContainer* container = nullptr)
    {
        Json::Value result(Json::objectValue);
        (container ? container : root)->ExportMain(result, format);
        return result;
    }

    // An entry without a type is no match: JsonCpp reads a missing member as null, whose string is
    // empty.
    static int countType(const Json::Value& modules, const char* type)
    {
        int n = 0;
        for (const Json::Value& entry : modules)
            n += entry["type"].asString() == type ? 1 : 0;
        return n;
    }

    CurvedLinesApplication curvedApp;
};
} // namespace

TEST_F(ViewModelTest, StructureModelListsModulesAndWiresPanelModelEndsWithTheBackground)
{
    CUG* a = add(L"Gain");
    CUG* b = add(L"Gain");
    CLine2* line = wire(pinNamed(a, L"Out"), pinNamed(b, L"Signal"));
    line->Highlight(4);

    const Json::Value structure = model(EXPORT_STRUCTURE_VIEW);
    EXPECT_EQ(structure["handle"].asInt(), root->handle);
    EXPECT_EQ(structure["skin"].asString(), "default3");
    ASSERT_EQ(structure["modules"].size(), 3u);
    // Wires come after the modules, so with two modules the wire is entry 2.
    const Json::Value& w = structure["modules"][2];
    EXPECT_EQ(w["type"].asString(), "Line");
    EXPECT_EQ(w["handle"].asInt(), line->handle);
    EXPECT_EQ(w["fMod"].asInt(), a->handle);
    EXPECT_EQ(w["tMod"].asInt(), b->handle);
    EXPECT_EQ(w["fPlg"].asInt(), a->getPinNumber(pinNamed(a, L"Out")));
    EXPECT_EQ(w["tPlg"].asInt(), b->getPinNumber(pinNamed(b, L"Signal")));
    EXPECT_EQ(w["highlightFlags"].asInt(), 4);
    // Members with nothing to say are left out, not written empty: nodes for a wire without bend
    // points, and further down the drag fields while no wire is being dragged.
    EXPECT_FALSE(w.isMember("nodes"));
    EXPECT_TRUE(structure["connections"].isArray());
    EXPECT_EQ(structure["connections"].size(), 0u) << "no GUI wiring";
    EXPECT_FALSE(structure.isMember("draggingLineFromMod"));

    root->SetPanelRect({10, 20, 410, 320});
    const Json::Value panel = model(EXPORT_PANEL_VIEW);
    EXPECT_EQ(countType(panel["modules"], "Line"), 0);
    // The background is the last entry whatever else the panel shows, so its index comes from the
    // size.
    const Json::Value& background = panel["modules"][panel["modules"].size() - 1];
    EXPECT_EQ(background["type"].asString(), "MV Background Image");
    EXPECT_EQ(background["ignoremouse"].asString(), "true");
    // The expected pins are built as one array and compared whole, so an additional pin or member
    // would fail too.
    Json::Value pins(Json::arrayValue);
    pins[0]["Id"] = 0;
    pins[0]["default"] = "background";
    pins[1]["Id"] = 1;
    pins[1]["default"] = "1";
    EXPECT_EQ(background["Pins"], pins);
    EXPECT_EQ(background["pl"].asInt(), 10);
    EXPECT_EQ(background["pt"].asInt(), 20);
    EXPECT_EQ(background["pr"].asInt(), 410);
    EXPECT_EQ(background["pb"].asInt(), 320);
    EXPECT_EQ(doc.handleOwner()->HandleToObjectWithNull(background["handle"].asInt()), nullptr)
        << "the background's handle is not registered";

    const Json::Value again = model(EXPORT_PANEL_VIEW);
    // Since the handle changes, it cannot serve to recognise the background from one export to the
    // next.
    EXPECT_NE(again["modules"][again["modules"].size() - 1]["handle"].asInt(), background["handle"].asInt())
        << "a fresh handle each export";

    doc.vst_about_text = L"About";
    const Json::Value plugin = model(EXPORT_PLUGIN_GUI);
    const Json::Value& pluginBackground = plugin["modules"][plugin["modules"].size() - 1];
    // The plug-in GUI moves the panel to the origin and keeps its size: 410 - 10 = 400 wide and
    // 320 - 20 = 300 high.
    EXPECT_EQ(pluginBackground["pl"].asInt(), 0);
    EXPECT_EQ(pluginBackground["pt"].asInt(), 0);
    EXPECT_EQ(pluginBackground["pr"].asInt(), 400);
    EXPECT_EQ(pluginBackground["pb"].asInt(), 300);
    EXPECT_EQ(plugin["vst_about_text"].asString(), "About");
    EXPECT_FALSE(pluginBackground.isMember("selected"));
}

TEST_F(ViewModelTest, LineTypeIsWrittenOnlyForCurvedWires)
{
    struct Case
    {
        int style;
        bool curvedByDefault;
        bool written;
    };
    // Style 0 is written whatever the default is, style 1 follows the application's default, and
    // style 2 is left out even when that default is curved.
    const Case cases[] = {{0, false, true}, {0, true, true}, {1, false, false}, {1, true, true}, {2, true, false}};
    CUG* a = add(L"Gain");
    CUG* b = add(L"Gain");
    CLine2* line = wire(pinNamed(a, L"Out"), pinNamed(b, L"Signal"));
    for (const Case& c : cases)
    {
        line->lineType = c.style;
        curvedApp.curved = c.curvedByDefault;
        const Json::Value m = model(EXPORT_STRUCTURE_VIEW);
        const Json::Value& entry = m["modules"][2];
        EXPECT_EQ(entry.isMember("lineType"), c.written) << "style " << c.style << " curved " << c.curvedByDefault;
        if (c.written)
        {
            // The number written is the resulting shape and not the stored style: style 1 under a
            // curved default also comes out as 0.
            EXPECT_EQ(entry["lineType"].asInt(), 0);
        }
    }
}

TEST_F(ViewModelTest, WireNodesAndTheDraggedWire)
{
    CUG* a = add(L"Gain");
    CUG* b = add(L"Gain");
    CLine2* line = wire(pinNamed(a, L"Out"), pinNamed(b, L"Signal"));
    // Position 1 means the front of the list; on a wire without bend points the new one becomes
    // the only one.
    line->InsertNode(1, 100, 200);
    // The drag fields are set by hand instead of through a pickup. A pin number of 0 is valid
    // here, as the idle value is -1.
    root->draggingLineFromMod = a->handle;
    root->draggingLineFromPin = 2;
    root->draggingLineToMod = b->handle;
    root->draggingLineToPin = 0;

    const Json::Value m = model(EXPORT_STRUCTURE_VIEW);
    ASSERT_EQ(m["modules"][2]["nodes"].size(), 1u);
    EXPECT_EQ(m["modules"][2]["nodes"][0]["x"].asInt(), 100);
    EXPECT_EQ(m["modules"][2]["nodes"][0]["y"].asInt(), 200);
    EXPECT_EQ(m["draggingLineFromMod"].asInt(), a->handle);
    EXPECT_EQ(m["draggingLineFromPin"].asInt(), 2);
    EXPECT_EQ(m["draggingLineToMod"].asInt(), b->handle);
    EXPECT_EQ(m["draggingLineToPin"].asInt(), 0);
    // The panel shows no wires, so the drag line is left out there even while a drag is under way.
    EXPECT_FALSE(model(EXPORT_PANEL_VIEW).isMember("draggingLineFromMod"));
}

TEST_F(ViewModelTest, GuiWiresBecomeConnections)
{
    CUG* a = add(L"Gain");
    CUG* b = add(L"Gain");
    wire(pinNamed(a, L"Knob Out"), pinNamed(b, L"Knob"));
    wire(pinNamed(a, L"Out"), pinNamed(b, L"Signal")); // audio wiring is no GUI connection

    for (ExportFormatType format : {EXPORT_STRUCTURE_VIEW, EXPORT_PANEL_VIEW, EXPORT_PLUGIN_GUI})
    {
        const Json::Value m = model(format);
        // Two wires join the modules, but only the one between the knob pins is listed, and it is
        // the same in the three formats.
        ASSERT_EQ(m["connections"].size(), 1u) << format;
        const Json::Value& c = m["connections"][0];
        EXPECT_EQ(c["fMod"].asInt(), a->handle);
        EXPECT_EQ(c["tMod"].asInt(), b->handle);
        EXPECT_EQ(c["fPin"].asInt(), 1);
        // A reader of the model has to take a missing tPin as 0.
        EXPECT_FALSE(c.isMember("tPin")) << "description id 0 is not written";
    }
}

TEST_F(ViewModelTest, SubContainerHasAPanelEntryOnlyWhenEmbedded)
{
    auto* sub = add<CContainer>(L"Container");
    // Gives the container a child that an embedded view could show; the test needs nothing else
    // from it.
    CUG* inner = add(L"Gain", sub);
    (void)inner;

    const Json::Value hidden = model(EXPORT_PANEL_VIEW);
    for (const Json::Value& entry : hidden["modules"])
        EXPECT_NE(entry["handle"].asInt(), sub->handle) << "not even an empty entry";

    // Pin 2 switches the panel entry on, and pin 1, set further down, does the same for the
    // children in the structure view. The two are independent: with pin 2 alone set, the structure
    // entry still has no modules member.
    sub->GetPlug(2)->SetDefault(L"1");
    sub->rack_module = true;
    const Json::Value shown = model(EXPORT_PANEL_VIEW);
    // Points into shown, which must therefore stay alive and unchanged while it is used. It stays
    // null if the container has no entry, and the assertion stops the test before it is
    // dereferenced.
    const Json::Value* entry = nullptr;
    for (const Json::Value& e : shown["modules"])
    {
        if (e["handle"].asInt() == sub->handle)
            entry = &e;
    }
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE((*entry)["isRackModule"].asBool());
    EXPECT_TRUE((*entry)["modules"].isArray());
    EXPECT_TRUE((*entry)["connections"].isArray());

    // In the structure view the container shows its children only when embedded there.
    const Json::Value structure = model(EXPORT_STRUCTURE_VIEW);
    // The container is the root's only child, so it is entry 0. It is listed here even when not
    // embedded, unlike in the panel, and only its contents are held back.
    EXPECT_FALSE(structure["modules"][0].isMember("modules"));
    sub->GetPlug(1)->SetDefault(L"1");
    const Json::Value embedded = model(EXPORT_STRUCTURE_VIEW);
    EXPECT_TRUE(embedded["modules"][0]["modules"].isArray());
}
