// Voices cloned from voice 1: how many, what each holds, and the build that
// refuses nested cloned note sources.

#include <gtest/gtest.h>

#include "engine/MvException.h"
#include "engine/Voice.h"
#include "engine/ug_container.h"

namespace
{
// Cloning needs both bits together: the tests below combine them to get voice copies, while
// POLYPHONIC_SOURCE alone leaves the container with one voice.
constexpr uint32_t clonedNoteSource = UgFlags::POLYPHONIC_SOURCE | UgFlags::CLONED_NOTE_SOURCE;

class Plain : public ug_base
{
public:
    explicit Plain(uint32_t moduleFlags = 0) { flags = moduleFlags; }
    ug_base* Create() override { return new Plain; }
};

TEST(VoiceCloning, PolyphonySixAndReserveThreeGiveTenVoices)
{
    ug_container container;
    auto* source = new Plain(clonedNoteSource | UgFlags::POLYPHONIC);
    auto* shared = new Plain;
    container.AddUG(source);
    container.AddUG(shared);
    // Ten voices come from 1 + 6 + 3: voice 0 for what is shared, then the polyphony and the
    // reserve.
    container.setVoiceCount(6);
    container.setVoiceReserveCount(3);
    container.CloneVoices();

    ASSERT_EQ(container.size(), 10u);
    // The unit without the POLYPHONIC flag stays in voice 0, and the original source moves to
    // voice 1, so the clones start at index 2.
    EXPECT_EQ(container.front()->UGList, std::vector<ug_base*>{shared});
    EXPECT_EQ(container[1]->UGList, std::vector<ug_base*>{source});
    for (size_t v = 2; v < container.size(); ++v)
    {
        ASSERT_EQ(container[v]->UGList.size(), 1u);
        const ug_base* clone = container[v]->UGList.front();
        EXPECT_EQ(clone->CloneOf(), source);
        EXPECT_EQ(clone->pp_voice_num, static_cast<int>(v));
        EXPECT_EQ(container[v]->voiceNumber, static_cast<int>(v));
    }
    // Voice 0 is left out of this count: 10 - 1 = 9.
    EXPECT_EQ(container.getPhysicalVoiceCount(), 9);
}

TEST(VoiceCloning, ANoteSourceThatIsNotClonedKeepsEverythingInVoiceZero)
{
    ug_container container;
    container.AddUG(new Plain(UgFlags::POLYPHONIC_SOURCE | UgFlags::POLYPHONIC));
    container.CloneVoices();
    EXPECT_TRUE(container.isPolyphonic());
    EXPECT_EQ(container.size(), 1u);
    EXPECT_EQ(container.front()->UGList.size(), 1u);
}

TEST(VoiceCloning, NestedClonedNoteSourcesFailTheBuild)
{
    ug_container outer;
    outer.AddUG(new Plain(clonedNoteSource));
    auto* inner = new ug_container;
    outer.AddUG(inner);
    try
    {
        // The throw is expected from this call, not from a later CloneVoices: inner already sits
        // in outer, which has its own cloned note source.
        inner->AddUG(new Plain(clonedNoteSource));
        FAIL() << "no exception";
    }
    catch (const MvException& error)
    {
        EXPECT_EQ(error.code, 2);
        EXPECT_TRUE(error.message.empty());
    }
}
} // namespace
