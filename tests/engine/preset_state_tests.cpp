// The preset-state text of a parameter set: what it saves, how it reads back,
// and that a text which does not fit changes nothing it should not.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include <tinyxml.h>

#include "engine/DspPatchManager.h"
#include "engine/dsp_patch_parameter_base.h"
#include "engine/harness/EngineHarness.h"
#include "engine/ug_container.h"
#include "foundation/BundleInfo.h"
#include "foundation/my_streams.h"
#include "foundation/message_queues.h"
#include "raw_value.h"

using namespace engine_test;
namespace p = engine_test::patch;

namespace
{
// No patch-list here, so all 128 slots start at 0, which the first check of the run test relies
// on.
constexpr const char* perVoice = R"(<Parameter DataType="22" Handle="30" isPolyphonic="1" VoiceCount="128"/>)";
constexpr const char* level = R"(<Parameter DataType="22" Handle="31"><patch-list><s>0.25</s></patch-list></Parameter>)";
// Neither persistent nor tied to a host control: the case that stays out of both kinds of saved
// text.
constexpr const char* transient = R"(<Parameter DataType="22" Handle="32" persistant="0"/>)";
// Read back with intOf rather than floatOf. It is not persistent, yet a rebuild needs its value,
// and changing it after the build requests a restart.
constexpr const char* polyphony =
    R"(<Parameter DataType="24" Handle="33" HostControl="21" persistant="0" RangeMaximum="128"><patch-list><s>6</s></patch-list></Parameter>)";
constexpr const char* programName =
    R"(<Parameter DataType="30" Handle="34" HostControl="4"><patch-list><s>Lead</s></patch-list></Parameter>)";

// Each test calls build() first: manager is null until then, and the other non-static helpers go
// through it. The pointer is borrowed from the engine's root container, so it is used only while
// engine is alive.
class PresetState : public ::testing::Test
{
protected:
    DspPatchManager& build(const std::string& parameters)
    {
        // EXPECT rather than ASSERT, because gtest's ASSERT macros need a function that returns
        // void.
        EXPECT_TRUE(engine.build(p::document(p::patchManager(parameters))));
        manager = dynamic_cast<DspPatchManager*>(engine.root()->get_patch_manager());
        EXPECT_NE(manager, nullptr);
        return *manager;
    }
    // The handle must be one declared in the document given to build(), since the lookup result is
    // dereferenced directly.
    dsp_patch_parameter_base& parameter(int handle) { return *manager->GetParameter(handle); }
    // The slot picks one of a per-voice parameter's values. A stored value that is not four bytes
    // long reads as -1, so a missing value cannot pass for an expected 0.
    float floatAt(int handle, int slot = 0) { return floatOf(parameter(handle).GetValueRaw2(0, slot)); }
    std::string saved(bool engineState = false)
    {
        std::string text;
        manager->getPresetState(text, engineState);
        return text;
    }
    /// The "s" elements of a parameter's entry in a text, as (text, repeat attribute or "").
    static std::vector<std::pair<std::string, std::string>> runsOf(const std::string& text, int handle)
    {
        // Stays empty when the text does not parse to a Preset root or has no entry for the
        // handle, so an empty result means "not saved".
        std::vector<std::pair<std::string, std::string>> runs;
        TiXmlDocument document;
        document.Parse(text.c_str());
        const TiXmlElement* root = document.FirstChildElement("Preset");
        for (const TiXmlElement* e = root ? root->FirstChildElement("Param") : nullptr; e;
             e = e->NextSiblingElement("Param"))
        {
            if (std::atoi(e->Attribute("id")) != handle)
                continue;
            // Expects a patch-list in the matching entry, as the saved texts have; an entry with
            // only a val attribute cannot be read here.
            for (const TiXmlElement* s = e->FirstChildElement("patch-list")->FirstChildElement("s"); s;
                 s = s->NextSiblingElement("s"))
                runs.emplace_back(s->GetText() ? s->GetText() : "", s->Attribute("repeat") ? s->Attribute("repeat") : "");
        }
        return runs;
    }

    EngineHarness engine;
    DspPatchManager* manager = nullptr;
};

std::string pluginIdText()
{
    // Eight hex digits and the terminator fit with room to spare.
    char id[16];
    std::snprintf(id, sizeof id, "%08x", static_cast<unsigned>(BundleInfo::instance().getPluginId()));
    return id;
}
} // namespace

