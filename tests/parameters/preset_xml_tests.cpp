/*
 * Checks how a patch manager writes its programs as preset XML and reads them back. The fixture
 * adds float parameters by handle, exports into an element it owns, and imports from a parsed
 * text. The tests cover how many programs a bank contains, which attributes a parameter carries,
 * which of the document layouts wins, and what an import leaves untouched. Values are read back
 * per program, because most mistakes here would show up as a value in the wrong program.
 */
#include <gtest/gtest.h>

#include <string>

#include <tinyxml.h>

#include "parameter_test_support.h"

using namespace parameters_test;

namespace
{
class PresetXml : public ::testing::Test
{
protected:
    FloatParameter* add(int32_t handle, float value = 0.0f)
    {
        // The default is 0, so a parameter given another value in all 128 programs shows whether a
        // program was reset to the default or left alone.
        auto p = makeParameter<FloatParameter>(manager, describe(DT_FLOAT, L"0"), handle);
        for (int program = 0; program < 128; ++program)
            setValue(*p, value, 0, program);
        // Taken before the move, since the manager holds the parameter from then on.
        FloatParameter* raw = p.get();
        manager.AddParameter(std::move(p));
        return raw;
    }

    std::vector<TiXmlElement*> presets(bool single, int program = -1, int32_t id = 6699)
    {
        // The returned pointers point into this member. The next call replaces it, so use them
        // before calling presets again.
        bank = TiXmlElement("Presets");
        manager.ExportPresetXml(id, &bank, single, program);
        std::vector<TiXmlElement*> out;
        for (TiXmlElement* e = bank.FirstChildElement("Preset"); e; e = e->NextSiblingElement("Preset"))
            out.push_back(e);
        return out;
    }

    void import(const char* text, bool single)
    {
        TiXmlDocument doc;
        doc.Parse(text);
        // A failed assertion leaves only this helper; the calling test carries on with nothing
        // imported.
        ASSERT_FALSE(doc.Error()) << doc.ErrorDesc();
        manager.ImportPresetXml(&doc, single, -1, "");
    }

    TestServices services;
    RecordingManager manager;
    TiXmlElement bank{"Presets"};
};
} // namespace

TEST_F(PresetXml, BanksEndWithTheLastNamedProgram)
{
    add(30);
    // With no program named, a bank still holds one preset, under a numbered default name. Naming
    // programs 0 to 9 below makes it ten.
    ASSERT_EQ(presets(false).size(), 1u);
    EXPECT_STREQ(presets(false)[0]->Attribute("name"), "Preset 1");
    for (int i = 0; i < 10; ++i)
        manager.setProgramNameIndexed(L"P" + std::to_wstring(i), i);
    EXPECT_EQ(presets(false).size(), 10u);

    struct Id
    {
        int32_t id;
        const char* text;
    };
    // The id is written as eight hexadecimal digits of its 32 bits: 6699 is 0x1a2b and gets
    // leading zeros, -1 is all ones.
    for (Id c : {Id{6699, "00001a2b"}, Id{-1, "ffffffff"}})
        EXPECT_STREQ(presets(true, 0, c.id)[0]->Attribute("pluginId"), c.text);
}

TEST_F(PresetXml, ParamsCarryTheirValueAndAssignedControllerOnly)
{
    // Added as 31 and then 30, so an export in the order of adding would fail the check for
    // ascending handles.
    PatchParameter_base* a = add(31, 0.5f);
    PatchParameter_base* b = add(30, 0.25f);
    const int seven = 7;
    a->SetValueRaw(FT_AUTOMATION, &seven, sizeof seven, 0, -1);
    const std::wstring sysex = L"F0 00 F7";
    // The size is given in bytes, not characters.
    b->SetValueRaw(FT_AUTOMATION_SYSEX, sysex.data(), static_cast<int32_t>(sysex.size() * sizeof(wchar_t)), 0, -1);

    TiXmlElement* preset = presets(true, 4)[0];
    // Names count from one, so program 4 is called Preset 5.
    EXPECT_STREQ(preset->Attribute("name"), "Preset 5");
    TiXmlElement* first = preset->FirstChildElement("Param");
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->Attribute("id"), "30") << "ascending handle";
    EXPECT_STREQ(first->Attribute("val"), "0.25");
    EXPECT_EQ(first->Attribute("MIDI"), nullptr);
    // Parameter 30 has only a sysex text and no controller number, and neither attribute is
    // written for it.
    EXPECT_EQ(first->Attribute("MIDI_SYSEX"), nullptr);
    TiXmlElement* second = first->NextSiblingElement("Param");
    EXPECT_STREQ(second->Attribute("MIDI"), "7");
    EXPECT_EQ(second->Attribute("MIDI_SYSEX"), nullptr);

    const std::string vst3 = manager.exportVst3Preset(6699, 4);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(vst3.rfind("<?xml version=\"1.0\" ?>\n<Preset pluginId=\"00001a2b\">\n <Param", 0), 0u) << vst3;
}

