// Registering module kinds from code: engine modules that list their pins, static
// records, GUI pin callbacks and the free entry points of the static initialisers.
// Entry points that go through CModuleFactory::Instance() use ids of their own.

#include <gtest/gtest.h>

#include <vector>

#include "engine/ug_base.h"
#include "registry/Module_Info3_base.h"
#include "registry/UgDatabase.h"
#include "registry_test_support.h"

namespace
{
// A factory that yields no module, so registration has nothing to ask for pins. Its address also
// serves to check which factory a description stores.
ug_base* noModule()
{
    return nullptr;
}

/// Engine module that declares an input, an output, a GUI pin and a parameter-bound pin in code.
struct ListingModule : ug_base
{
    static ug_base* create() { return new ListingModule; }
    ug_base* Create() override { return create(); }

    // The order of the calls decides the ids: In 0, Out 1, Gui 2, Gain 3, Shown 4. Flag 0x400
    // sends a pin to the GUI pins, and 0x10000 asks for a binding to a parameter. A pin inserted
    // in the middle would shift the ids the test looks up.
    void ListInterface2(std::vector<InterfaceObject*>& pins) override
    {
        pins.push_back(new InterfaceObject(&input, L"In", DR_IN, DT_AUDIO, L"", L"", 0, L"", &buffer));
        pins.push_back(new InterfaceObject(&output, L"Out", DR_OUT, DT_AUDIO, L"", L"", 0, L"", &buffer));
        pins.push_back(new InterfaceObject(&gui, L"Gui", DR_IN, DT_FLOAT, L"", L"", 0x400, L"", nullptr));
        pins.push_back(new InterfaceObject(&gain, L"Gain", DR_IN, DT_FLOAT, L"1", L"", 0x10000 | 0x2, L"", nullptr));
        pins.push_back(new InterfaceObject(&shown, L"Shown", DR_IN, DT_FLOAT, L"", L"", 0x10400, L"", nullptr));
    }

