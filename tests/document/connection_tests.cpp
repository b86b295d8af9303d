/*
 * Checks which pins may be wired together and what wiring does to the pins themselves.
 * `canConnectplugs` decides and gives a reason, and `ConnectPlugs` makes the wire. Wiring a spare
 * pin uses it up and brings a new spare, on auto-duplicating modules as well as on containers. A
 * container pin consists of two halves, one on the container and one on an IO module inside it,
 * joined through `tiedPlug`; the later tests follow that tie through export, removal and import,
 * including ties that a file gets wrong.
 */
#include "document_fixture.h"

#include <json/json.h>
#include <tinyxml2.h>

#include "document/ConnectionRules.h"

TEST_F(DocumentTest, ConnectionRulesGiveTheirReasons)
{
    CUG* x = add(L"Gain");
    CUG* y = add(L"Gain");
    CUG* z = add(L"Gain");
    struct Case
    {
        IPlug* a;
        IPlug* b;
        const wchar_t* reason; // null: allowed
    };
    // These two wires set up the later cases: `Level` is now full, while `Signal` takes more wires
    // but not a second one from the same output.
    wire(pinNamed(x, L"Out"), pinNamed(y, L"Level"));
    wire(pinNamed(x, L"Out"), pinNamed(y, L"Signal"));
    // The pins may come in either order, and the wording follows it: with the occupied `Level`
    // first the reason says "one output", with it second "one input". A pin paired with itself is
    // refused with an empty reason, so callers need the return value and can't go by the text.
    const Case cases[] = {
        {pinNamed(x, L"Out"), pinNamed(x, L"Out"), L""},
        {pinNamed(x, L"Out"), pinNamed(x, L"Signal"), L"Can't connect module to itself."},
        {pinNamed(x, L"Out"), pinNamed(y, L"Out"),
         L"Can't connect. An output must go to an input (plugs on the left = Inputs, right = Outputs"},
        {pinNamed(x, L"Out"), pinNamed(y, L"Knob"), L"Can't connect different plug types (GUI->DSP)"},
        {pinNamed(y, L"Level"), pinNamed(z, L"Out"), L"This type of plug accepts only one output"},
        {pinNamed(z, L"Out"), pinNamed(y, L"Level"), L"This type of plug accepts only one input"},
        {pinNamed(z, L"Out"), pinNamed(y, L"Signal"), nullptr},
        {pinNamed(y, L"Signal"), pinNamed(z, L"Out"), nullptr},
        {pinNamed(x, L"Out"), pinNamed(y, L"Signal"), L"These two plugs are already connected"},
    };
    for (const Case& c : cases)
    {
        // Starts non-empty so that a call which forgets to reset the text is caught, above all
        // when the wire is allowed.
        std::wstring reason = L"stale";
        EXPECT_EQ(canConnectplugs(c.a, c.b, reason), c.reason == nullptr);
        EXPECT_EQ(reason, c.reason ? c.reason : L"");
    }
}

TEST_F(DocumentTest, FreeIoPinTakesAnyTypeAndDirection)
{
    auto* c = add<CContainer>(L"Container");
    CUG* x = add(L"Gain");
    std::wstring reason;
    // Nothing is wired in the loop, so the spare is still free and untyped for each of the five
    // pins.
    for (const wchar_t* name : {L"Out", L"Signal", L"Knob", L"MIDI", L"Label"})
        EXPECT_TRUE(canConnectplugs(pinNamed(x, name), c->GetSparePlug(), reason)) << reason;
}

TEST_F(DocumentTest, ConnectPlugsSuspendsTheEngine)
{
    CUG* x = add(L"Gain");
    CUG* y = add(L"Gain");
    const int before = app.invalidations;
    CLine2* line = ConnectPlugs(pinNamed(x, L"Out"), pinNamed(y, L"Signal"), 4242);
    ASSERT_NE(line, nullptr);
    // The caller's handle is used for the new wire.
    EXPECT_EQ(line->handle, 4242);
    EXPECT_EQ(app.invalidations, before + 1);
}

