// A polyphonic container run through the real voice modules: notes reach each
// voice through the fan-out and the setter, a released voice fades, is found
// silent by its monitor and is suspended; the voice mute, splitter and the
// poly-to-mono helper on their own.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "engine/CUGLookupList.h"
#include "engine/DspPatchManager.h"
#include "engine/IO_None.h"
#include "engine/MessageIds.h"
#include "engine/SynthRuntime_editor.h"
#include "engine/UPlug.h"
#include "engine/dsp_patch_parameter_base.h"
#include "engine/runtime/RuntimeTestSupport.h"
#include "engine/Voice.h"
#include "engine/harness/EngineHarness.h"
#include "engine/ug_container.h"
#include "module_test_support.h"
#include "support/allocation_counter.h"
#include "modules/ug_adder2.h"
#include "modules/ug_patch_param_setter.h"
#include "modules/ug_patch_param_watcher.h"
#include "modules/ug_soundcard_out.h"
#include "modules/ug_voice_host_control_fanout.h"
#include "modules/ug_voice_monitor.h"
#include "modules/ug_voice_splitter.h"
#include "registry/HostControls.h"
#include "registry/UgDatabase.h"
#include "sdk/InstallSdkServices.h"

using namespace engine_test;
namespace p = engine_test::patch;

namespace
{
/// A cloned note source: while "Gate" is above 0 its audio output streams `level`, else it is silent.
/// Records the "Pitch" and "VoiceId" values it is sent.
class VoiceSource : public ug_base
{
public:
    // The order of the pins matters: the code below finds them by position, with Audio 0, Gate 1,
    // Pitch 2 and VoiceId 3.
    static constexpr const char* xml = R"(<PluginList><Plugin id="Test Voice Source" name="Voice Source" category="Test">
      <Audio>
        <Pin name="Audio" datatype="float" rate="audio" direction="out" />
        <Pin name="Gate" datatype="float" hostConnect="Voice/Gate" />
        <Pin name="Pitch" datatype="float" hostConnect="Voice/Pitch" />
        <Pin name="VoiceId" datatype="int" hostConnect="Voice/VirtualVoiceId" />
      </Audio></Plugin></PluginList>)";

    VoiceSource() { flags |= UgFlags::POLYPHONIC_SOURCE | UgFlags::CLONED_NOTE_SOURCE; }
    ug_base* Create() override { return new VoiceSource; }
    void assignPlugVariable(int pinId, UPlug* pin) override
    {
        // Only the audio output needs a buffer; the control pins are read from the pin itself when
        // they change.
        if (pinId == 0)
            pin->bufferVariable = &out;
    }
    void SetupDynamicPlugs() override { SetupDynamicPlugs2(); }
    // Starts out silent, so a voice that has had no note writes zeros and can go to sleep.
    void Open() override
    {
        ug_base::Open();
        SetProcessFunction(&VoiceSource::quiet);
    }
    // Pitch and VoiceId are only recorded. A change of the gate switches the process function and
    // tells the modules downstream, at the same time stamp, whether a running signal or a single
    // change follows.
    void onSetPin(int64_t time, UPlug* pin, state_type) noexcept override
    {
        const float value = pin->valueVariable ? *pin->Value<float>() : 0.0f;
        if (pin->PlugIndex == 2)
            pitch = value;
        // This pin holds an integer, so it is read again with its own type and the float above
        // isn't used for it.
        if (pin->PlugIndex == 3)
            voiceId = *pin->Value<int32_t>();
        if (pin->PlugIndex != 1)
            return;
        gate = value;
        UPlug* audio = GetPlug(static_cast<int>(0));
        if (gate > 0.0f)
        {
            audio->TransmitState(time, ST_RUN);
            SetProcessFunction(&VoiceSource::play);
            return;
        }
        audio->TransmitState(time, ST_ONE_OFF);
        // Restarts the count that quiet runs down. Zeros must be written for that long before the
        // module sleeps, or old samples of the note would stay in the buffer.
        ResetStaticOutput();
        SetProcessFunction(&VoiceSource::quiet);
    }
    void play(int offset, int frames) noexcept { std::fill_n(out + offset, frames, level); }
    // Takes the frames off the count at each call and sleeps once it reaches zero: with 96 left, a
    // call of 96 frames is the last.
    void quiet(int offset, int frames) noexcept
    {
        std::fill_n(out + offset, frames, 0.0f);
        static_output_count -= frames;
        if (static_output_count <= 0)
            SetProcessFunction(&ug_base::process_sleep);
    }

    float* out = nullptr;
    float level = 1.0f;
    float gate = 0.0f;
    // Starts at a value that no note sends, so a test can tell that nothing has arrived; voiceId
    // below does the same.
    float pitch = -1.0f;
    int32_t voiceId = -1;
};

void registerVoiceModules()
{
    modules_test::registerModuleKinds();
    installSdkServices(); // the voice mute and the poly-to-mono helper are SDK modules
    // A local static is set up once, so the source is registered a single time however many tests
    // call this.
    static const bool registered =
        internalSdk::RegisterPlugin([]() -> ug_base* { return new VoiceSource; }, VoiceSource::xml) != 0;
    ASSERT_TRUE(registered);
}

constexpr int sourceId = 2;
constexpr int combinerId = 3;
constexpr int recorderId = 4;
constexpr int block = 96;

