// The MIDI automator output: parameter changes encoded as MIDI by their automation code.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/DspPatchManager.h"
#include "engine/MessageIds.h"
#include "engine/dsp_patch_parameter_base.h"
#include "engine/harness/EngineHarness.h"
#include "module_test_support.h"
#include "modules/ug_midi_automator.h"
#include "registry/UgDatabase.h"

using namespace engine_test;
namespace p = engine_test::patch;

namespace
{
using Bytes = std::vector<uint8_t>;

// These are the module ids in the test document; the wire and the lookups after building use the
// same numbers.
constexpr int outputId = 5;
constexpr int recorderId = 6;

/// An automator output wired to a recorder's MIDI input; each send is read back after one block.
class AutomatorOutput : public ::testing::Test
{
protected:
    // Builds a document with one wire, from pin 2 of the automator output to pin 3 of the
    // recorder. The module kinds are registered before the build, which needs them to create
    // modules by name. What the automator sends on opening is then taken away, so that a test sees
    // just the results of its own calls.
    void SetUp() override
    {
        modules_test::registerModuleKinds();
        ASSERT_TRUE(engine.build(p::document(
            p::modules(p::module("MIDI Automator Output", outputId) + p::module("Test Recorder", recorderId)) +
            p::lines(p::line(outputId, 2, recorderId, 3)))));
        engine.open();
        out = engine.module<ug_patch_automator_out>(outputId);
        ASSERT_NE(out, nullptr);
        engine.process(96);
        taken();
    }

    /// The messages that reached the recorder since the last call.
    std::vector<Bytes> taken()
    {
        // A block is run before reading, so that messages sent since the last call travel along
        // the wire to the recorder. Clearing its list afterwards keeps each result to one step of
        // a test.
        engine.process(96);
        auto* recorder = engine.module<TestRecorder>(recorderId);
        std::vector<Bytes> messages;
        for (const auto& m : recorder->midi)
            messages.push_back(m.bytes);
        recorder->midi.clear();
        return messages;
    }

    // The caller owns last, the value most recently sent for one parameter; SendAutomation2
    // compares with it and updates it. Tests start it at INT32_MAX, which no 7-bit or 14-bit value
    // equals, so the first send goes out. With the default voice, the low seven bits of the code
    // are passed instead: 7 for 0x02000007.
    std::vector<Bytes> send(float value, int32_t code, int32_t& last, int32_t voice = -1,
                            const wchar_t* sysex = L"")
    {
        out->SendAutomation2(value, voice < 0 ? (code & 0x7F) : voice, code, sysex, &last);
        return taken();
    }

