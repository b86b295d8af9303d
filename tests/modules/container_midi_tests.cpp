// MIDI reaching a polyphonic container: tuning dumps and single-note changes,
// notes to voices, and controllers, pressure and bend to the voice host controls.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "engine/UPlug.h"
#include "engine/Voice.h"
#include "engine/VoiceControlState.h"
#include "engine/harness/EngineHarness.h"
#include "engine/ug_container.h"
#include "module_test_support.h"
#include "modules/midi_2_0/midi_2_0.h"
#include "registry/UgDatabase.h"
#include "sdk/InstallSdkServices.h"

using namespace engine_test;
namespace p = engine_test::patch;
using Bytes = std::vector<uint8_t>;

namespace
{
// Pins in the order of the description below.
enum Pin
{
    audioPin,
    gatePin,
    velocityOffPin,
    aftertouchPin,
    voiceBenderPin,
    brightnessPin,
    benderPin,
    pressurePin,
    benderRangePin,
    pitchPin,
};

/// A cloned note source that keeps the last value of each host-control pin.
class MidiVoiceSource : public ug_base
{
public:
    // Pin order here must match the Pin enum, because onSetPin files each value under its
    // PlugIndex and the tests look it up by enum name. Inserting a pin in the middle of one list
    // alone would make tests read a neighbour's value.
    static constexpr const char* xml = R"(<PluginList><Plugin id="Container Midi Test Source" name="Source" category="Test">
      <Audio>
        <Pin name="Audio" datatype="float" rate="audio" direction="out" />
        <Pin name="Gate" datatype="float" hostConnect="Voice/Gate" />
        <Pin name="Off Velocity" datatype="float" hostConnect="Voice/VelocityKeyOff" />
        <Pin name="Aftertouch" datatype="float" hostConnect="Voice/Aftertouch" />
        <Pin name="Voice Bender" datatype="float" hostConnect="Voice/Bender" />
        <Pin name="Brightness" datatype="float" hostConnect="Voice/Brightness" />
        <Pin name="Bender" datatype="float" hostConnect="Bender" />
        <Pin name="Pressure" datatype="float" hostConnect="Channel Pressure" />
        <Pin name="Bender Range" datatype="float" hostConnect="BenderRange" />
        <Pin name="Pitch" datatype="float" hostConnect="Voice/Pitch" />
      </Audio></Plugin></PluginList>)";

    MidiVoiceSource() { flags |= UgFlags::POLYPHONIC_SOURCE | UgFlags::CLONED_NOTE_SOURCE; }
    ug_base* Create() override { return new MidiVoiceSource; }
    // Gives only the audio output a buffer of this class. The float pins need no variable here, as
    // onSetPin reads them through the pin itself.
    void assignPlugVariable(int pinId, UPlug* pin) override
    {
        if (pinId == audioPin)
            pin->bufferVariable = &out;
    }
    void SetupDynamicPlugs() override { SetupDynamicPlugs2(); }
    void Open() override
    {
        ug_base::Open();
        SetProcessFunction(&MidiVoiceSource::quiet);
    }
    // Keeps just the latest value of a pin, so a test must look after the block that delivers it.
    // The audio pin is left out because it has no single float to read, and a pin without value
    // storage is skipped before it is dereferenced.
    void onSetPin(int64_t /*time*/, UPlug* pin, state_type) noexcept override
    {
        if (pin->PlugIndex != audioPin && pin->valueVariable)
            values[pin->PlugIndex] = *pin->Value<float>();
    }
    void quiet(int offset, int frames) noexcept { std::fill_n(out + offset, frames, 0.0f); }

    float* out = nullptr;
    // Keyed by pin index. A missing key means that the pin has received nothing yet, which
    // voiceValue reports differently from a received 0.
    std::map<int, float> values;
};

