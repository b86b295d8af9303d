#include <gtest/gtest.h>

#include "engine/DspPatchManager.h"
#include "engine/UPlug.h"
#include "engine/harness/EngineHarness.h"
#include "engine/ug_container.h"
#include "registry/HostControls.h"
#include "registry/RawConversions.h"
#include "registry/UgDatabase.h"

namespace
{
using namespace engine_test;
namespace p = engine_test::patch;

const std::string source = "Test Source";
const std::string recorder = "Test Recorder";

// ---------------------------------------------------------------------------
// Voice refresh

class VoiceRefresh : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (int i = 1; i < 6; ++i)
            container.push_back(new Voice(&container, i));
        suspendAll();
    }
    void suspendAll()
    {
        for (Voice* voice : container)
            voice->state = Voice::Suspended;
    }
    std::vector<int> activeVoices() const
    {
        std::vector<int> active;
        for (Voice* voice : container)
            if (voice->state == Voice::Active)
                active.push_back(voice->voiceNumber);
        return active;
    }

    ug_container container;
};

TEST_F(VoiceRefresh, FirstSweepVisitsEveryVoiceThenLaterSweepsStartAtVoiceOne)
{
    for (int call = 0; call < 6; ++call)
    {
        container.DoVoiceRefresh();
        EXPECT_EQ(container.voiceRefreshIndex(), call);
        EXPECT_EQ(activeVoices().back(), call);
    }
    EXPECT_EQ(activeVoices(), (std::vector<int>{0, 1, 2, 3, 4, 5}));

    suspendAll();
    // The index runs on past the voices up to 252, where it is reset.
    for (int call = 6; call < 252; ++call)
        container.DoVoiceRefresh();
    EXPECT_EQ(container.voiceRefreshIndex(), 251);
    EXPECT_TRUE(activeVoices().empty());
    container.DoVoiceRefresh();
    EXPECT_EQ(container.voiceRefreshIndex(), 0);
    EXPECT_TRUE(activeVoices().empty());

    container.DoVoiceRefresh();
    EXPECT_EQ(activeVoices(), (std::vector<int>{1}));
}

TEST_F(VoiceRefresh, NoRefreshBitStopsTheSweepButNotTheIndex)
{
    container.setVoiceAllocationMode(VoiceList::noVoiceRefreshBit);
    for (int call = 0; call < 6; ++call)
        container.DoVoiceRefresh();
    EXPECT_EQ(container.voiceRefreshIndex(), 5);
    EXPECT_TRUE(activeVoices().empty());
}

TEST_F(VoiceRefresh, RefreshLeavesAPlayingVoiceAlone)
{
    container[0]->state = Voice::Muted;
    container[0]->noteNum = 60;
    container.DoVoiceRefresh();
    EXPECT_EQ(container[0]->state, Voice::Muted);
    EXPECT_EQ(container[0]->noteNum, 60);
}

// ---------------------------------------------------------------------------
// Host controls

TEST(ContainerHostControls, SnapModulationLeavesThePinUnconnected)
{
    EngineHarness engine;
    ASSERT_TRUE(engine.build(p::document(p::modules(p::module(recorder, 4)) +
                                         p::patchManager(p::hostControlParameter(HC_SNAP_MODULATION, 23, "1")))));
    ug_container* root = engine.root();
    const size_t modulesBefore = root->front()->UGList.size();
    UPlug* pin = engine.pin(4, 4);
    ASSERT_NE(pin, nullptr);
    const auto connectionsBefore = pin->connections; // the default setter's, if any
    root->ConnectHostControl(HC_SNAP_MODULATION, pin);
    EXPECT_EQ(pin->connections, connectionsBefore);
    EXPECT_EQ(root->front()->UGList.size(), modulesBefore);
}

TEST(ContainerHostControls, VoiceControlContainerIsTheNearestPolyphonicOne)
{
    EngineHarness engine;
    ASSERT_TRUE(engine.build(p::document(p::modules(p::module(
        "Container", 10,
        p::modules(p::module("Container", 11, {}, "ExpandInline=\"0\"")), "ExpandInline=\"0\" Polyphonic=\"1\"")))));
    auto* voices = engine.module<ug_container>(10);
    auto* inner = engine.module<ug_container>(11);
    EXPECT_EQ(inner->getVoiceControlContainer(), voices);
    EXPECT_EQ(voices->getVoiceControlContainer(), voices);
    EXPECT_EQ(engine.root()->getVoiceControlContainer(), engine.root());
    EXPECT_TRUE(inner->belongsTo(engine.root()));
    EXPECT_FALSE(engine.root()->belongsTo(inner));
    EXPECT_EQ(inner->CalculateOversampledTimestamp(engine.root(), 1234), 1234);
}

