/*
 * Checks how a container refreshes its voices one per call, leaves one host control unconnected
 * and finds the container that controls its voices. The voice tests work on a bare container whose
 * voices are suspended by hand, so a voice that turns active was visited by the refresh. The other
 * tests build a patch through the harness and query the containers and pins it creates.
 */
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
        // Adds voices 1 to 5. The tests expect six voices counting from 0, so voice 0 is already
        // there when the container is constructed.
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

// Each call moves the index by one, and the voice with that number is visited if it exists. Voice
// 0 gets its turn only in the first sweep, as the end of the test shows.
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
    // The call that resets the index to 0 does not visit voice 0, so no voice turns active. The
    // next call moves to index 1 and refreshes voice 1.
    container.DoVoiceRefresh();
    EXPECT_EQ(container.voiceRefreshIndex(), 0);
    EXPECT_TRUE(activeVoices().empty());

    container.DoVoiceRefresh();
    EXPECT_EQ(activeVoices(), (std::vector<int>{1}));
}

TEST_F(VoiceRefresh, NoRefreshBitStopsTheSweepButNotTheIndex)
{
    // With this bit set the index still counts to 5, but the suspended voices stay as they are.
    container.setVoiceAllocationMode(VoiceList::noVoiceRefreshBit);
    for (int call = 0; call < 6; ++call)
        container.DoVoiceRefresh();
    EXPECT_EQ(container.voiceRefreshIndex(), 5);
    EXPECT_TRUE(activeVoices().empty());
}

TEST_F(VoiceRefresh, RefreshLeavesAPlayingVoiceAlone)
{
    // The first call visits voice 0, so this is the voice that would be changed if the refresh
    // ignored its state.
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
    // Neither the pin's connections nor the number of modules in the root's first voice may
    // change, so no helper module is created for this control either.
    root->ConnectHostControl(HC_SNAP_MODULATION, pin);
    EXPECT_EQ(pin->connections, connectionsBefore);
    EXPECT_EQ(root->front()->UGList.size(), modulesBefore);
}

TEST(ContainerHostControls, VoiceControlContainerIsTheNearestPolyphonicOne)
{
    EngineHarness engine;
    // Container 10 is polyphonic and holds container 11, which is not. The inner one must
    // therefore look outwards for its voice control.
    ASSERT_TRUE(engine.build(p::document(p::modules(p::module(
        "Container", 10,
        p::modules(p::module("Container", 11, {}, "ExpandInline=\"0\"")), "ExpandInline=\"0\" Polyphonic=\"1\"")))));
    auto* voices = engine.module<ug_container>(10);
    auto* inner = engine.module<ug_container>(11);
    EXPECT_EQ(inner->getVoiceControlContainer(), voices);
    EXPECT_EQ(voices->getVoiceControlContainer(), voices);
    // The root has no container around it to ask, so the search ends with the root itself.
    EXPECT_EQ(engine.root()->getVoiceControlContainer(), engine.root());
    EXPECT_TRUE(inner->belongsTo(engine.root()));
    EXPECT_FALSE(engine.root()->belongsTo(inner));
    // No oversampling is set between the two containers, so the time passes through unconverted.
    EXPECT_EQ(inner->CalculateOversampledTimestamp(engine.root(), 1234), 1234);
}

} // namespace