/// A tuning state that counts its notifications.
struct CountingState : VoiceControlState
{
    using VoiceControlState::VoiceControlState;
    // Notes the key and then hands over to the base class, so counting does not replace the
    // state's normal handling.
    void OnKeyTuningChangedA(int64_t time, int32_t key, int32_t tuning) override
    {
        changed.push_back(key);
        VoiceControlState::OnKeyTuningChangedA(time, key, tuning);
    }
    // Keys in the order they were announced, repeats included. Tests that send several messages
    // clear it between them.
    std::vector<int32_t> changed;
};

constexpr int sourceId = 2;
constexpr int combinerId = 3;
constexpr int recorderId = 4;
constexpr int block = 96;

class ContainerMidi : public ::testing::Test
{
protected:
    void SetUp() override
    {
        modules_test::registerModuleKinds();
        installSdkServices();
        // SetUp runs for each test, but a function-local static is initialised once, so the kind
        // is registered a single time per process and later tests reuse the result.
        static const bool registered =
            internalSdk::RegisterPlugin([]() -> ug_base* { return new MidiVoiceSource; }, MidiVoiceSource::xml) != 0;
        ASSERT_TRUE(registered);
        ASSERT_TRUE(engine.build(p::document(
            p::modules(p::module("Container Midi Test Source", sourceId) + p::module("Voice Combiner", combinerId) +
                       p::module("Test Recorder", recorderId)) +
            p::lines(p::line(sourceId, 0, combinerId, 1) + p::line(combinerId, 0, recorderId, 0)))));
        root = engine.root();
        root->setVoiceAllocationMode(0);
        engine.open();
        // One block runs before any MIDI, so a test's first message meets an engine that is
        // already open and processing.
        engine.process(block);
    }

    // Stamps the message with the start of the coming block and then runs that block, so when this
    // returns the voices' pins hold the results and can be checked at once.
    void midi(const Bytes& message)
    {
        root->OnMidi(&state, engine.master().NextGlobalStartClock(), message.data(), static_cast<int32_t>(message.size()));
        engine.process(block);
    }
    // Packets enter through the same OnMidi as byte-stream messages; these tests mix both forms on
    // one container.
    void packet(const vorn::midi_2_0::Packet& packet) { midi(Bytes(packet.begin(), packet.end())); }

    // A voice's list can hold modules of several kinds, so the source is picked out by its type.
    MidiVoiceSource* sourceOf(Voice* voice)
    {
        for (ug_base* module : voice->UGList)
            if (auto* typed = dynamic_cast<MidiVoiceSource*>(module))
                return typed;
        return nullptr;
    }
    /// The value a pin of the voice playing `note` last received; -99 for none.
    float voiceValue(int32_t note, Pin pin)
    {
        Voice* voice = root->GetVoice(note);
        MidiVoiceSource* source = voice ? sourceOf(voice) : nullptr;
        // Uses count before indexing: operator[] on a map would insert a 0 for a pin that got
        // nothing, and a test that expects 0 would then pass wrongly.
        if (!source || !source->values.count(pin))
            return -99.0f;
        return source->values[pin];
    }
    EngineHarness engine{44100.0f, block};
    ug_container* root = nullptr;
    CountingState state{nullptr};
};

/// A tuning dump of every key, each 7F 7F 7F except those given.
Bytes bulkDump(const std::map<int, Bytes>& keys, uint8_t form = 1)
{
    Bytes dump{0xF0, 0x7E, 0x00, 0x08, form, 0x00};
    // Six header bytes plus a 16-character name make 22; the key-based form has one bank byte
    // more, hence 23. The fill value also lands in that bank byte.
    dump.resize(form == 1 ? 22 : 23, 0x20); // the name (and bank)
    // Entries carry no key number, so position decides the key. In form 1 key k starts at byte 22
    // + 3k, for example key 70 at byte 232.
    for (int key = 0; key < 128; ++key)
    {
        const auto it = keys.find(key);
        const Bytes entry = it == keys.end() ? Bytes{0x7F, 0x7F, 0x7F} : it->second;
        dump.insert(dump.end(), entry.begin(), entry.end());
    }
    dump.push_back(0x00); // checksum
    dump.push_back(0xF7);
    return dump;
}
} // namespace

