// Module set-up from the patch, defaults through the default setter, GUI default changes, cloning and messages.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <tinyxml.h>
#include <vector>

#include "engine/CUGLookupList.h"
#include "engine/EngineMessages.h"
#include "fake_audio_master.h"
#include "foundation/my_streams.h"
#include "registry/InterfaceObject.h"
#include "test_modules.h"

using namespace enginetest;

namespace
{
/// A module that declares its pins in code, like the built-in modules.
class TestOscillator : public ug_base
{
public:
    ug_base* Create() override { return new TestOscillator; }
    // The order of these calls fixes the pin numbers that the tests use: 0 Pitch, 1 Gain, 2 Out, 3
    // Mode, with patch-defined pins following from 4. Value pins pass the address of a member;
    // audio pins pass null there and give the address of a buffer pointer as the last argument.
    void ListInterface2(std::vector<InterfaceObject*>& list) override
    {
        ListPin(list, &pitch, L"Pitch", DR_IN, DT_FLOAT, L"5");
        ListPin(list, nullptr, L"Gain", DR_IN, DT_AUDIO, L"0", L"", 0, L"", &gainBuffer);
        ListPin(list, nullptr, L"Out", DR_OUT, DT_AUDIO, L"", L"", 0, L"", &outBuffer);
        ListPin(list, &mode, L"Mode", DR_IN, DT_ENUM, L"2", L"a,b,c");
    }

    // Starts at -1, a value that no default in these tests sets, so a delivered value can be told
    // from an untouched member.
    float pitch = -1.0f;
    float* gainBuffer = nullptr;
    float* outBuffer = nullptr;
    int16_t mode = -1;
};

/// A container boundary module: its patch-defined pins are tied to other modules' pins.
class TestIoModule : public RecordingModule
{
public:
    TestIoModule() { flags |= UgFlags::TIED_PINS; }
    ug_base* Create() override { return new TestIoModule; }
};

Module_Info* testOscillatorDescription()
{
    // The lambda initialises a function-local static, so the type is registered once per process
    // however many tests ask for it; later calls return the stored pointer.
    static Module_Info* description = [] {
        ModuleFactory_RegisterModule(L"Engine Test Oscillator", L"Oscillator", L"Test", nullptr,
                                     []() -> ug_base* { return new TestOscillator; }, 0);
        return CModuleFactory::Instance()->GetById(L"Engine Test Oscillator");
    }();
    return description;
}

class ModuleSetup : public ::testing::Test
{
protected:
    ModuleSetup() : master(&shell, 8)
    {
        // Must come before a test sets a default, because SetDefault feeds the pin from a module
        // of the type "MV Default Setter".
        RegisterStandInDefaultSetter();
        root.audioMaster = &master;
    }

    // Builds the module through its registered description, adds it to the root and then lets
    // Setup read the XML. The cast holds because the registered factory function creates a
    // TestOscillator.
    TestOscillator* BuildOscillator(const char* xml)
    {
        auto* module = static_cast<TestOscillator*>(testOscillatorDescription()->BuildSynthOb());
        root.AddUG(module);
        // TinyXML's Parse appends to what the document already holds, and RootElement returns the
        // first element. Without Clear, a second call in one test would set up from the earlier
        // XML.
        document.Clear();
        document.Parse(xml);
        module->Setup(&master, document.RootElement());
        return module;
    }

    /// The default-setter output that feeds an input, or null.
    static UPlug* SetterPinOf(UPlug* input)
    {
        // The size check also keeps front() away from an empty list. A pin with several sources
        // gives null too, so a non-null result means that the setter is the sole source.
        if (input->connections.size() != 1)
            return nullptr;
        UPlug* source = input->connections.front();
        return (source->UG()->flags & UgFlags::DEFAULT_SETTER) ? source : nullptr;
    }

    // Lays out a "setd" record as pin number, character count and then four bytes per character.
    // The count is a separate argument so that a test can claim a length the text does not have.
    // Pin 0 with L"330" and 3 gives 8 + 3 * 4 = 20 bytes.
    static std::vector<uint8_t> SetdPayload(int32_t pin, const std::wstring& text, int32_t count)
    {
        std::vector<uint8_t> bytes(8 + text.size() * 4);
        std::memcpy(bytes.data(), &pin, 4);
        std::memcpy(bytes.data() + 4, &count, 4);
        std::memcpy(bytes.data() + 8, text.data(), text.size() * 4);
        return bytes;
    }

