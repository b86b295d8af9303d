/*
 * Feeds raw MIDI messages and automation calls to the patch manager of a small built engine and
 * checks which parameters move, and how far. Each test describes its parameters as XML, each with
 * a controller id, and the fixture builds and opens an engine from them. Messages then go straight
 * to the manager and values are read back from it, without rendering audio in between. In the ids
 * used here the high byte tells the kind of controller and the low byte its number or key, so
 * control change 7 is 0x02000007.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/DspPatchManager.h"
#include "engine/MessageIds.h"
#include "engine/dsp_patch_parameter_base.h"
#include "engine/harness/EngineHarness.h"
#include "engine/ug_container.h"
#include "foundation/my_streams.h"
#include "raw_value.h"

namespace
{
using namespace engine_test;
namespace p = engine_test::patch;


// A parameter set with float parameters 0..1, each on a controller id.
struct Controllers
{
    // The manager is fetched only after the engine has been built and opened, since it is reached
    // through the engine's root container.
    explicit Controllers(const std::string& parameters)
    {
        EXPECT_TRUE(engine.build(p::document(p::patchManager(parameters))));
        engine.open();
        manager = dynamic_cast<DspPatchManager*>(engine.root()->get_patch_manager());
    }
    float value(int32_t handle, int32_t slot = 0) { return floatOf(manager->GetParameter(handle)->GetValueRaw2(0, slot)); }
    // Taken by value so that a braced list can be passed while the manager still gets a pointer to
    // writable bytes.
    void midi(std::vector<uint8_t> message) { manager->OnMidi(engine.root(), 0, message.data(), static_cast<int32_t>(message.size()), false); }

    EngineHarness engine;
    DspPatchManager* manager = nullptr;
};

// The default of 0.5 lets a test tell a reset to 0, a move to 1 and an untouched parameter apart.
// Text in `extra` becomes further attributes of the tag.
std::string ranged(int32_t handle, int32_t controllerId, const char* value = "0.5", const char* extra = "")
{
    return "<Parameter DataType=\"22\" Handle=\"" + std::to_string(handle) + "\" RangeMaximum=\"1\" MIDI=\"" +
           std::to_string(controllerId) + "\" " + extra + "><patch-list><s>" + value + "</s></patch-list></Parameter>";
}

TEST(MidiControllers, RegisteredAndUnselectedDataEntry)
{
    Controllers set(ranged(30, 0x03000000) + ranged(31, 0x02000006));
    set.midi({0xB0, 6, 3}); // nothing selected: plain data entry at 14 bits
    // Controller 6 carries the upper 7 of 14 bits, so 3 becomes 384 out of 16383, about 0.023.
    EXPECT_FLOAT_EQ(set.value(31), (3.0f * 128) / 16383.0f);
    EXPECT_FLOAT_EQ(set.value(30), 0.5f);

    // Controllers 101 and 100 select registered parameter 0, so the data entry that follows goes
    // to parameter 30 instead of 31.
    set.midi({0xB0, 101, 0});
    set.midi({0xB0, 100, 0});
    set.midi({0xB0, 6, 2});
    EXPECT_FLOAT_EQ(set.value(30), (2.0f * 128) / 16383.0f);
    // Controller 38 sets the lower 7 bits; a 0 there leaves the value at 256 out of 16383.
    set.midi({0xB0, 38, 0});
    EXPECT_FLOAT_EQ(set.value(30), (2.0f * 128) / 16383.0f);
    set.midi({0xB0, 6}); // too short: ignored
    EXPECT_FLOAT_EQ(set.value(30), (2.0f * 128) / 16383.0f);
}

TEST(MidiControllers, ResetAllControllersInBothForms)
{
    Controllers midi1(ranged(30, 0x02000007) + ranged(31, 0x02000001));
    midi1.midi({0xB0, 121, 0});
    EXPECT_FLOAT_EQ(midi1.value(30), 0.0f);
    EXPECT_FLOAT_EQ(midi1.value(31), 0.0f);

    // A fresh set, because the first reset has already moved both parameters to 0.
    Controllers midi2(ranged(30, 0x02000007) + ranged(31, 0x02000001));
    midi2.midi({0x40, 0xB0, 121, 0, 0, 0, 0, 0});
    EXPECT_FLOAT_EQ(midi2.value(30), 0.5f); // volume is kept
    EXPECT_FLOAT_EQ(midi2.value(31), 0.0f);
    // This form has a 32-bit value in its last four bytes, so all ones is full scale.
    midi2.midi({0x40, 0xB0, 7, 0, 0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_FLOAT_EQ(midi2.value(30), 1.0f);
}

TEST(MidiControllers, PerVoiceControlMovesOnlyItsKey)
{
    Controllers set(ranged(30, 0x02000007) +
                    ranged(31, 0x14000000, "0", "isPolyphonic=\"1\" VoiceCount=\"128\" Module=\"1\""));
    // The low byte 0x3C is key 60. The parameter is registered under the id without a key, and the
    // key picks the slot to change.
    set.manager->vst_Automation(set.engine.root(), 0, 0x1400003C, 1.0f, true, true);
    EXPECT_FLOAT_EQ(set.value(31, 60), 1.0f);
    EXPECT_FLOAT_EQ(set.value(31, 61), 0.0f);
    EXPECT_FLOAT_EQ(set.value(30), 0.5f);
}

TEST(MidiControllers, LearnTakesTheFirstControlChangeOnly)
{
    Controllers set(ranged(30, -1));
    dsp_patch_parameter_base* learner = set.manager->GetParameter(30);
    const int32_t learn = -2;
    std::vector<uint8_t> payload(sizeof learn);
    std::memcpy(payload.data(), &learn, sizeof learn);
    vorn::hosting::memory_input_stream stream(payload);
    learner->OnUiMsg(engine_messages::controllerId, stream);
    EXPECT_EQ(set.manager->learningParameter(), learner);
    (void)set.engine.shell().takeGuiRecords();

    set.manager->vst_Automation(set.engine.root(), 0, 0x08000000, 0.2f, true, true); // tempo
    set.manager->vst_Automation(set.engine.root(), 0, 0x1400003C, 0.2f, true, true); // per-voice
    // Still -2, the learning state: neither tempo nor a per-voice control may be taken as the
    // learnt controller.
    EXPECT_EQ(learner->controllerId(), -2);

    // Status 0xB3 is a control change on the fourth channel, yet the learnt id holds just the
    // controller number, 16 or 0x10.
    set.midi({0xB3, 16, 127});
    EXPECT_EQ(learner->controllerId(), 0x02000010);
    EXPECT_EQ(set.manager->learningParameter(), nullptr);
    EXPECT_FLOAT_EQ(set.value(30), 1.0f); // the same message already moves it

    bool learnt = false;
    for (const CapturedRecord& record : set.engine.shell().takeGuiRecords())
        if (record.id == engine_messages::midiLearn && record.handle == 30 && record.payload.size() == 4)
        {
            int32_t id = 0;
            std::memcpy(&id, record.payload.data(), 4);
            learnt = id == 0x02000010;
        }
    EXPECT_TRUE(learnt);
}
} // namespace
