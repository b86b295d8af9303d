// The built-in panel controls: how the slider, list and text entry present
// themselves to the plug-in GUI export and the view models, the skin images they
// register, their layout notices, and the keyboard's notes.

#include "module_services_fixture.h"

#include <json/json.h>
#include <tinyxml.h>
#include <tinyxml2.h>

#include "document/Controls.h"

namespace
{

// Holds one call to the image registrar exactly as the control made it, so a test can check
// handle, skin, name and type after the export has returned.
struct RegisteredImage
{
    int32_t handle;
    std::string skin, name, type;
    bool operator==(const RegisteredImage&) const = default;
};
// Lives at namespace level because the registrar is a plain function pointer and cannot carry a
// fixture with it. The fixture's constructor empties it, and tests that export more than once
// clear it themselves.
std::vector<RegisteredImage> registered;

// Stands in for CControl::registerImage, so its signature has to match that pointer. The name
// arrives as a C string and is copied into a std::string, which keeps the record valid after the
// caller's buffer is gone.
void recordImage(int32_t handle, const std::string& skin, const char* name, const char* type)
{
    registered.push_back({handle, skin, name, type});
}

// Puts the control kinds into the factory and redirects the static image registrar to
// recordImage() for the length of one test. The tests find pins by the names given here, so
// renaming a pin means changing the lookups too.
class PanelControls : public ModuleServicesTest
{
protected:
    PanelControls()
    {
        const int32_t gui = IO_FLAGS::UI_PLUG;
        codeKind(factory, L"Slider", 0x180,
                 {pin(L"Appearance", DR_IN, DT_INT, gui, L"0"), pin(L"Show Readout", DR_IN, DT_BOOL, gui, L"1"),
                  pin(L"Show Title On Panel", DR_IN, DT_BOOL, gui, L"1"), pin(L"Hint", DR_IN, DT_TEXT, gui),
                  pin(L"Value", DR_IN, DT_FLOAT, gui), pin(L"Signal Out", DR_OUT, DT_FLOAT)});
        // Has none of the Appearance, Hint, readout or title pins, which lets the view model test
        // see what an export writes when those pins are absent.
        codeKind(factory, L"Bare Slider", 0x180, {pin(L"Value", DR_IN, DT_FLOAT, IO_FLAGS::UI_PLUG)});
        codeKind(factory, L"List Entry", 0x180,
                 {pin(L"Appearance", DR_IN, DT_INT, gui, L"0"), pin(L"Hint", DR_IN, DT_TEXT, gui, L"pick"),
                  pin(L"Choice", DR_IN, DT_ENUM, gui), pin(L"Out", DR_OUT, DT_ENUM)});
        codeKind(factory, L"Text Entry", 0x180,
                 {pin(L"Text", DR_IN, DT_TEXT, gui), pin(L"Text Out", DR_OUT, DT_TEXT)});
        codeKind(factory, L"KeyBoard", 0x180, {pin(L"Gate", DR_OUT, DT_FLOAT)});
        // The three "MV" kinds have no pins because no test adds them as modules. The exports name
        // them as the type to load, and the tests then look them up to see that their serialise
        // flag was set.
        codeKind(factory, L"MV Slider", 0x80, {});
        codeKind(factory, L"MV List Entry", 0x80, {});
        codeKind(factory, L"MV Text Entry", 0x80, {});
        // The two string pins differ in isFilename alone, so a different answer from
        // needBrowseButton() can come only from that attribute.
        factory.RegisterPluginsXml(R"(<PluginList><Plugin id="Sampler"><Audio>
            <Pin name="File" datatype="string" isFilename="true"/><Pin name="Name" datatype="string"/>
          </Audio></Plugin></PluginList>)");
        // Must be read before the next line overwrites it, or the destructor would put the
        // recorder back instead of the real registrar.
        savedRegistrar = CControl::registerImage;
        CControl::registerImage = &recordImage;
        CControl::currentVst3SkinName = "skin A";
        registered.clear();
    }
    ~PanelControls() override
    {
        // The registrar and the skin name are static members that outlive the fixture, so whatever
        // this test left in them would reach the next one.
        CControl::registerImage = savedRegistrar;
        CControl::currentVst3SkinName.clear();
    }