// Returns the first module of the voice's list that is a T or derives from it, and null when there
// is none. Called on voice 0 it finds the shared modules, on a later voice that voice's own clone.
template <class T>
T* findIn(const Voice& voice)
{
    for (ug_base* module : voice.UGList)
        if (auto* typed = dynamic_cast<T*>(module))
            return typed;
    return nullptr;
}

/// A voice source into a voice combiner into a recorder, in a root container that plays notes.
class VoicePatch : public ::testing::Test
{
protected:
    void build(const std::string& extraModules = {}, const std::string& extraLines = {},
               const std::string& patchManager = {})
    {
        registerVoiceModules();
        // A failed ASSERT leaves only this function, and root then stays null for the test that
        // called it.
        ASSERT_TRUE(engine.build(p::document(
            p::modules(p::module("Test Voice Source", sourceId) + p::module("Voice Combiner", combinerId) +
                       p::module("Test Recorder", recorderId) + extraModules) +
            p::lines(p::line(sourceId, 0, combinerId, 1) + p::line(combinerId, 0, recorderId, 0) + extraLines) +
            patchManager)));
        root = engine.root();
        // The mode is set before open, so the first block already runs with it. Tests that need
        // another mode change it after build.
        root->setVoiceAllocationMode(0);
        engine.open();
        engine.process(block);
    }
    // The clock at which the next block starts. Events sent with it take effect on the first
    // sample of the next run, which lets the tests count samples from there.
    int64_t now() { return engine.master().NextGlobalStartClock(); }
    void noteOn(int32_t key) { root->VoiceAllocationNoteOn(now(), key, -1); }
    void noteOff(int32_t key)
    {
        // Looked up before the note is released, so the zero gate goes to the voice that had the
        // key. A key without a voice gets only the note-off.
        Voice* voice = root->GetVoice(key);
        const int64_t time = now();
        root->VoiceAllocationNoteOff(time, key);
        // What the MIDI dispatch sends beside a note-off.
        const float zero = 0.0f;
        if (voice)
            root->sendDirectPathValue(HC_VOICE_GATE, time, voice->voiceNumber, sizeof zero, &zero);
    }
    void run(int blocks)
    {
        for (int b = 0; b < blocks; ++b)
            engine.process(block);
    }
    VoiceSource* sourceOf(Voice* voice) { return findIn<VoiceSource>(*voice); }

    EngineHarness engine{44100.0f, block};
    ug_container* root = nullptr;
};

TEST_F(VoicePatch, VoicesAreClonedWithTheirMuteAndMonitorAndShareTheHiddenModules)
{
    build();
    ASSERT_EQ(root->size(), 12u); // polyphony 8 and 3 reserve voices, and voice 0
    // Voice 0 holds what the voices share, so no source may be left there; the clones start at
    // voice 1.
    EXPECT_EQ(findIn<VoiceSource>(*root->front()), nullptr);
    for (size_t v = 1; v < root->size(); ++v)
    {
        const Voice& voice = *(*root)[v];
        EXPECT_NE(findIn<VoiceSource>(voice), nullptr) << v;
        EXPECT_NE(findIn<ug_voice_monitor>(voice), nullptr) << v;
        EXPECT_EQ(std::count_if(voice.UGList.begin(), voice.UGList.end(),
                                [](ug_base* m) { return m->getModuleType() && m->getModuleType()->id == L"MV Voice Mute"; }),
                  1)
            << v;
    }

    auto* fanout = findIn<ug_voice_host_control_fanout>(*root->front());
    ASSERT_NE(fanout, nullptr);
    // One pin per control, listened to by every voice.
    EXPECT_EQ(std::count(fanout->controls().begin(), fanout->controls().end(), HC_VOICE_GATE), 1);
    UPlug* gate = fanout->GetPlug(ug_voice_host_control_fanout::firstControlPin);
    // 8 + 3 = 11 voices listen to the same pin, so there is one wire for each.
    EXPECT_EQ(gate->connections.size(), 11u);
    EXPECT_EQ(fanout->calcReportedLatency(), 0);

    auto* setter = findIn<ug_patch_param_setter>(*root->front());
    ASSERT_NE(setter, nullptr);
    ASSERT_EQ(setter->connections().size(), 1u); // every voice's "Voice/VirtualVoiceId" on one pin
    EXPECT_EQ(setter->connections().front().hostControl, HC_VOICE_VIRTUAL_VOICE_ID);
    // At least one wire per voice; other modules that ask for the voice id may share the pin as
    // well.
    EXPECT_GE(setter->connections().front().pin->connections.size(), 11u);
}

TEST_F(VoicePatch, AKeyReachesOneVoiceWithItsPitchAndId)
{
    build();
    for (size_t v = 1; v < root->size(); ++v)
        EXPECT_FLOAT_EQ(sourceOf((*root)[v])->pitch, 5.0f) << "440 Hz before any note";
    noteOn(57);
    run(1);
    Voice* voice = root->GetVoice(57);
    ASSERT_NE(voice, nullptr);
    // One volt per octave with 440 Hz, key 69, at 5 V: key 57 is 12 semitones lower, so 5 - 12 /
    // 12 = 4.
    EXPECT_FLOAT_EQ(sourceOf(voice)->pitch, 4.0f);
    EXPECT_EQ(sourceOf(voice)->gate, 1.0f);
    // The id of the voice is the key it plays.
    EXPECT_EQ(sourceOf(voice)->voiceId, 57);
    // A note must reach one voice only: the gate of each other voice stays at zero although all of
    // them hang on the same pin.
    for (size_t v = 1; v < root->size(); ++v)
    {
        if ((*root)[v] != voice)
        {
            EXPECT_EQ(sourceOf((*root)[v])->gate, 0.0f);
        }
    }
    EXPECT_EQ(engine.module<TestRecorder>(recorderId)->samples.back(), 1.0f);
}

