// A module's entry of the view models: which keys each view gets and which pins
// it offers, in which order.

#include <json/json.h>

#include "document_fixture.h"
#include "modules/BuiltInModules.h"

namespace
{
// Builds designs in memory, has containers or single modules write their JSON entries in the
// different export formats, and checks which keys and pins appear. modelOf() produces the model of
// a container; entryOf() finds a module in it by handle and pinEntryNamed() a pin by name. Both
// return pointers into the model, or null when there is no match, so the model must stay alive and
// unchanged while they are in use. One fixture works with the modules built into the program, the
// other with kinds described in XML.
const Json::Value* entryOf(const Json::Value& model, CDocOb* object)
{
    for (const Json::Value& entry : model["modules"])
    {
        if (entry["handle"].asInt() == object->handle)
            return &entry;
    }
    return nullptr;
}

Json::Value modelOf(CContainer* container, ExportFormatType format)
{
    Json::Value model(Json::objectValue);
    container->ExportMain(model, format);
    return model;
}

const Json::Value* pinEntryNamed(const Json::Value& entry, const char* name)
{
    for (const Json::Value& pin : entry["Pins"])
    {
        if (pin["name"].asString() == name)
            return &pin;
    }
    return nullptr;
}

// Pins answer with their own keys only when they have something to say; a name of
// the user's gives every pin an entry.
void nameEveryPin(CUG* module)
{
    for (int i = 0; i < module->plugCount(); ++i)
    {
        IPlug* pin = module->GetPlug(i);
        // A spare that is not in use keeps its name, but the index still moves on, so the number
        // in a name is the pin's index and pinName(i) finds it.
        if (!pin->isUnusedSpare())
            pin->setName(L"p" + std::to_wstring(i));
    }
}

std::string pinName(int index)
{
    std::string name = "p";
    name += std::to_string(index);
    return name;
}

/// A panel control whose panel rectangle is fixed.
struct PanelModule : CUG
{
    using CUG::CUG;
    // Gives the panel keys pl, pt, pr and pb known values, 10, 20, 110 and 40; other views still
    // get the rectangle from CUG.
    RectL getViewObRect(int viewType) override
    {
        return viewType == kPanelView ? RectL{10, 20, 110, 40} : CUG::getViewObRect(viewType);
    }
};

// Works on the modules compiled into the program instead of descriptions from XML. The order of
// the members matters: they are initialised from top to bottom and destroyed in reverse, so
// linking comes first and app outlives the document that was given its address.
class BuiltInModules : public ::testing::Test
{
protected:
    BuiltInModules()
    {
        for (const wchar_t* id : {L"Container", L"IO Mod"})
            describe(id);
        doc.setApplication(&app);
        EXPECT_TRUE(doc.OnNewDocument());
        root = doc.root();
    }

    static Module_Info* describe(const wchar_t* id)
    {
        Module_Info* info = CModuleFactory::Instance()->GetById(id);
        // Descriptions are shared through the factory, so set-up runs only while both pin lists
        // are empty; once a kind has pins, a second call leaves them alone.
        if (info && info->dspPins.empty() && info->guiPins.empty())
            info->SetupPlugs();
        return info;
    }
    // Returns null for a kind that is not linked in, after recording a failure, so that callers
    // can stop with ASSERT_NE before using the module.
    CUG* add(const wchar_t* id)
    {
        Module_Info* info = describe(id);
        EXPECT_NE(info, nullptr) << "no built-in " << id;
        if (!info)
            return nullptr;
        CDocOb* object = CreateDocObject(info);
        root->addToContainer(object);
        return dynamic_cast<CUG*>(object);
    }

    bool linked = (linkBuiltInModules(), true);
    DocumentServicesScope services{nullptr};
    RecordingApplication app;
    MorvalentDoc doc;
    CContainer* root = nullptr;
};
} // namespace

