/*
 * Checks how a pin answers for its name, value, order and range. A pin keeps a chain of links
 * sorted by number with its description at the end, and a question passes along the chain until a
 * link answers it. A new value or name is first compared with the current one, and a real change
 * alone marks the document and sends notices. Further tests cover pin order within a module,
 * engine indices, ranges given as text, and the module commands and panel rectangles that build on
 * pins.
 */
#include "document_fixture.h"

#include <json/json.h>
#include <tinyxml2.h>

#include "document/ConnectionRules.h"
#include "document/PlugDecorators.h"

namespace
{
// Walks from the first link to the description at the end, so the numbers must come out in rising
// order.
std::vector<int> chainOrders(CPlug4* pin)
{
    std::vector<int> orders;
    for (IPlugDescriptionDecorator* link = pin->firstLink(); link; link = link->getPlugDescription())
        orders.push_back(link->getDecoratorSortOrder());
    return orders;
}
} // namespace

TEST_F(DocumentTest, ChainLinksKeepTheirSortOrder)
{
    auto* p = static_cast<CPlug4*>(pinNamed(add(L"Gain"), L"Level"));
    EXPECT_EQ(chainOrders(p), (std::vector<int>{100}));
    p->setName(L"Level");
    EXPECT_EQ(chainOrders(p), (std::vector<int>{100})) << "the description's own name adds no link";

    // This link sorts at 30. The rename that follows adds a naming link at 20, which goes in front
    // although it was added later.
    p->AddDecorator(new Plug_decorator_sdk2(-1));
    p->setName(L"Volume");
    EXPECT_EQ(chainOrders(p), (std::vector<int>{20, 30, 100}));
    EXPECT_EQ(p->getName(), L"Volume");

    auto* dup = new Plug_decorator_autoduplicate(7);
    p->AddDecorator(dup);
    EXPECT_EQ(chainOrders(p), (std::vector<int>{20, 30, 50, 100}));
    // A second naming link, also 20. It lands behind the first, so the older link still answers
    // first.
    auto* second = new Plug_decorator_namable;
    p->AddDecorator(second);
    EXPECT_EQ(p->firstLink()->getPlugDescription(), second) << "an equal order goes behind";

    // Asks for the description itself to be removed. It has to stay as the end of the chain,
    // because the other links rest on it.
    p->RemoveDecorator(p->lastLink());
    EXPECT_EQ(chainOrders(p).back(), 100);
    p->RemoveDecorator(dup);
    EXPECT_EQ(chainOrders(p), (std::vector<int>{20, 20, 30, 100}));
}