TEST_F(VoicePatch, AReleasedVoiceIsSuspendedAndItsModulesSleep)
{
    build();
    root->setVoiceAllocationMode(4); // mono: every note on voice 1
    noteOn(60);
    run(4);
    Voice* voice = root->GetVoice(60);
    ASSERT_NE(voice, nullptr);
    noteOff(60);
    run(2);
    // INT64_MAX means that no silence has been noted, so another value shows that the monitor has
    // passed its finding on.
    EXPECT_NE(voice->silentSince, INT64_MAX) << "the monitor reported the voice quiet";
    run(20);
    EXPECT_EQ(voice->state, Voice::Suspended);
    for (ug_base* module : voice->UGList)
    {
        // Watchers are left out of the check; the other modules of the voice must carry the flag.
        if (!(module->flags & UgFlags::PARAMETER_WATCHER))
        {
            EXPECT_TRUE(module->flags & UgFlags::SUSPENDED) << module->DebugModuleName();
        }
    }

    // The voice plays again for the next note.
    noteOn(62);
    run(1);
    // In mono mode the next note takes the same voice, so the pointer found for key 60 can be
    // checked again.
    EXPECT_EQ(voice->state, Voice::Active);
    EXPECT_EQ(sourceOf(voice)->gate, 1.0f);
}

TEST_F(VoicePatch, VoicesSummedIntoSoundOutAreSuspendedAfterTheirRelease)
{
    // Sound Out's input is linear: it stays one module in voice 0, and the voices reach it through
    // their mutes and one adder, each voice's monitor watching its mute. Its pins are in the patch
    // as the editor writes them, the wired one and the spare.
    registerVoiceModules();
    constexpr int soundOutId = 5;
    ASSERT_TRUE(engine.build(p::document(
        p::modules(p::module("Test Voice Source", sourceId) +
                   p::module("Sound Out", soundOutId, p::plugs("<Plug AutoCopy=\"0\"/><Plug AutoCopy=\"0\"/>"))) +
        p::lines(p::line(sourceId, 0, soundOutId, 0)))));
    root = engine.root();
    root->setVoiceAllocationMode(VoiceList::noVoiceRefreshBit); // no refresh sweep: a suspended voice stays so
    engine.open();
    auto* out = engine.module<ug_soundcard_out>(soundOutId);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->getAudioOutputCount(), 1);
    // Voice 0's list is the place of modules that are not cloned.
    const std::vector<ug_base*>& shared = root->front()->UGList;
    EXPECT_NE(std::find(shared.begin(), shared.end(), out), shared.end());

    // Holds the last block only: each call of process writes over it.
    std::vector<float> heard(block);
    const auto play = [&](int blocks) {
        for (int b = 0; b < blocks; ++b)
            engine.process(block, {heard.data()});
    };
    const auto allHeardAre = [&](float level) {
        return std::all_of(heard.begin(), heard.end(), [level](float s) { return s == level; });
    };
    play(1);
    noteOn(60);
    noteOn(64);
    // Four blocks are 384 samples. The last one begins at sample 288, about 6.5 ms in, so it lies
    // wholly after the fade.
    play(4); // past the 5 ms fade-in
    EXPECT_TRUE(allHeardAre(2.0f)) << "both voices, summed";

    noteOff(60);
    noteOff(64);
    // 30 blocks are about 65 ms, which leaves time for the monitors to find the silence and for
    // the voices to be suspended.
    play(30);
    // Covers the voices that never played as well: they must be suspended just like the two that
    // were released.
    for (size_t v = 1; v < root->size(); ++v)
    {
        const Voice& voice = *(*root)[v];
        EXPECT_EQ(voice.state, Voice::Suspended) << v;
        EXPECT_TRUE(sourceOf((*root)[v])->flags & UgFlags::SUSPENDED) << v;
    }
    EXPECT_TRUE(allHeardAre(0.0f));

    noteOn(67);
    play(1);
    Voice* voice = root->GetVoice(67);
    ASSERT_NE(voice, nullptr);
    EXPECT_EQ(voice->state, Voice::Active);
    // A suspended voice has to sound within the first block of its new note.
    EXPECT_EQ(heard.back(), 1.0f);
}

