// "MIDI In" and "MIDI Out": the ring that MIDI enters by, block positions,
// conversion to MIDI 2.0, MPE tracking, and MIDI leaving through the output
// function.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/MorvalentEvent.h"
#include "engine/UPlug.h"
#include "engine/fake_audio_master.h"
#include "engine/harness/EngineHarness.h"
#include "engine/harness/TestModules.h"
#include "module_test_support.h"
#include "modules/MidiInGui.h"
#include "modules/midi_2_0/midi_2_0.h"
#include "modules/oversampling_check.h"
#include "modules/ug_midi_out.h"
#include "registry/UgDatabase.h"
#include "sdk/InstallSdkServices.h"
#include "sdk/ug_plugin3.h"

using namespace engine_test;
namespace p = engine_test::patch;
using Bytes = std::vector<uint8_t>;

namespace
{
constexpr int midiIn = 2;
constexpr int recorder = 4;
constexpr int midiOut = 5;
constexpr int sender = 6;
constexpr int block = 96;

// Gets from the engine's wrapper to the plugin it hosts. The result is null when the wrapper is no
// SDK host or hosts something other than a MidiIn, so callers test it before use.
MidiIn* sdkModule(ug_base* wrapper)
{
    auto* host = dynamic_cast<ug_plugin3Base*>(wrapper);
    return host ? dynamic_cast<MidiIn*>(host->GetVornPlugin()) : nullptr;
}

// MIDI In's data to the recorder's MIDI input, its activity to the recorder's int input.
struct MidiInRun
{
    explicit MidiInRun(float sampleRate = 44100.0f, bool mpeMode = false) : engine(sampleRate, block)
    {
        // Both calls are repeated for each MidiInRun, and one test builds several in a loop, so
        // they have to tolerate repetition.
        modules_test::registerModuleKinds();
        installSdkServices();
        const std::string pins = mpeMode ? p::plugs(p::pinDefault(2, "1")) : std::string();
        built = engine.build(p::document(p::modules(p::module("MIDI In", midiIn, pins) + p::module("Test Recorder", recorder)) +
                                         p::lines(p::line(midiIn, 0, recorder, 3) + p::line(midiIn, 1, recorder, 2))));
        // On a failed build the module pointers stay null and the engine is never opened. Tests
        // therefore assert `built` before they call receive or run.
        if (!built)
            return;
        engine.open();
        module = sdkModule(engine.module(midiIn));
        out = engine.module<TestRecorder>(recorder);
    }

    /// A message stamped `offset` samples after the start of the coming block.
    void receive(const Bytes& message, int64_t offset)
    {
        // The ring takes absolute sample times, so the offset is added to the start of the coming
        // block: with two blocks run, offset 10 becomes 2 * 96 + 10 = 202. A negative offset gives
        // a time that has already passed.
        module->midiInputBuffer()->Add(blocksRun * block + offset, message.data(), static_cast<int32_t>(message.size()));
    }
    void run(int blocks = 1)
    {
        // blocksRun has to advance with each processed block, because receive derives its
        // timestamps from it. Calling engine.process directly would leave later messages stamped
        // too early.
        for (int i = 0; i < blocks; ++i, ++blocksRun)
            engine.process(block);
    }
    std::vector<int64_t> midiTimes() const
    {
        std::vector<int64_t> times;
        for (const auto& m : out->midi)
            times.push_back(m.time);
        return times;
    }
    int activityUpdates() const
    {
        int count = 0;
        // Pin 2 is the recorder's int input, which the document wires to MIDI In's activity
        // output; updates of other pins are not counted.
        for (const auto& update : out->updates)
            count += update.pin == 2;
        return count;
    }

    EngineHarness engine;
    bool built = false;
    // Both pointers refer to modules inside `engine` and are not owned here.
    MidiIn* module = nullptr;
    TestRecorder* out = nullptr;
    int64_t blocksRun = 0;
};

Bytes toBytes(const vorn::midi_2_0::Packet& p)
{
    return Bytes(p.begin(), p.end());
}
} // namespace

TEST(MidiIn, SpacingAndLookaheadFollowTheSampleRate)
{
    struct Case
    {
        float rate;
        int32_t spacing;
        int32_t lookahead;
    };
    // The spacing is a tenth of a millisecond with the fraction cut off: 4.41 and 4.8 both give 4,
    // and 9.6 gives 9, where rounding would give 5 and 10. The lookahead is a tenth of a second.
    for (const Case c : {Case{44100.0f, 4, 4410}, Case{48000.0f, 4, 4800}, Case{96000.0f, 9, 9600}})
    {
        MidiInRun run(c.rate);
        ASSERT_TRUE(run.built);
        ASSERT_NE(run.module, nullptr);
        EXPECT_EQ(run.module->minimumSpacing(), c.spacing) << c.rate;
        EXPECT_EQ(run.module->lookahead(), c.lookahead) << c.rate;
    }
}