    EngineHarness engine;
    ug_patch_automator_out* out = nullptr;
};

TEST_F(AutomatorOutput, ControlChangeOnItsChannelOnlyWhenTheValueMoves)
{
    out->setMidiChannel(2);
    int32_t last = INT32_MAX;
    // The top byte of the code, 2, selects a control change and the low bits name controller 7.
    // The value is rounded: 0.5 * 127 + 0.5 = 64. The next call gives 0.501 * 127 + 0.5 = 64.1,
    // again 64, so it sends nothing. Controller 6 is followed by its fine half, controller 38, as
    // 0.
    EXPECT_EQ(send(0.5f, 0x02000007, last), (std::vector<Bytes>{{0xB2, 7, 64}}));
    EXPECT_TRUE(send(0.501f, 0x02000007, last).empty()); // same 7-bit value
    EXPECT_EQ(send(1.0f, 0x02000006, last), (std::vector<Bytes>{{0xB2, 6, 127}, {0xB2, 38, 0}}));

    // A channel of -1 still has to give a valid status byte, and the message goes out on the first
    // channel as 0xB0.
    out->setMidiChannel(-1);
    int32_t other = INT32_MAX;
    EXPECT_EQ(send(0.0f, 0x02000001, other), (std::vector<Bytes>{{0xB0, 1, 0}}));
}

TEST_F(AutomatorOutput, RegisteredParameterSelectsOnceThenSendsDataEntry)
{
    // Controllers 101 and 100 select the registered parameter, then 6 and 38 carry a 14-bit value:
    // 1.0 gives 16383, sent as 127 and 127, and 0.5 gives 8192, sent as 64 and 0. The second call
    // leaves out the selection because the same parameter is still selected.
    int32_t bendRange = INT32_MAX;
    EXPECT_EQ(send(1.0f, 0x03000000, bendRange),
              (std::vector<Bytes>{{0xB0, 101, 0}, {0xB0, 100, 0}, {0xB0, 6, 127}, {0xB0, 38, 127}}));
    EXPECT_EQ(send(0.5f, 0x03000000, bendRange), (std::vector<Bytes>{{0xB0, 6, 64}, {0xB0, 38, 0}}));

    // Two non-registered parameters in turn: each change selects its parameter again.
    int32_t a = INT32_MAX;
    // Each parameter keeps its own last value, but the selection is shared by both. The number
    // 0x81 is 129, split as 1 * 128 + 1 for controllers 99 and 98. Sending b moves the selection,
    // so a must select again or its data entry would land on b.
    int32_t b = INT32_MAX;
    EXPECT_EQ(send(0.0f, 0x04000081, a),
              (std::vector<Bytes>{{0xB0, 99, 1}, {0xB0, 98, 1}, {0xB0, 6, 0}, {0xB0, 38, 0}}));
    EXPECT_EQ(send(0.0f, 0x04000002, b),
              (std::vector<Bytes>{{0xB0, 99, 0}, {0xB0, 98, 2}, {0xB0, 6, 0}, {0xB0, 38, 0}}));
    EXPECT_EQ(send(1.0f, 0x04000081, a),
              (std::vector<Bytes>{{0xB0, 99, 1}, {0xB0, 98, 1}, {0xB0, 6, 127}, {0xB0, 38, 127}}));
}

TEST_F(AutomatorOutput, BendPressureAndProgramChange)
{
    out->setMidiChannel(3);
    int32_t bend = INT32_MAX;
    int32_t pressure = INT32_MAX;
    // The bend is a 14-bit value sent low half first: 0.5 gives 8192, so the bytes are 0 and 64,
    // the centre position.
    EXPECT_EQ(send(0.5f, 0x06000000, bend), (std::vector<Bytes>{{0xE3, 0, 64}}));
    EXPECT_TRUE(send(0.5f, 0x06000000, bend).empty());
    EXPECT_EQ(send(1.0f, 0x07000000, pressure), (std::vector<Bytes>{{0xD3, 127, 0}}));

    // Values outside 0..1 stay within the data bytes.
    int32_t wild = INT32_MAX;
    // 7.0 is held at 127 and not-a-number becomes 0. The second send reuses wild, which now holds
    // 127, so 0 counts as a change and goes out.
    EXPECT_EQ(send(7.0f, 0x02000005, wild), (std::vector<Bytes>{{0xB3, 5, 127}}));
    EXPECT_EQ(send(std::nanf(""), 0x02000005, wild), (std::vector<Bytes>{{0xB3, 5, 0}}));

    out->sendProgramChange(130); // always channel 1; the number is a data byte
    EXPECT_EQ(taken(), (std::vector<Bytes>{{0xC0, 2, 0}}));
}

TEST_F(AutomatorOutput, CodesWithoutAMidiFormSendNothing)
{
    // The codes differ in their top byte, which picks the kind of message. Besides sending
    // nothing, such a code must leave last at INT32_MAX, otherwise a value that was never sent
    // would be remembered as sent.
    for (const int32_t code : {-1, 0x00000007, 0x01000000, 0x08000000, 0x12000000, 0x18000000, 0x7F000000})
    {
        int32_t last = INT32_MAX;
        EXPECT_TRUE(send(0.5f, code, last).empty()) << std::hex << code;
        EXPECT_EQ(last, INT32_MAX);
    }
}

TEST_F(AutomatorOutput, PerVoiceNotesFromTheVoiceTables)
{
    out->setMidiChannel(1);
    int32_t gate = INT32_MAX;
    int32_t unused = INT32_MAX;
    // The key and the velocity are stored for voice 9 and send nothing by themselves. The gate
    // then combines them into one note-on: key 64, velocity 127, on channel 1. The order matters,
    // because the gate uses what the voice tables hold at that moment.
    EXPECT_TRUE(send(64.0f / 127.0f, 0x13000000, unused, 9).empty()); // key of voice 9 is 64
    EXPECT_TRUE(send(1.0f, 0x15000000, unused, 9).empty());           // note-on velocity
    EXPECT_EQ(send(1.0f, 0x14000000, gate, 9), (std::vector<Bytes>{{0x91, 64, 127}}));
    // 0.7 differs from the last gate value but is still on, so no second note-on follows. The
    // note-off uses the stored key, with velocity 64, as this test sets no other release velocity.
    EXPECT_TRUE(send(0.7f, 0x14000000, gate, 9).empty()); // still held
    EXPECT_EQ(send(0.0f, 0x14000000, gate, 9), (std::vector<Bytes>{{0x81, 64, 64}}));

    int32_t initialKey = INT32_MAX; // voice i plays key i before any key is set
    // Voice 100 has had neither a key nor a velocity set, so the note-on takes key 100 and
    // velocity 64.
    EXPECT_EQ(send(1.0f, 0x14000000, initialKey, 100), (std::vector<Bytes>{{0x91, 100, 64}}));
    int32_t pressure = INT32_MAX;
    EXPECT_EQ(send(0.5f, 0x17000000, pressure, 3), (std::vector<Bytes>{{0xA1, 3, 64}}));

    // A voice beyond the 128 keys is not a key byte: nothing is stored or sent.
    int32_t beyond = INT32_MAX;
    EXPECT_TRUE(send(1.0f, 0x14000000, beyond, 128).empty());
    EXPECT_TRUE(send(1.0f, 0x17000000, beyond, 200).empty());
    EXPECT_TRUE(send(1.0f, 0x13000000, beyond, -3).empty());
    EXPECT_EQ(beyond, INT32_MAX);
}

TEST(AutomatorSysex, TemplatesBuildTheirBytes)
{
    // A template is text with hexadecimal digits and placeholders. The first row adds the bytes
    // from index 5: 0x40 + 0x00 + 0x7F + 0x7F = 318, which leaves 62 modulo 128, and 128 - 62 = 66
    // gives the checksum 0x42. The compared column is the value used to detect repeats: the 7-bit
    // one for vv, the 14-bit one for MM and LL, and -1 without a value placeholder.
    const struct
    {
        const char* what;
        const wchar_t* text;
        float value;
        int32_t channel;
        Bytes bytes;
        int32_t compared;
    } cases[] = {
        {"checksum over the bytes from index 5", L"F0 41 10 42 12 40 00 7F vv SS F7", 1.0f, 0,
         {0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x7F, 0x42, 0xF7}, 127},
        {"14-bit halves and the channel", L"F0 MM LL Bm F7", 1.0f, 5, {0xF0, 0x7F, 0x7F, 0xB5, 0xF7}, 16383},
        {"lower-case letters are skipped", L"fF0 eE7 F7", 0.0f, 0, {0xF0, 0xE7, 0xF7}, -1},
        {"a checksum before index 6 is 0", L"F0 SS F7", 0.0f, 0, {0xF0, 0x00, 0xF7}, -1},
        {"a trailing high nibble is not sent", L"F0 F7 1", 0.0f, 0, {0xF0, 0xF7}, -1},
        {"empty", L"", 0.5f, 0, {}, -1},
    };
    for (const auto& c : cases)
    {
        uint8_t out[ug_patch_automator_out::maxSysexBytes] = {};
        int32_t compared = 0;
        // Both resolutions are worked out with rounding, as buildSysex takes the two and its
        // template decides which one is used: 1.0 gives 127 and 16383.
        const int32_t v7 = static_cast<int32_t>(c.value * 127 + 0.5f);
        const int32_t v14 = static_cast<int32_t>(c.value * 16383 + 0.5f);
        const size_t size = ug_patch_automator_out::buildSysex(c.text, v7, v14, c.channel, out, compared);
        EXPECT_EQ(Bytes(out, out + size), c.bytes) << c.what;
        EXPECT_EQ(compared, c.compared) << c.what;
    }
}

TEST_F(AutomatorOutput, SysexStopsAtSixtyFourBytesAndRepeatsOnlyChangedValues)
{
    // The template asks for 101 bytes, one F0 and a hundred values. The result stops at the limit,
    // so its last byte is still a value, 64 for 0.5, and sending the same value again gives
    // nothing.
    std::wstring longTemplate = L"F0";
    for (int i = 0; i < 100; ++i)
        longTemplate += L" vv";
    int32_t last = INT32_MAX;
    const std::vector<Bytes> sent = send(0.5f, 0x05000000, last, -1, longTemplate.c_str());
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].size(), ug_patch_automator_out::maxSysexBytes);
    EXPECT_EQ(sent[0].back(), 64);
    EXPECT_TRUE(send(0.5f, 0x05000000, last, -1, longTemplate.c_str()).empty());

    // Without a value placeholder the message goes out on every change.
    int32_t fixed = INT32_MAX;
    EXPECT_EQ(send(0.1f, 0x05000000, fixed, -1, L"F0 01 F7").size(), 1u);
    EXPECT_EQ(send(0.1f, 0x05000000, fixed, -1, L"F0 01 F7").size(), 1u);
}