    // The members serve only to give the pins real addresses, so that the test can see those
    // addresses cleared afterwards.
    float* buffer = nullptr;
    float input = 0;
    float output = 0;
    float gui = 0;
    float gain = 0;
    float shown = 0;
};

TEST(RegisterFromCode, LegacyNumbersLeaveTheTextsEmpty)
{
    // The kind goes into the program-wide registry and stays there after the test, so no other
    // test may use the same id.
    ASSERT_EQ(ModuleFactory_RegisterModule(L"test ADSR", 402, 144, nullptr, &noModule, 0x100), 1);
    Module_Info* description = CModuleFactory::Instance()->GetById(L"test ADSR");
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(description->legacyNameNumber, 402);
    EXPECT_EQ(description->legacyGroupNumber, 144);
    EXPECT_EQ(description->name, L"");
    EXPECT_EQ(description->group, L"");
    // 0x100 was passed in; registration with a module factory added 0x1000.
    EXPECT_EQ(description->flags, 0x1100);
    EXPECT_TRUE(description->inRegistry);
    // Without an engine module there are no pins, and the kind still has an audio part.
    EXPECT_TRUE(description->dspPins.empty());
    EXPECT_TRUE(description->hasDspPart);

    // An empty id is refused with 0, where success gives 1.
    EXPECT_EQ(ModuleFactory_RegisterModule(L"", L"Name", L"Group", nullptr, nullptr, 0), 0);
}

TEST(RegisterFromCode, TemporaryModuleListsThePins)
{
    // The constructor itself creates a module through the factory, asks it for its pins and
    // deletes it, so no registry is needed here.
    const Module_Info description(L"test listing", L"Lister", L"Tests", nullptr, &ListingModule::create, 0);
    EXPECT_EQ(description.name, L"Lister");
    EXPECT_EQ(description.group, L"Tests");
    EXPECT_EQ(description.flags, 0x1000);

    // The two containers are keyed by pin id, and the ids are shared between them: the DSP side
    // holds 0, 1 and 3, the GUI side 2 and 4. The sizes are asserted first because at() throws on
    // a missing key.
    ASSERT_EQ(description.dspPins.size(), 3u);
    ASSERT_EQ(description.guiPins.size(), 2u);
    EXPECT_EQ(description.dspPins.at(0)->GetName(), L"In");
    EXPECT_EQ(description.dspPins.at(1)->GetName(), L"Out");
    EXPECT_EQ(description.dspPins.at(3)->GetName(), L"Gain"); // ids are list positions
    const InterfaceObject* gui = description.guiPins.at(2);
    // 0x400 comes from the module's list, and 0x100000 is added to GUI pins declared in code.
    EXPECT_EQ(gui->GetFlags(), 0x100400);
    EXPECT_EQ(gui->getId(), 2);
    // Nothing may point into the temporary module once it is deleted.
    for (const auto& entry : description.dspPins)
    {
        EXPECT_EQ(entry.second->GetVarAddr(), nullptr);
        EXPECT_EQ(entry.second->GetBufferPointer(), nullptr);
    }

    // The DSP pin bound to a parameter made one; the GUI input bound to one did not.
    ASSERT_EQ(description.parameters.size(), 1u);
    // Parameter ids count on their own from 0, so the pin with id 3 leads to parameter 0.
    const parameter_description* gain = description.getParameterById(0);
    EXPECT_EQ(gain->name, L"Gain");
    // The pin's 0x2 is passed on, its 0x10000 is not, and 0x1000000 is added to the parameter.
    EXPECT_EQ(gain->flags, 0x1000002);
    EXPECT_EQ(gain->defaultValue, L"1");
    EXPECT_TRUE(description.hasDspPart);
}

// Shared by several records, which take part of it through a start pointer and a count. The order
// matters: the records below rely on Mode being second and Label third.
const pin_description recordPins[] = {
    {L"In", DR_IN, DT_AUDIO, L"", L"", 0, nullptr},
    {L"Mode", DR_IN, DT_ENUM, L"1", L"a,b,c", 0x10000, nullptr},
    {L"Label", DR_IN, DT_TEXT, L"", L"", 0x10400, L"{FT_SHORT_NAME}"},
};

TEST(RegisterFromCode, DspRecordFillsTheDescription)
{
    CModuleFactory factory;
    // The count of 2 leaves Label out. With -1 as the legacy name number both legacy numbers stay
    // 0, and the group 7 is dropped too.
    const module_description_dsp record{"Record", -1, 7, &noModule, 0x20000, recordPins, 2};
    EXPECT_EQ(factory.RegisterModule(record), 1);

    Module_Info* description = factory.GetById(L"Record");
    ASSERT_NE(description, nullptr);
    // The record's own 0x20000 is joined by 0x100, which this kind of record adds.
    EXPECT_EQ(description->flags, 0x20100);
    EXPECT_EQ(description->legacyNameNumber, 0);
    EXPECT_EQ(description->legacyGroupNumber, 0);
    EXPECT_EQ(description->dspFactory, &noModule);
    ASSERT_EQ(description->dspPins.size(), 2u);
    // The record gives no flags for this audio input; 0x1 is set during registration.
    EXPECT_EQ(description->dspPins.at(0)->GetFlags(), 0x1);
    EXPECT_EQ(description->dspPins.at(1)->getParameterId(), 0);
    ASSERT_NE(description->getParameterById(0), nullptr);
    EXPECT_EQ(description->getParameterById(0)->metaData, L"a,b,c");
    EXPECT_TRUE(description->hasDspPart);

    // A second record for the id completes the description; present pins stay.
    const module_description_dsp again{"Record", 402, 144, &noModule, 0x4, recordPins + 1, 2};
    factory.RegisterModule(again);
    EXPECT_EQ(description->flags, 0x20104);
    EXPECT_EQ(description->legacyNameNumber, 402);
    EXPECT_EQ(description->dspPins.at(0)->GetName(), L"In");
    EXPECT_EQ(description->dspPins.at(1)->GetName(), L"Mode");
}

TEST(RegisterFromCode, InternalRecordMarksGuiPinsOfCode)
{
    CModuleFactory factory;
    // Unlike the DSP record, this one keeps its flags as given, without the extra 0x100.
    const module_description_internal record{0, "Internal", 5, 6, 0, &noModule, 0x4, recordPins, 3};
    factory.RegisterModule(record);

    Module_Info* description = factory.GetById(L"Internal");
    EXPECT_EQ(description->flags, 0x4);
    EXPECT_EQ(description->legacyNameNumber, 5);
    ASSERT_EQ(description->dspPins.size(), 3u);
    // Label carries 0x400 but stays among the DSP pins under its list position, unlike the GUI
    // pins that a module lists itself. It is only marked with 0x100000, giving 0x110400.
    const InterfaceObject* label = description->dspPins.at(2);
    EXPECT_EQ(label->GetFlags(), 0x110400);
    // The text {FT_SHORT_NAME} binds the pin to field 1 of the parameter instead of its value. It
    // shares parameter 0 with Mode.
    EXPECT_EQ(label->getParameterFieldId(), 1);
    EXPECT_EQ(label->getParameterId(), 0);
    // Only the pin of the parameter's value wrote the parameter.
    EXPECT_EQ(description->getParameterById(0)->name, L"Mode");
}

// The name carries the group as a path: everything before the last slash is the group, and the
// rest is the name.
void describeGui(module_description& record)
{
    record.id = "Gui kind";
    record.name = L"Controls/Sub/Knob";
    record.flags = 0x80;
}

// Asked with rising indices from 0; the false at index 2 is what ends the list. No flags are set
// here, so the 0x400 found later comes from the registration.
bool twoGuiPins(int32_t index, pin_description& record)
{
    if (index >= 2)
        return false;
    record.name = index == 0 ? L"Value" : L"Label";
    record.datatype = index == 0 ? DT_FLOAT : DT_TEXT;
    return true;
}

void describeNothing(module_description& record)
{
    record.id = "No pins";
    record.name = L"Plain";
}

bool noPins(int32_t, pin_description&)
{
    return false;
}

TEST(RegisterFromCode, DescriptionCallbackAndGuiPins)
{
    CModuleFactory factory;
    EXPECT_EQ(factory.RegisterModule(&describeGui, &twoGuiPins), 1);
    Module_Info* description = factory.GetById(L"Gui kind");
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(description->name, L"Knob");
    EXPECT_EQ(description->group, L"Controls/Sub");
    EXPECT_EQ(description->flags, 0x80);
    ASSERT_EQ(description->guiPins.size(), 2u);
    EXPECT_EQ(description->guiPins.at(1)->GetName(), L"Label");
    EXPECT_EQ(description->guiPins.at(0)->GetFlags(), 0x400);
    EXPECT_TRUE(description->hasGuiPart);

    factory.RegisterModule(&describeNothing, &noPins);
    Module_Info* plain = factory.GetById(L"No pins");
    EXPECT_EQ(plain->name, L"Plain");
    // Without a slash the whole text is the name and the group stays empty.
    EXPECT_EQ(plain->group, L"");
    EXPECT_TRUE(plain->guiPins.empty());
    // The way of registering decides that there is a GUI part, not the number of pins.
    EXPECT_TRUE(plain->hasGuiPart);
}

vorn::IMpUnknown* noObject()
{
    return nullptr;
}

TEST(RegisterFromCode, FactoriesAndXmlMeetInOneDescription)
{
    const char* xml = R"(<PluginList><Plugin id="test factory first"><Audio><Pin name="In"/></Audio></Plugin></PluginList>)";
    // The factory arrives before any description, so an entry is made from the id alone. The
    // second call is refused because subtype 0 already has its factory. The XML then brings
    // subtype 2 and the pins to the same entry.
    EXPECT_EQ(RegisterPlugin_lib(0, L"test factory first", &noObject), 0);
    EXPECT_EQ(RegisterPlugin_lib(0, L"test factory first", &noObject), -1);
    EXPECT_EQ(RegisterPluginWithXml_lib(2, xml, &noObject), 0);

    // The cast gives null both for a missing id and for a description of another class, so the one
    // assertion below covers both.
    auto* description =
        dynamic_cast<Module_Info3_internal*>(CModuleFactory::Instance()->GetById(L"test factory first"));
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(description->dspPins.size(), 1u);
    EXPECT_EQ(description->RegisterPluginConstructor(2, &noObject), -1); // both subtypes are taken

    const char* xmlFirst = R"(<Plugin id="test xml first"><GUI><Pin name="G"/></GUI></Plugin>)";
    EXPECT_EQ(RegisterPluginWithXml_lib(2, xmlFirst, &noObject), 0);
    // The opposite order, with the XML first. A null factory is accepted and still takes subtype
    // 0, which is why the next attempt for it gives -1.
    EXPECT_EQ(vorn::RegisterPlugin(0, "test xml first", nullptr), 0);
    auto* second = dynamic_cast<Module_Info3_internal*>(CModuleFactory::Instance()->GetById(L"test xml first"));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->guiPins.size(), 1u);
    EXPECT_EQ(second->RegisterPluginConstructor(0, &noObject), -1);
}