TEST_F(BuiltInModules, StructureEntryOfAVoiceSourceListsItsAudioPinsInOrder)
{
    CUG* voices = add(L"MV MIDI to CV 2");
    ASSERT_NE(voices, nullptr);
    RectL rect{10, 20, 110, 60};
    voices->setViewObRect(kStructureView, rect);
    voices->SetName(L"Voices");
    nameEveryPin(voices);

    Json::Value model = modelOf(root, EXPORT_STRUCTURE_VIEW);
    const Json::Value* entry = entryOf(model, voices);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ((*entry)["type"].asString(), "MV MIDI to CV 2");
    EXPECT_EQ((*entry)["sl"].asInt(), 10);
    EXPECT_EQ((*entry)["st"].asInt(), 20);
    EXPECT_EQ((*entry)["sr"].asInt(), 110);
    EXPECT_EQ((*entry)["sb"].asInt(), 60);
    EXPECT_EQ((*entry)["title"].asString(), "Voices");
    EXPECT_FALSE((*entry)["muted"].asBool());
    EXPECT_FALSE(entry->isMember("pl")) << "no panel part";
    EXPECT_EQ((*entry)["VoiceContainer"].asInt(), root->handle) << "its voice pins attach to the voice container";
    EXPECT_FALSE(entry->isMember("PinCount")) << "no duplicated pins";

    const Json::Value& pins = (*entry)["Pins"];
    // With a name on each pin none is left out, so entry i belongs to pin i; Idx is then compared
    // with the run-time index instead of the position.
    ASSERT_EQ(static_cast<int>(pins.size()), voices->plugCount());
    for (int i = 0; i < voices->plugCount(); ++i)
    {
        EXPECT_EQ(pins[i]["name"].asString(), pinName(i));
        EXPECT_EQ(pins[i]["Idx"].asInt(), voices->getRuntimePinIndex(voices->GetPlug(i), true));
        EXPECT_FALSE(pins[i].isMember("Id")) << "audio pins are addressed by index";
    }

    voices->SetMute(true);
    // The model is a snapshot, so the mute shows only after a new export. Assigning it also ends
    // the use of entry and pins, which pointed into the old one; the entry is looked up again.
    model = modelOf(root, EXPORT_STRUCTURE_VIEW);
    ASSERT_NE(entryOf(model, voices), nullptr) << "a muted module is still drawn";
    EXPECT_TRUE((*entryOf(model, voices))["muted"].asBool());

    for (ExportFormatType format : {EXPORT_PANEL_VIEW, EXPORT_PLUGIN_GUI})
    {
        Json::Value direct(Json::objectValue);
        voices->Export(direct, format);
        EXPECT_TRUE(direct.empty()) << "not a panel module, format " << format;
        // The model is a temporary here, which is enough because the pointer is only compared with
        // null.
        EXPECT_EQ(entryOf(modelOf(root, format), voices), nullptr) << format;
    }
}