TEST_F(VoicePatch, TheMonitorReportsTheLevelEveryFifthBlockEnd)
{
    build();
    noteOn(60);
    run(1);
    Voice* voice = root->GetVoice(60);
    auto* monitor = findIn<ug_voice_monitor>(*voice);
    ASSERT_NE(monitor, nullptr);
    // The division is cut to 4, and the reports come every fifth block, one more than the period.
    EXPECT_EQ(monitor->reportPeriod(), 4); // 44100 / 9600 = 4.59
    std::vector<int> reports;
    for (int b = 0; b < 21; ++b)
    {
        // A peak is never negative, so -1 marks the field as untouched and any other value after
        // the block is a fresh report.
        voice->peakLevel = -1.0f;
        run(1);
        if (voice->peakLevel != -1.0f)
        {
            reports.push_back(b);
            EXPECT_EQ(voice->peakLevel, 1.0f);
        }
    }
    // With a report every fifth block, 21 blocks must hold at least four. Three are enough here to
    // compare two gaps.
    ASSERT_GE(reports.size(), 3u);
    for (size_t i = 1; i < reports.size(); ++i)
        EXPECT_EQ(reports[i] - reports[i - 1], 5);
}

TEST_F(VoicePatch, AKilledVoiceFadesOverTwentyMillisecondsToZero)
{
    build();
    noteOn(60);
    run(2);
    auto* recorder = engine.module<TestRecorder>(recorderId);
    // The recorder has one entry per sample so far, so its size is the position of the first
    // sample after the kill.
    const size_t start = recorder->samples.size();
    // The kill is stamped with the start of the next block, so the fade begins exactly at start.
    // 0.020 x 44100 = 882 samples, the last of them at start + 881.
    root->killVoice(now(), 60);
    run(12);
    const std::vector<float>& s = recorder->samples;
    ASSERT_GT(s.size(), start + 900);
    EXPECT_GT(s[start], 0.99f);
    EXPECT_GT(s[start + 880], 0.0f);
    EXPECT_EQ(s[start + 881], 0.0f); // the last faded sample, 882 samples at 44100 Hz
    EXPECT_TRUE(std::all_of(s.begin() + static_cast<std::ptrdiff_t>(start + 881), s.end(),
                            [](float x) { return x == 0.0f; }));
    // The level may stay equal from one sample to the next but must never rise during the fade.
    EXPECT_TRUE(std::is_sorted(s.begin() + static_cast<std::ptrdiff_t>(start),
                               s.begin() + static_cast<std::ptrdiff_t>(start + 882), std::greater<float>()));
}

TEST_F(VoicePatch, LoweringThePolyphonyReleasesEveryNote)
{
    build();
    noteOn(60);
    noteOn(64);
    run(1);
    // Both notes would fit into four voices, yet the change must release them. No block runs in
    // between, so this happens within the call.
    root->setVoiceCount(4);
    for (int32_t key : {60, 64})
        EXPECT_FALSE(root->GetVoice(key)->isHeld()) << key;
    EXPECT_EQ(root->getVoiceCount(), 4);
}

TEST_F(VoicePatch, WithSilenceOptimisationOffNoVoiceSleeps)
{
    struct Case
    {
        const char* optimise;
        bool idleVoicesSleep;
    };
    // Ten blocks without a note are enough for idle sources to sleep with the setting at 1; at 0
    // they must go on running.
    for (const Case c : {Case{"1", true}, Case{"0", false}})
    {
        // Each case needs the parameter in its own patch, so it builds an engine of its own
        // instead of using the fixture's.
        EngineHarness fresh{44100.0f, block};
        registerVoiceModules();
        ASSERT_TRUE(fresh.build(p::document(
            p::modules(p::module("Test Voice Source", sourceId) + p::module("Voice Combiner", combinerId) +
                       p::module("Test Recorder", recorderId)) +
            p::lines(p::line(sourceId, 0, combinerId, 1) + p::line(combinerId, 0, recorderId, 0)) +
            p::patchManager(p::hostControlParameter(HC_SILENCE_OPTIMISATION, 23, c.optimise)))));
        fresh.open();
        for (int b = 0; b < 10; ++b)
            fresh.process(block);
        for (size_t v = 1; v < fresh.root()->size(); ++v)
            EXPECT_EQ(findIn<VoiceSource>(*(*fresh.root())[v])->sleeping, c.idleVoicesSleep) << c.optimise << v;
    }
}

TEST_F(VoicePatch, TheNotePathAllocatesNothing)
{
    build();
    // A first round with more notes than voices, outside the count, so that lists which grow on
    // first use have done so before the counter is read.
    for (int32_t key = 40; key < 52; ++key)
        noteOn(key);
    run(4);
    for (int32_t key = 40; key < 52; ++key)
        noteOff(key);
    run(30);

    const long before = allocationsSoFar();
    for (int round = 0; round < 3; ++round)
    {
        for (int32_t key = 60; key < 72; ++key) // more keys than voices: steals and waiting notes
            noteOn(key);
        run(2);
        // Both pedals go down while the keys are held, so the note-offs that follow meet notes
        // which the pedals keep. Letting go of the pedals then releases them together. The two
        // calls take their arguments in opposite order.
        root->OnSostenutoPedalChange(true, now());
        root->OnHoldPedalChange(now(), 1.0f);
        for (int32_t key = 60; key < 72; ++key)
            noteOff(key);
        root->OnHoldPedalChange(now(), 0.0f);
        root->OnSostenutoPedalChange(false, now());
        // Long enough for the released voices to fade and be suspended, so each round starts notes
        // on suspended voices again.
        run(30);
    }
    EXPECT_EQ(allocationsSoFar() - before, 0);
}

