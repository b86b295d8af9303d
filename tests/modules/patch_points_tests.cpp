// Patch points and the patch-cable list: the list's text form, how the engine
// connects cables through one-block delays, and the pass-through itself.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/UPlug.h"
#include "engine/harness/EngineHarness.h"
#include "engine/harness/TestModules.h"
#include "engine/ug_container.h"
#include "module_test_support.h"
#include "modules/PatchPoints.h"
#include "registry/HostControls.h"
#include "registry/RawConversions.h"
#include "registry/UgDatabase.h"
#include "sdk/InstallSdkServices.h"

using namespace engine_test;
namespace p = engine_test::patch;

namespace
{
// Builds the list from the text plus one zero byte, the ending that Serialise() also writes. The
// view points into the local string, so the list has to be built before this function returns.
MV2::PatchCables read(const std::string& text)
{
    std::string bytes = text;
    bytes.push_back('\0');
    return MV2::PatchCables(RawView(bytes));
}

const char* const declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

TEST(PatchCableList, AnEmptyListIsTheDeclarationAndAnEmptyRootEndedByAZeroByte)
{
    const std::string value = MV2::PatchCables().Serialise();
    ASSERT_FALSE(value.empty());
    EXPECT_EQ(value.back(), '\0');
    // The first zero byte found is also the last byte, so the text holds no other zero that would
    // cut it short for a reader that stops there.
    EXPECT_EQ(value.find('\0'), value.size() - 1);
    // Searching backwards from position 0 can match only at the start, so this is a starts-with
    // test.
    EXPECT_EQ(value.rfind(declaration, 0), 0u);
    EXPECT_NE(value.find("<Cables/>"), std::string::npos);
    EXPECT_TRUE(MV2::PatchCables(RawView(value)).cables.empty());
}

TEST(PatchCableList, AbsentAttributesTakeTheirDefaults)
{
    // The second cable gives c a value that is no number, and it reads as 0, just as if c were
    // absent.
    const MV2::PatchCables list = read("<Cables><Cable/><Cable fm=\"7\" c=\"x\"/></Cables>");
    ASSERT_EQ(list.cables.size(), 2u);
    // The five values are fm, tm, fp, tp and c, in that order. An absent handle or pin reads as
    // -1, which differs from the valid pin 0.
    EXPECT_EQ(list.cables[0], (MV2::PatchCable{-1, -1, -1, -1, 0}));
    EXPECT_EQ(list.cables[1], (MV2::PatchCable{7, -1, -1, -1, 0}));
}

TEST(PatchCableList, ARoundTripKeepsOrderAndDuplicatesAndWritesAttributesInOrder)
{
    MV2::PatchCables list;
    // The first and third cables are equal, so a list that merged duplicates would come back with
    // two entries instead of three.
    list.cables = {{812, 1207, 1, 0, 2}, {5, 6, 1, 0, 0}, {812, 1207, 1, 0, 2}};
    const std::string value = list.Serialise();
    EXPECT_NE(value.find("<Cable fm=\"812\" tm=\"1207\" fp=\"1\" tp=\"0\" c=\"2\"/>"), std::string::npos);
    EXPECT_EQ(MV2::PatchCables(RawView(value)).cables, list.cables);
    EXPECT_EQ(MV2::PatchCables(RawView(value)).Serialise(), value);
}

TEST(PatchCableList, ReadsFromTheFirstCableOnWhateverTheNames)
{
    // Other stands before the first Cable and is passed over. Wire stands after it and is read
    // like a cable, so the handles found are 2 and 3.
    const MV2::PatchCables list =
        read("<Cables><Other fm=\"1\"/><Cable fm=\"2\"/><Wire fm=\"3\"/></Cables>");
    ASSERT_EQ(list.cables.size(), 2u);
    EXPECT_EQ(list.cables[0].fromModuleHandle, 2);
    EXPECT_EQ(list.cables[1].fromModuleHandle, 3);
}

TEST(PatchCableList, TextThatDoesNotParseIsAnEmptyList)
{
    // The third text is well formed and even holds a Cable, but under another root, so the root's
    // name has to match as well.
    for (const char* text : {"", "<Cables><Cab", "<Other><Cable fm=\"1\"/></Other>", "not xml"})
    {
        SCOPED_TRACE(text);
        EXPECT_TRUE(read(text).cables.empty());
    }
    EXPECT_TRUE(MV2::PatchCables(RawView()).cables.empty());
}

// ---------------------------------------------------------------------------
// Cables in a built patch

constexpr int source = 2;
constexpr int recorder = 4;
constexpr int pointOut = 5;
constexpr int pointIn = 6;

// Packs the cables the way the patch document carries them: serialised, Base64 encoded, then set
// as the HC_PATCH_CABLES parameter of a patch manager. value.size() counts the closing zero byte,
// so that byte is encoded too.
std::string cablesParameter(const std::vector<MV2::PatchCable>& cables)
{
    MV2::PatchCables list;
    list.cables = cables;
    const std::string value = list.Serialise();
    return p::patchManager(p::hostControlParameter(HC_PATCH_CABLES, 28, Base64::encode(value.data(), value.size())));
}

// Collects the modules listed in container->front() whose type id equals id exactly, in list
// order, passing over modules without a type. The result is a set of plain pointers taken at the
// time of the call, so use it only while the engine and its modules exist.
std::vector<ug_base*> modulesOfType(ug_container* container, const std::wstring& id)
{
    std::vector<ug_base*> found;
    for (ug_base* module : container->front()->UGList)
        if (module->moduleType && module->moduleType->id == id)
            found.push_back(module);
    return found;
}

// gtest constructs the fixture anew for each test, so no test sees another's engine. SetUp
// registers the module kinds before the test body can build a patch that names them.
class PatchCablesInEngine : public ::testing::Test
{
protected:
    void SetUp() override
    {
        installSdkServices();
        modules_test::registerModuleKinds();
    }