TEST_F(DocumentTest, AutoDuplicatingGroupGrowsAndShrinks)
{
    CUG* mixer = add(L"Mixer");
    CUG* s = add(L"Gain");
    // Lists the ids of the duplicating pins in pin order, so a wrong order fails as well as a
    // wrong id.
    const auto chanIds = [mixer] {
        std::vector<int> ids;
        for (auto& p : mixer->plugs())
            if (p->autoDuplicate())
                ids.push_back(p->getPlugDescID());
        return ids;
    };
    EXPECT_EQ(chanIds(), (std::vector<int>{1}));
    std::vector<CLine2*> lines;
    for (int i = 0; i < 3; ++i)
    {
        IPlug* spare = nullptr;
        // Looked up anew in each round, since the previous wire turned the old spare into a used
        // pin.
        for (auto& p : mixer->plugs())
            spare = p->isUnusedSpare() ? p.get() : spare;
        lines.push_back(wire(pinNamed(s, L"Out"), spare));
    }
    // Spare ids follow the last pin: Master 0, Chan 1, Out 2, then 3, 4, 5.
    EXPECT_EQ(chanIds(), (std::vector<int>{1, 3, 4, 5}));
    EXPECT_EQ(mixer->plugs()[1]->getName(), L"Out") << "an autoRename spare takes the other end's name";
    EXPECT_EQ(mixer->plugs().back()->getName(), L"Chan");

    // Drops the notifications from the wiring above, so the count below belongs to the deletion
    // alone.
    rootLog.codes.clear();
    lines[1]->OnDelete(); // unwire the pin with id 3 of 1, 3, 4, 5
    // The ids stay without a gap: the pin behind the removed one moves down from 4 to 3 and the
    // spare from 5 to 4, so an id is no lasting name for a pin.
    EXPECT_EQ(chanIds(), (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(rootLog.count(DocNotify::PinsChanged), 1);
}

TEST_F(DocumentTest, WiringAnInnerInputToAnIoSpareMakesAContainerInput)
{
    auto* c = add<CContainer>(L"Container");
    CUG* inner = add(L"Gain", c);
    // Seen from inside, a container's inputs are sources, so the IO module that stands for them
    // has output pins.
    CUG* io = c->GetIoModule(DR_OUT);
    CPlugIO4* ioSpare = io->GetSparePlug();
    // Set before wiring, because the new container pin takes its name and default from the inner
    // pin it serves.
    pinNamed(inner, L"Signal")->SetDefaultQuiet(L"3");
    wire(ioSpare, pinNamed(inner, L"Signal"), c);

    CPlugIO4* outer = ioSpare->tiedPlug;
    ASSERT_NE(outer, nullptr);
    EXPECT_EQ(outer->UG(), c);
    EXPECT_EQ(outer->GetDirection(), DR_IN);
    EXPECT_EQ(ioSpare->GetDirection(), DR_OUT);
    EXPECT_EQ(outer->getName(), L"Signal");
    EXPECT_EQ(outer->GetDefault(), L"3");
    // Both halves of the old spare are used now, so a new one is needed on each side for the next
    // wire.
    EXPECT_NE(io->GetSparePlug(), nullptr);
    EXPECT_NE(c->GetSparePlug(), nullptr);
    EXPECT_NE(c->GetSparePlug(), outer);

    tinyxml2::XMLDocument xml;
    tinyxml2::XMLElement* inside = xml.NewElement("Pin");
    tinyxml2::XMLElement* outside = xml.NewElement("Pin");
    ioSpare->Export(inside, EXPORT_DOCUMENT);
    outer->Export(outside, EXPORT_DOCUMENT);
    // The tie is saved on the inner half only, as the container's handle and the pin's position
    // there; the outer half writes no tie.
    EXPECT_EQ(inside->IntAttribute("tiedtomod", -1), c->handle);
    EXPECT_EQ(inside->IntAttribute("tiedtopin", -1), c->getPinNumber(outer));
    EXPECT_EQ(inside->IntAttribute("direction", 0), 1);
    EXPECT_EQ(outside->Attribute("tiedtomod"), nullptr);

    Json::Value structure, panel;
    outer->Export(structure, EXPORT_STRUCTURE_VIEW);
    outer->Export(panel, EXPORT_PANEL_VIEW);
    EXPECT_FALSE(structure.isMember("partial")) << "the inner side has a wire";
    // `partial` was not in this object before, so it can only come from this export. It marks a
    // used pin whose other half has no wire, and only in the structure view.
    ioSpare->Export(structure, EXPORT_STRUCTURE_VIEW);
    ioSpare->Export(panel, EXPORT_PANEL_VIEW);
    EXPECT_TRUE(structure["partial"].asBool()) << "the outer side has none";
    EXPECT_FALSE(panel.isMember("partial"));

    EXPECT_EQ(c->GetSparePlug()->GetDefaultRange(), sRange(10, 0, 10, 0));

    // Removing the container pin removes its inner half.
    const int ioPins = io->plugCount();
    // Both halves go together, so neither `outer` nor `ioSpare` may be used after this.
    c->RemovePlug(outer);
    EXPECT_EQ(io->plugCount(), ioPins - 1);
}

TEST_F(DocumentTest, TieIndexFromAFileIsChecked)
{
    auto* c = add<CContainer>(L"Container");
    CPlugIO4* spare = c->GetIoModule(DR_IN)->GetSparePlug();
    tinyxml2::XMLDocument xml;
    tinyxml2::XMLElement* element = xml.NewElement("Pin");
    // -1 and 99 are outside the pin list. 0 is inside it but is an ordinary pin, so a range check
    // alone would not do.
    for (int index : {-1, 99, 0})
    {
        element->SetAttribute("tiedtomod", c->handle);
        element->SetAttribute("tiedtopin", index);
        spare->Import(element, EXPORT_DOCUMENT);
        EXPECT_EQ(spare->tiedPlug, nullptr) << index << " names no IO pin";
    }
    // The same element with a proper index ties, which shows that the index caused the refusals
    // above.
    element->SetAttribute("tiedtopin", c->getPinNumber(c->GetSparePlug()));
    spare->Import(element, EXPORT_DOCUMENT);
    EXPECT_EQ(spare->tiedPlug, c->GetSparePlug());
}

TEST_F(DocumentTest, TieOfOneDirectionFromAFileLeadsNowhere)
{
    auto* c = add<CContainer>(L"Container");
    CPlugIO4* inner = c->GetIoModule(DR_IN)->GetSparePlug();
    CPlugIO4* outer = c->GetSparePlug();
    tinyxml2::XMLDocument xml;
    tinyxml2::XMLElement* element = xml.NewElement("Pin");
    element->SetAttribute("tiedtomod", c->handle);
    element->SetAttribute("tiedtopin", c->getPinNumber(outer));
    inner->Import(element, EXPORT_DOCUMENT);
    ASSERT_EQ(inner->tiedPlug, outer);
    // The halves now point at each other with the same direction. A search that just followed the
    // tie would go round without end, so it has to give up with null, and the range falls back to
    // that of an unwired spare.
    outer->tiedPlug = inner; // both inputs
    EXPECT_EQ(inner->GetUltimateDest2(DR_IN), nullptr);
    EXPECT_EQ(outer->GetDefaultRange(), sRange(10, 0, 10, 0));
}