TEST_F(VoicePatch, TheVoiceRefreshStartsEightBlocksAfterOpenThenEveryFour)
{
    build(); // opened and one block run
    // -1 means that no voice has been refreshed yet.
    EXPECT_EQ(root->voiceRefreshIndex(), -1);
    run(6); // blocks 2 to 7
    EXPECT_EQ(root->voiceRefreshIndex(), -1);
    run(2); // block 9 starts at 8 blocks
    EXPECT_EQ(root->voiceRefreshIndex(), 0);
    run(3);
    EXPECT_EQ(root->voiceRefreshIndex(), 0);
    // This is block 13, four after block 9, where the index first moved.
    run(1);
    EXPECT_EQ(root->voiceRefreshIndex(), 1);
}

// ---------------------------------------------------------------------------
// The setter's secondary transfer

TEST_F(VoicePatch, APinMovedToTheSecondarySetterStaysThere)
{
    build();
    auto* primary = findIn<ug_patch_param_setter>(*root->front());
    // Kept in a variable because the transfer takes the pin out of this list.
    UPlug* pin = primary->connections().front().pin;
    primary->TransferConnectiontoSecondary(pin);
    auto* secondary = dynamic_cast<ug_patch_param_setter*>(root->GetParameterSetterSecondary());
    ASSERT_NE(secondary, nullptr);
    ASSERT_NE(secondary, primary);
    EXPECT_EQ(pin->UG(), secondary);
    EXPECT_TRUE(pin->flags & PF::MOVED_TO_SECONDARY);
    EXPECT_TRUE(primary->connections().empty());
    const size_t connected = pin->connections.size();

    // Asked of the secondary setter itself, the transfer must change nothing: the pin is not
    // listed twice and keeps its wires.
    secondary->TransferConnectiontoSecondary(pin);
    EXPECT_EQ(pin->UG(), secondary);
    EXPECT_EQ(secondary->connections().size(), 1u);
    EXPECT_EQ(pin->connections.size(), connected);
}

// ---------------------------------------------------------------------------
// Watcher

TEST(PatchParameterWatcher, AVoiceCloneKeepsOnlyThePolyphonicallyFedPins)
{
    registerVoiceModules();
    EngineHarness engine;
    ASSERT_TRUE(engine.build(p::document(p::modules(p::module("Test Source", 5) + p::module("Test Source", 6)))));
    ug_container* root = engine.root();
    ug_base* voiceModule = engine.module(5);
    ug_base* shared = engine.module(6);
    // One of the two sources is polyphonic and the other shared. This decides which watched pins a
    // clone of the watcher may keep.
    voiceModule->SetPolyphonic(true);
    auto* watcher = dynamic_cast<ug_patch_param_watcher*>(root->GetParameterWatcher());
    ASSERT_NE(watcher, nullptr);
    watcher->CreatePlug(HC_VOICE_TRIGGER, voiceModule->GetPlug(2));
    watcher->CreatePlug(HC_VOICE_TRIGGER, shared->GetPlug(2));
    watcher->SetPolyphonic(true);

    CUGLookupList list;
    ug_base* voiceClone = voiceModule->Clone(list);
    // The list maps each original to its clone, so an entry must be there before connectors are
    // cloned, or the new wires could not find their other end.
    list.Add(voiceModule, voiceClone);
    auto* clone = dynamic_cast<ug_patch_param_watcher*>(watcher->Clone(list));
    ASSERT_NE(clone, nullptr);
    list.Add(watcher, clone);
    clone->CloneConnectorsFrom(watcher, list);
    voiceClone->CloneConnectorsFrom(voiceModule, list); // polyphonic sources wire their clones
    root->AddUG(voiceClone);
    root->AddUG(clone);
    // Right after cloning the copy still has all the pins of the original, also the one for the
    // shared source.
    ASSERT_EQ(clone->plugs.size(), 5u);

    watcher->RemoveDuplicateConnections();
    clone->RemoveDuplicateConnections();
    EXPECT_EQ(watcher->plugs.size(), 5u) << "the prototype forwards the monophonic source";
    // The clone loses the pin of the shared source, which the prototype already forwards.
    // Otherwise each voice would report the same value again.
    ASSERT_EQ(clone->plugs.size(), 4u);
    UPlug* kept = clone->plugs[ug_patch_param_watcher::firstWatchedPin];
    // The index stored in the pin must still agree with its place in the list after another pin
    // has been removed.
    EXPECT_EQ(kept->PlugIndex, ug_patch_param_watcher::firstWatchedPin);
    ASSERT_EQ(kept->connections.size(), 1u);
    EXPECT_EQ(kept->connections.front()->UG(), voiceClone);
    EXPECT_TRUE(shared->GetPlug(2)->connections.size() == 1u) << "the clone's wire from the shared module is gone";
}

// ---------------------------------------------------------------------------
// Voice mute on its own

class VoiceMuteRun
{
public:
    // Feeds a constant 1 through the mute's input pin 0 and output pin 2 into a recorder, so what
    // is recorded is the gain itself. Pin 3 turns the legacy behaviour on. One block has run when
    // this returns, so samples already holds 96 values.
    explicit VoiceMuteRun(bool legacy)
    {
        registerVoiceModules();
        std::string mute = legacy ? p::plugs(p::pinDefault(3, "1")) : std::string{};
        EXPECT_TRUE(engine.build(p::document(
            p::modules(p::module("Test Source", 2, p::plugs(p::pinDefault(1, "1"))) +
                       p::module("MV Voice Mute", 3, mute) + p::module("Test Recorder", 4)) +
            p::lines(p::line(2, 0, 3, 0) + p::line(3, 2, 4, 0)))));
        engine.open();
        engine.process(block);
    }
    void voiceActive(float level)
    {
        // Sets pin 1, which steers the mute, from the first sample of the next block.
        engine.module(3)->SetPinValue(engine.master().NextGlobalStartClock(), 1, DT_FLOAT, &level, sizeof level);
    }
    const std::vector<float>& samples() { return engine.module<TestRecorder>(4)->samples; }

