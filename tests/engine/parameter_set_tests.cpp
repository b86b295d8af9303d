/*
 * Loads small patches, written as XML text, into a test engine and checks the parameters that a
 * container's DspPatchManager keeps for them. A test builds the engine, fetches the manager from
 * the root or an inner container, changes values through messages, presets or host calls, and
 * reads them back as raw bytes turned into numbers. Building creates the parameters with their
 * patch values; opening then makes them message targets and releases held gates, so several checks
 * depend on which side of open() they stand. No engine is shared between tests.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/DawPreset.h"
#include "engine/DspPatchManager.h"
#include "engine/dsp_patch_parameter_base.h"
#include "engine/harness/EngineHarness.h"
#include "engine/ug_container.h"
#include "raw_value.h"

namespace
{
using namespace engine_test;
namespace p = engine_test::patch;


TEST(ParameterSet, ReadsParametersOfKnownClassesOnly)
{
    EngineHarness engine;
    ASSERT_TRUE(engine.build(p::document(p::patchManager(
        "<Parameter DataType=\"22\" Handle=\"30\" Module=\"5\" ModuleParamId=\"2\"><patch-list><s>7.5</s></patch-list></Parameter>"
        "<Parameter DataType=\"99\" Handle=\"31\"/>"
        "<Parameter DataType=\"22\" Handle=\"32\" HostControl=\"7\" VoiceCount=\"128\"/>",
        "MidiChannel=\"3\""))));
    auto* manager = dynamic_cast<DspPatchManager*>(engine.root()->get_patch_manager());
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->getMidiChannel(), 3);
    // The entry with data type 99 is dropped without failing the build, leaving handles 30 and 32.
    EXPECT_EQ(manager->parameters().size(), 2u);
    EXPECT_EQ(manager->GetParameter(31), nullptr);

    dsp_patch_parameter_base* value = manager->GetParameter(5, 2);
    ASSERT_NE(value, nullptr);
    // Module 5 with parameter id 2 and handle 30 are two ways to the same object.
    EXPECT_EQ(value, manager->GetParameter(30));
    EXPECT_FLOAT_EQ(floatOf(value->GetValueRaw2(0, 0)), 7.5f);
    EXPECT_TRUE(value->GetValueRaw2(0, 1).empty()); // outside the slots
    EXPECT_TRUE(value->GetValueRaw2(1, 0).empty()); // only patch 0 is kept

    dsp_patch_parameter_base* pitch = manager->GetHostControl(7, -1);
    ASSERT_NE(pitch, nullptr);
    // Without a patch list, this host control starts with a pitch per key in its 128 slots: (key -
    // 69) / 12 + 5. Key 69 gives 5, key 81 an octave above gives 6, and key 0 gives -0.75.
    EXPECT_FLOAT_EQ(floatOf(pitch->GetValueRaw2(0, 69)), 5.0f);
    EXPECT_FLOAT_EQ(floatOf(pitch->GetValueRaw2(0, 81)), 6.0f);
    EXPECT_FLOAT_EQ(floatOf(pitch->GetValueRaw2(0, 0)), (0 - 69) / 12.0f + 5.0f);
}

TEST(ParameterSet, ParametersBecomeMessageTargetsWhenTheContainerOpens)
{
    EngineHarness engine;
    ASSERT_TRUE(engine.build(p::document(p::patchManager("<Parameter DataType=\"24\" Handle=\"30\"/>"))));
    // Parameters already exist in the manager after the build, but their handles are not yet found
    // through the master.
    EXPECT_EQ(engine.master().HandleToObject(30), nullptr);
    engine.open();
    auto* manager = dynamic_cast<DspPatchManager*>(engine.root()->get_patch_manager());
    EXPECT_EQ(engine.master().HandleToObject(30), manager->GetParameter(30));
}

TEST(ParameterSet, MidiChannelMessageNeedsItsWholePayload)
{
    EngineHarness engine;
    ASSERT_TRUE(engine.build(p::document(p::patchManager())));
    engine.open();
    auto* manager = engine.root()->get_patch_manager();
    const int32_t channel = 9;
    std::vector<uint8_t> payload(sizeof channel);
    std::memcpy(payload.data(), &channel, sizeof channel);
    // Two of the four bytes of the channel number. The channel must stay at -1, its value when the
    // patch names none, rather than take a half-read number.
    const std::vector<uint8_t> shortPayload(payload.begin(), payload.begin() + 2);
    vorn::hosting::memory_input_stream truncated(shortPayload);
    manager->OnUiMsg(id_to_long("setc"), truncated);
    EXPECT_EQ(manager->getMidiChannel(), -1);
    vorn::hosting::memory_input_stream whole(payload);
    manager->OnUiMsg(id_to_long("setc"), whole);
    EXPECT_EQ(manager->getMidiChannel(), 9);
}

TEST(ParameterSet, PresetStatesTravelFromOneEngineToTheNext)
{
    const auto parameter = [](int handle) {
        return "<Parameter DataType=\"22\" Handle=\"" + std::to_string(handle) + "\"/>";
    };
    const auto state = [](int handle, const char* value) {
        return "<Preset><Param id=\"" + std::to_string(handle) + "\" val=\"" + value + "\"/></Preset>";
    };
    // Looks the manager up by container, because inner containers have their own; the root answers
    // to 1.
    const auto valueOf = [](EngineHarness& engine, int container, int handle) {
        auto* manager = dynamic_cast<DspPatchManager*>(engine.module<ug_container>(container)->get_patch_manager());
        return floatOf(manager->GetParameter(handle)->GetValueRaw2(0, 0));
    };
    // Parameter 40 belongs to container 10, which sits inside the root, and parameter 30 to the
    // root itself.
    const std::string patch =
        p::document(p::modules(p::module("Container", 10, p::patchManager(parameter(40)))) + p::patchManager(parameter(30)));
    EngineHarness first;
    // Start states are given per container handle and replace the values the parameters would
    // otherwise have.
    ASSERT_TRUE(first.build(patch, {{10, state(40, "4")}, {1, state(30, "3")}}));
    dsp_patch::PresetStates carried;
    first.master().getPresetsState(carried, true);
    // Inner containers finish before the root.
    ASSERT_EQ(carried.size(), 2u);
    EXPECT_EQ(carried[0].first, 10);
    EXPECT_EQ(carried[1].first, 1);

    EngineHarness second;
    // Built without start states, so the values checked below can only come from the carried ones.
    ASSERT_TRUE(second.build(patch));
    second.master().setPresetsState(carried);
    EXPECT_EQ(valueOf(second, 10, 40), 4.0f);
    EXPECT_EQ(valueOf(second, 1, 30), 3.0f);
    // No container has the handle 77, so its state is passed over while the one for container 10
    // takes effect.
    second.master().setPresetsState({{10, state(40, "5")}, {77, state(40, "6")}});
    EXPECT_EQ(valueOf(second, 10, 40), 5.0f);
}


TEST(ParameterSet, HostIndexTableBelongsToTheLaterParameterAndIgnoresOutsideIndexes)
{
    EngineHarness engine;
    ASSERT_TRUE(engine.build(p::document(p::patchManager(
        "<Parameter DataType=\"22\" Handle=\"30\" Index=\"2\"/>"
        "<Parameter DataType=\"22\" Handle=\"31\" Index=\"2\"/>"))));
    engine.open();
    auto* manager = dynamic_cast<DspPatchManager*>(engine.root()->get_patch_manager());
    // The table reaches up to the highest index in use: index 2 needs 3 slots. Both parameters ask
    // for that slot and the later one holds it.
    ASSERT_EQ(manager->hostIndexTable().size(), 3u);
    EXPECT_EQ(manager->hostIndexTable()[2], manager->GetParameter(31));

    manager->setParameterNormalized(0, 2, 0.5f, 1);
    // The normalized 0.5 lands in the middle of a range from 0 to 10.
    EXPECT_FLOAT_EQ(floatOf(manager->GetParameter(31)->GetValueRaw2(0, 0)), 5.0f);
    EXPECT_FLOAT_EQ(floatOf(manager->GetParameter(30)->GetValueRaw2(0, 0)), 0.0f);
    // -1 and 3 lie outside the table, and 1 is a slot that no parameter claimed; none of them may
    // change a value.
    for (int32_t index : {-1, 3, 1})
        manager->setParameterNormalized(0, index, 1.0f, 1);
    EXPECT_FLOAT_EQ(floatOf(manager->GetParameter(30)->GetValueRaw2(0, 0)), 0.0f);
    EXPECT_FLOAT_EQ(floatOf(manager->GetParameter(31)->GetValueRaw2(0, 0)), 5.0f);

    // This call addresses by handle instead of table index, so it reaches parameter 30 even though
    // that one lost its slot. The unknown handle 99 has no effect.
    manager->setParameterNormalizedDaw(0, 30, 1.0f, 1);
    manager->setParameterNormalizedDaw(0, 99, 1.0f, 1);
    EXPECT_FLOAT_EQ(floatOf(manager->GetParameter(30)->GetValueRaw2(0, 0)), 10.0f);
}

TEST(ParameterSet, DawPresetHonoursIgnoreProgramChangeUnlessOverridden)
{
    EngineHarness engine;
    engine.shell().setEditor(false);
    ASSERT_TRUE(engine.build(p::document(p::patchManager(
        "<Parameter DataType=\"24\" Handle=\"30\" ignoreProgramChange=\"1\"/>"
        "<Parameter DataType=\"24\" Handle=\"31\"/>"))));
    engine.open();
    auto* manager = dynamic_cast<DspPatchManager*>(engine.root()->get_patch_manager());
    // Preset values are raw bytes, so the four bytes of the integer are copied into a string as
    // they are.
    auto raw = [](int32_t value) { return std::string(reinterpret_cast<const char*>(&value), sizeof value); };

    DawPreset preset;
    preset.params = {{30, {raw(3)}}, {31, {raw(4), raw(9)}}, {77, {raw(1)}}};
    // Takes effect together with the parameter's own ignoreProgramChange: 30 has the attribute and
    // keeps its 0, while 31 lacks it and takes 4.
    preset.ignoreProgramChange = true;
    manager->setPreset(&preset);
    EXPECT_EQ(intOf(manager->GetParameter(30)->GetValueRaw2(0, 0)), 0);
    EXPECT_EQ(intOf(manager->GetParameter(31)->GetValueRaw2(0, 0)), 4); // the voice it lacks is skipped

    preset.overrideIgnoreProgramChange = true;
    manager->setPreset(&preset);
    EXPECT_EQ(intOf(manager->GetParameter(30)->GetValueRaw2(0, 0)), 3);
}

TEST(ParameterSet, GateSlotsHeldInThePatchReleaseWhenProcessingStarts)
{
    EngineHarness engine;
    // The repeat attribute fills slots 0 to 59 with 0, so the following entry sets slot 60 to 1.
    ASSERT_TRUE(engine.build(p::document(p::patchManager(
        "<Parameter DataType=\"22\" Handle=\"30\" isPolyphonic=\"1\" isPolyphonicGate=\"1\" VoiceCount=\"128\">"
        "<patch-list><s repeat=\"60\">0</s><s>1</s></patch-list></Parameter>"))));
    auto* manager = dynamic_cast<DspPatchManager*>(engine.root()->get_patch_manager());
    EXPECT_FLOAT_EQ(floatOf(manager->GetParameter(30)->GetValueRaw2(0, 60)), 1.0f);
    // Opening clears a gate stored as held, since otherwise key 60 would start as pressed with
    // nothing to release it.
    engine.open();
    EXPECT_FLOAT_EQ(floatOf(manager->GetParameter(30)->GetValueRaw2(0, 60)), 0.0f);
}

} // namespace