TEST(MidiIn, RegistersAsTheMidiInputAndConvertsToMidi2)
{
    MidiInRun run;
    ASSERT_TRUE(run.built);
    const auto& io = run.engine.shell().ioModules;
    ASSERT_EQ(io.size(), 1u);
    EXPECT_EQ(dynamic_cast<ISpecialIoModuleMidiIn*>(io[0]), run.module);

    // One block runs first, so the expected time of block + 5 also shows that times are absolute
    // and not relative to the block.
    run.run();
    run.receive({0x90, 60, 100}, 5);
    run.run();
    ASSERT_EQ(run.out->midi.size(), 1u);
    // The 7-bit velocity is stretched over the full 16-bit range: 100 * 65535 / 127 is 51602, or
    // 0xC992. The note number, 0x3C, is kept as it is.
    EXPECT_EQ(run.out->midi[0].bytes, (Bytes{0x40, 0x90, 0x3C, 0x00, 0xC9, 0x92, 0x00, 0x00}));
    EXPECT_EQ(run.out->midi[0].time, block + 5);
}

TEST(MidiIn, MessagesAreSpreadAndLateOrFarOnesPlayAtOnce)
{
    MidiInRun run;
    ASSERT_TRUE(run.built);
    run.run(2);
    const int64_t start = 2 * block;

    // Three messages share one timestamp. At 44.1 kHz the spacing is 4 samples, so they leave at
    // offsets 10, 14 and 18 in the order they arrived.
    for (int i = 0; i < 3; ++i)
        run.receive({0x90, static_cast<uint8_t>(60 + i), 100}, 10);
    run.run();
    EXPECT_EQ(run.midiTimes(), (std::vector<int64_t>{start + 10, start + 14, start + 18}));

    run.out->midi.clear();
    run.receive({0x90, 70, 100}, -50);  // late
    run.receive({0x90, 71, 100}, 4410); // far ahead: taken as due
    run.run();
    // Both messages count as due at the block start. The late one takes sample 288, and the one
    // stamped a full lookahead of 4410 samples ahead follows 4 samples later, at 292.
    EXPECT_EQ(run.midiTimes(), (std::vector<int64_t>{start + block, start + block + 4}));

    // 1000 samples ahead waits for its block.
    run.out->midi.clear();
    run.receive({0x90, 72, 100}, 1000);
    // Four blocks have run, so the due time is 4 * 96 + 1000 = 1384. The next ten blocks end at
    // 1344 and must stay silent; the block after them covers 1384.
    const int64_t due = run.blocksRun * block + 1000;
    run.run(10);
    EXPECT_TRUE(run.out->midi.empty());
    run.run(2);
    EXPECT_EQ(run.midiTimes(), (std::vector<int64_t>{due}));
}

TEST(MidiIn, SpreadingPastTheBlockEndMovesToTheNextBlock)
{
    MidiInRun run;
    ASSERT_TRUE(run.built);
    run.run();
    run.receive({0x90, 60, 100}, block - 2);
    run.receive({0x90, 61, 100}, block - 2);
    run.run(2);
    // The first message plays at 96 + 94 = 190. Spacing would put the second at 194, past the
    // block end at 192, so it moves to the start of the next block, only 2 samples after the
    // first.
    EXPECT_EQ(run.midiTimes(), (std::vector<int64_t>{2 * block - 2, 2 * block}));
}

TEST(MidiIn, ActivityRisesOncePerBlockWithMessages)
{
    MidiInRun run;
    ASSERT_TRUE(run.built);
    run.run();
    // Counts are compared with this starting point, since updates may already have been recorded
    // by the time the first block is done.
    const int before = run.activityUpdates();
    const int32_t first = run.out->intIn;

    run.run(); // nothing arrives
    EXPECT_EQ(run.activityUpdates(), before);

    for (const Bytes& message : {Bytes{0x90, 60, 100}, Bytes{0x80, 60, 0}, Bytes{0xF8}})
        run.receive(message, 0);
    run.run();
    EXPECT_EQ(run.activityUpdates(), before + 1);
    EXPECT_EQ(run.out->intIn, first + 1);
    EXPECT_EQ(run.out->midi.size(), 2u) << "the clock byte converts to nothing, yet counts as activity";

    // Active sensing on its own still raises the activity value by one.
    run.receive({0xFE}, 0);
    run.run();
    EXPECT_EQ(run.out->intIn, first + 2);
}