TEST(RangeText, ParsesTwoOrFourItems)
{
    // Two items fill the second pair in reverse, so "10,0" becomes {10, 0, 0, 10}. Four are taken
    // as they stand, and a trailing comma adds no item. With one, three or no items the range
    // falls back to {100, 0, 10, 0}.
    const std::pair<const wchar_t*, sRange> cases[] = {
        {L"0,10", {0, 10, 10, 0}},          {L"10,0", {10, 0, 0, 10}},
        {L"10,-10,10,-10", {10, -10, 10, -10}}, {L"1,2,3,4", {1, 2, 3, 4}},
        {L"10, 0", {10, 0, 0, 10}},         {L"1,2,3", {100, 0, 10, 0}},
        {L"5", {100, 0, 10, 0}},            {L"", {100, 0, 10, 0}},
        {L"1,2,", {1, 2, 2, 1}},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(sRange(text), expected) << std::string(text, text + wcslen(text));
}

// Only a text of two or four numbers declares a range; a pin without one is held to nothing.
TEST(RangeText, DeclaresARangeOnlyWithTwoOrFourNumbers)
{
    // These numbers equal the fallback of the plain constructor, so a range alone could not show
    // whether it was declared. The optional result can.
    EXPECT_EQ(sRange::declared(L"100, 0, 10, 0"), sRange(100, 0, 10, 0));
    EXPECT_EQ(sRange::declared(L"10,0"), sRange(10, 0, 0, 10));
    for (const wchar_t* text : {L"", L"5", L"1,2,3", L"Low,High", L"None,Fast,Smooth", L"1,x"})
        EXPECT_FALSE(sRange::declared(text).has_value()) << std::string(text, text + wcslen(text));
}

TEST(DescriptionJson, NormalisesDefaultsAndNamesTheType)
{
    // One expected key of an exported pin. Several rows may use the same pin to look at different
    // keys.
    struct Case
    {
        pin_description record;
        const char* key;
        const char* value; // null: key absent
    };
    // An audio default is written as a tenth of its text, so "5" becomes "0.5". A whole number
    // loses its leading zero, and an integer default of 0 is left out altogether.
    const Case cases[] = {
        {pin(L"A", DR_IN, DT_AUDIO, 0, L"5"), "default", "0.5"},
        {pin(L"A", DR_IN, DT_AUDIO, 0, L"5"), "type", "audio"},
        {pin(L"I", DR_IN, DT_INT, 0, L"0"), "default", nullptr},
        {pin(L"I", DR_IN, DT_INT, 0, L"07"), "default", "7"},
        {pin(L"O", DR_OUT, DT_FLOAT), "direction", "out"},
        {pin(L"F", DR_IN, DT_TEXT, IO_FLAGS::FILENAME, L"x", L"wav"), "isFilename", "true"},
        {pin(L"F", DR_IN, DT_TEXT, IO_FLAGS::FILENAME, L"x", L"wav"), "metadata", "wav"},
    };
    for (const Case& c : cases)
    {
        std::unique_ptr<InterfaceObject_editor> description(new_InterfaceObjectB(0, c.record));
        Json::Value array(Json::arrayValue);
        description->Export(array, EXPORT_STRUCTURE_VIEW);
        ASSERT_EQ(array.size(), 1u);
        if (c.value)
            EXPECT_EQ(array[0][c.key].asString(), c.value) << c.key;
        else
            EXPECT_FALSE(array[0].isMember(c.key)) << c.key;
    }
}

TEST_F(DocumentTest, PinSortOrderDependsOnTheCodeFlag)
{
    Module_Info* kind = codeKind(factory, L"Sorted", 0,
                                 {pin(L"Gui", DR_IN, DT_FLOAT, IO_FLAGS::UI_PLUG), pin(L"a0", DR_IN, DT_FLOAT),
                                  pin(L"a1", DR_IN, DT_FLOAT), pin(L"a2", DR_IN, DT_FLOAT)});
    // GUI pin id 5, audio id 2, IO id 0.
    kind->guiPins[5] = kind->guiPins[0];
    kind->guiPins.erase(0);
    // The pin carries its id as well as being filed under it, so both have to change together.
    static_cast<InterfaceObject*>(kind->guiPins[5])->setId(5);
    auto* io = new_InterfaceObjectB(0, pin(L"io", DR_IN, DT_AUDIO, kIoSpareFlags));
    // The map holds plain pointers, so the old description is deleted before its place is given to
    // the IO pin.
    delete kind->dspPins[0];
    kind->dspPins[0] = io;
    delete kind->dspPins[1];
    kind->dspPins.erase(1);

    const auto names = [](CUG& m) {
        std::vector<std::wstring> out;
        for (auto& p : m.plugs())
            out.push_back(p->getName());
        return out;
    };
    CUG plain(kind);
    // Without the flag the GUI pin comes before the audio pin whatever their ids are. The IO pin
    // is last although its id is the lowest.
    EXPECT_EQ(names(plain), (std::vector<std::wstring>{L"Gui", L"a2", L"io"}));
    kind->flags = CF_FLAGS::PINS_IN_CODE;
    CUG code(kind);
    // With the flag the ids decide, so audio 2 comes before GUI 5. The IO pin still goes to the
    // end.
    EXPECT_EQ(names(code), (std::vector<std::wstring>{L"a2", L"Gui", L"io"}));
}

TEST_F(DocumentTest, RuntimeIndexCountsOneSideWithoutSpares)
{
    CUG* mixer = add(L"Mixer");
    CUG* source = add(L"Gain");
    // Mixer pins: Master, Chan (spare), Out; wiring the spare adds a second Chan.
    wire(pinNamed(source, L"Out"), mixer->GetPlug(1));
    IPlug* out = mixer->GetPlug(2); // the wired spare took the name "Out" too
    EXPECT_EQ(mixer->getRuntimePinIndex(out, true), 2);
    CUG* gain = add(L"Gain");
    // Gain: audio Signal, Level, Out, ... then GUI Knob, Knob Out after the audio pins? GUI pins first.
    EXPECT_EQ(gain->getRuntimePinIndex(pinNamed(gain, L"Out"), true), 2);
    // The argument false counts the GUI side on its own: Knob is 0 and Knob Out is 1, no matter
    // how many audio pins there are.
    EXPECT_EQ(gain->getRuntimePinIndex(pinNamed(gain, L"Knob Out"), false), 1);
}

TEST_F(DocumentTest, EquivalentValuesChangeNothing)
{
    CUG* gain = add(L"Gain");
    NotificationLog views;
    root->RegisterObserver(&views);
    struct Case
    {
        const wchar_t* pin;
        const wchar_t* start;
        const wchar_t* next;
        bool changes;
    };
    // Numbers are compared by value, so "0.50" leaves the text "0.5" in place, while for text a
    // trailing blank is a change. The large pair differs by exactly 2 to the power of 32
    // (5000000000 - 4294967296 = 705032704), so a comparison cut to 32 bits would miss it.
    const Case cases[] = {
        {L"Level", L"0.5", L"0.50", false}, {L"Mode", L"2", L"02", false},   {L"Label", L"a", L"a ", true},
        {L"Count", L"5", L"05", false},     {L"Big", L"705032704", L"5000000000", true}, {L"Knob", L"1", L"1.0", false},
    };
    for (const Case& c : cases)
    {
        IPlug* p = pinNamed(gain, c.pin);
        p->SetDefaultQuiet(c.start);
        // Cleared after the starting value is in place, so the flag read below reflects just the
        // SetDefault() that follows.
        doc.SetModified(false);
        p->SetDefault(c.next);
        EXPECT_EQ(p->GetDefault(), c.changes ? c.next : c.start) << c.next;
        EXPECT_EQ(doc.IsModified(), c.changes) << c.next;
    }
    EXPECT_EQ(views.count(PinNotify::ValueChanged), 0) << "only GUI inputs send 57, and the knob did not change";
    pinNamed(gain, L"Knob")->SetDefault(L"2");
    EXPECT_EQ(views.count(PinNotify::ValueChanged), 1);
    root->UnRegisterObserver(&views);
}

TEST_F(DocumentTest, NewNameNotifiesContainerAndModule)
{
    CUG* gain = add(L"Gain");
    NotificationLog own;
    gain->RegisterObserver(&own);
    doc.SetModified(false);
    rootLog.codes.clear();
    // Setting the name it already has must leave the document unmarked and the observers without a
    // notice.
    gain->SetName(L"Gain");
    EXPECT_FALSE(doc.IsModified());
    EXPECT_TRUE(own.codes.empty());
    gain->SetName(L"Amp");
    EXPECT_TRUE(doc.IsModified());
    // The container's observers get this code for a rename too, while the module's own observers
    // get 76.
    EXPECT_EQ(rootLog.count(DocNotify::ChildRemoved), 1);
    EXPECT_EQ(own.count(76), 1);
    gain->UnRegisterObserver(&own);
}

TEST_F(DocumentTest, TimingBitsByModuleKind)
{
    // MIDI In and MIDI Out share bit 2. The second passes its muted check only because the first,
    // still in the root, was muted in its own round.
    const std::pair<const wchar_t*, int> kinds[] = {
        {L"Sound In", 4}, {L"Sound Out", 8}, {L"MIDI In", 2}, {L"MIDI Out", 2}, {L"Wave Recorder", 1}};
    for (auto [id, bits] : kinds)
    {
        codeKind(factory, id, 0, {});
        CUG* m = add(id);
        int flags = 0;
        m->GetTimingRequirements(flags);
        EXPECT_EQ(flags, bits);
        m->SetMute(true);
        // Starts from zero again so that the bits the module reported for itself are not mistaken
        // for the root's answer.
        flags = 0;
        root->GetTimingRequirements(flags);
        EXPECT_EQ(flags & bits, 0) << "muted";
    }
}

TEST(PlugIndex, OutOfRangeIsNull)
{
    // A module without a kind has no pins, so even index 0 is past the end.
    CUG empty(nullptr);
    EXPECT_EQ(empty.GetPlug(0), nullptr);
    EXPECT_EQ(empty.GetPlug(-1), nullptr);
}

#include "modules/BuiltInModules.h"

TEST(BuiltInKinds, PinsDeclaredInCodeAnswerThroughTheirChain)
{
    // The built-in kinds have to be linked in before the factory is asked for one by id.
    linkBuiltInModules();
    DocumentServicesScope services(nullptr);
    Module_Info* io = CModuleFactory::Instance()->GetById(L"IO Mod");
    ASSERT_NE(io, nullptr);
    if (io->dspPins.empty())
        io->SetupPlugs();
    CUG module(io);
    ASSERT_EQ(module.plugCount(), 1);
    auto* spare = dynamic_cast<CPlugIO4*>(module.GetPlug(0));
    ASSERT_NE(spare, nullptr);
    EXPECT_EQ(spare->getName(), L"Spare");
    EXPECT_TRUE(spare->isUnusedSpare());
    ASSERT_NE(spare->lastLink(), nullptr);
    // The chain ends in the description (100) here as well, although the pin was declared in code
    // and not by a test kind.
    EXPECT_EQ(spare->lastLink()->getDecoratorSortOrder(), 100);
}

TEST_F(DocumentTest, AutoConfiguringPinWithoutAPatchParameterIsSkipped)
{
    codeKind(factory, L"Configurer", 0,
             {pin(L"List", DR_OUT, DT_ENUM, IO_FLAGS::AUTO_CONFIGURE_PARAMETER | IO_FLAGS::PARAMETER)});
    CUG* configurer = add(L"Configurer");
    CUG* gain = add(L"Gain");
    wire(configurer->GetPlug(0), pinNamed(gain, L"Mode"));
    // Makes sure the module really has no patch parameter, so the Initialise() below meets the
    // missing one.
    EXPECT_EQ(configurer->getFirstPatchParam(), nullptr);
    configurer->GetPlug(0)->Initialise(true); // finds a target but no parameter to write
    EXPECT_EQ(configurer->GetPlug(0)->GetUltimateDest2(DR_IN), pinNamed(gain, L"Mode"));
}

TEST_F(DocumentTest, WhichValuesThePropertiesPanelMayEdit)
{
    CUG* gain = add(L"Gain");
    CUG* mixer = add(L"Mixer");
    // A MIDI input, an output and an unused spare offer nothing to edit. An input with a value can
    // be edited on the audio side as well as on the GUI side.
    const std::pair<IPlug*, bool> cases[] = {
        {pinNamed(gain, L"MIDI"), false},       {pinNamed(gain, L"Out"), false},
        {mixer->GetPlug(1), false /* spare */}, {pinNamed(gain, L"Level"), true},
        {pinNamed(gain, L"Knob"), true},
    };
    for (auto [p, editable] : cases)
        EXPECT_EQ(p->can_set_value(), editable) << std::string(p->getName().begin(), p->getName().end());
}

TEST_F(DocumentTest, AnOutputTakesItsEnumListFromDownstream)
{
    codeKind(factory, L"Chooser", 0, {pin(L"Choice", DR_OUT, DT_ENUM)});
    CUG* chooser = add(L"Chooser");
    // The pin has no list of its own, so it answers with an empty one until a line leads to a pin
    // that has "A,B,C".
    EXPECT_EQ(chooser->GetPlug(0)->getDefaultEnumList(), L"");
    CUG* gain = add(L"Gain");
    wire(chooser->GetPlug(0), pinNamed(gain, L"Mode"));
    EXPECT_EQ(chooser->GetPlug(0)->getDefaultEnumList(), L"A,B,C");
}

TEST_F(DocumentTest, MenuCommandsOfAModule)
{
    CUG* gain = add(L"Gain");
    gain->OnMenuCommand(kStructureView, 35063, {});
    EXPECT_TRUE(gain->excludeFromVst);
    const int before = app.invalidations;
    gain->OnMenuCommand(kStructureView, 34918, {});
    EXPECT_TRUE(gain->GetMute());
    // Muting changes what the engine has to run, so it asks for exactly one rebuild.
    EXPECT_EQ(app.invalidations, before + 1);
    appLog.codes.clear();
    gain->OnMenuCommand(kStructureView, 34925, {});
    ASSERT_EQ(appLog.codes.size(), 1u);
    EXPECT_EQ(appLog.codes[0].first, 64);
    // The notice's pointer argument carries the module's handle as a number, not an address, and
    // is therefore cast back to an integer.
    EXPECT_EQ(reinterpret_cast<intptr_t>(appLog.codes[0].second), gain->handle);
}

TEST_F(DocumentTest, PanelRectOfAModuleInAHiddenSubPanel)
{
    auto* top = add<CContainer>(L"Container");
    auto* sub = add<CContainer>(L"Container", top);
    auto* deep = add<CContainer>(L"Container", sub); // a module with a panel rectangle, two levels down
    RectL r{10, 10, 50, 50};
    deep->setViewObRect(kPanelView, r);
    sub->setViewObRect(kPanelView, r);
    // sub lies directly in a top-level container, so its rectangle counts even though its own
    // panel is not shown.
    EXPECT_EQ(sub->GetAbsolutePanelRect().right, 50) << "inside the top-level container";
    EXPECT_EQ(deep->GetAbsolutePanelRect().right, 0) << "its container's panel is not shown";
    // Turns on the display of sub's panel. The same stored rectangle of deep now gives a right
    // edge of 50 instead of 0.
    sub->GetPlug(2)->SetDefault(L"1");
    EXPECT_EQ(deep->GetAbsolutePanelRect().right, 50);
}

TEST_F(DocumentTest, APinNamedBackToItsDescriptionsNameIsWrittenAsOneNeverRenamed)
{
    CUG* mixer = add(L"Mixer");
    IPlug* channel = pinNamed(mixer, L"Chan");
    // Uses a new XML document for each call, so a name written by an earlier export cannot be read
    // again. "(none)" stands for a missing attribute.
    const auto written = [&] {
        tinyxml2::XMLDocument xml;
        tinyxml2::XMLElement* element = xml.NewElement("plug");
        xml.InsertEndChild(element);
        dynamic_cast<CPlug4*>(channel)->Export(element, EXPORT_DOCUMENT);
        return element->Attribute("name") ? std::string(element->Attribute("name")) : std::string("(none)");
    };
    channel->setName(L"Vocals");
    EXPECT_EQ(written(), "Vocals");
    // Going back to the description's name has to remove the attribute, not write "Chan", so the
    // file looks the same as before the first rename.
    channel->setName(L"Chan");
    EXPECT_EQ(channel->getName(), L"Chan");
    EXPECT_EQ(written(), "(none)");
}