TEST_F(BuiltInModules, APanelModuleOffersItsGuiPinsToThePanelAndItsAudioPinsToTheStructure)
{
    CUG* midiIn = add(L"MIDI In");
    ASSERT_NE(midiIn, nullptr);
    ASSERT_TRUE(midiIn->GetFlags() & 0x80);
    nameEveryPin(midiIn);

    struct Case
    {
        ExportFormatType format;
        bool structureKeys; // "sl"…, "title", "muted"
        bool selected;
        bool guiPins;       // which side is offered
    };
    // From the first row to the last the entry shrinks: the structure view gets its rectangle,
    // title and mute state plus selected, the panel view keeps selected, the plug-in GUI has
    // neither.
    const Case cases[] = {
        {EXPORT_STRUCTURE_VIEW, true, true, true},
        {EXPORT_PANEL_VIEW, false, true, true},
        {EXPORT_PLUGIN_GUI, false, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format);
        const Json::Value model = modelOf(root, c.format);
        const Json::Value* entry = entryOf(model, midiIn);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ((*entry)["type"].asString(), "MIDI In");
        for (const char* key : {"sl", "st", "sr", "sb", "title", "muted"})
            EXPECT_EQ(entry->isMember(key), c.structureKeys) << key;
        EXPECT_EQ(entry->isMember("selected"), c.selected);
        for (const char* key : {"pl", "pt", "pr", "pb"})
            EXPECT_TRUE(entry->isMember(key)) << "a panel part: " << key;

        int audio = 0;
        int gui = 0;
        for (int i = 0; i < midiIn->plugCount(); ++i)
        {
            IPlug* pin = midiIn->GetPlug(i);
            const Json::Value* p = pinEntryNamed(*entry, pinName(i).c_str());
            // GUI pins go to all three formats, audio pins to the structure view alone.
            const bool offered = pin->isUiPlug() || c.format == EXPORT_STRUCTURE_VIEW;
            ASSERT_EQ(p != nullptr, offered) << pinName(i);
            if (!p)
                continue;
            EXPECT_EQ(p->isMember("Idx"), !pin->isUiPlug()) << pinName(i);
            (pin->isUiPlug() ? gui : audio) += 1;
        }
        // The totals guard against a loop that passes without matching anything: one GUI pin in
        // each format, and three audio pins beside it in the structure view.
        EXPECT_EQ(gui, 1);
        EXPECT_EQ(audio, c.format == EXPORT_STRUCTURE_VIEW ? 3 : 0);
    }
}

namespace
{
class ModuleViewModel : public DocumentTest
{
protected:
    ModuleViewModel()
    {
        factory.RegisterPluginsXml(R"(<PluginList>
            <Plugin id="Knobs" name="Knobs" graphicsApi="VornGui">
              <Audio>
                <Pin name="In" datatype="float" rate="audio"/>
                <Pin name="Choice" datatype="enum" direction="out"/>
              </Audio>
              <GUI>
                <Pin id="0" name="A" datatype="float"/>
                <Pin id="1" name="B" datatype="float"/>
                <Pin id="5" name="C" datatype="float"/>
              </GUI>
            </Plugin>
            <Plugin id="Third Kind" name="Third Kind" graphicsApi="Kestrum">
              <GUI><Pin name="X" datatype="float"/></GUI>
            </Plugin>
          </PluginList>)");
    }

    // T lets a test put a subclass such as PanelModule behind the same description; without a
    // container the module goes into the root.
    template <class T = CUG> T* place(const wchar_t* id, CContainer* into = nullptr)
    {
        auto* module = new T(factory.GetById(id));
        (into ? into : root)->addToContainer(module);
        return module;
    }
};
} // namespace