TEST(MidiIn, MpeConfigurationOnChannelOneSwitchesMpeConversion)
{
    MidiInRun run;
    ASSERT_TRUE(run.built);
    run.run();
    // Controllers 101 and 100 select registered parameter 6, the MPE configuration, and controller
    // 6 sets its number of member channels, here 15. The order matters: the data entry applies to
    // whichever parameter is selected at that moment.
    for (const Bytes& cc : {Bytes{0xB0, 101, 0}, Bytes{0xB0, 100, 6}, Bytes{0xB0, 6, 15}})
        run.receive(cc, 0);
    run.run();
    EXPECT_TRUE(run.module->mpeActive());

    // Clears what the controllers produced, so that the count below covers the note alone.
    run.out->midi.clear();
    run.receive({0x91, 60, 100}, 0); // a member channel: expression, pitch, then the note
    run.run();
    ASSERT_EQ(run.out->midi.size(), 5u);
    // The note comes last, after the packets that set up its expression and pitch, and it has
    // moved from member channel 1 to channel 0.
    EXPECT_EQ(run.out->midi.back().bytes, toBytes(vorn::midi_2_0::notePacket(vorn::midi_2_0::opcode::noteOn, 0, 60, 0xC992)));

    // Zero member channels turns MPE off. Parameter 6 is still selected from before, so the data
    // entry alone is enough.
    run.receive({0xB0, 6, 0}, 0);
    run.run();
    EXPECT_FALSE(run.module->mpeActive());
    run.out->midi.clear();
    run.receive({0x91, 61, 100}, 0);
    run.run();
    ASSERT_EQ(run.out->midi.size(), 1u);
    EXPECT_EQ(run.out->midi[0].bytes[1], 0x91) << "plain conversion keeps the channel";
}

// ---------------------------------------------------------------------------
// MIDI Out

namespace
{
const wchar_t* const senderId = L"Midi Io Tests Sender";

// Sends its list of messages at their times once the graph starts.
class MidiSender : public ug_base
{
public:
    struct Timed
    {
        int64_t time;
        Bytes bytes;
    };
    ug_base* Create() override { return new MidiSender; }
    void ListInterface2(std::vector<InterfaceObject*>& pins) override
    {
        ListPin(pins, nullptr, L"MIDI Out", DR_OUT, DT_MIDI, L"");
    }
    void Open() override
    {
        // The sender has nothing to compute per block; its messages go out only through sendAll.
        SetProcessFunction(&ug_base::process_sleep);
        ug_base::Open();
    }
    void sendAll()
    {
        // plugs[0] is the single pin listed in ListInterface2. Messages are transmitted in list
        // order without sorting.
        for (const Timed& m : messages)
            plugs[0]->Transmit(m.time, static_cast<int>(m.bytes.size()), m.bytes.data());
    }
    std::vector<Timed> messages;
};

struct Sent
{
    int64_t time;
    Bytes bytes;
    bool operator==(const Sent&) const = default;
};
} // namespace

TEST(MidiOut, PassesEveryMessageWithItsSampleTime)
{
    modules_test::registerModuleKinds();
    // A function-local static registers the module once per process, even when the test is
    // repeated.
    static const bool registered =
        ModuleFactory_RegisterModule(senderId, L"Sender", L"Test", nullptr, []() -> ug_base* { return new MidiSender; }, 0);
    (void)registered;

    EngineHarness engine(44100.0f, block);
    ASSERT_TRUE(engine.build(p::document(p::modules(p::module("Midi Io Tests Sender", sender) + p::module("MIDI Out", midiOut)) +
                                         p::lines(p::line(sender, 0, midiOut, 0)))));
    auto* out = engine.module<ug_midi_out>(midiOut);
    ASSERT_NE(out, nullptr);
    std::vector<Sent> sent;
    // The bytes are copied into `sent`, so the comparison at the end does not depend on how long
    // the module's pointer stays valid.
    out->setMidiOutputFunction([&sent](int64_t time, int32_t size, const unsigned char* bytes) {
        sent.push_back({time, Bytes(bytes, bytes + size)});
    });
    engine.open();
    ASSERT_EQ(engine.shell().ioModules.size(), 1u);
    EXPECT_NE(dynamic_cast<ISpecialIoModuleMidiOut*>(engine.shell().ioModules[0]), nullptr);

    // Builds a message of 1 + 40 + 1 = 42 bytes, so that a long message is covered beside those of
    // 3 and 8 bytes.
    Bytes sysex{0xF0};
    for (int i = 0; i < 40; ++i)
        sysex.push_back(static_cast<uint8_t>(i));
    sysex.push_back(0xF7);
    auto* source = engine.module<MidiSender>(sender);
    source->messages = {{7, {0x90, 60, 100}}, {20, {0x40, 0x92, 0x3C, 0, 0xC9, 0x92, 0, 0}}, {50, sysex}};
    // The messages are sent after open and before process. Their times, 7, 20 and 50, all lie
    // inside the one block of 96 samples that follows.
    source->sendAll();
    engine.process(block);

    const std::vector<Sent> expected{{7, {0x90, 60, 100}}, {20, {0x40, 0x92, 0x3C, 0, 0xC9, 0x92, 0, 0}}, {50, sysex}};
    EXPECT_EQ(sent, expected);
}