    /// The plug-in GUI element of a control, kept alive by `holder`.
    static TiXmlElement* guiElement(CUG* module, TiXmlElement& holder)
    {
        return module->ExportXml(&holder, EXPORT_PLUGIN_GUI);
    }
    /// Id → Default (or "default") of the element's "Plug" entries that carry an Id.
    static std::vector<std::pair<int, std::string>> plugs(TiXmlElement* element)
    {
        std::vector<std::pair<int, std::string>> out;
        TiXmlElement* list = element ? element->FirstChildElement("Plugs") : nullptr;
        // A missing element or a missing "Plugs" list gives a null start and therefore an empty
        // result, so a failed export shows up as a mismatch rather than a crash.
        for (TiXmlElement* p = list ? list->FirstChildElement("Plug") : nullptr; p; p = p->NextSiblingElement("Plug"))
        {
            int id = -1;
            // Entries without an integer Id are left out of the result, so the expected lists name
            // just the pins that the export addresses by id.
            if (p->QueryIntAttribute("Id", &id) != TIXML_SUCCESS)
                continue;
            const char* value = p->Attribute("Default") ? p->Attribute("Default") : p->Attribute("default");
            out.emplace_back(id, value ? value : "");
        }
        return out;
    }
    // The JSON counterpart of plugs(). Pins keep the order of the array, so a comparison with a
    // Pins list checks the order of writing as well as the values.
    static std::vector<std::pair<int, std::string>> viewPins(const Json::Value& entry)
    {
        std::vector<std::pair<int, std::string>> out;
        for (const Json::Value& p : entry["Pins"])
        {
            if (p.isMember("Id"))
                out.emplace_back(p["Id"].asInt(), p["default"].asString());
        }
        return out;
    }
    // Expects registrations in pairs, an "Image" directly followed by an "ImageMeta" of the same
    // name, and returns one name for each pair. Four records for "button_sm" and "led" thus give
    // two names.
    std::vector<std::string> imageNames() const
    {
        std::vector<std::string> names;
        for (size_t i = 0; i < registered.size(); i += 2)
        {
            EXPECT_EQ(registered[i].type, "Image");
            EXPECT_EQ(registered[i + 1].type, "ImageMeta");
            EXPECT_EQ(registered[i + 1].name, registered[i].name);
            names.push_back(registered[i].name);
        }
        return names;
    }