TEST_F(ModuleViewModel, GuiPinsAreNumberedFromTheLastIdWritten)
{
    CUG* knobs = place<PanelModule>(L"Knobs");
    for (const wchar_t* name : {L"A", L"B", L"C"})
        pinNamed(knobs, name)->setName(std::wstring(name) + L"!");
    wire(pinNamed(knobs, L"Choice"), pinNamed(add(L"Gain"), L"Mode")); // an output lists what it drives

    for (ExportFormatType format : {EXPORT_STRUCTURE_VIEW, EXPORT_PANEL_VIEW, EXPORT_PLUGIN_GUI})
    {
        SCOPED_TRACE(format);
        const Json::Value model = modelOf(root, format);
        const Json::Value* entry = entryOf(model, knobs);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ((*entry)["pl"].asInt(), 10);
        EXPECT_EQ((*entry)["pt"].asInt(), 20);
        EXPECT_EQ((*entry)["pr"].asInt(), 110);
        EXPECT_EQ((*entry)["pb"].asInt(), 40);
        const Json::Value* a = pinEntryNamed(*entry, "A!");
        const Json::Value* b = pinEntryNamed(*entry, "B!");
        const Json::Value* c = pinEntryNamed(*entry, "C!");
        ASSERT_TRUE(a && b && c);
        // A pin's id is one more than the one before it unless Id says otherwise. A is 0 and B is
        // 1 by counting; C would be 2 but is 5, so of these three it alone carries Id.
        EXPECT_FALSE(a->isMember("Id"));
        EXPECT_FALSE(b->isMember("Id"));
        EXPECT_EQ((*c)["Id"].asInt(), 5);
        for (const Json::Value* p : {a, b, c})
            EXPECT_FALSE(p->isMember("Idx"));

        // The enum output lists its choices where audio pins are offered.
        const Json::Value* choice = nullptr;
        // Choice was not renamed, so its entry is found by the key that is under test.
        for (const Json::Value& p : (*entry)["Pins"])
            choice = p.isMember("EnumList") ? &p : choice;
        ASSERT_EQ(choice != nullptr, format == EXPORT_STRUCTURE_VIEW);
        if (choice)
        {
            EXPECT_EQ((*choice)["EnumList"].asString(), "A,B,C");
            EXPECT_EQ((*choice)["Idx"].asInt(), 1);
        }
    }

    // Format 10 is only for the GUI technology that asks for it.
    Json::Value none(Json::objectValue);
    knobs->Export(none, static_cast<ExportFormatType>(10));
    EXPECT_TRUE(none.empty());
    // Knobs names a different graphicsApi and writes nothing. Third Kind answers with its basic
    // keys, without selection or structure rectangle.
    CUG* third = place(L"Third Kind");
    Json::Value entry(Json::objectValue);
    third->Export(entry, static_cast<ExportFormatType>(10));
    EXPECT_EQ(entry["type"].asString(), "Third Kind");
    EXPECT_EQ(entry["handle"].asInt(), third->handle);
    EXPECT_FALSE(entry.isMember("selected"));
    EXPECT_FALSE(entry.isMember("sl"));
}

TEST_F(ModuleViewModel, DuplicatedPinsCarryWhatTheyCopyAndTheModuleItsPinCount)
{
    CUG* mixer = add(L"Mixer");
    Json::Value model = modelOf(root, EXPORT_STRUCTURE_VIEW);
    EXPECT_FALSE(entryOf(model, mixer)->isMember("PinCount")) << "only the spare is duplicated";

    CUG* source = add(L"Gain");
    IPlug* wired = mixer->GetPlug(1);
    ASSERT_TRUE(wired->isUnusedSpare());
    // Wiring the spare turns it into a real channel, and a new spare takes its place: the mixer
    // then has Master, the channel, a spare and Out, of which PinCount counts three.
    wire(pinNamed(source, L"Out"), wired);
    model = modelOf(root, EXPORT_STRUCTURE_VIEW);
    const Json::Value* entry = entryOf(model, mixer);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ((*entry)["PinCount"].asInt(), 3) << "Master, the wired channel and Out; not the spare";
    const Json::Value* channel = nullptr;
    for (const Json::Value& p : (*entry)["Pins"])
    {
        EXPECT_TRUE(p.isMember("Idx"));
        channel = p.isMember("AutoCopy") ? &p : channel;
    }
    ASSERT_NE(channel, nullptr);
    // The three keys come from different sources: AutoCopy is the description id obtained through
    // the pin's last link, Id the one obtained from the pin itself, and Idx its run-time index.
    EXPECT_EQ((*channel)["AutoCopy"].asInt(), static_cast<CPlug4*>(wired)->lastLink()->getPlugDescID(wired));
    EXPECT_EQ((*channel)["Id"].asInt(), wired->getPlugDescID());
    EXPECT_EQ((*channel)["Idx"].asInt(), mixer->getRuntimePinIndex(wired, true));
}