TEST_F(PresetState, WritesTheDeclarationTheProgramNameAndOneParamPerSavedParameter)
{
    build(std::string(level) + programName + transient);
    // 0x02000007 is 33554439 in decimal, the form the MIDI attribute takes below.
    parameter(31).setAutomation(0x02000007, false);
    // Handle 34 shows up as the name attribute instead of a Param, and the non-persistent handle
    // 32 is absent altogether.
    EXPECT_EQ(saved(), "<?xml version=\"1.0\" ?>\n"
                       "<Preset pluginId=\"" + pluginIdText() + "\" name=\"Lead\">\n"
                       " <Param id=\"31\" val=\"0.25\" MIDI=\"33554439\" MIDI_SYSEX=\"\">\n"
                       "  <patch-list>\n"
                       "   <s>0.25</s>\n"
                       "  </patch-list>\n"
                       " </Param>\n"
                       "</Preset>\n");
}

TEST_F(PresetState, RunsOfEqualSlotsBecomeOneElement)
{
    build(perVoice);
    EXPECT_EQ(runsOf(saved(), 30), (std::vector<std::pair<std::string, std::string>>{{"0", "128"}}));

    for (int slot = 0; slot < 128; ++slot)
        parameter(30).SetValueFromXml(slot == 10 ? "1.5" : "0.5", slot, 0);
    // Slots 0 to 9 make a run of 10, slot 10 stands alone and so carries no repeat, and slots 11
    // to 127 make a run of 117: 128 in all.
    EXPECT_EQ(runsOf(saved(), 30),
              (std::vector<std::pair<std::string, std::string>>{{"0.5", "10"}, {"1.5", ""}, {"0.5", "117"}}));
}

TEST_F(PresetState, NonPersistentParametersOnlyForARebuildAndOnlyWhenTheyMatterThere)
{
    build(std::string(transient) + polyphony);
    EXPECT_TRUE(runsOf(saved(false), 33).empty());
    EXPECT_EQ(runsOf(saved(true), 33), (std::vector<std::pair<std::string, std::string>>{{"6", ""}}));
    EXPECT_TRUE(runsOf(saved(true), 32).empty()) << "drives no pin";
}

TEST_F(PresetState, ReadsValuesBackAndAssignmentsOnlyFromItsOwnTexts)
{
    build(std::string(level) + perVoice);
    // Starts from an assignment that differs from the one in both texts, so that keeping it and
    // replacing it can be told apart.
    parameter(31).setAutomation(0x02000001, false);
    const std::string foreign = R"(<Parameters><Param id="31" val="0.75" MIDI="33554439"/></Parameters>)";
    manager->setPresetState(foreign, true);
    EXPECT_EQ(floatAt(31), 0.75f);
    EXPECT_EQ(parameter(31).controllerId(), 0x02000001) << "no pluginId: assignments stay";

    // The entries carry no val attribute, so the values must come from their patch-lists.
    const std::string own = R"(<Preset pluginId="zz"><Param id="31" MIDI="33554439" MIDI_SYSEX="F0 vv F7">)"
                            R"(<patch-list><s>0.5</s></patch-list></Param>)"
                            R"(<Param id="30"><patch-list><s repeat="2">1</s><s repeat="0">7</s><s>2</s></patch-list></Param>)"
                            R"(</Preset>)";
    manager->setPresetState(own, true);
    EXPECT_EQ(floatAt(31), 0.5f);
    EXPECT_EQ(parameter(31).controllerId(), 0x02000007) << "an unreadable pluginId is still a pluginId";
    EXPECT_EQ(parameter(31).sysexText(), L"F0 vv F7");
    // The repeat of 2 fills slots 0 and 1, the repeat of 0 writes no slot, so the 2 lands in slot
    // 2 and slot 3 keeps its 0.
    EXPECT_EQ(std::vector<float>({floatAt(30, 0), floatAt(30, 1), floatAt(30, 2), floatAt(30, 3)}),
              std::vector<float>({1.0f, 1.0f, 2.0f, 0.0f}));

    // What one engine writes, the next reads.
    parameter(30).SetValueFromXml("3", 100, 0);
    // Handle 30 now holds runs of 2, 1, 97, 1 and 27 slots. Slot 100 reads back as 3 only if the
    // repeats before it add up to 100.
    const std::string text = saved(true);
    // A fresh engine starts with 0.25 in handle 31 and no value of 3 in handle 30, so the results
    // below can only come from the text.
    EngineHarness next;
    ASSERT_TRUE(next.build(p::document(p::patchManager(std::string(level) + perVoice))));
    auto* other = dynamic_cast<DspPatchManager*>(next.root()->get_patch_manager());
    other->setPresetState(text, true);
    EXPECT_EQ(floatOf(other->GetParameter(30)->GetValueRaw2(0, 100)), 3.0f);
    EXPECT_EQ(floatOf(other->GetParameter(31)->GetValueRaw2(0, 0)), 0.5f);
    EXPECT_EQ(other->GetParameter(31)->controllerId(), 0x02000007);
}