    using Pins = std::vector<std::pair<int, std::string>>;
    // Carries the real registrar from the constructor to the destructor.
    void (*savedRegistrar)(int32_t, const std::string&, const char*, const char*) = nullptr;
};

TEST_F(PanelControls, TheMakerMakesEachControlsClass)
{
    EXPECT_NE(add<Ctl_Slider>(L"Slider"), nullptr);
    EXPECT_NE(add<Ctl_Combo>(L"List Entry"), nullptr);
    EXPECT_NE(add<Ctl_Text>(L"Text Entry"), nullptr);
    EXPECT_NE(add<Ctl_Keyboard2>(L"KeyBoard"), nullptr);
}

TEST_F(PanelControls, ASliderRegistersTheImageOfItsAppearance)
{
    // Pairs an Appearance value with the image it should register. Several looks share one image,
    // as 4 and 5 both use "button", and a null image marks a value outside the known looks (10 and
    // -1), which registers nothing.
    const std::pair<int, const char*> cases[] = {
        {0, "vslider_med"}, {1, "vslider_med"}, {2, "hslider_med"}, {3, "knob_med"}, {4, "button"},
        {5, "button"},      {6, "button_sm"},   {7, "knob_sm"},     {8, "button_sm"}, {9, "button_sm"},
        {10, nullptr},      {-1, nullptr},
    };
    auto* slider = add<Ctl_Slider>(L"Slider");
    for (const auto& [look, image] : cases)
    {
        // Without this the images of the previous look would still be in the list and the
        // comparison below would see both.
        registered.clear();
        pinNamed(slider, L"Appearance")->SetDefault(std::to_wstring(look));
        TiXmlElement holder("Modules");
        TiXmlElement* element = guiElement(slider, holder);
        ASSERT_NE(element, nullptr);
        EXPECT_STREQ(element->Attribute("Type"), "MV Slider");
        EXPECT_EQ(imageNames(), image ? std::vector<std::string>{image} : std::vector<std::string>{}) << look;
        for (const RegisteredImage& r : registered)
        {
            EXPECT_EQ(r.handle, slider->handle);
            EXPECT_EQ(r.skin, "skin A");
        }
        // The look is written unchanged under Id 15 even when it has no image, so 10 and -1 still
        // appear here as "10" and "-1".
        EXPECT_EQ(plugs(element), (Pins{{15, std::to_string(look)}})) << "readout shown: no Id 23";
    }
    // The module's own kind is "Slider", but the exported element refers to "MV Slider", so it is
    // that kind which has to be marked for writing.
    EXPECT_TRUE(factory.GetById(L"MV Slider")->getSerialiseFlag());
}

TEST_F(PanelControls, AHiddenOrEmptyReadoutIsExportedAsHidden)
{
    auto* slider = add<Ctl_Slider>(L"Slider");
    // An empty default counts as off just like "0". Both add Id 23 with the value "0" behind the
    // appearance.
    for (const wchar_t* readout : {L"0", L""})
    {
        pinNamed(slider, L"Show Readout")->SetDefaultQuiet(readout);
        TiXmlElement holder("Modules");
        EXPECT_EQ(plugs(guiElement(slider, holder)), (Pins{{15, "0"}, {23, "0"}}));
    }
    // Other exports keep the module as it is.
    TiXmlElement engine("Modules");
    TiXmlElement* plain = slider->ExportXml(&engine, EXPORT_ENGINE_PATCH);
    ASSERT_NE(plain, nullptr);
    EXPECT_STREQ(plain->Attribute("Type"), "Slider");
}

TEST_F(PanelControls, TheSliderViewModelAddsItsPinsByTheGuiModulesIds)
{
    auto* slider = add<Ctl_Slider>(L"Slider");
    slider->SetName(L"Cutoff");
    pinNamed(slider, L"Appearance")->SetDefault(L"3");
    pinNamed(slider, L"Hint")->SetDefault(L"turn me");
    Json::Value entry;
    slider->Export(entry, EXPORT_PANEL_VIEW);
    EXPECT_EQ(entry["type"].asString(), "MV Slider");
    // Id 16 carries the module's name because the title is shown, and Id 23 is missing because the
    // readout is shown. The order is appearance, hint, title.
    EXPECT_EQ(viewPins(entry), (Pins{{15, "3"}, {14, "turn me"}, {16, "Cutoff"}}));
    EXPECT_TRUE(registered.empty()); // images only for the plug-in GUI

    pinNamed(slider, L"Show Readout")->SetDefault(L"0");
    pinNamed(slider, L"Show Title On Panel")->SetDefault(L"0");
    Json::Value gui;
    slider->Export(gui, EXPORT_PLUGIN_GUI);
    // With both switches off the result turns round: the title's Id 16 disappears and Id 23
    // arrives with "0".
    EXPECT_EQ(viewPins(gui), (Pins{{15, "3"}, {14, "turn me"}, {23, "0"}}));
    EXPECT_EQ(imageNames(), std::vector<std::string>{"knob_med"});

    registered.clear();
    // Built directly from its kind, without a container. The absent pins read as appearance 0, an
    // empty hint and a hidden readout, yet the title is still written and takes the kind's name.
    Ctl_Slider bare(factory.GetById(L"Bare Slider"));
    Json::Value plain;
    bare.Export(plain, EXPORT_PLUGIN_GUI);
    EXPECT_EQ(viewPins(plain), (Pins{{15, "0"}, {14, ""}, {23, "0"}, {16, "Bare Slider"}}));
    EXPECT_EQ(imageNames(), std::vector<std::string>{"vslider_med"});
}

TEST_F(PanelControls, AListWritesItsAppearanceAndRegistersItsImages)
{
    // A look may need no image, one or two: 1 registers "button_sm" and then "led", 7 registers
    // both arrows. The order inside a row matters because the vectors are compared element by
    // element.
    const std::pair<int, std::vector<std::string>> cases[] = {
        {0, {}},
        {1, {"button_sm", "led"}},
        {4, {"button_sm"}},
        {6, {"switch_rotary"}},
        {7, {"arrow_left", "arrow_right"}},
        {8, {}},
        {-2, {}},
    };
    auto* list = add<Ctl_Combo>(L"List Entry");
    for (const auto& [look, images] : cases)
    {
        registered.clear();
        pinNamed(list, L"Appearance")->SetDefault(std::to_wstring(look));
        TiXmlElement holder("Modules");
        TiXmlElement* element = guiElement(list, holder);
        ASSERT_NE(element, nullptr);
        EXPECT_STREQ(element->Attribute("Type"), "MV List Entry");
        EXPECT_EQ(plugs(element), (Pins{{13, std::to_string(look)}}));
        EXPECT_EQ(imageNames(), images) << look;
    }

    list->SetName(L"Wave");
    Json::Value entry;
    list->Export(entry, EXPORT_STRUCTURE_VIEW);
    EXPECT_EQ(entry["type"].asString(), "MV List Entry");
    // The list still has look -2 from the last row of the table above. Id 14 holds the title here,
    // whereas on the slider the same id holds the hint, so ids must be read together with the
    // type.
    EXPECT_EQ(viewPins(entry), (Pins{{13, "-2"}, {14, "Wave"}, {11, "pick"}}));
    EXPECT_TRUE(factory.GetById(L"MV List Entry")->getSerialiseFlag());
}

TEST_F(PanelControls, TheTextEntryIsATextEntryVInThePluginGuiAndOffersBrowsingForFileNames)
{
    auto* text = add<Ctl_Text>(L"Text Entry");
    text->SetName(L"Path");
    TiXmlElement holder("Modules");
    TiXmlElement* element = guiElement(text, holder);
    ASSERT_NE(element, nullptr);
    // The XML export and the JSON export of the same purpose name different types: "TextEntryV"
    // here and "MV Text Entry" below.
    EXPECT_STREQ(element->Attribute("Type"), "TextEntryV");

    Json::Value entry;
    text->Export(entry, EXPORT_PLUGIN_GUI);
    EXPECT_EQ(entry["type"].asString(), "MV Text Entry");
    EXPECT_EQ(viewPins(entry), (Pins{{12, "Path"}}));
    // The records of both exports above are still in the list, so a single "browse" means that
    // just one of the two registered it.
    EXPECT_EQ(imageNames(), std::vector<std::string>{"browse"});
    EXPECT_TRUE(factory.GetById(L"MV Text Entry")->getSerialiseFlag());

    EXPECT_FALSE(text->needBrowseButton());
    CUG* sampler = add(L"Sampler");
    CLine2* toName = wire(pinNamed(text, L"Text Out"), pinNamed(sampler, L"Name"));
    EXPECT_FALSE(text->needBrowseButton());
    // Deleting the line unwires Text Out, so the answer after the next wire depends on the File
    // pin alone.
    delete toName;
    wire(pinNamed(text, L"Text Out"), pinNamed(sampler, L"File"));
    EXPECT_TRUE(text->needBrowseButton());

    rootLog.codes.clear();
    text->SetFileExt(L"xxx");
    // Setting "xxx" sends no layout notice, while the change to "wav" sends exactly one and is
    // stored.
    EXPECT_EQ(rootLog.count(25), 0);
    text->SetFileExt(L"wav");
    EXPECT_EQ(rootLog.count(25), 1);
    EXPECT_EQ(text->fileExt, L"wav");
}

TEST_F(PanelControls, NamesAndTheFourLayoutPinsReLayOutAControl)
{
    auto* slider = add<Ctl_Slider>(L"Slider");
    auto* list = add<Ctl_Combo>(L"List Entry");
    auto* text = add<Ctl_Text>(L"Text Entry");
    // The element type is spelled out because the three pointers have different classes and a bare
    // braced list could not settle on one.
    for (CControl* control : std::initializer_list<CControl*>{slider, list, text})
    {
        rootLog.codes.clear();
        control->SetName(L"Renamed");
        EXPECT_EQ(rootLog.count(25), 1) << WStringToUtf8(control->moduleId());
    }
    // Gives the number of layout notices (code 25) expected for a changed pin. The "7" set below
    // differs from each pin's starting text, so the zero for Value means the pin has no influence
    // on layout, not that nothing changed.
    const std::pair<const wchar_t*, int> pins[] = {
        {L"Appearance", 1}, {L"Show Readout", 1}, {L"Show Title On Panel", 1}, {L"Hint", 1}, {L"Value", 0}};
    for (const auto& [name, expected] : pins)
    {
        rootLog.codes.clear();
        pinNamed(slider, name)->SetDefault(L"7");
        EXPECT_EQ(rootLog.count(25), expected) << WStringToUtf8(name);
    }

    RectL r{1, 2, 3, 4};
    rootLog.codes.clear();
    slider->setViewObRect(kPanelView, r);
    // Repeats the same rectangle on purpose: the second call changes nothing and must not add
    // another notice.
    slider->setViewObRect(kPanelView, r);
    EXPECT_EQ(rootLog.count(34), 1);
    Ctl_Slider orphan(factory.GetById(L"Slider"));
    orphan.setViewObRect(kPanelView, r); // no container: nothing to tell
    orphan.SetName(L"x");
    EXPECT_EQ(orphan.getViewObRect(kPanelView).right, 3);

    tinyxml2::XMLDocument xml;
    tinyxml2::XMLElement* element = xml.NewElement("Module");
    xml.InsertFirstChild(element);
    slider->Export(element, EXPORT_DOCUMENT);
    std::map<int, CUG*> loaded;
    // A fresh slider reads back what the first one wrote, so the rectangle {1, 2, 3, 4} has to
    // survive the document export to give a bottom of 4.
    Ctl_Slider reread(factory.GetById(L"Slider"));
    reread.Import(loaded, element, EXPORT_DOCUMENT);
    EXPECT_EQ(reread.panelRect.bottom, 4);
}

TEST_F(PanelControls, ComputerKeysMapToNotesInEitherCase)
{
    // 'z' starts one octave at 48 and 'q' the next at 60, and letters work in both cases. Keys
    // without a note give -1, as do zero and negative codes. 0x17A has the low byte of 'z' (0x7A),
    // so cutting the key to eight bits would wrongly give 48.
    const std::pair<int, int> cases[] = {
        {'z', 48}, {'Z', 48}, {'s', 49}, {'m', 59}, {'q', 60}, {'2', 61}, {'3', 63}, {'e', 64},
        {'5', 66}, {'y', 69}, {'9', 73}, {'0', 75}, {'P', 76}, {'p', 76}, {'1', -1}, {'4', -1},
        {'8', -1}, {'A', -1}, {'F', -1}, {0, -1},  {-5, -1},  {0x17A, -1},
    };
    for (const auto& [key, note] : cases)
        EXPECT_EQ(Ctl_Keyboard2::key_to_note(key), note) << key;
}

TEST_F(PanelControls, TheKeyboardHoldsNotesAndIgnoresNotesOutsideTheMidiRange)
{
    auto* keys = add<Ctl_Keyboard2>(L"KeyBoard");
    keys->PlayNote(60, true);
    keys->PlayNote(64, true);
    keys->PlayNote(60, false);
    EXPECT_FALSE(keys->heldNotes[60]);
    EXPECT_TRUE(keys->heldNotes[64]);
    // Releasing 60 does not touch lastNote, which remembers the latest note pressed.
    EXPECT_EQ(keys->lastNote, 64);

    // heldNotes is indexed by note number, so -1 and 128, the values just outside 0 to 127, have
    // to be turned away before the array is reached. lastNote must stay at 64 as well.
    for (int note : {-1, 128, 100000, -100000})
    {
        keys->PlayNote(note, true);
        keys->PlayNote(note, false);
    }
    EXPECT_EQ(keys->lastNote, 64);

    // In hold mode a press toggles the note and a release does nothing: 64 is still down from
    // above, so pressing it lets it go, while 67 stays down after its release.
    keys->holdMode = true;
    keys->PlayNote(64, true); // held: released
    keys->PlayNote(67, true);
    keys->PlayNote(67, false); // ignored in hold mode
    EXPECT_FALSE(keys->heldNotes[64]);
    EXPECT_TRUE(keys->heldNotes[67]);
    EXPECT_EQ(keys->lastNote, 67);
    keys->PlayNote(72, true);
    keys->ClearHeldNotes();
    for (bool held : keys->heldNotes)
        EXPECT_FALSE(held);
    EXPECT_TRUE(keys->holdMode);

    RectL r{5, 5, 50, 50};
    rootLog.codes.clear();
    keys->setViewObRect(kPanelView, r);
    // Unlike the slider, the keyboard stores its panel rectangle without sending code 34.
    EXPECT_EQ(rootLog.count(34), 0);
    EXPECT_EQ(keys->getViewObRect(kPanelView).right, 50);
    EXPECT_TRUE(keys->show_title_on_panel());
}

TEST_F(PanelControls, TheContainersPluginGuiExportNamesTheSkinTheControlsRegisterIn)
{
    auto* slider = add<Ctl_Slider>(L"Slider");
    root->skinName = L"Dark";
    TiXmlElement holder("Document");
    // Exporting the container replaces the "skin A" set by the fixture. It has to run before the
    // control's own export, which takes the skin from that static name.
    root->ExportXml(&holder, EXPORT_PLUGIN_GUI);
    EXPECT_EQ(CControl::currentVst3SkinName, "Dark");
    // Drops whatever the container's export recorded, so the record examined below comes from the
    // direct export of the slider.
    registered.clear();
    TiXmlElement modules("Modules");
    guiElement(slider, modules);
    ASSERT_FALSE(registered.empty());
    EXPECT_EQ(registered[0].skin, "Dark");
}

} // namespace
