// How notes find voices: stealing, waiting notes, the mono priorities, glide and
// the pedals, on a container's voice list without a graph around it.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/Voice.h"
#include "engine/ug_container.h"
#include "registry/HostControls.h"

namespace
{
constexpr int32_t softSteal = 0;
constexpr int32_t hardSteal = 1;
constexpr int32_t overlap = 2;
constexpr int32_t overlapTwo = 3;
// The 4 selects mono and bit 8 the lowest-key priority, 260 in all.
constexpr int32_t monoLowest = 4 | (1 << 8);
constexpr int64_t later = 44100; // a second on, so that ages differ

class VoiceAllocation : public ::testing::Test
{
protected:
    // Polyphony and the number of Voice objects are set separately: 4 and 6 leave two spare voices
    // that can take a note while others fade. Slot 0 of the list is already taken, so the first
    // voice added sits at index 1, matching its number.
    void makeVoices(int32_t voiceCount, int32_t playingVoices, int32_t mode)
    {
        container.setVoiceCount(voiceCount);
        container.setVoiceAllocationMode(mode);
        for (int32_t i = 1; i <= playingVoices; ++i)
            container.push_back(new Voice(&container, i));
    }
    Voice* voice(size_t i) { return container[i]; }
    /// Voices (1 … N) that play this note id.
    std::vector<Voice*> playing(int32_t note)
    {
        std::vector<Voice*> found;
        // Released and muted voices still count here, so a key that moved to a new voice can show
        // up more than once.
        for (size_t i = 1; i < container.size(); ++i)
            if (container[i]->noteNum == note && container[i]->state != Voice::Suspended)
                found.push_back(container[i]);
        return found;
    }
    // The -1 leaves the choice of voice to the container.
    void noteOn(int64_t time, int32_t note) { container.VoiceAllocationNoteOn(time, note, -1); }

