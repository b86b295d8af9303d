/*
 * Builds small patches from XML text through the engine harness and checks the graph that comes
 * out: modules, wires, containers, sort order and shared buffers. The helpers in p nest strings
 * into a document; a line gives source handle and pin, then target handle and pin. Each test has
 * its own harness, and build must come before modules or pins are looked up; open and process
 * follow where the run list, buffers or rendered samples matter. Unknown modules and unusable
 * wires are skipped and the build still succeeds, while a feedback loop makes it fail.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "engine/DspPatchManager.h"
#include "engine/UPlug.h"
#include "engine/dsp_patch_parameter_base.h"
#include "engine/harness/EngineHarness.h"
#include "test_modules.h"
#include "engine/ug_container.h"
#include "registry/UgDatabase.h"

namespace
{
using namespace engine_test;
namespace p = engine_test::patch;

// The tests wire these by pin index. The source has an audio output at 0, a level input at 1 and a
// float output at 2; the recorder takes audio at 0 and accepts the source's float output at 1.
const std::string source = "Test Source";
const std::string recorder = "Test Recorder";

// A run-list word is a module pointer with the sleep flag stored in one of its bits. The bit is
// masked off before comparing, so a sleeping module counts as present.
bool onRunList(MvAudioMaster& master, const EventProcessor* module)
{
    return std::any_of(master.runList.begin(), master.runList.end(), [module](uintptr_t word) {
        return reinterpret_cast<const EventProcessor*>(word & ~AudioMasterBase::sleepBit) == module;
    });
}

TEST(GraphBuild, RootIsAContainerWhateverItsType)
{
    EngineHarness engine;
    // The same unknown type on a module below the root would be skipped; for the root the type
    // makes no difference.
    ASSERT_TRUE(engine.build("<Document><DSP><Module Type=\"Not A Module\" Id=\"5\"/></DSP></Document>"));
    ASSERT_NE(engine.root(), nullptr);
    EXPECT_EQ(engine.root()->Handle(), 5);
    EXPECT_EQ(engine.module(5), engine.root());
}

TEST(GraphBuild, WithoutDocumentOrDspNothingIsBuiltOrReported)
{
    // The first text has the wrong outer element, the second lacks the DSP element.
    for (const char* xml : {"<Other><DSP><Module Type=\"Container\" Id=\"1\"/></DSP></Other>",
                            "<Document><Module Type=\"Container\" Id=\"1\"/></Document>"})
    {
        EngineHarness engine;
        // A missing patch is not an error: build succeeds and leaves no root, no GUI records and
        // no message boxes.
        ASSERT_TRUE(engine.build(xml)) << xml;
        EXPECT_EQ(engine.root(), nullptr) << xml;
        EXPECT_TRUE(engine.shell().takeGuiRecords().empty()) << xml;
        EXPECT_TRUE(engine.shell().messageBoxes.empty()) << xml;
    }
}

TEST(GraphBuild, UnknownTypesAndTheirLinesAreSkipped)
{
    EngineHarness engine;
    ASSERT_TRUE(engine.build(p::document(
        p::modules(p::module(source, 2) + p::module("No Such Module", 3) + p::module(recorder, 4)) +
        p::lines(p::line(2, 0, 3, 0) + p::line(3, 0, 4, 0) + p::line(2, 0, 4, 0)))));
    EXPECT_EQ(engine.module(3), nullptr);
    ASSERT_NE(engine.module<TestRecorder>(4), nullptr);
    // The line without pin attributes joins pin 0 to pin 0; the ones naming handle 3 join nothing.
    UPlug* out = engine.pin(2, 0);
    // Stops the test here if the list is empty, since front() on an empty vector is undefined.
    ASSERT_EQ(out->connections.size(), 1u);
    EXPECT_EQ(out->connections.front(), engine.pin(4, 0));
}

TEST(GraphBuild, LinesWithPinIndexesOutsideThePinListAreSkipped)
{
    EngineHarness engine;
    // One index is past the end and one is negative. The valid line comes last, which shows that
    // the bad ones do not stop the wiring.
    ASSERT_TRUE(engine.build(p::document(p::modules(p::module(source, 2) + p::module(recorder, 4)) +
                                         p::lines(p::line(2, 40, 4, 0) + p::line(2, 0, 4, -1) +
                                                  p::line(2, 2, 4, 1)))));
    EXPECT_TRUE(engine.pin(2, 0)->connections.empty());
    ASSERT_EQ(engine.pin(2, 2)->connections.size(), 1u);
    EXPECT_EQ(engine.pin(2, 2)->connections.front(), engine.pin(4, 1));
}

TEST(GraphBuild, WiresRunFromAnOutputToAnInputOrAreRefusedWithTheirReason)
{
    // Test Source: 0 Audio out, 1 Level in; Test Recorder: 0 Audio in.
    EngineHarness engine;
    // Only the first of the five lines is valid. Each of the others breaks a different rule: it
    // starts at an input, ends at an output, names handle 9, which is not built, or names pin 40,
    // which is not there.
    ASSERT_TRUE(engine.build(p::document(
        p::modules(p::module(source, 2) + p::module(source, 3) + p::module(recorder, 4)) +
        p::lines(p::line(2, 0, 4, 0) + p::line(2, 1, 4, 0) + p::line(2, 0, 3, 0) + p::line(2, 0, 9, 0) +
                 p::line(2, 40, 4, 0)))));
    // Refusals are listed in the order of the lines, with exact wording, and the accepted first
    // line leaves no entry.
    EXPECT_EQ(engine.master().refusedWires(),
              (std::vector<std::string>{"the wire from module 2 pin 1 to module 4 pin 0, which starts at an input",
                                        "the wire from module 2 pin 0 to module 3 pin 0, which ends at an output",
                                        "the wire from module 2 pin 0 to module 9 pin 0, which names a module the "
                                        "patch does not build",
                                        "the wire from module 2 pin 40 to module 4 pin 0, which names a pin that is "
                                        "not there"}));
    ASSERT_EQ(engine.pin(2, 0)->connections.size(), 1u);
    EXPECT_EQ(engine.pin(2, 0)->connections.front(), engine.pin(4, 0));
    // A wire is entered at both ends, so the input also lists one connection. The refused line
    // from pin 1 to this same input has added nothing.
    EXPECT_EQ(engine.pin(4, 0)->connections.size(), 1u);
    EXPECT_TRUE(engine.pin(3, 0)->connections.empty());
}

TEST(GraphBuild, PinsWithoutADatatypeNeverConnect)
{
    EngineHarness engine;
    // The first plug of the container gives a direction only; the second comes from dynamicPin.
    // Both are offered the source's float output.
    ASSERT_TRUE(engine.build(p::document(
        p::modules(p::module(source, 2) +
                   p::module("Container", 6, p::plugs("<Plug Direction=\"0\"/>" + p::dynamicPin(0, 14)), "ExpandInline=\"0\"")) +
        p::lines(p::line(2, 2, 6, 0) + p::line(2, 2, 6, 1)))));
    // The pin must exist, so that its empty connection list below means a refused wire and not a
    // missing pin.
    ASSERT_NE(engine.pin(6, 1), nullptr);
    EXPECT_FALSE(engine.pin(6, 0)->HasValidDatatype());
    EXPECT_TRUE(engine.pin(6, 0)->connections.empty());
    EXPECT_TRUE(engine.pin(6, 1)->connections.empty());
}

TEST(GraphBuild, ContainerWithoutExpandInlineAndPatchManagerIsFlattened)
{
    EngineHarness engine;
    // The two containers differ only in ExpandInline. The patch manager sits in the root, so
    // neither has one of its own, which would also prevent flattening.
    ASSERT_TRUE(engine.build(p::document(
        p::modules(p::module("Container", 10, p::modules(p::module(source, 11))) +
                   p::module("Container", 20, p::modules(p::module(source, 21)), "ExpandInline=\"0\"")) +
        p::patchManager())));
    auto* flattened = engine.module<ug_container>(10);
    auto* kept = engine.module<ug_container>(20);
    ASSERT_NE(flattened, nullptr);
    ASSERT_NE(kept, nullptr);
    EXPECT_TRUE(flattened->flags & UgFlags::EXPANDED_CONTAINER);
    EXPECT_FALSE(kept->flags & UgFlags::EXPANDED_CONTAINER);
    // The flattened container's modules live one level up.
    EXPECT_EQ(engine.module(11)->ParentContainer(), engine.root());
    // A kept container remains the parent of its modules, while module 11 above has moved to the
    // root.
    EXPECT_EQ(engine.module(21)->ParentContainer(), kept);

    // The run list is checked only after open. The flattened container is then off it and among
    // the removed modules, although its handle still finds the object.
    engine.open();
    EXPECT_FALSE(onRunList(engine.master(), flattened));
    EXPECT_NE(std::find(engine.master().removedModules.begin(), engine.master().removedModules.end(), flattened),
              engine.master().removedModules.end());
    EXPECT_TRUE(onRunList(engine.master(), kept));
}

TEST(GraphBuild, ContainerWithItsOwnPatchManagerIsKept)
{
    EngineHarness engine;
    // Like the flattened container of the previous test, this one has no ExpandInline attribute;
    // its own patch manager is what keeps it.
    ASSERT_TRUE(engine.build(p::document(p::modules(p::module("Container", 10, p::patchManager())))));
    auto* kept = engine.module<ug_container>(10);
    ASSERT_NE(kept, nullptr);
    EXPECT_FALSE(kept->flags & UgFlags::EXPANDED_CONTAINER);
    EXPECT_TRUE(kept->has_own_patch_manager());
}

TEST(GraphBuild, OnlyPolyphonicOneMakesAVoiceContainer)
{
    EngineHarness engine;
    // The value must be exactly 1: 2 counts as not polyphonic, just like a missing attribute.
    // ExpandInline="0" keeps all three containers from being flattened.
    ASSERT_TRUE(engine.build(p::document(
        p::modules(p::module("Container", 10, {}, "ExpandInline=\"0\" Polyphonic=\"1\"") +
                   p::module("Container", 11, {}, "ExpandInline=\"0\" Polyphonic=\"2\"") +
                   p::module("Container", 12, {}, "ExpandInline=\"0\"")))));
    EXPECT_TRUE(engine.module<ug_container>(10)->isPolyphonic());
    EXPECT_FALSE(engine.module<ug_container>(11)->isPolyphonic());
    EXPECT_FALSE(engine.module<ug_container>(12)->isPolyphonic());
}

TEST(GraphBuild, VoiceCountsComeFromTheParameterSetOrDefaults)
{
    EngineHarness engine;
    // Both parameters name container 10 as their last argument. It takes 12 voices as given, while
    // the reserve of 40 is cut to 32. No parameter names container 11, so it shows the defaults, 6
    // and 3.
    ASSERT_TRUE(engine.build(p::document(
        p::modules(p::module("Container", 10, {}, "ExpandInline=\"0\" Polyphonic=\"1\"") +
                   p::module("Container", 11, {}, "ExpandInline=\"0\" Polyphonic=\"1\"")) +
        p::patchManager(p::hostControlParameter(21, 24, "12", 10) + p::hostControlParameter(22, 24, "40", 10)))));
    auto* counted = engine.module<ug_container>(10);
    auto* defaults = engine.module<ug_container>(11);
    EXPECT_EQ(counted->getVoiceCount(), 12);
    EXPECT_EQ(counted->voiceReserveCount(), 32); // limited
    EXPECT_EQ(defaults->getVoiceCount(), 6);
    EXPECT_EQ(defaults->voiceReserveCount(), 3);
}

TEST(GraphBuild, SecondModuleUnderAHandleDoesNotReplaceTheFirst)
{
    EngineHarness engine;
    ASSERT_TRUE(engine.build(p::document(p::modules(p::module(source, 2) + p::module(source, 2) +
                                                    p::module(recorder, 4)) +
                                         p::lines(p::line(2, 0, 4, 0)))));
    // Both sources are collected from the module list because the test does not assume which of
    // them holds the handle; the pointer comparison below finds out.
    std::vector<ug_base*> sources;
    for (ug_base* each : engine.root()->front()->UGList)
        if (dynamic_cast<TestSource*>(each))
            sources.push_back(each);
    ASSERT_EQ(sources.size(), 2u);
    ug_base* registered = engine.module(2);
    ug_base* other = sources[0] == registered ? sources[1] : sources[0];
    // Makes sure that the module found under handle 2 is one of the two, since the choice of the
    // other one rests on it.
    ASSERT_TRUE(registered == sources[0] || registered == sources[1]);
    // The line names handle 2, so it reaches only the module registered there; the other stays
    // unconnected.
    EXPECT_EQ(registered->GetPlug(static_cast<int>(0))->connections.size(), 1u);
    EXPECT_TRUE(other->GetPlug(static_cast<int>(0))->connections.empty());
    EXPECT_EQ(other->Handle(), 2); // it still carries the handle it was given
}

TEST(GraphBuild, PresetStateLaterEntryForAContainerWins)
{
    EngineHarness engine;
    // Wraps one value for parameter 30 in a small preset document.
    const auto state = [](const char* value) {
        return std::string(R"(<Preset><Param id="30" val=")") + value + R"("/></Preset>)";
    };
    // The number before each state is the handle of a container. Container 1 appears twice, with 1
    // and then 3, and the later 3 must win; the 2 belongs to another container and must not show
    // up here.
    ASSERT_TRUE(engine.build(p::document(p::patchManager(R"(<Parameter DataType="22" Handle="30"/>)")),
                             {{1, state("1")}, {2, state("2")}, {1, state("3")}}));
    auto* manager = dynamic_cast<DspPatchManager*>(engine.root()->get_patch_manager());
    ASSERT_NE(manager, nullptr);
    float value = 0.0f;
    // The value comes back as raw bytes, so it is copied into a float instead of being read
    // through a cast pointer.
    std::memcpy(&value, manager->GetParameter(30)->GetValueRaw2(0, 0).data(), sizeof value);
    EXPECT_EQ(value, 3.0f);
}

TEST(GraphBuild, FeedbackLoopLeavesTheBuildWithATrace)
{
    EngineHarness engine;
    // Two modules whose outputs feed each other's inputs: Source 2 float out -> Source 3 level,
    // Source 3 float out -> Source 2 level.
    EXPECT_FALSE(engine.build(p::document(p::modules(p::module(source, 2) + p::module(source, 3)) +
                                          p::lines(p::line(2, 2, 3, 1) + p::line(3, 2, 2, 1)))));
    // The trace is optional and is dereferenced below, so the test must stop here if there is
    // none.
    ASSERT_TRUE(engine.feedbackTrace().has_value());
    EXPECT_EQ(engine.feedbackTrace()->reason, FeedbackTrace::loopWhileSorting);
    EXPECT_EQ(engine.feedbackTrace()->count, 2u);
    // Each line names the input and the output of one wire: both wires of the loop.
    std::vector<std::tuple<int, int, int, int>> wires;
    for (const auto& [input, output] : engine.feedbackTrace()->lines)
    {
        wires.emplace_back(input.moduleHandle, input.pinIndex, output.moduleHandle, output.pinIndex);
        EXPECT_EQ(input.debugName, L"Source");
    }
    // Sorted so that the check does not depend on which module of the loop the trace starts with.
    std::sort(wires.begin(), wires.end());
    // Each tuple is input handle and pin, then output handle and pin: {2, 1, 3, 2} says that pin 1
    // of module 2 is fed by pin 2 of module 3.
    EXPECT_EQ(wires, (std::vector<std::tuple<int, int, int, int>>{{2, 1, 3, 2}, {3, 1, 2, 2}}));
}

TEST(GraphBuild, ModulesAreNumberedAfterTheirSources)
{
    EngineHarness engine;
    // Document order is recorder, source: the sort must still place the source first.
    ASSERT_TRUE(engine.build(p::document(p::modules(p::module(recorder, 4) + p::module(source, 2)) +
                                         p::lines(p::line(2, 0, 4, 0)))));
    EXPECT_LT(engine.module(2)->sortOrder, engine.module(4)->sortOrder);
    // The source has the lower number, so if that is not negative, both modules have been
    // numbered.
    EXPECT_GE(engine.module(2)->sortOrder, 0);
}

TEST(GraphBuild, EqualAudioDefaultsShareOneConstantSlice)
{
    enginetest::RegisterStandInDefaultSetter();
    EngineHarness engine;
    // Five recorders without wires, so their audio inputs run on defaults: three times 0.5, then
    // "-0" and "0".
    ASSERT_TRUE(engine.build(p::document(p::modules(
        p::module(recorder, 4, p::plugs(p::pinDefault(0, "0.5"))) + p::module(recorder, 5, p::plugs(p::pinDefault(0, "0.5"))) +
        p::module(recorder, 6, p::plugs(p::pinDefault(0, "0.5"))) + p::module(recorder, 7, p::plugs(p::pinDefault(0, "-0"))) +
        p::module(recorder, 8, p::plugs(p::pinDefault(0, "0")))))));
    engine.open();
    const float* half = engine.audio(4, 0);
    // The next checks compare addresses, and two missing buffers would also compare equal, so null
    // is ruled out first.
    ASSERT_NE(half, nullptr);
    EXPECT_EQ(engine.audio(5, 0), half);
    EXPECT_EQ(engine.audio(6, 0), half);
    // The samples hold a tenth of the default in the patch: 0.5 becomes 0.05. Checking the last
    // sample as well shows that the value reaches the end of the block.
    EXPECT_FLOAT_EQ(half[0], 0.05f);
    EXPECT_FLOAT_EQ(half[engine.master().BlockSize() - 1], 0.05f);
    ASSERT_NE(engine.audio(7, 0), nullptr);
    // Negative and positive zero differ in their sign bit but are equal as numbers, and they must
    // end up in one slice.
    EXPECT_EQ(engine.audio(7, 0), engine.audio(8, 0));
    EXPECT_NE(engine.audio(7, 0), half);

    // The recorder has samples to look at only after a block has been rendered.
    engine.process(engine.master().BlockSize());
    EXPECT_FLOAT_EQ(engine.module<TestRecorder>(5)->samples.back(), 0.05f);
}

// ---------------------------------------------------------------------------

TEST(ContainerDescription, RegisteredWithItsFlagsAndPins)
{
    EngineHarness engine; // links and registers the engine's modules
    Module_Info* description = CModuleFactory::Instance()->GetById(L"Container");
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(description->name, L"Container");
    // The first check requires both bits of 0x180, which are 0x100 and 0x80. The second allows no
    // further bit except PINS_IN_CODE, which may be set or not.
    EXPECT_EQ(description->flags & 0x180, 0x180);
    EXPECT_EQ(description->flags & ~(0x180 | CF_FLAGS::PINS_IN_CODE), 0);

    struct Expected
    {
        const wchar_t* name;
        EDirection direction;
    };
    // The order matters: the loop below asks for each pin by its position.
    const Expected expected[] = {{L"Controls on Parent", DR_OUT},
                                 {L"Controls on Module", DR_IN},
                                 {L"Visible", DR_IN},
                                 {L"Ignore Program Change", DR_IN}};
    for (int i = 0; i < 4; ++i)
    {
        InterfaceObject* pin = description->getGuiPinDescriptionByPosition(i);
        ASSERT_NE(pin, nullptr) << i;
        EXPECT_EQ(pin->GetName(), expected[i].name);
        EXPECT_EQ(pin->GetDirection(), expected[i].direction);
        EXPECT_EQ(pin->GetDatatype(), DT_BOOL);
    }
    // Position 4 is empty, so the four pins checked above are the whole GUI pin list.
    EXPECT_EQ(description->getGuiPinDescriptionByPosition(4), nullptr);
    // The caller owns the new module. The type check is an EXPECT, so the delete is reached even
    // when it fails.
    ug_base* made = description->BuildSynthOb();
    EXPECT_NE(dynamic_cast<ug_container*>(made), nullptr);
    delete made;
}

} // namespace