    // Calls the handler directly, without a queue, so the stream ends exactly where the payload
    // ends.
    void SendSetd(ug_base& module, const std::vector<uint8_t>& payload)
    {
        vorn::hosting::memory_input_stream stream(payload);
        module.OnUiMsg(id_to_long("setd"), stream);
    }

    // Declaration order matters: the master is constructed with the shell's address, and reverse
    // destruction takes the root down before the master it points to, and the master before the
    // shell.
    FakeShell shell;
    FakeAudioMaster master;
    ug_container root;
    TiXmlDocument document;
};

// Without a Plugs element the module keeps just its four coded pins. The Id 12 is the handle that
// later shows up in lookups, names and the keys of remembered defaults.
constexpr const char* plainOscillator = R"(<Module Type="Engine Test Oscillator" Id="12"/>)";
} // namespace

TEST_F(ModuleSetup, AutoCopyOfAPinThatDoesNotAutoDuplicateAddsNothing)
{
    // Pins 0 to 3: a bound float, two audio pins with buffer pointers, a bound enum.
    TestOscillator* module = BuildOscillator(R"(
        <Module Type="Engine Test Oscillator" Id="12">
          <Plugs><Plug AutoCopy="0"/><Plug AutoCopy="1"/><Plug AutoCopy="2"/><Plug AutoCopy="3"/></Plugs>
        </Module>)");
    ASSERT_EQ(module->plugs.size(), 4u);
    EXPECT_EQ(module->plugs[1]->bufferVariable, &module->gainBuffer);
    EXPECT_EQ(module->plugs[2]->bufferVariable, &module->outBuffer);
}

// Of the six Plug entries three add a pin: the audio input becomes 4, the entry without a datatype
// 5 and the control voltage 6. AutoCopy 77 names no pin, and the Idx entries only carry defaults
// for existing pins, so the total is 4 + 3 = 7.
TEST_F(ModuleSetup, PatchPinsAreAddedAfterTheFixedOnesAndDefaultsApplyToTheFinalList)
{
    TestOscillator* module = BuildOscillator(R"(
        <Module Type="Engine Test Oscillator" Id="12">
          <Plugs>
            <Plug Direction="0" Datatype="5" Default="5"/>
            <Plug AutoCopy="77"/>
            <Plug Direction="1"/>
            <Plug Idx="0" Default="3"/>
            <Plug Idx="99" Default="1"/>
            <Plug Direction="0" Datatype="6" CV="1"/>
          </Plugs>
        </Module>)");

    ASSERT_EQ(module->plugs.size(), 7u);
    EXPECT_EQ(master.HandleToObject(12), module);
    EXPECT_EQ(module->plugs[0]->valueVariable, &module->pitch);

    // The audio input with a default of 5 V is fed from a constant of 0.5.
    UPlug* audioIn = module->plugs[4];
    ASSERT_NE(SetterPinOf(audioIn), nullptr);
    EXPECT_FLOAT_EQ(master.getConstantPinVal(SetterPinOf(audioIn)), 0.5f);

    // No datatype: the pin keeps its place and carries nothing.
    EXPECT_EQ(module->plugs[5]->DataType, static_cast<EPlugDataType>(-1));
    EXPECT_EQ(module->plugs[5]->valueVariable, nullptr);

    // "Idx" 0 took its default after all pins existed; the bad index changed nothing.
    ASSERT_NE(SetterPinOf(module->plugs[0]), nullptr);
    // The 3 comes from the patch entry; the default of 5 described in code does not show here.
    EXPECT_FLOAT_EQ(*SetterPinOf(module->plugs[0])->Value<float>(), 3.0f);
    EXPECT_TRUE(module->plugs[6]->flags & PF::CONTROL_VOLTAGE);
    // Gain has a described default but no patch default, and Setup alone leaves it unconnected.
    // Described defaults are applied by SetUnusedPlugs2.
    EXPECT_TRUE(module->plugs[1]->connections.empty());
}