/// A container's parameter with a controller code sends its changes through the automator output.
TEST(AutomatorOutputInAContainer, ParameterChangesLeaveAsMidi)
{
    modules_test::registerModuleKinds();
    EngineHarness engine;
    // Appended piece by piece: GCC 12 at -O3 misreads a chain of + on a temporary string as an overrun.
    std::string parameter = "<Parameter DataType=\"22\" Handle=\"20\" MIDI=\"";
    // The attribute holds the automation code as a decimal number, here control change 7.
    parameter += std::to_string(0x02000007);
    parameter += "\" RangeMinimum=\"0\" RangeMaximum=\"1\"><patch-list><s>0.25</s></patch-list></Parameter>";
    ASSERT_TRUE(engine.build(p::document(p::modules(p::module("Test Recorder", recorderId)) + p::patchManager(parameter))));
    // The document places no automator output; the container supplies its own because it has
    // parameters to send. The wire is made after the build and before opening, so that the
    // recorder also hears the opening messages.
    ug_base* output = engine.root()->automatorOutput();
    ASSERT_NE(dynamic_cast<ug_patch_automator_out*>(output), nullptr);
    engine.root()->connect(output->GetPlug(ug_patch_automator_out::midiOutPin), engine.pin(recorderId, 3));
    engine.open();
    engine.process(96);

    auto* recorder = engine.module<TestRecorder>(recorderId);
    auto messages = [&] {
        std::vector<Bytes> found;
        for (const auto& m : recorder->midi)
            found.push_back(m.bytes);
        recorder->midi.clear();
        return found;
    };
    // Opening announces program 0.
    const std::vector<Bytes> opening = messages();
    ASSERT_FALSE(opening.empty());
    EXPECT_EQ(opening.front(), (Bytes{0xC0, 0, 0}));

    float value = 0.5f;
    // The new value travels as the raw bytes of a float, addressed to the parameter by its handle,
    // 20. The engine must run a block before the change comes out as MIDI: 0.5 becomes 64.
    std::vector<uint8_t> payload(sizeof value);
    std::memcpy(payload.data(), &value, sizeof value);
    engine.sendToEngine(20, engine_messages::parameterChange, payload);
    engine.process(96);
    EXPECT_EQ(messages(), (std::vector<Bytes>{{0xB0, 7, 64}}));
}
} // namespace