TEST_F(PresetState, TextsThatDoNotFitChangeOnlyWhatTheyCanName)
{
    build(std::string(level) + perVoice + programName);
    const struct
    {
        const char* what;
        const char* text;
    } nothing[] = {
        {"not XML", "<Preset><Param id=\"31\" val=\"0.9\">"},
        {"another root", R"(<Program><Param id="31" val="0.9"/></Program>)"},
        {"empty", ""},
    };
    for (const auto& c : nothing)
    {
        // The name is checked too, because a Preset that is accepted without a name would empty
        // it.
        manager->setPresetState(c.text, false);
        EXPECT_EQ(floatAt(31), 0.25f) << c.what;
        EXPECT_EQ(parameter(34).GetValueAsXml(0), "Lead") << c.what;
    }

    // A repeat beyond the slots fills up to the last one; unknown and missing ids are skipped.
    manager->setPresetState(R"(<Preset name="Lead"><Param id="99" val="0.9"/><Param val="0.9"/>)"
                            R"(<Param id="30"><patch-list><s repeat="1000000">4</s><s>5</s></patch-list></Param>)"
                            R"(<Param id="31" val="0.125"/></Preset>)",
                            false);
    // The first run takes all 128 slots, so the 5 after it finds none left and the last slot stays
    // at 4.
    EXPECT_EQ(floatAt(30, 127), 4.0f);
    // The overlong list does not keep the entry after it from being read.
    EXPECT_EQ(floatAt(31), 0.125f);
    EXPECT_EQ(parameter(34).GetValueAsXml(0), "Lead");

    // A well-formed but empty Preset is accepted, unlike the texts in the table above.
    manager->setPresetState("<Preset/>", false);
    EXPECT_EQ(parameter(34).GetValueAsXml(0), "") << "a text without a name empties it";
    EXPECT_EQ(floatAt(31), 0.125f) << "parameters the text does not mention keep their values";
}

TEST_F(PresetState, ChangesAfterTheBuildAreReportedAndIgnoreProgramChangeHoldsThen)
{
    build(std::string(polyphony) + R"(<Parameter DataType="22" Handle="35" ignoreProgramChange="1"/>)");
    const char* text = R"(<Preset><Param id="33" val="8"/><Param id="35" val="2"/></Preset>)";
    // The second argument marks a text applied while building: values are stored, but no restart
    // is requested.
    manager->setPresetState(text, true);
    EXPECT_EQ(engine.shell().restartRequests, 0) << "nothing is passed on while building";
    EXPECT_EQ(intOf(parameter(33).GetValueRaw2(0, 0)), 8);

    manager->setPresetState(R"(<Preset><Param id="33" val="8"/></Preset>)", false);
    EXPECT_EQ(engine.shell().restartRequests, 0) << "an unchanged value is not reported";
    // 8 becomes 4, a real change outside a build, so the count goes from 0 to 1.
    manager->setPresetState(R"(<Preset><Param id="33" val="4"/></Preset>)", false);
    EXPECT_EQ(engine.shell().restartRequests, 1);

    const std::vector<uint8_t> nothing;
    vorn::hosting::memory_input_stream empty(nothing);
    // The message needs no payload; the check below makes sure it switched the mode on before the
    // mode is relied upon.
    manager->OnUiMsg(id_to_long("EIPC"), empty);
    ASSERT_TRUE(manager->ignoresProgramChange());
    manager->setPresetState(R"(<Preset><Param id="35" val="3"/></Preset>)", false);
    // Handle 35 keeps the 2 from the first text, since it declares ignoreProgramChange and the
    // mode is on.
    EXPECT_EQ(floatAt(35), 2.0f);
    // The same text applied as part of a build gets through although the mode is still on.
    manager->setPresetState(R"(<Preset><Param id="35" val="3"/></Preset>)", true);
    EXPECT_EQ(floatAt(35), 3.0f);
}