TEST_F(ModuleSetup, AFloatDefaultLivesInOneDefaultSetterOutputThatLaterDefaultsChange)
{
    TestOscillator* module = BuildOscillator(plainOscillator);
    UPlug* pitch = module->plugs[0];

    pitch->SetDefault("440");
    UPlug* setterPin = SetterPinOf(pitch);
    ASSERT_NE(setterPin, nullptr);
    EXPECT_EQ(setterPin->UG()->moduleType, CModuleFactory::Instance()->GetById(L"MV Default Setter"));
    EXPECT_FLOAT_EQ(*setterPin->Value<float>(), 440.0f);
    // The new value waits in the setter's output, flagged as unsent, until blocks are run.
    EXPECT_TRUE(setterPin->flags & PF::VALUE_UNSENT);
    // The pin now has a connection, but one from a default setter does not count as a real one.
    EXPECT_FALSE(pitch->HasNonDefaultConnection());

    pitch->SetDefault("220");
    EXPECT_EQ(SetterPinOf(pitch), setterPin);
    // One pin means that the second default overwrote the first output's value instead of adding
    // another output.
    EXPECT_EQ(setterPin->UG()->plugs.size(), 1u);
    EXPECT_FLOAT_EQ(*setterPin->Value<float>(), 220.0f);

    // The setter sends what it holds in its first block.
    root.Open();
    // Setting a default writes to the setter's pin only; the module's own variable changes once
    // the graph has run.
    master.RunBlocks(2);
    EXPECT_FLOAT_EQ(module->pitch, 220.0f);
    EXPECT_FALSE(setterPin->flags & PF::VALUE_UNSENT);
}

TEST_F(ModuleSetup, DescribedDefaultsReachUnconnectedInputs)
{
    TestOscillator* module = BuildOscillator(plainOscillator);
    // Gives the unconnected inputs the defaults from ListInterface2. The texts are converted to
    // the pin's type: "5" is read back as the float 5.0 and "2" as the 16-bit enum value 2.
    module->SetUnusedPlugs2();
    ASSERT_NE(SetterPinOf(module->plugs[0]), nullptr);
    EXPECT_FLOAT_EQ(*SetterPinOf(module->plugs[0])->Value<float>(), 5.0f);
    ASSERT_NE(SetterPinOf(module->plugs[3]), nullptr);
    EXPECT_EQ(*SetterPinOf(module->plugs[3])->Value<int16_t>(), 2);
    EXPECT_TRUE(module->plugs[2]->connections.empty()); // outputs take no default here
}

TEST_F(ModuleSetup, SetdChangesTheDefaultWhileRunningAndIsRememberedForRebuilds)
{
    TestOscillator* module = BuildOscillator(plainOscillator);
    module->plugs[0]->SetDefault("1");
    root.Open();
    master.RunBlocks(2);

    SendSetd(*module, SetdPayload(0, L"330", 3));
    // The key holds the module handle in the upper 32 bits and the pin number in the lower ones,
    // so pin 0 of module 12 is 12 * 2^32 = 51539607552.
    const int64_t key = (int64_t{12} << 32) + 0;
    // Checked before the subscript below, which would insert an empty entry for a missing key.
    ASSERT_EQ(shell.pinDefaults.count(key), 1u);
    EXPECT_EQ(shell.pinDefaults[key], "330");
    // The setter's output changes during the message call itself; the module's variable follows
    // after the next run.
    EXPECT_FLOAT_EQ(*SetterPinOf(module->plugs[0])->Value<float>(), 330.0f);
    master.RunBlocks();
    EXPECT_FLOAT_EQ(module->pitch, 330.0f);
}

TEST_F(ModuleSetup, MalformedSetdMessagesAreIgnored)
{
    TestOscillator* module = BuildOscillator(plainOscillator);
    module->plugs[0]->SetDefault("1");
    UPlug* setterPin = SetterPinOf(module->plugs[0]);

    SendSetd(*module, SetdPayload(0, L"9", -1));      // negative count
    // The record holds one character, 4 bytes of text, against the 400000 that the count claims.
    SendSetd(*module, SetdPayload(0, L"9", 100000));  // count beyond the record
    SendSetd(*module, SetdPayload(99, L"9", 1));      // no such pin
    SendSetd(*module, SetdPayload(-1, L"9", 1));      // negative pin
    // Two bytes do not even hold the pin number.
    std::vector<uint8_t> truncated = {0, 0};
    SendSetd(*module, truncated);
    // A rejected message leaves no trace in either place that a valid one changes: the shell's
    // remembered defaults and the setter's value.
    EXPECT_TRUE(shell.pinDefaults.empty());
    EXPECT_FLOAT_EQ(*setterPin->Value<float>(), 1.0f);
}