    EngineHarness engine{44100.0f, block};
};

// The monitor's block peak against the per-sample running maximum it replaced, bit for bit, over
// random blocks of every length and alignment with NaNs, infinities, signed zeros and denormals.
TEST(VoicePeak, EqualsTheRunningMaximumOfEachSample)
{
    std::mt19937 random(80);
    std::uniform_real_distribution<float> level(-2.0f, 2.0f);
    std::uniform_int_distribution<int> kind(0, 30);
    std::vector<float> samples(160);
    for (int trial = 0; trial < 3000; ++trial)
    {
        for (float& sample : samples)
        {
            // Four of 31 draws give a special value, so most blocks mix them with ordinary samples
            // at changing places.
            switch (kind(random))
            {
            case 0: sample = std::numeric_limits<float>::quiet_NaN(); break;
            // Only every tenth trial may hold infinity, because it would win over all other
            // samples and hide mistakes in them.
            case 1: sample = trial % 10 == 0 ? -std::numeric_limits<float>::infinity() : level(random); break;
            case 2: sample = -0.0f; break;
            case 3: sample = std::numeric_limits<float>::denorm_min() * level(random); break;
            // Every fifth trial shrinks the ordinary samples, so that very small values get to
            // decide the peak when the start is zero.
            default: sample = level(random) * (trial % 5 == 0 ? 1e-30f : 1.0f);
            }
        }
        // Offsets run from 0 to 8 and lengths from 0 to 150, so the end is at most 158 of 160. As
        // 9 and 151 have no common factor, every pair of them comes up within 1359 trials.
        const int offset = trial % 9;
        const int count = trial % 151;
        const float start = trial % 4 == 0 ? 0.0f : std::fabs(level(random));
        float expected = start;
        for (int s = offset; s < offset + count; ++s)
            expected = std::max(expected, std::fabs(samples[static_cast<size_t>(s)]));
        const float peak = voicePeak(start, samples.data() + offset, count);
        ASSERT_EQ(std::bit_cast<uint32_t>(peak), std::bit_cast<uint32_t>(expected)) << "trial " << trial;
    }
}

TEST(VoiceMute, AStolenVoiceFadesToZeroThenStopsStreaming)
{
    struct Case
    {
        float level;
        size_t fadeLength;
    };
    // At 44100 Hz a level of 0 fades over 20 ms, 882 samples, and a negative one over 5 ms, 220.5
    // cut to 220.
    for (const Case c : {Case{0.0f, 882}, Case{-1.0f, 220}})
    {
        VoiceMuteRun run(false);
        run.voiceActive(1.0f);
        run.engine.process(block);
        // Two blocks have run, so the fade starts at sample 192.
        const size_t start = run.samples().size();
        run.voiceActive(c.level);
        for (int b = 0; b < 12; ++b)
            run.engine.process(block);
        const std::vector<float>& s = run.samples();
        EXPECT_EQ(s[start - 1], 1.0f);
        // The last sample of the fade is the first exact zero: for 882 that is start + 881, and
        // start + 880 must still be above zero.
        EXPECT_GT(s[start + c.fadeLength - 2], 0.0f) << c.level;
        EXPECT_EQ(s[start + c.fadeLength - 1], 0.0f) << c.level;
        EXPECT_TRUE(std::all_of(s.begin() + static_cast<std::ptrdiff_t>(start + c.fadeLength - 1), s.end(),
                                [](float x) { return x == 0.0f; }));
        const auto& updates = run.engine.module<TestRecorder>(4)->updates;
        ASSERT_FALSE(updates.empty());
        // For the long fade this is 192 + 882 = 1074, the sample after the last faded one.
        EXPECT_EQ(updates.back().time, static_cast<int64_t>(block * 2 + c.fadeLength)) << "stops streaming after the fade";
        EXPECT_NE(updates.back().state, ST_RUN);
    }
}

TEST(VoiceMute, SuperseededLevelChangesNothingAndLegacyStartsWithThreeZeros)
{
    VoiceMuteRun plain(false);
    plain.voiceActive(1.0f);
    plain.engine.process(block);
    plain.voiceActive(0.5f);
    plain.engine.process(block);
    // A level between 0 and 1 is not used as a gain: the signal goes on at full level without a
    // fade.
    EXPECT_TRUE(std::all_of(plain.samples().begin(), plain.samples().end(), [](float x) { return x == 1.0f; }));

    VoiceMuteRun legacy(true);
    const size_t start = legacy.samples().size();
    // In legacy mode the same change starts with three zeros, and the signal follows at once from
    // the fourth sample.
    legacy.voiceActive(1.0f);
    legacy.engine.process(block);
    const std::vector<float>& s = legacy.samples();
    EXPECT_EQ(std::vector<float>(s.begin() + static_cast<std::ptrdiff_t>(start),
                                 s.begin() + static_cast<std::ptrdiff_t>(start + 4)),
              (std::vector<float>{0.0f, 0.0f, 0.0f, 1.0f}));
}