    // Builds one source, one recorder and the given cables. With lines left empty, a cable is the
    // only thing in the document that can join the two modules.
    bool build(const std::vector<MV2::PatchCable>& cables, const std::string& lines = {})
    {
        return engine.build(p::document(p::modules(p::module("Test Source", source) +
                                                   p::module("Test Recorder", recorder)) +
                                        p::lines(lines) + cablesParameter(cables)));
    }

    EngineHarness engine;
};

/// The output that feeds `input`, seen through a feedback delay pair that is still there.
const UPlug* feedingOutput(const UPlug* input)
{
    // Without exactly one wire there is no single feeding output. The null result then makes a
    // comparison with a real pin fail.
    if (input->connections.size() != 1)
        return nullptr;
    const UPlug* from = input->connections.front();
    const ug_base* owner = from->UG();
    if (owner && owner->moduleType && owner->moduleType->id.rfind(L"MV Feedback Delay", 0) == 0)
    {
        // The delay's own output is not the answer: its pin 0 leads one step further back, to the
        // output that was wired into the delay.
        const UPlug* delayIn = owner->GetPlug(static_cast<int>(0));
        return delayIn && delayIn->connections.size() == 1 ? delayIn->connections.front() : nullptr;
    }
    return from;
}

TEST_F(PatchCablesInEngine, AGoodCableConnectsItsEndsThroughADelayOfItsDatatype)
{
    // Source pin 2 is a float output, recorder pin 1 a float input. A pair that closes no loop
    // takes itself out after the build and wires the ends directly.
    ASSERT_TRUE(build({{source, recorder, 2, 1, 0}}));
    EXPECT_EQ(feedingOutput(engine.pin(recorder, 1)), engine.pin(source, 2));
}

TEST_F(PatchCablesInEngine, CablesWithBadEndsAreSkippedAndThePatchStillBuilds)
{
    // Most rows change one end of the good cable {source, recorder, 2, 1, 0} from the test above,
    // so each is refused for its own reason.
    const std::vector<MV2::PatchCable> bad = {
        {source, recorder, 40, 1, 0},       // from pin out of range
        {source, recorder, 2, -1, 0},       // to pin out of range
        {source, recorder, 2, 99, 0},       // to pin out of range
        {source, 77, 2, 1, 0},              // no such module
        {-5, recorder, 2, 1, 0},            // no such module
        {source, recorder, 1, 1, 0},        // from an input
        {recorder, source, 1, 2, 0},        // from an input into an output
        {source, source, 2, 2, 0},          // into an output
    };
    ASSERT_TRUE(build(bad));
    EXPECT_TRUE(modulesOfType(engine.root(), L"MV Feedback Delay - Float").empty());
    // The missing delay alone would not prove that the cables were skipped, because a pair that
    // closes no loop removes itself and leaves a direct wire. Such a wire would show up here.
    EXPECT_TRUE(engine.pin(source, 2)->connections.empty());
    EXPECT_TRUE(engine.pin(recorder, 1)->connections.empty() ||
                !modulesOfType(engine.root(), L"MV Default Setter").empty());
}

TEST_F(PatchCablesInEngine, DamagedCableTextMakesNoCable)
{
    // The length 12 covers exactly the eight characters of the root tag and the four of the broken
    // one, so the encoded text is cut off and has no closing zero byte.
    ASSERT_TRUE(engine.build(p::document(
        p::modules(p::module("Test Source", source) + p::module("Test Recorder", recorder)) +
        p::patchManager(p::hostControlParameter(HC_PATCH_CABLES, 28, Base64::encode("<Cables><Cab", 12))))));
    EXPECT_TRUE(modulesOfType(engine.root(), L"MV Feedback Delay - Float").empty());
}

TEST_F(PatchCablesInEngine, ACableBetweenPatchPointsCarriesTheSignal)
{
    // The wires lead from the source to pointOut and from pointIn to the recorder. Only the cable
    // joins the two halves, from pin 1 of pointOut to pin 0 of pointIn, so a sound at the recorder
    // must have come through it.
    const std::string lines = p::line(source, 0, pointOut, 0) + p::line(pointIn, 1, recorder, 0);
    ASSERT_TRUE(engine.build(p::document(
        p::modules(p::module("Test Source", source) + p::module("Test Recorder", recorder) +
                   p::module("MV Patch Point out", pointOut) + p::module("MV Patch Point in", pointIn)) +
        p::lines(lines) + cablesParameter({{pointOut, pointIn, 1, 0, 0}}))));
    engine.open();
    engine.process(96);  // the level's default arrives
    engine.module<TestSource>(source)->level = 0.25f;
    // Two blocks follow the change, so the new level reaches the recorder even if the cable's
    // delay holds it back for one block.
    engine.process(96);
    engine.process(96);

    const std::vector<float>& samples = engine.module<TestRecorder>(recorder)->samples;
    // Three calls of 96 make 288 samples: the recorder's input streams from the first block on.
    ASSERT_EQ(samples.size(), 3u * 96u);
    EXPECT_FLOAT_EQ(samples.back(), 0.25f);
}

TEST_F(PatchCablesInEngine, APatchPointPassesItsInputAndStreamingState)
{
    ASSERT_TRUE(engine.build(p::document(
        p::modules(p::module("Test Source", source) + p::module("Test Recorder", recorder) +
                   p::module("MV Patch Point in", pointIn)) +
        p::lines(p::line(source, 0, pointIn, 0) + p::line(pointIn, 1, recorder, 0)))));
    engine.open();
    engine.process(96);  // the level's default arrives
    engine.module<TestSource>(source)->level = 0.5f;
    // One block is enough here, since the patch point is joined by ordinary wires and no cable
    // delay lies in the path.
    engine.process(96);
    const std::vector<float>& samples = engine.module<TestRecorder>(recorder)->samples;
    ASSERT_FALSE(samples.empty());
    EXPECT_FLOAT_EQ(samples.back(), 0.5f);
    EXPECT_EQ(engine.pin(recorder, 0)->state, ST_RUN);
}

} // namespace