// ---------------------------------------------------------------------------
// Patch cables

/// Stands in for the float feedback delay: pin 0 input, pin 1 output.
class TestFloatDelay : public ug_base
{
public:
    ug_base* Create() override { return new TestFloatDelay; }
    void ListInterface2(std::vector<InterfaceObject*>& pins) override
    {
        ListPin(pins, &in, L"In", DR_IN, DT_FLOAT, L"0");
        ListPin(pins, &out, L"Out", DR_OUT, DT_FLOAT, L"");
    }
    float in = 0.0f;
    float out = 0.0f;
};

const wchar_t* const floatDelayId = L"MV Feedback Delay - Float";

void registerFloatDelay()
{
    // The real delay modules live with the signal modules, which this test program does not link.
    if (!CModuleFactory::Instance()->GetById(floatDelayId))
        ModuleFactory_RegisterModule(floatDelayId, L"Delay", L"Test", nullptr,
                                     []() -> ug_base* { return new TestFloatDelay; }, 0);
}

std::string cablesValue(const std::string& cables)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Cables>" + cables + "</Cables>";
    text.push_back('\0');
    return Base64::encode(text.data(), text.size());
}

std::string cable(int fromModule, int toModule, int fromPin, int toPin)
{
    return "<Cable fm=\"" + std::to_string(fromModule) + "\" tm=\"" + std::to_string(toModule) + "\" fp=\"" +
           std::to_string(fromPin) + "\" tp=\"" + std::to_string(toPin) + "\" c=\"0\"/>";
}

std::vector<TestFloatDelay*> delaysIn(ug_container* container)
{
    std::vector<TestFloatDelay*> found;
    for (ug_base* module : container->front()->UGList)
        if (auto* delay = dynamic_cast<TestFloatDelay*>(module))
            found.push_back(delay);
    return found;
}

TEST(PatchCables, EachGoodCableRunsThroughOneDelay)
{
    registerFloatDelay();
    EngineHarness engine;
    const std::string cables = cable(2, 4, 2, 1);
    ASSERT_TRUE(engine.build(p::document(p::modules(p::module(source, 2) + p::module(recorder, 4)) +
                                         p::patchManager(p::hostControlParameter(HC_PATCH_CABLES, 28,
                                                                                 cablesValue(cables))))));
    const auto delays = delaysIn(engine.root());
    ASSERT_EQ(delays.size(), 1u);
    UPlug* from = engine.pin(2, 2);
    UPlug* to = engine.pin(4, 1);
    ASSERT_EQ(from->connections.size(), 1u);
    EXPECT_EQ(from->connections.front(), delays[0]->GetPlug(static_cast<int>(0)));
    ASSERT_EQ(to->connections.size(), 1u);
    EXPECT_EQ(to->connections.front(), delays[0]->GetPlug(1));
}

TEST(PatchCables, CablesNamingMissingModulesOrPinsAreSkipped)
{
    registerFloatDelay();
    EngineHarness engine;
    const std::string cables =
        cable(2, 4, 40, 1) + cable(2, 4, 2, -1) + cable(2, 4, 2, 99) + cable(2, 77, 2, 1) + cable(-5, 4, 2, 1);
    ASSERT_TRUE(engine.build(p::document(p::modules(p::module(source, 2) + p::module(recorder, 4)) +
                                         p::patchManager(p::hostControlParameter(HC_PATCH_CABLES, 28,
                                                                                 cablesValue(cables))))));
    EXPECT_TRUE(delaysIn(engine.root()).empty());
    EXPECT_TRUE(engine.pin(2, 2)->connections.empty());
}

TEST(PatchCables, CablesOfDatatypesWithoutADelayAreSkipped)
{
    registerFloatDelay();
    EngineHarness engine;
    // Pin 3 of the source is an int output: no int delay is registered here.
    ASSERT_TRUE(engine.build(p::document(p::modules(p::module(source, 2) + p::module(recorder, 4)) +
                                         p::patchManager(p::hostControlParameter(HC_PATCH_CABLES, 28,
                                                                                 cablesValue(cable(2, 4, 3, 2)))))));
    EXPECT_TRUE(engine.pin(2, 3)->connections.empty());
}

TEST(PatchCables, DamagedCableTextMakesNoCable)
{
    registerFloatDelay();
    EngineHarness engine;
    ASSERT_TRUE(engine.build(p::document(p::modules(p::module(source, 2) + p::module(recorder, 4)) +
                                         p::patchManager(p::hostControlParameter(HC_PATCH_CABLES, 28,
                                                                                 Base64::encode("<Cables><Cab", 12))))));
    EXPECT_TRUE(delaysIn(engine.root()).empty());
}

} // namespace