TEST_F(ContainerMidi, NotesPlayVoicesAndCarryTheirValues)
{
    midi({0x90, 60, 100});
    Voice* voice = root->GetVoice(60);
    ASSERT_NE(voice, nullptr);
    EXPECT_TRUE(voice->isHeld());
    // Pitch is one volt per octave with key 69 at 5 V: 69 / 12 - 0.75 = 5, and key 60 gives 4.25.
    EXPECT_FLOAT_EQ(voiceValue(60, pitchPin), 60.0f / 12.0f - 0.75f);

    midi({0xA0, 60, 127});
    // The 7-bit maximum 127 becomes 24-bit full scale, one step below 1, so the pin reads just
    // under 10 and not 10 itself.
    EXPECT_FLOAT_EQ(voiceValue(60, aftertouchPin), 0xFFFFFF / 16777216.0f * 10.0f);
    packet(vorn::midi_2_0::packet(vorn::midi_2_0::opcode::perNotePitchBend, 0, 60, 0, 0x40000000));
    // The per-note bend arrives as an unsigned fraction of the 32-bit range, 0x40000000 / 2^32 =
    // 0.25. The channel bender below is stretched to -1..1 instead.
    EXPECT_FLOAT_EQ(voiceValue(60, voiceBenderPin), 0.25f);
    packet(vorn::midi_2_0::packet(vorn::midi_2_0::opcode::perNoteController, 0, 60, 74, 0x80000000));
    EXPECT_FLOAT_EQ(voiceValue(60, brightnessPin), 0.5f);

    midi({0x80, 60, 64});
    EXPECT_FALSE(voice->isHeld());
    EXPECT_FLOAT_EQ(voiceValue(60, gatePin), 0.0f);
    // Release velocity 64 widens to 16 bits as 64 * 65535 / 127, cut to 33025, which is about 5.04
    // on the 0 to 10 scale.
    EXPECT_FLOAT_EQ(voiceValue(60, velocityOffPin), 33025.0f / 65535.0f * 10.0f);

    midi({0x90, 61, 0}); // velocity 0 is a note-off, of a note that does not sound
    EXPECT_EQ(root->GetVoice(61), nullptr);
}

TEST_F(ContainerMidi, ChannelWideValuesReachTheVoices)
{
    midi({0x90, 60, 100});
    // Moves the bend off centre first, so that the 0 expected next comes from the centre message
    // and not from a bender that was never moved. Data bytes 0 and 64 form 64 * 128 = 8192, the
    // middle of the 14-bit range.
    midi({0xE0, 0, 0x50});
    midi({0xE0, 0, 64});
    EXPECT_FLOAT_EQ(voiceValue(60, benderPin), 0.0f) << "bend centre";
    packet(vorn::midi_2_0::packet(vorn::midi_2_0::opcode::pitchBend, 0, 0, 0, 0xFFFFFFFF));
    EXPECT_FLOAT_EQ(voiceValue(60, benderPin), 0xFFFFFF / 16777216.0f * 2.0f - 1.0f) << "full up is just under 1";
    midi({0xD0, 127});
    // Channel pressure stays on a 0 to 1 scale, whereas the per-note aftertouch above is
    // multiplied by 10.
    EXPECT_FLOAT_EQ(voiceValue(60, pressurePin), 0xFFFFFF / 16777216.0f);
    // Order matters: controllers 101 and 100 select registered parameter 0, and only then does
    // data entry (controller 6) have a target for its value 2.
    for (const Bytes& cc : {Bytes{0xB0, 101, 0}, Bytes{0xB0, 100, 0}, Bytes{0xB0, 6, 2}})
        midi(cc);
    EXPECT_FLOAT_EQ(voiceValue(60, benderRangePin), 2.0f) << "pitch-bend sensitivity in semitones";
}