namespace
{
// Takes the place of the container around a module: it is the audio master that the modules see,
// and it notes each I/O module that tries to register.
class StandInOversampler : public ug_base, public enginetest::FakeAudioMaster
{
public:
    explicit StandInOversampler(IMvShellDsp* shell) : FakeAudioMaster(shell) {}
    ug_base* Create() override { return nullptr; }
    int RegisterIoModule(ISpecialIoModule* module) override
    {
        // Recorded here and not passed on to the shell, so an empty list shows that neither module
        // got as far as registering.
        registered.push_back(module);
        return 0;
    }
    std::vector<ISpecialIoModule*> registered;
};
} // namespace

TEST(MidiInAndOut, RefuseInsideAnOversamplerAndPassNothing)
{
    modules_test::registerModuleKinds();
    installSdkServices();
    StandInShell shell;
    // Shell and oversampler are declared before the modules, so they are destroyed after them and
    // the audioMaster pointers stay valid throughout.
    StandInOversampler oversampler(&shell);
    std::unique_ptr<ug_base> module(CModuleFactory::Instance()->GetById(L"MIDI Out")->BuildSynthOb());
    std::unique_ptr<ug_base> in(CModuleFactory::Instance()->GetById(L"MIDI In")->BuildSynthOb());
    ASSERT_NE(sdkModule(in.get()), nullptr);
    for (ug_base* m : {module.get(), in.get()})
    {
        // The master has to be in place before Open, because that is where the modules refuse. The
        // cast selects the audio master side of an object that is also a ug_base.
        m->audioMaster = static_cast<IMvAudioMaster*>(&oversampler);
        m->Open();
    }
    EXPECT_TRUE(oversampler.registered.empty());
    EXPECT_EQ(dynamic_cast<ug_plugin3Base*>(in.get())->openResult(), -1);

    const std::vector<std::wstring> texts = modules_test::messageBoxTexts(shell.takeGuiRecords());
    // One message box per module. Only the end of each text is compared, so what stands before it
    // may differ.
    ASSERT_EQ(texts.size(), 2u);
    for (const std::wstring& text : texts)
        EXPECT_TRUE(text.ends_with(L"This module can't be oversampled. Please move it out of oversampler Container."));

    // No output function: a MIDI event is dropped without harm.
    MorvalentEvent* event = MorvalentEvent::Allocate(0, MvEventType::Midi, 0, 3);
    const uint8_t note[] = {0x90, 60, 100};
    event->SetValue(note, 3);
    // The event is handed over directly, without an engine or a queue, and the test frees it
    // itself afterwards.
    module->HandleEvent(event);
    MorvalentEvent::Free(event);
}

TEST(MidiIn, MpeModePinConvertsThroughTheMpeConverter)
{
    MidiInRun run(44100.0f, true);
    ASSERT_TRUE(run.built);
    run.run();
    run.receive({0x92, 60, 100}, 0);
    run.run();
    // mpeActive reports what a configuration message has switched on. The mode pin forces the MPE
    // conversion without one, so it stays false while the five packets below still appear.
    EXPECT_FALSE(run.module->mpeActive());
    ASSERT_EQ(run.out->midi.size(), 5u) << "expression, pitch and the note, on channel 0";
    for (const auto& m : run.out->midi)
        EXPECT_EQ(m.bytes[1] & 0x0F, 0);
}