TEST_F(ModuleSetup, ACountLongerThanTheQueuedRecordIsRejectedBeforeReading)
{
    TestOscillator* module = BuildOscillator(plainOscillator);
    module->plugs[0]->SetDefault("1");

    // Adapts the module to the queue's reader interface by passing each record's id and payload
    // stream to OnUiMsg. The first argument, the handle, is ignored because there is one target.
    struct Forward : vorn::hosting::interThreadQueUser
    {
        explicit Forward(ug_base& target) : module(target) {}
        bool onQueMessageReady(int32_t, int32_t id, vorn::hosting::my_input_stream& payload) override
        {
            module.OnUiMsg(id, payload);
            return true;
        }
        ug_base& module;
    } forward(*module);

    vorn::hosting::interThreadQue queue(4096);
    auto send = [&queue](const std::vector<uint8_t>& payload) {
        // A record starts with three 32-bit words: handle, message id and payload size in bytes.
        // The size tells the truth even when the character count inside the payload does not.
        const int32_t header[3] = {12, id_to_long("setd"), static_cast<int32_t>(payload.size())};
        queue.pushString(sizeof header, header);
        queue.pushString(static_cast<int32_t>(payload.size()), payload.data());
        queue.Send();
    };
    // The claimed text would take 8000 bytes, more than the whole 4096-byte queue, while the
    // payload is 8 + 2 * 4 = 16 bytes. Reading by the count would run into the next record.
    send(SetdPayload(0, L"77", 2000)); // claims 2000 characters, holds 2
    send(SetdPayload(0, L"55", 2));    // the next record is read intact
    // One poll delivers both records. Ending on 55 shows that the refused record was skipped to
    // its exact end.
    queue.pollMessage(&forward);
    EXPECT_FLOAT_EQ(*SetterPinOf(module->plugs[0])->Value<float>(), 55.0f);
}

// Each module's input is fed from the other's output, so following the sources goes round in a
// circle without meeting a default setter. The call has to come back and leave both outputs at 0.
TEST_F(ModuleSetup, ARunningDefaultChangeEndsOnAChainThatNeverReachesASetter)
{
    RecordingModule a;
    RecordingModule b;
    for (RecordingModule* m : {&a, &b})
    {
        // These modules are not added to the root, so they get their master by hand.
        m->audioMaster = &master;
        m->AddPin(DR_IN, DT_FLOAT);
        m->AddPin(DR_OUT, DT_FLOAT);
    }
    a.connect(b.plugs[1], a.plugs[0]);
    a.connect(a.plugs[1], b.plugs[0]);
    a.plugs[0]->SetDefault2("1"); // must return
    EXPECT_FLOAT_EQ(*a.plugs[1]->Value<float>(), 0.0f);
    EXPECT_FLOAT_EQ(*b.plugs[1]->Value<float>(), 0.0f);
}

TEST_F(ModuleSetup, TiedPinsNameAnExistingModuleAndPinOrStayUntied)
{
    // Module 12 must exist before the IO module's Setup, which resolves TiedTo by handle at that
    // moment.
    TestOscillator* module = BuildOscillator(plainOscillator);
    auto* io = new TestIoModule;
    root.AddUG(io);
    document.Clear();
    document.Parse(R"(
        <Module Type="IO Mod" Id="13">
          <Plugs>
            <Plug Direction="1" Datatype="6" TiedTo="12" TiedToPinIdx="0"/>
            <Plug Direction="1" Datatype="6" TiedTo="999" TiedToPinIdx="0"/>
            <Plug Direction="1" Datatype="6" TiedTo="12" TiedToPinIdx="50"/>
          </Plugs>
        </Module>)");
    io->Setup(&master, document.RootElement());
    ASSERT_EQ(io->plugs.size(), 3u);
    // A tie is recorded at both ends. Handle 999 names no module and pin 50 lies beyond the
    // oscillator's four pins, so those two pins are still created but stay untied.
    EXPECT_EQ(io->plugs[0]->GetTiedTo(), module->plugs[0]);
    EXPECT_EQ(module->plugs[0]->GetTiedTo(), io->plugs[0]);
    EXPECT_EQ(io->plugs[1]->GetTiedTo(), nullptr);
    EXPECT_EQ(io->plugs[2]->GetTiedTo(), nullptr);
}