// ---------------------------------------------------------------------------
// Voice splitter

TEST(VoiceSplitter, EachVoiceWritesOnlyItsOwnOutput)
{
    modules_test::registerModuleKinds();
    struct Case
    {
        int voice;
        int expectedOutput; // 1 … 4, or -2 for none
    };
    // Voice n writes to output n. There are four outputs, so voice 5 has none and the index is -2.
    for (const Case c : {Case{3, 3}, Case{1, 1}, Case{5, -2}})
    {
        EngineHarness engine{44100.0f, block};
        std::string outputs;
        for (int i = 0; i < 4; ++i)
            outputs += p::dynamicPin(1, DT_AUDIO);
        std::string wires = p::line(2, 0, 3, 0);
        std::string recorders;
        // Each output gets a recorder of its own, with handles 11 to 14, so a sample on the wrong
        // output shows up.
        for (int i = 1; i <= 4; ++i)
        {
            recorders += p::module("Test Recorder", 10 + i);
            wires += p::line(3, i, 10 + i, 0);
        }
        ASSERT_TRUE(engine.build(p::document(
            p::modules(p::module("Test Source", 2, p::plugs(p::pinDefault(1, "0.5"))) +
                       p::module("VoiceSplitter", 3, p::plugs(outputs)) + recorders) +
            p::lines(wires))));
        auto* splitter = engine.module<ug_voice_splitter>(3);
        ASSERT_NE(splitter, nullptr);
        ASSERT_EQ(splitter->plugs.size(), 5u);
        // Set before open by hand, since this patch has no polyphonic voices that would number it.
        splitter->pp_voice_num = c.voice; // as its voice would number it
        engine.open();
        for (int b = 0; b < 4; ++b)
            engine.process(block);
        EXPECT_EQ(splitter->outputPinIndex(), c.expectedOutput) << c.voice;
        for (int i = 1; i <= 4; ++i)
        {
            // The outputs that don't belong to the voice must be silent, not just left unwritten.
            const float expected = i == c.expectedOutput ? 0.5f : 0.0f;
            EXPECT_EQ(engine.module<TestRecorder>(10 + i)->samples.back(), expected) << c.voice << " output " << i;
        }
        if (c.expectedOutput < 0)
        {
            // With no output to write, it has no reason to keep running.
            EXPECT_TRUE(splitter->sleeping);
        }
    }
}

// ---------------------------------------------------------------------------
// Poly to mono helper

TEST_F(VoicePatch, TheSecondCloneOfThePolyToMonoHelperAnnouncesItsVoice)
{
    build(p::module("MV Poly to Mono", 7) + p::module("Test Recorder", 8),
          p::line(sourceId, 0, 7, 2) + p::line(7, 0, 8, 0));
    // The handle leads to the prototype in voice 1. Its selectedVoice counts clones from 0, so it
    // is one less than the number of the voice here.
    auto* polyToMono = engine.module<ug_poly_to_monoB>(7);
    ASSERT_NE(polyToMono, nullptr);
    noteOn(60); // voice 1, the helper's prototype
    run(1);
    EXPECT_EQ(polyToMono->selectedVoice, 0);
    noteOn(62); // voice 2: the second clone
    run(1);
    EXPECT_EQ(root->GetVoice(62)->voiceNumber, 2);
    // The clone in voice 2 has to tell the prototype, since this is the field that changed, not
    // one of its own.
    EXPECT_EQ(polyToMono->selectedVoice, 1);
}

// ---------------------------------------------------------------------------
// Setter

/// Pins bound to "Portamento", which a parameter of the container carries.
class HostListener : public ug_base
{
public:
    static constexpr const char* xml = R"(<PluginList><Plugin id="Test Host Listener" name="Host Listener" category="Test">
      <Audio><Pin name="Portamento" datatype="float" hostConnect="Portamento" /></Audio></Plugin></PluginList>)";
    ug_base* Create() override { return new HostListener; }
};

TEST(PatchParameterSetter, PinsOfOneHostParameterShareOneSetterPin)
{
    registerVoiceModules();
    static const bool registered =
        internalSdk::RegisterPlugin([]() -> ug_base* { return new HostListener; }, HostListener::xml) != 0;
    ASSERT_TRUE(registered);
    EngineHarness engine;
    ASSERT_TRUE(engine.build(p::document(
        p::modules(p::module("Test Host Listener", 5) + p::module("Test Host Listener", 6)) +
        p::patchManager(p::hostControlParameter(HC_PORTAMENTO, 22, "3")))));
    const auto setter = modulesOf<ug_patch_param_setter>(*engine.root());
    ASSERT_EQ(setter.size(), 1u);
    // Two listeners ask for the same parameter, so the setter makes one pin with two wires instead
    // of two pins.
    ASSERT_EQ(setter.front()->connections().size(), 1u);
    const ug_patch_param_setter::Connection& shared = setter.front()->connections().front();
    ASSERT_NE(shared.parameter, nullptr);
    EXPECT_EQ(shared.parameter->HostControl(), HC_PORTAMENTO);
    EXPECT_EQ(shared.pin->connections.size(), 2u);
    // The parameter too must know this pin only once, or each change would be sent twice.
    EXPECT_EQ(shared.parameter->drivenPins(), std::vector<UPlug*>{shared.pin});
}