TEST_F(ContainerMidi, AllNotesOffClosesGatesAndAllSoundOffKillsVoices)
{
    midi({0x90, 60, 100});
    midi({0x90, 64, 100});
    midi({0xB0, 123, 0});
    for (int32_t note : {60, 64})
    {
        Voice* voice = root->GetVoice(note);
        ASSERT_NE(voice, nullptr) << "the notes stay allocated";
        EXPECT_EQ(voice->state, Voice::Active);
        EXPECT_FLOAT_EQ(voiceValue(note, gatePin), 0.0f);
        // All-notes-off carries no release velocity; the voices get exactly half scale, 5 of 10.
        EXPECT_FLOAT_EQ(voiceValue(note, velocityOffPin), 5.0f);
    }

    // Fetched before the kill, because the checks are about this voice object and not about what a
    // lookup by note finds afterwards.
    Voice* first = root->GetVoice(60);
    midi({0xB0, 120, 0});
    EXPECT_NE(first->state, Voice::Active) << "killed";
    EXPECT_FALSE(first->isHeld());
}

TEST_F(ContainerMidi, BulkTuningDumpRetunesOnlyTheKeysItChanges)
{
    // An entry is a semitone and a 14-bit fraction in two 7-bit bytes. Key 69 is given its own
    // semitone, so nothing changes; key 70 gets 0x20 * 128 = 4096 of 16384, a quarter semitone up.
    midi(bulkDump({{69, {0x45, 0x00, 0x00}}, {70, {0x46, 0x20, 0x00}}}));
    EXPECT_EQ(root->keyTuning(69), 69u * 16384u);
    EXPECT_EQ(root->keyTuning(70), 70u * 16384u + 0x20u * 128u);
    EXPECT_EQ(root->keyTuning(71), 71u * 16384u) << "7F 7F 7F keeps a key";
    EXPECT_EQ(state.keyTuning(70), 70u * 16384u + 0x20u * 128u);
    EXPECT_EQ(state.changed, (std::vector<int32_t>{70})) << "an entry that stays the same is not announced";

    midi({0x90, 70, 100});
    EXPECT_FLOAT_EQ(voiceValue(70, pitchPin), (70.0f + 0.25f) / 12.0f - 0.75f);

    // The key-based form starts one byte later; a dump cut short retunes the keys it reaches.
    state.changed.clear();
    Bytes cut = bulkDump({{0, {0x01, 0, 0}}, {1, {0x02, 0, 0}}, {2, {0x05, 0, 0}}}, 4);
    // Leaves the 23 leading bytes, two whole entries and one byte of the third. Keys 0 and 1 are
    // retuned, while key 2 keeps its tuning as its entry is incomplete.
    cut.resize(23 + 2 * 3 + 1);
    midi(cut);
    EXPECT_EQ(state.changed, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(root->keyTuning(2), 2u * 16384u);
}

TEST_F(ContainerMidi, SingleNoteChangesSkipWhatIsNotAKey)
{
    // Three entries announced, one beyond the keys, the last cut short.
    midi({0xF0, 0x7F, 0x00, 0x08, 0x02, 0x00, 0x03, 0x3C, 0x3D, 0x00, 0x00, 0x90, 0x10, 0x00, 0x00, 0x3E, 0x3E});
    EXPECT_EQ(root->keyTuning(60), 61u * 16384u);
    EXPECT_EQ(state.changed, (std::vector<int32_t>{60}));

    // With a bank: stored, never announced.
    state.changed.clear();
    // Bank, program and a count of 1 precede the entry that moves key 0x40 to semitone 0x41. The
    // container's tuning changes although the state hears nothing.
    midi({0xF0, 0x7F, 0x00, 0x08, 0x07, 0x00, 0x00, 0x01, 0x40, 0x41, 0x00, 0x00, 0xF7});
    EXPECT_EQ(root->keyTuning(64), 65u * 16384u);
    EXPECT_TRUE(state.changed.empty());

    const uint32_t before = root->keyTuning(60);
    // The first two end before their count of entries. The third is long enough and names key 60,
    // but has a sub-id other than the two used above, so key 60 must keep the 61 semitones set
    // earlier.
    for (const Bytes& shortMessage : {Bytes{0xF0, 0x7F, 0x00, 0x08, 0x02}, Bytes{0xF0, 0x7F, 0x00, 0x08, 0x02, 0x00},
                                      Bytes{0xF0, 0x7F, 0x00, 0x08, 0x09, 0x00, 0x01, 0x3C, 0, 0, 0}})
        midi(shortMessage);
    EXPECT_EQ(root->keyTuning(60), before);
}

TEST_F(ContainerMidi, PitchAttributeRetunesTheKeyBeforeTheNoteStarts)
{
    // The attribute holds the pitch in steps of 1/512 semitone: 0x7800 / 512 = 60. Key 64
    // therefore sounds as 60, yet its voice is still found under note 64.
    packet(vorn::midi_2_0::notePacket(vorn::midi_2_0::opcode::noteOn, 0, 64, 0xC992, vorn::midi_2_0::pitchAttribute, 0x7800));
    EXPECT_EQ(root->keyTuning(64), 60u * 16384u);
    EXPECT_EQ(state.changed, (std::vector<int32_t>{64}));
    EXPECT_FLOAT_EQ(voiceValue(64, pitchPin), 60.0f / 12.0f - 0.75f);

    // No note 65 is playing here: the controller retunes the key itself and needs no voice.
    packet(vorn::midi_2_0::packet(vorn::midi_2_0::opcode::perNoteController, 0, 65, 3, 62u << 24));
    EXPECT_EQ(root->keyTuning(65), 62u * 16384u);
}

TEST(ContainerMidiIgnored, ANonPolyphonicContainerIgnoresAllMidi)
{
    // This container is not made polyphonic, unlike the one in the next test. Both messages below
    // are well formed, so it is the container that must turn them away.
    ug_container container;
    container.push_back(new Voice(&container, 1));
    VoiceControlState state(&container);
    const Bytes change{0xF0, 0x7F, 0x00, 0x08, 0x02, 0x00, 0x01, 0x3C, 0x3D, 0x00, 0x00, 0xF7};
    container.OnMidi(&state, 0, change.data(), static_cast<int32_t>(change.size()));
    const Bytes note{0x90, 60, 100};
    container.OnMidi(&state, 0, note.data(), 3);
    EXPECT_EQ(container.keyTuning(60), 60u * 16384u);
    EXPECT_EQ(state.keyTuning(60), 60u * 16384u);
    EXPECT_EQ(container.GetVoice(60), nullptr);
}

TEST(ContainerMidiIgnored, PacketsOutsideOnMidiAndBrokenMessagesChangeNothing)
{
    ug_container container;
    // Polyphonic on purpose, so that what is ignored below is ignored for the message's sake and
    // not for the container's.
    container.SetContainerPolyphonic();
    const vorn::midi_2_0::Packet note = vorn::midi_2_0::notePacket(vorn::midi_2_0::opcode::noteOn, 0, 60, 0xC992);
    container.dispatchMidi2(0, {note.data(), note.size()}); // no state: not inside OnMidi
    EXPECT_EQ(container.GetVoice(60), nullptr);

    VoiceControlState state(&container);
    // Empty, status byte alone, velocity missing, and a full-length packet whose note number 0xBC
    // (188) is above 127.
    for (const Bytes& broken : {Bytes{}, Bytes{0x90}, Bytes{0x90, 60}, Bytes{0x40, 0x90, 0xBC, 0, 0xC9, 0x92, 0, 0}})
        container.OnMidi(&state, 0, broken.data(), static_cast<int32_t>(broken.size()));
    EXPECT_EQ(container.waitingCount(), 0u);
}