TEST_F(ModuleViewModel, ContainerIoPinsAndGuiValuesFedFromOutside)
{
    auto* sub = add<CContainer>(L"Container");
    CUG* inner = add(L"Gain", sub);
    // This IO module stands for the container's inputs: its pins are outputs when seen from
    // inside, so they can drive inner.
    CUG* io = sub->GetIoModule(DR_OUT);
    CPlugIO4* audioSpare = io->GetSparePlug();
    // Wiring the spare makes it a used pin and gives it a tied partner on the outside of the
    // container, so tiedPlug is read only afterwards and the next GetSparePlug returns a fresh
    // spare.
    wire(audioSpare, pinNamed(inner, L"Signal"), sub);
    CPlugIO4* audioOuter = audioSpare->tiedPlug;
    ASSERT_NE(audioOuter, nullptr);
    CPlugIO4* guiSpare = io->GetSparePlug();
    wire(guiSpare, pinNamed(inner, L"Knob"), sub);
    CPlugIO4* guiOuter = guiSpare->tiedPlug;
    ASSERT_NE(guiOuter, nullptr);
    // The outer GUI pin has no wire yet, so its own value, 0.25, is what the knob inside must
    // show.
    guiOuter->SetDefaultQuiet(L"0.25");

    Json::Value model = modelOf(sub, EXPORT_STRUCTURE_VIEW);
    const Json::Value* ioEntry = entryOf(model, io);
    ASSERT_NE(ioEntry, nullptr);
    EXPECT_FALSE(ioEntry->isMember("PinCount")) << "IO pins are not counted for the view";
    ASSERT_EQ((*ioEntry)["Pins"].size(), 2u) << "the two tied pins, not the spare";
    const Json::Value& audioPin = (*ioEntry)["Pins"][io->getPinNumber(audioSpare)];
    EXPECT_EQ(audioPin["Direction"].asInt(), DR_OUT);
    EXPECT_EQ(audioPin["Datatype"].asInt(), DT_AUDIO);
    EXPECT_EQ(audioPin["TiedTo"].asInt(), sub->handle);
    EXPECT_EQ(audioPin["TiedToPinIdx"].asInt(), sub->getRuntimePinIndex(audioOuter, true));
    EXPECT_FALSE(audioPin.isMember("GuiPin"));
    const Json::Value& guiPin = (*ioEntry)["Pins"][io->getPinNumber(guiSpare)];
    EXPECT_EQ(guiPin["GuiPin"].asInt(), 1);
    EXPECT_FALSE(guiPin.isMember("TiedTo")) << "GUI pins are not tied for the engine";

    const Json::Value* innerEntry = entryOf(model, inner);
    ASSERT_NE(innerEntry, nullptr);
    const Json::Value* knob = nullptr;
    for (const Json::Value& p : (*innerEntry)["Pins"])
        knob = p.isMember("default") && !p.isMember("Idx") && p["default"].asString() == "0.25" ? &p : knob;
    ASSERT_NE(knob, nullptr) << "the wired knob shows the unwired container pin's value";

    // Panel models leave out the IO module's GUI pin after counting it, and have no audio pins.
    Json::Value panelEntry(Json::objectValue);
    io->Export(panelEntry, EXPORT_PANEL_VIEW);
    EXPECT_TRUE(panelEntry.empty()) << "an IO module has no panel part";

    // Fed from a module outside, the value is that module's business.
    CUG* driver = add(L"Gain");
    wire(pinNamed(driver, L"Knob Out"), guiOuter);
    model = modelOf(sub, EXPORT_STRUCTURE_VIEW);
    innerEntry = entryOf(model, inner);
    ASSERT_NE(innerEntry, nullptr);
    // Stricter than the search above: no GUI pin of inner may show a default at all once the outer
    // pin is wired.
    for (const Json::Value& p : (*innerEntry)["Pins"])
        EXPECT_FALSE(!p.isMember("Idx") && p.isMember("default")) << p.toStyledString();
}