TEST(PatchParameterSetter, AVoicePitchParameterStartsAtFiveVolts)
{
    registerVoiceModules();
    EngineHarness engine;
    // The stored value is 0 on purpose: the 5.0 expected at the end can't come from the patch.
    ASSERT_TRUE(engine.build(p::document(p::modules(p::module("Test Recorder", 4)) +
                                         p::patchManager(p::hostControlParameter(HC_VOICE_PITCH, 22, "0")))));
    IDspPatchManager* manager = engine.root()->get_patch_manager();
    dsp_patch_parameter_base* pitch = manager ? manager->GetHostControl(HC_VOICE_PITCH, -1) : nullptr;
    ASSERT_NE(pitch, nullptr);
    auto* setter = dynamic_cast<ug_patch_param_setter*>(engine.root()->GetParameterSetter());
    ASSERT_NE(setter, nullptr);
    UPlug* destination = engine.pin(4, 1); // host controls carry floats: 5 V is 5.0
    // Removed first so that the parameter is the only thing feeding this pin.
    destination->DeleteConnectors();       // the default setter's
    // Connected before open, so the start value is sent with the first block.
    setter->ConnectParameter(pitch, destination);
    EXPECT_TRUE(setter->connections().back().pin->flags & PF::PER_VOICE_OUTPUT);
    engine.open();
    engine.process(block);
    EXPECT_EQ(engine.module<TestRecorder>(4)->floatIn, 5.0f);
}

// ---------------------------------------------------------------------------
// A build that cannot be cloned

TEST(VoiceBuild, NestedClonedNoteSourcesFailTheRebuildWithTheRuntimesReport)
{
    using namespace runtime_test;
    registerVoiceModules();
    registerRuntimeTestModules();
    // Declared before the runtime, as is the driver, so both outlive it: locals are destroyed in
    // reverse order.
    FakeApplication application;
    IO_None driver;
    driver.MakeDriverList();
    driver.setSampleRate(44100);
    driver.setRealTime(false);
    SynthRuntime_editor runtime(&application);
    application.setRuntime(&runtime);
    resetProbes();
    ASSERT_TRUE(startPatch(runtime, driver, endlessPatch()));
    // Waits until a probe has received samples, so the rebuild replaces a patch that is really
    // running.
    ASSERT_TRUE(tickUntil(application, [] { return probe(4).samples > 0; }));

    // The container is not expanded into its parent, so its note source sits one level below the
    // other one. That nesting is what the build has to refuse.
    const std::string inner =
        p::module("Container", 20, p::modules(p::module("Test Voice Source", 21)), "ExpandInline=\"0\"");
    runtime.setPendingPatch(parsePatch(p::document(p::modules(p::module("Test Voice Source", 2) + inner))));
    runtime.DoAsyncRestart();
    // The failure must still end in a done message; without it this wait would run out.
    ASSERT_TRUE(tickUntil(application, [&] { return application.count(engine_messages::done) > 0; }));
    EXPECT_TRUE(runtime.buildFailed());
    runtime.Stop();
}
} // namespace

namespace
{
// Sends a "ppc" value from the editor to the parameter of a host control, then lets a block run.
void sendFromEditor(EngineHarness& engine, HostControls hostControl, int32_t value)
{
    auto* manager = dynamic_cast<DspPatchManager*>(engine.root()->get_patch_manager());
    dsp_patch_parameter_base* parameter = manager ? manager->GetHostControl(hostControl, -1) : nullptr;
    ASSERT_NE(parameter, nullptr);
    // The value travels as the raw bytes of a 32-bit integer, which the parameter reads back from
    // the stream.
    std::vector<uint8_t> payload(sizeof value);
    std::memcpy(payload.data(), &value, sizeof value);
    vorn::hosting::memory_input_stream stream(payload);
    parameter->OnUiMsg(engine_messages::parameterChange, stream);
    // One block is run here, so callers see the effect of the value as soon as this returns.
    engine.process(block);
}

TEST_F(VoicePatch, VoiceSettingsFromTheEditorReachTheVoiceList)
{
    build({}, {},
          p::patchManager(p::hostControlParameter(HC_POLYPHONY, 24, "6") +
                          p::hostControlParameter(HC_VOICE_ALLOCATION_MODE, 24, "0")));
    // The count comes from the parameter in the patch and replaces the default of 8.
    EXPECT_EQ(root->getVoiceCount(), 6);
    EXPECT_EQ(engine.shell().restartRequests, 0); // the first values restart nothing

    noteOn(60);
    run(1);
    sendFromEditor(engine, HC_POLYPHONY, 3);
    EXPECT_EQ(root->getVoiceCount(), 3);
    // A changed polyphony has to ask for one restart. The new count is in force already, as the
    // line before shows.
    EXPECT_EQ(engine.shell().restartRequests, 1);

    noteOn(64);
    run(1);
    // Makes sure the note is held first, so that its release below can only come from the change
    // of mode.
    ASSERT_TRUE(root->GetVoice(64)->isHeld());
    sendFromEditor(engine, HC_VOICE_ALLOCATION_MODE, 0x1000);
    EXPECT_FALSE(root->GetVoice(64)->isHeld());
}
} // namespace