namespace
{
TEST(AutomatorOutputInAContainer, AnOlderMidiAutomatorAddedLaterLeavesTheContainersPatchAutomator)
{
    modules_test::registerModuleKinds();
    EngineHarness engine;
    ASSERT_TRUE(engine.build(p::document(p::modules(p::module("Test Recorder", recorderId)) + p::patchManager(""))));
    ug_base* automator = engine.root()->patchAutomator();
    ASSERT_NE(automator, nullptr);
    ASSERT_EQ(automator->getModuleType()->id, L"MV Patch Automator");

    Module_Info* older = CModuleFactory::Instance()->GetById(L"MIDI Automator");
    ASSERT_NE(older, nullptr);
    ug_base* added = older->BuildSynthOb();
    ASSERT_NE(added, nullptr);
    // The added module carries the AUTOMATOR flag, which could make the container take it for its
    // own patch automator. After it has been added and set up, the container must still hold the
    // pointer it held before.
    ASSERT_TRUE(added->flags & UgFlags::AUTOMATOR);
    engine.root()->AddUG(added);
    added->SetupWithoutCug();
    EXPECT_EQ(engine.root()->patchAutomator(), automator);
}
} // namespace

namespace
{
/// A placed patch automator's "MIDI Out" wired to a recorder; where the automator stands in the
/// module list decides whether it opens before or after the automator output that takes over
/// its wires. Whatever opens first, the recorder hears program 0 and then each parameter's
/// opening value.
TEST(AutomatorOutputInAContainer, OpeningValuesArriveWhateverOpensFirst)
{
    modules_test::registerModuleKinds();
    // Writes two parameters with consecutive handles: controller 7 at 0.25 and pitch bend at 0.5.
    // Their opening messages are known in advance: 0.25 * 127 + 0.5 = 32.25, so 32, and 8192, so
    // the bytes 0 and 64.
    auto parameters = [](int firstHandle) {
        auto parameter = [](int handle, int32_t code, const char* value) {
            std::string text = "<Parameter DataType=\"22\" Handle=\"";
            text += std::to_string(handle);
            text += "\" MIDI=\"";
            text += std::to_string(code);
            text += "\" RangeMinimum=\"0\" RangeMaximum=\"1\"><patch-list><s>";
            text += value;
            text += "</s></patch-list></Parameter>";
            return text;
        };
        return p::patchManager(parameter(firstHandle, 0x02000007, "0.25") +
                               parameter(firstHandle + 1, 0x06000000, "0.5"));
    };
    // The automator and the recorder in list order (an older "MIDI Automator" after the automator
    // when asked), and the wire between them.
    auto placed = [](bool automatorListedFirst, bool older, int automator, int recorder) {
        std::string a = p::module("MV Patch Automator", automator);
        // Adding 10 to the id keeps the older module clear of the other ids in the document: 13
        // beside 3 and 4.
        if (older)
            a += p::module("MIDI Automator", automator + 10);
        const std::string r = p::module("Test Recorder", recorder);
        return p::modules(automatorListedFirst ? a + r : r + a) + p::lines(p::line(automator, 2, recorder, 3));
    };
    const struct
    {
        const char* what;
        bool nested; // in a container with a parameter set of its own
        bool automatorListedFirst;
        bool older;
        // This is not an input to the build but the open order that the list order should lead to.
        // It is checked before the engine opens.
        bool automatorOpensFirst;
    } cases[] = {
        {"output opens first", false, false, false, false},
        {"patch automator opens first", false, true, false, true},
        {"patch automator opens first, an older automator added after it", false, true, true, true},
        {"nested, output opens first", true, false, false, false},
        {"nested, patch automator opens first", true, true, false, true},
    };
    for (const auto& c : cases)
    {
        EngineHarness engine;
        std::string document;
        if (c.nested)
            document = p::document(
                p::modules(p::module("Container", 20, parameters(40) + placed(c.automatorListedFirst, c.older, 21, 22),
                                     "ExpandInline=\"0\"")) +
                p::patchManager(""));
        else
            document = p::document(placed(c.automatorListedFirst, c.older, 3, 4) + parameters(30));
        ASSERT_TRUE(engine.build(document)) << c.what;
        auto* container = c.nested ? engine.module<ug_container>(20) : engine.root();
        ASSERT_NE(container, nullptr) << c.what;
        ug_base* automator = container->patchAutomator();
        ug_base* output = container->automatorOutput();
        ASSERT_NE(automator, nullptr) << c.what;
        ASSERT_NE(output, nullptr) << c.what;
        // The module with the smaller sort order opens first. Without this check, a change in the
        // sorting could make two rows test the same order and leave the other one untested.
        ASSERT_EQ(automator->sortOrder < output->sortOrder, c.automatorOpensFirst) << c.what << ": the open order";

        engine.open();
        engine.process(96);
        auto* recorder = engine.module<TestRecorder>(c.nested ? 22 : 4);
        ASSERT_NE(recorder, nullptr) << c.what;
        std::vector<Bytes> heard;
        for (const auto& m : recorder->midi)
            heard.push_back(m.bytes);
        // The whole list is compared, so a lost, repeated or reordered opening message fails the
        // case as well as a wrong value.
        EXPECT_EQ(heard, (std::vector<Bytes>{{0xC0, 0, 0}, {0xB0, 7, 32}, {0xE0, 0, 64}})) << c.what;
    }
}
} // namespace