TEST_F(PresetXml, ImportedPresetsFillProgramsAndLeaveAssignmentsWithoutAnId)
{
    FloatParameter* p = add(30);
    FloatParameter* other = add(31, 0.5f);
    const int five = 5;
    p->SetValueRaw(FT_AUTOMATION, &five, sizeof five, 0, -1);

    // No pluginId: values yes, controller assignment no; an unnamed parameter takes its default in this program only.
    import("<Preset name='One'><Param id='30' val='0.75' MIDI='9'/></Preset>", true);
    EXPECT_FLOAT_EQ(p->value(0, 0), 0.75f);
    EXPECT_EQ(p->automation(), 5);
    EXPECT_EQ(manager.getProgramNameIndexed(0), L"One");
    // Parameter 31 is not in the preset: program 0 drops from 0.5 to the default 0, while program
    // 1 keeps 0.5.
    EXPECT_FLOAT_EQ(other->value(0, 0), 0.0f);
    EXPECT_FLOAT_EQ(other->value(0, 1), 0.5f);

    import("<Preset pluginId='1' name='Two'><Param id='30' val='0.5' MIDI='9'/></Preset>", true);
    EXPECT_EQ(p->automation(), 9);

    // 200 presets meet 128 programs. Preset 127 lands in the last program with the value 127, and
    // the remaining 72 are dropped without overwriting it.
    std::string many = "<Presets>";
    for (int i = 0; i < 200; ++i)
        many += "<Preset><Param id='30' val='" + std::to_string(i) + "'/></Preset>";
    many += "</Presets>";
    import(many.c_str(), false);
    EXPECT_FLOAT_EQ(p->value(0, 127), 127.0f);
    EXPECT_EQ(manager.getProgramNameIndexed(127), L"Preset");
}

TEST_F(PresetXml, TheParameterListLayoutWinsAndRunsOfValuesRepeat)
{
    // The list unrolls to 1, 1, 1, 2: the run of 0 adds nothing, so the 2 falls on program 3 and
    // program 4 keeps its 0.5. Handle 404 belongs to no parameter and is passed over, and the 7 in
    // the Preset element is not used because the Parameters list is there.
    FloatParameter* p = add(30, 0.5f);
    import("<Presets><PresetNames><Name>A</Name><Name>B</Name></PresetNames>"
           "<Parameters><Parameter Handle='30'><patch-list><s repeat='3'>1</s><s repeat='0'>9</s><s>2</s>"
           "</patch-list></Parameter><Parameter Handle='404' val='1'/></Parameters>"
           "<Preset><Param id='30' val='7'/></Preset></Presets>",
           false);
    for (int program : {0, 1, 2})
        EXPECT_FLOAT_EQ(p->value(0, program), 1.0f) << program;
    EXPECT_FLOAT_EQ(p->value(0, 3), 2.0f);
    EXPECT_FLOAT_EQ(p->value(0, 4), 0.5f);
    EXPECT_EQ(manager.getProgramNameIndexed(1), L"B");

    // A document of no known layout changes nothing.
    import("<Settings><Param id='30' val='3'/></Settings>", true);
    EXPECT_FLOAT_EQ(p->value(0, 0), 1.0f);
}

TEST_F(PresetXml, SubPresetsLoadIntoTheCurrentProgramByHandle)
{
    FloatParameter* p = add(30, 0.5f);
    TiXmlDocument doc;
    doc.Parse("<Presets><Parameters><Parameter Handle='30' Name='x' DataType='6'><patch-list><s>0.125</s><s>9</s>"
              "</patch-list></Parameter><Parameter Handle='31' val='1'/></Parameters></Presets>");
    // Only the first value of the list is taken, into the current program; the 9 does not reach
    // program 1.
    manager.ImportSubPresetXml(doc.RootElement(), nullptr, true);
    EXPECT_FLOAT_EQ(p->value(0, manager.GetProgram()), 0.125f);
    EXPECT_FLOAT_EQ(p->value(0, 1), 0.5f) << "other programs keep theirs";
}