TEST_F(ModuleViewModel, AContainersStructureEntryEndsWithItsMarkedSpare)
{
    auto* sub = add<CContainer>(L"Container");
    // Returns the last pin if it is marked as a spare. The list is checked for being empty first,
    // because its unsigned size minus one would wrap around; a missing Spare key reads as false.
    const auto spareOf = [&](const Json::Value* entry) -> const Json::Value* {
        if (!entry || !(*entry)["Pins"].isArray() || (*entry)["Pins"].empty())
            return nullptr;
        const Json::Value& last = (*entry)["Pins"][(*entry)["Pins"].size() - 1];
        return last["Spare"].asBool() ? &last : nullptr;
    };

    // Empty: the spare alone, an audio input until something is wired to it.
    Json::Value model = modelOf(root, EXPORT_STRUCTURE_VIEW);
    const Json::Value* spare = spareOf(entryOf(model, sub));
    ASSERT_NE(spare, nullptr);
    EXPECT_EQ((*spare)["Direction"].asInt(), DR_IN);
    EXPECT_EQ((*spare)["Datatype"].asInt(), DT_AUDIO);
    EXPECT_EQ((*spare)["name"].asString(), "Spare");

    CUG* inner = add(L"Gain", sub);
    // The wire inside creates an input on the outside, which pushes the spare to second place
    // among the IO pins.
    wire(sub->GetIoModule(DR_OUT)->GetSparePlug(), pinNamed(inner, L"Signal"), sub);
    model = modelOf(root, EXPORT_STRUCTURE_VIEW);
    const Json::Value* entry = entryOf(model, sub);
    ASSERT_NE(entry, nullptr);
    std::vector<const Json::Value*> ioEntries;
    for (const Json::Value& pin : (*entry)["Pins"])
        if (pin.isMember("Direction"))
            ioEntries.push_back(&pin);
    ASSERT_EQ(ioEntries.size(), 2u) << "the new IO pin, then the spare";
    EXPECT_FALSE(ioEntries[0]->isMember("Spare"));
    EXPECT_EQ((*ioEntries[0])["Direction"].asInt(), DR_IN);
    // Compares addresses: the second IO entry is the very element that ends the list.
    ASSERT_EQ(spareOf(entry), ioEntries[1]);
    EXPECT_EQ((*ioEntries[1])["Idx"].asInt(), sub->getRuntimePinIndex(sub->GetSparePlug(), true));

    // Only the structure view draws wires onto it; the IO module's own description has its spare.
    for (ExportFormatType format : {EXPORT_DOCUMENT, EXPORT_PANEL_VIEW})
    {
        Json::Value other(Json::objectValue);
        sub->Export(other, format);
        EXPECT_EQ(spareOf(&other), nullptr) << format;
    }
    Json::Value inside = modelOf(sub, EXPORT_STRUCTURE_VIEW);
    for (const Json::Value& pin : (*entryOf(inside, sub->GetIoModule(DR_OUT)))["Pins"])
        EXPECT_FALSE(pin.isMember("Spare"));
}

TEST_F(ModuleViewModel, DescriptionsAreMarkedForTheDocumentThatCarriesThem)
{
    struct Case
    {
        const wchar_t* id; // "IO Mod" is made in code, "Mixer" described by XML
        ExportFormatType format;
        bool marked;
    };
    // The kind made in code is marked only for the document, the one from XML in both formats.
    const Case cases[] = {
        {L"IO Mod", EXPORT_STRUCTURE_VIEW, false},
        {L"IO Mod", EXPORT_DOCUMENT, true},
        {L"Mixer", EXPORT_STRUCTURE_VIEW, true},
        {L"Mixer", EXPORT_DOCUMENT, true},
    };
    for (const Case& c : cases)
    {
        Module_Info* description = factory.GetById(c.id);
        CUG* module = add(c.id);
        // The description is shared through the factory, so the flag is cleared after the module
        // is made and right before the export; a mark read back afterwards can then come only from
        // Export.
        description->serialise = false;
        Json::Value entry(Json::objectValue);
        module->Export(entry, c.format);
        EXPECT_EQ(description->serialise, c.marked) << c.format;
        EXPECT_EQ(entry.isMember("sl"), true) << "the structure rectangle, format " << c.format;
        EXPECT_EQ(entry.isMember("title"), c.format == EXPORT_STRUCTURE_VIEW);
    }
}