    ug_container container;
};

TEST_F(VoiceAllocation, ANewListStartsAtPolyphonyEightWithThreeReserveVoices)
{
    ug_container fresh;
    EXPECT_EQ(fresh.getVoiceCount(), 8);
    EXPECT_EQ(fresh.voiceReserveCount(), 3);
    // Values out of range are clamped to the upper limit, not rejected: 500 becomes 128 and 99
    // becomes 32.
    fresh.setVoiceCount(500);
    fresh.setVoiceReserveCount(99);
    EXPECT_EQ(fresh.getVoiceCount(), 128);
    EXPECT_EQ(fresh.voiceReserveCount(), 32);
}

TEST_F(VoiceAllocation, SoftStealRestartsARepeatedKeyOnItsVoice)
{
    makeVoices(4, 6, softSteal);
    noteOn(0, 60);
    Voice* first = container.GetVoice(60);
    ASSERT_NE(first, nullptr);
    // Five voices are still free, so the key returns to its old voice because of the mode and not
    // for lack of room.
    noteOn(100, 60);
    EXPECT_EQ(playing(60), std::vector<Voice*>{first});
    EXPECT_EQ(first->NoteOnTime, 100);
    EXPECT_TRUE(first->isHeld());
}

TEST_F(VoiceAllocation, HardStealWithRoomTakesAFreshVoiceAndMutesTheOld)
{
    makeVoices(4, 6, hardSteal);
    noteOn(0, 60);
    // Has to be fetched before the second press, since GetVoice returns the newer voice
    // afterwards.
    Voice* first = container.GetVoice(60);
    noteOn(100, 60);
    Voice* second = container.GetVoice(60);
    ASSERT_NE(second, first);
    EXPECT_EQ(first->state, Voice::Muted);
    EXPECT_EQ(first->activeLevel, 0.0f); // slow fade
    EXPECT_EQ(second->activeLevel, 1.0f);
}

TEST_F(VoiceAllocation, OverlapReleasesTheOldVoiceAtHalfLevel)
{
    makeVoices(4, 6, overlap);
    noteOn(0, 60);
    Voice* first = container.GetVoice(60);
    noteOn(100, 60);
    Voice* second = container.GetVoice(60);
    ASSERT_NE(second, first);
    // The old voice is released and not muted: it stays Active and sounds out its release from
    // time 100.
    EXPECT_EQ(first->state, Voice::Active);
    EXPECT_EQ(first->NoteOffTime, 100);
    EXPECT_EQ(first->activeLevel, 0.5f);
}

TEST_F(VoiceAllocation, OverlapOfTwoKeepsAtMostTwoVoicesHoldingAKey)
{
    makeVoices(6, 6, overlapTwo);
    noteOn(0, 60);
    Voice* first = container.GetVoice(60);
    // One second is well beyond the 0.2 s (8820 samples) within which presses supersede nothing.
    noteOn(later, 60);
    std::vector<Voice*> two = playing(60);
    ASSERT_EQ(two.size(), 2u) << "the repeated key overlaps";
    EXPECT_TRUE(first->isHeld());
    EXPECT_EQ(first->activeLevel, 1.0f);

    // The third press supersedes the older, equally loud voice: released, at half level.
    noteOn(2 * later, 60);
    ASSERT_EQ(playing(60).size(), 3u);
    EXPECT_EQ(first->activeLevel, 0.5f);
    EXPECT_FALSE(first->isHeld());
    int held = 0;
    for (Voice* voice : playing(60))
        held += voice->isHeld() ? 1 : 0;
    // Three voices sound key 60, but the first is now in its release, which leaves two held.
    EXPECT_EQ(held, 2);

    // Presses within 0.2 s of each other supersede nothing.
    noteOn(0, 62);
    noteOn(100, 62);
    noteOn(200, 62);
    for (Voice* voice : playing(62))
        EXPECT_EQ(voice->activeLevel, 1.0f);
}

TEST_F(VoiceAllocation, AListWithoutItsOwnModeAllocatesPolyphonically)
{
    container.setVoiceCount(4);
    for (int32_t i = 1; i <= 4; ++i)
        container.push_back(new Voice(&container, i));
    // The mode reads 0 when none is set, the same value as softSteal, so different keys get voices
    // of their own.
    EXPECT_EQ(container.voiceAllocationMode(), 0);
    noteOn(0, 60);
    noteOn(10, 64);
    ASSERT_NE(container.GetVoice(60), nullptr);
    ASSERT_NE(container.GetVoice(64), nullptr);
    EXPECT_NE(container.GetVoice(60), container.GetVoice(64));
}

TEST_F(VoiceAllocation, AReleasedVoiceIsStolenBeforeAHeldOne)
{
    // Polyphony 2 with three voices: the spare one takes the new note at once, so the stolen voice
    // can fade slowly.
    makeVoices(2, 3, softSteal);
    noteOn(0, 60);
    noteOn(10, 62);
    container.VoiceAllocationNoteOff(20, 60);
    Voice* released = container.GetVoice(60);
    Voice* held = container.GetVoice(62);
    noteOn(later, 64);
    EXPECT_EQ(released->state, Voice::Muted);
    EXPECT_EQ(released->activeLevel, 0.0f);
    EXPECT_EQ(held->state, Voice::Active);
    EXPECT_EQ(held->activeLevel, 1.0f);
    EXPECT_NE(container.GetVoice(64), nullptr);
}

TEST_F(VoiceAllocation, WithEveryVoiceBusyTheVictimFadesFastAndTheNoteWaitsForIt)
{
    makeVoices(2, 2, softSteal);
    noteOn(0, 60);
    noteOn(10, 62);
    noteOn(later, 64);
    ASSERT_EQ(container.waitingCount(), 1u);
    EXPECT_TRUE(playing(64).empty());
    // Either voice may be the victim; the test only needs one of them to be muted.
    Voice* victim = voice(1)->state == Voice::Muted ? voice(1) : voice(2);
    ASSERT_EQ(victim->state, Voice::Muted);
    EXPECT_EQ(victim->activeLevel, -1.0f); // fast fade

    // Stands for the end of the fade. Freeing the voice starts the waiting note on it, back at
    // full level.
    container.suspendVoice(later + 500, victim->voiceNumber);
    EXPECT_EQ(container.waitingCount(), 0u);
    EXPECT_EQ(container.GetVoice(64), victim);
    EXPECT_EQ(victim->activeLevel, 1.0f);
}

TEST_F(VoiceAllocation, MonoLowestPriorityPlaysTheHigherKeyOnlyWhenTheLowerIsReleased)
{
    makeVoices(1, 3, monoLowest);
    noteOn(0, 60);
    ASSERT_EQ(voice(1)->noteNum, 60);
    noteOn(10, 64);
    EXPECT_EQ(voice(1)->noteNum, 60);
    // The higher key isn't queued as a waiting note, yet it sounds once 60 is released, so the
    // list remembers held keys separately.
    EXPECT_EQ(container.waitingCount(), 0u);
    container.VoiceAllocationNoteOff(20, 60);
    EXPECT_EQ(voice(1)->noteNum, 64);
    EXPECT_TRUE(voice(1)->isHeld());
    // Mono stays on voice 1 although three voices exist.
    EXPECT_EQ(voice(2)->noteNum, -1);
}

TEST_F(VoiceAllocation, NoteIdsAndVoiceIndexesOutsideTheTablesChangeNothing)
{
    makeVoices(4, 4, softSteal);
    // Note ids run from 0 to 127, so -1 and 128 are the nearest values outside.
    for (int32_t note : {-1, 128, 255, 100000})
    {
        container.VoiceAllocationNoteOn(0, note, -1);
        container.VoiceAllocationNoteOff(0, note);
        container.killVoice(0, note);
    }
    // Here the note is valid and the voice index is not: 99 is beyond the four voices, and the
    // note is dropped, not queued.
    container.VoiceAllocationNoteOn(0, 60, 99);
    for (size_t i = 1; i < container.size(); ++i)
        EXPECT_EQ(voice(i)->noteNum, -1);
    EXPECT_EQ(container.waitingCount(), 0u);

    noteOn(0, 60);
    container.VoiceAllocationNoteOff(10, 60);
    Voice* released = container.GetVoice(60);
    // Voices 1 to 4 exist, so 0 and 5 lie just outside. A call that reached the released voice
    // would change its state.
    for (int32_t index : {-1, 0, 5, 1000})
        container.suspendVoice(20, index);
    EXPECT_EQ(released->state, Voice::Active);
}

TEST_F(VoiceAllocation, WithoutPlayingVoicesTheNoteWaits)
{
    makeVoices(4, 0, softSteal);
    noteOn(0, 60);
    EXPECT_EQ(container.waitingCount(), 1u);
    container.setVoiceAllocationMode(4); // mono: still no voice 1
    noteOn(0, 61);
    // The first note is still waiting after the change of mode, so the second makes two.
    EXPECT_EQ(container.waitingCount(), 2u);
}

TEST_F(VoiceAllocation, SostenutoHoldsOnlyTheVoicesHeldWhenItGoesDown)
{
    makeVoices(4, 4, softSteal);
    noteOn(0, 60);
    Voice* sustained = container.GetVoice(60);
    container.OnSostenutoPedalChange(true, 10);
    noteOn(20, 62);
    Voice* later_ = container.GetVoice(62);
    container.VoiceAllocationNoteOff(30, 60);
    container.VoiceAllocationNoteOff(30, 62);
    // No audio runs here, so silence since time 0 is set by hand; DoneCheck can then retire any
    // voice that nothing holds.
    for (Voice* v : {sustained, later_})
        v->silentSince = 0;

    sustained->DoneCheck(1000);
    later_->DoneCheck(1000);
    // Both keys are up and both voices silent; the pedal went down between the two notes, so it
    // keeps just the first.
    EXPECT_EQ(sustained->state, Voice::Active);
    EXPECT_EQ(later_->state, Voice::Suspended);

    container.OnSostenutoPedalChange(false, 2000);
    sustained->DoneCheck(3000);
    EXPECT_EQ(sustained->state, Voice::Suspended);
    EXPECT_EQ(sustained->activeLevel, -5.0f);
    EXPECT_EQ(sustained->NoteOffTime, 0);
}

TEST_F(VoiceAllocation, ConstantTimeGlideTakesItsLengthWhateverTheInterval)
{
    struct Case
    {
        float portamento;
        double samples; // 0 V: 1 ms, 10 V: 10 s, at 44100 Hz
    };
    // The time grows tenfold per 2.5 V: 2.5 V gives 10 ms, or 441 samples. 0.0001 V is near enough
    // to 0 V to stay within the 0.1 % tolerance of 1 ms.
    for (const Case c : {Case{10.0f, 441000.0}, Case{2.5f, 441.0}, Case{0.0001f, 44.1}})
    {
        ug_container fresh;
        fresh.push_back(new Voice(&fresh, 1));
        fresh.setVoiceAllocationMode(4 | (1 << 16) | (1 << 18)); // mono, glide on every note, constant time
        fresh.OnVoiceControlChanged(HC_PORTAMENTO, 0, &c.portamento);
        fresh.VoiceAllocationNoteOn(0, 69, -1);
        EXPECT_FLOAT_EQ(fresh.glidePitch(), 5.0f); // key 69, 440 Hz
        fresh.VoiceAllocationNoteOn(100, 81, -1);  // an octave up
        // The glide starts at the old pitch, so right after the note the value is still 5 and not
        // 6.
        EXPECT_FLOAT_EQ(fresh.glidePitch(), 5.0f);
        // An octave is 1 V, so the inverse of the rate per sample is the glide's length in
        // samples.
        EXPECT_NEAR(1.0 / fresh.glideRate(), c.samples, c.samples * 1e-3) << c.portamento;
    }
}

TEST_F(VoiceAllocation, WithoutPortamentoThereIsNoGlide)
{
    makeVoices(1, 1, 4 | (1 << 16));
    noteOn(0, 57);
    noteOn(10, 69);
    // Glide on every note is switched on, but no portamento time was set, so the pitch jumps
    // straight to key 69 with a rate of 0.
    EXPECT_FLOAT_EQ(container.glidePitch(), 5.0f);
    EXPECT_EQ(container.glideRate(), 0.0f);
}
} // namespace