TEST_F(ModuleSetup, NamesPathsAndPinLookup)
{
    TestOscillator* module = BuildOscillator(plainOscillator);
    EXPECT_EQ(module->DebugModuleName(true), L"Oscillator[12]");
    EXPECT_EQ(module->DebugModuleName(false), L"Oscillator");
    EXPECT_EQ(module->GetPlug(std::wstring(L"Out")), module->plugs[2]);
    EXPECT_EQ(module->GetPlug(std::wstring(L"Nope")), nullptr);

    // Built without a registered description, so its name falls back to the C++ class name. The
    // root's part of the path below is a class name as well.
    RecordingModule anonymous;
    EXPECT_EQ(anonymous.DebugModuleName(false), L"enginetest::RecordingModule");
    EXPECT_EQ(module->GetFullPath(), L"ug_container/Oscillator");
}

TEST_F(ModuleSetup, AClonesStartsNeitherSuspendedNorOpenAndCopiesThePatchPins)
{
    TestOscillator* module = BuildOscillator(R"(
        <Module Type="Engine Test Oscillator" Id="12">
          <Plugs><Plug Direction="0" Datatype="8"/></Plugs>
        </Module>)");
    module->flags |= UgFlags::SUSPENDED | UgFlags::OPEN | UgFlags::POLYPHONIC;
    CUGLookupList list;
    ug_base* clone = module->Clone(list);
    ASSERT_NE(clone, nullptr);
    // The clone is not added to the root, so the test owns and deletes it.
    std::unique_ptr<ug_base> owned(clone);

    // Compares the whole flag word: POLYPHONIC is carried over while SUSPENDED and OPEN, which
    // describe the original's running state, are dropped.
    EXPECT_EQ(clone->flags, UgFlags::POLYPHONIC);
    EXPECT_EQ(clone->CloneOf(), module);
    EXPECT_EQ(module->m_next_clone, clone);
    EXPECT_EQ(clone->Handle(), 12);
    ASSERT_EQ(clone->plugs.size(), module->plugs.size());
    EXPECT_EQ(clone->plugs[4]->DataType, DT_INT);
    // The clone's pin must point at the clone's own member; sharing the original's address would
    // let two modules write one variable.
    EXPECT_EQ(clone->plugs[0]->valueVariable, &static_cast<TestOscillator*>(clone)->pitch);
}

TEST_F(ModuleSetup, MessagePostsAnMboxRecordWithTheModuleName)
{
    TestOscillator* module = BuildOscillator(plainOscillator);
    module->message(L"file missing", 3);
    const std::vector<QueueRecord> records = shell.TakeRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].handle, -4);
    EXPECT_EQ(records[0].id, id_to_long("mbox"));

    const std::wstring expected = L"Oscillator : file missing";
    // The record is a count, the text at four bytes per character and a type. The 25 characters
    // here give 8 + 100 = 108 bytes, with the type at offset 104. The size is asserted first so
    // that the copies below stay inside the payload.
    ASSERT_EQ(records[0].payload.size(), 8 + 4 * expected.size());
    int32_t count = 0;
    int32_t type = 0;
    std::memcpy(&count, records[0].payload.data(), 4);
    std::memcpy(&type, records[0].payload.data() + 4 + 4 * expected.size(), 4);
    std::wstring text(expected.size(), L'\0');
    std::memcpy(text.data(), records[0].payload.data() + 4, 4 * expected.size());
    EXPECT_EQ(count, static_cast<int32_t>(expected.size()));
    EXPECT_EQ(text, expected);
    EXPECT_EQ(type, 3);
}

TEST_F(ModuleSetup, OpenBindsBufferVariablesAndQueuesGraphStart)
{
    TestOscillator* module = BuildOscillator(plainOscillator);
    // Must come before Open, which copies the pin's sample pointer into outBuffer; without storage
    // there would be no address to copy.
    master.AssignPinBuffers(); // the audio output registered itself when it got storage
    module->Open();
    EXPECT_NE(module->outBuffer, nullptr);
    EXPECT_EQ(module->outBuffer, module->plugs[2]->GetSamplePtr());
    EXPECT_TRUE(module->flags & UgFlags::OPEN);
    // Stops the test before FirstEvent is dereferenced on an empty event list.
    ASSERT_TRUE(module->HasEvents());
    EXPECT_EQ(module->FirstEvent()->eventType, MvEventType::GraphStart);
    EXPECT_EQ(module->FirstEvent()->timeStamp, 0);
    module->Close();
    EXPECT_FALSE(module->flags & UgFlags::OPEN);
}