TEST(RegisterFromCode, FactoryForAPlainKindIsRefused)
{
    CModuleFactory factory;
    factory.RegisterModule(new Module_Info(L"Plain"));
    // A plain description has no place for plug-in factories. The call must fail and leave the
    // existing entry as it is, not replace it with one of the plug-in class.
    EXPECT_EQ(factory.RegisterPlugin(0, L"Plain", &noObject), -1);
    EXPECT_EQ(factory.GetById(L"Plain")->getClassType(), 1);
}

TEST(RegisterFromCode, XmlWithDspFactory)
{
    MessageRecorder recorder;
    // Returns 1 on success and 0 on failure, unlike the plug-in functions above with their 0 and
    // -1. ListingModule would list five pins, so finding one shows that the module was not asked.
    EXPECT_EQ(internalSdk::RegisterPlugin(&ListingModule::create,
                                          R"(<Plugin id="test internal sdk" name="Sdk"><Audio><Pin name="X"/></Audio></Plugin>)"),
              1);
    Module_Info* description = CModuleFactory::Instance()->GetById(L"test internal sdk");
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(description->getClassType(), 1);
    EXPECT_EQ(description->flags, 0x100); // no 0x1000: the pins come from the description
    EXPECT_EQ(description->dspPins.size(), 1u);
    EXPECT_EQ(description->dspFactory, &ListingModule::create);
    EXPECT_TRUE(recorder.messages.empty());

    // The tag is never closed, so parsing fails before an id is known. The parser's error name
    // goes into the message.
    EXPECT_EQ(internalSdk::RegisterPlugin(&noModule, "<Plugin id='broken'"), 0);
    ASSERT_EQ(recorder.messages.size(), 1u);
    EXPECT_EQ(recorder.messages[0].text, L"Module XML Error: [Morvalent.exe]XML_ERROR_PARSING_ELEMENT.");
    EXPECT_EQ(recorder.messages[0].style, 16);
    EXPECT_EQ(internalSdk::RegisterPlugin(&noModule, "<Other/>"), 0); // no Plugin: no id
}

TEST(RegisterFromCode, ParseModuleId)
{
    // When a PluginList exists, only its first Plugin counts. An empty list therefore hides a
    // Plugin that stands beside it, and a top-level Plugin is used only when there is no list.
    // Text that cannot be parsed gives an empty id.
    const struct
    {
        const char* xml;
        const wchar_t* id;
    } cases[] = {
        {R"(<PluginList><Plugin id="First"/><Plugin id="Second"/></PluginList>)", L"First"},
        {R"(<Plugin id="Top"/>)", L"Top"},
        {R"(<PluginList/><Plugin id="Outside"/>)", L""},
        {R"(<Plugin/>)", L""},
        {"<Plugin id=", L""},
        {"", L""},
    };
    for (const auto& c : cases)
    {
        // A new document for each row, so that neither content nor error state carries over from
        // the row before.
        tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
        EXPECT_EQ(parseModuleId(document, c.xml), c.id) << c.xml;
    }
}
} // namespace
