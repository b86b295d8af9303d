// Pin storage, value parsing, sending values and streaming states.

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "fake_audio_master.h"
#include "foundation/MpBlob.h"
#include "registry/InterfaceObject.h"
#include "test_modules.h"

using namespace enginetest;

namespace
{
// Gives each test one sender and two receivers on a fake master. The 8 passed to the master
// matches the eight samples that the audio test reads from a block. The shell is declared before
// the master because the master is built with its address.
class PinTest : public ::testing::Test
{
protected:
    PinTest() : master(&shell, 8)
    {
        // The modules are attached by hand here, before any test adds pins or connects them.
        for (RecordingModule* m : {&sender, &receiverA, &receiverB})
        {
            m->audioMaster = &master;
            master.InsertBlockDev(m);
        }
    }

    // Walks the queue without removing anything, so a second count in the same test includes the
    // events of the first.
    int CountEvents(const ug_base& module, int32_t type) const
    {
        int count = 0;
        for (MorvalentEvent* e = module.FirstEvent(); e; e = module.NextEvent(e))
            count += e->eventType == type ? 1 : 0;
        return count;
    }

    FakeShell shell;
    FakeAudioMaster master;
    RecordingModule sender;
    RecordingModule receiverA;
    RecordingModule receiverB;
};

struct NumberCase
{
    const char* name;
    EPlugDataType datatype;
    const char* text;
    double expected;
};

// The value has to be read through the type it is stored in: an enum takes 16 bits and an int 32.
// Reading through a wrong type would pick up neighbouring bytes.
double readNumber(UPlug& pin)
{
    switch (pin.DataType)
    {
    case DT_ENUM:
        return *pin.Value<int16_t>();
    case DT_DOUBLE:
        return *pin.Value<double>();
    case DT_BOOL:
        return *pin.Value<bool>() ? 1.0 : 0.0;
    case DT_FLOAT:
        return *pin.Value<float>();
    case DT_INT:
        return *pin.Value<int32_t>();
    default:
        // No case expects this number, so a datatype that the switch lacks fails the comparison
        // instead of passing as 0.
        return -12345.0;
    }
}
} // namespace

TEST_F(PinTest, SetBufferValueParsesNumbersByDatatype)
{
    // Integers stop at the first character that is not a digit, so "7.5" gives 7. Values out of
    // range go to the nearest limit: -70000 is below -32768 and becomes SHRT_MIN.
    const NumberCase cases[] = {
        {"float keeps the fraction", DT_FLOAT, "7.5", 7.5},
        {"int takes the integer prefix", DT_INT, "7.5", 7},
        {"enum takes the integer prefix", DT_ENUM, "7.5", 7},
        {"bool: any non-zero integer is true", DT_BOOL, "2", 1},
        {"bool: zero is false", DT_BOOL, "0", 0},
        {"int without digits is 0", DT_INT, "abc", 0},
        {"float without digits is 0", DT_FLOAT, "x1", 0},
        {"double with exponent", DT_DOUBLE, "1e3", 1000},
        {"int beyond its range is clamped", DT_INT, "99999999999", INT_MAX},
        {"enum beyond its range is clamped", DT_ENUM, "-70000", SHRT_MIN},
    };
    for (const NumberCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each row gets a new pin, so a value left by the row before cannot hide a failed parse.
        UPlug* pin = sender.AddPin(DR_OUT, c.datatype);
        pin->SetBufferValue(c.text);
        EXPECT_DOUBLE_EQ(readNumber(*pin), c.expected);
    }
}

TEST_F(PinTest, SetBufferValueOnTextsAndBlobs)
{
    UPlug* wide = sender.AddPin(DR_OUT, DT_TEXT);
    // The text arrives as UTF-8 and is decoded for a wide pin: C3 BC becomes U+00FC and C3 9F
    // becomes U+00DF.
    wide->SetBufferValue("gr\xC3\xBC\xC3\x9F");
    EXPECT_EQ(*wide->Value<std::wstring>(), L"gr\u00FC\u00DF");

    UPlug* utf8 = sender.AddPin(DR_OUT, DT_STRING_UTF8);
    utf8->SetBufferValue("as is");
    EXPECT_EQ(*utf8->Value<std::string>(), "as is");

    UPlug* blob = sender.AddPin(DR_OUT, DT_BLOB);
    // Blobs are given as Base64: four characters carry 24 bits, hence the size of 3.
    blob->SetBufferValue("AQID"); // bytes 1, 2, 3
    ASSERT_EQ(blob->Value<MpBlob>()->getSize(), 3);
    EXPECT_EQ(blob->Value<MpBlob>()->getData()[2], 3);

    UPlug* midi = sender.AddPin(DR_OUT, DT_MIDI);
    midi->SetBufferValue("5"); // ignored
    SUCCEED();
}

TEST_F(PinTest, AudioValueIsVoltsOverTenInABlockOfThePinsOwn)
{
    UPlug* output = sender.AddPin(DR_OUT, DT_AUDIO);
    UPlug* input = receiverA.AddPin(DR_IN, DT_AUDIO);
    sender.connect(output, input);

    // Volts are divided by ten: 7.5 becomes samples of 0.75, and -10 further down becomes -1.
    output->SetBufferValue("7.5");
    ASSERT_NE(output->GetSamplePtr(), nullptr);
    EXPECT_TRUE(output->flags & PF::OWNS_STORAGE);
    for (int i = 0; i < 8; ++i)
        EXPECT_FLOAT_EQ(output->GetSamplePtr()[i], 0.75f);
    // The connected input shows the output's block itself, so a sample written there is visible on
    // both sides.
    EXPECT_EQ(input->GetSamplePtr(), output->GetSamplePtr());
    EXPECT_TRUE(output->CheckAllSame());
    EXPECT_FLOAT_EQ(output->getValue(), 0.75f);

    // A second value reuses the block.
    float* block = output->GetSamplePtr();
    output->SetBufferValue("-10");
    EXPECT_EQ(output->GetSamplePtr(), block);
    EXPECT_FLOAT_EQ(block[7], -1.0f);
    // Changing one sample behind the pin's back has to turn the answer, so CheckAllSame must look
    // at the samples and not at a remembered result.
    block[3] = 0.0f;
    EXPECT_FALSE(output->CheckAllSame());
}

TEST_F(PinTest, TwoOneOffsAtOneTimeAreSentOnce)
{
    UPlug* output = sender.AddPin(DR_OUT, DT_AUDIO);
    UPlug* input = receiverA.AddPin(DR_IN, DT_AUDIO);
    sender.connect(output, input);

    // The repeat has the same time and the same state and is dropped. At time 51 the same state
    // counts as a new event.
    output->TransmitState(50, ST_ONE_OFF);
    output->TransmitState(50, ST_ONE_OFF);
    EXPECT_EQ(CountEvents(receiverA, MvEventType::PinStreamingStop), 1);

    output->TransmitState(51, ST_ONE_OFF);
    EXPECT_EQ(CountEvents(receiverA, MvEventType::PinStreamingStop), 2);
    // A one-off does not stay as the pin's state; the pin falls back to static.
    EXPECT_EQ(output->state, ST_STATIC);
}

TEST_F(PinTest, StreamingStateIsSentOnlyOnChange)
{
    UPlug* output = sender.AddPin(DR_OUT, DT_AUDIO);
    UPlug* input = receiverA.AddPin(DR_IN, DT_AUDIO);
    sender.connect(output, input);

    // A repeated ST_RUN is dropped although its time differs, whereas a one-off is dropped just
    // for an equal time.
    output->TransmitState(10, ST_RUN);
    output->TransmitState(20, ST_RUN);
    EXPECT_EQ(CountEvents(receiverA, MvEventType::PinStreamingStart), 1);

    // Streaming then a one-off then streaming again: every change is sent.
    output->TransmitState(30, ST_ONE_OFF);
    output->TransmitState(40, ST_RUN);
    output->TransmitState(45, ST_ONE_OFF);
    // The starts are those at 10 and 40. The stops come from the one-offs at 30 and 45, which
    // reach the receiver as PinStreamingStop.
    EXPECT_EQ(CountEvents(receiverA, MvEventType::PinStreamingStart), 2);
    EXPECT_EQ(CountEvents(receiverA, MvEventType::PinStreamingStop), 2);
    // The streaming start at 40 and the one-off at 45 are different times: both pending.
    EXPECT_EQ(output->state, ST_STATIC);
}

TEST_F(PinTest, TransmitQueuesOneValuePerConnectionWithThatInputsIndex)
{
    UPlug* output = sender.AddPin(DR_OUT, DT_FLOAT);
    // The unnamed pins shift the indexes: a is pin 1 of its module, b is pin 0 and c is pin 2.
    // Without them a wrong index could pass unnoticed.
    receiverA.AddPin(DR_IN, DT_FLOAT);
    UPlug* a = receiverA.AddPin(DR_IN, DT_FLOAT);
    UPlug* b = receiverB.AddPin(DR_IN, DT_FLOAT);
    receiverB.AddPin(DR_IN, DT_FLOAT);
    UPlug* c = receiverB.AddPin(DR_IN, DT_FLOAT);
    for (UPlug* input : {a, b, c})
        sender.connect(output, input);

    const float value = 0.5f;
    output->Transmit(3, sizeof value, &value);
    ASSERT_EQ(CountEvents(receiverA, MvEventType::PinValue), 1);
    ASSERT_EQ(CountEvents(receiverB, MvEventType::PinValue), 2);
    // parm1 holds the input's index within its own module, not the output's index or the position
    // of the connection.
    EXPECT_EQ(receiverA.FirstEvent()->parm1, 1);
    EXPECT_EQ(receiverB.FirstEvent()->parm1, 0);
    // The events share one time and keep the order of the connections, so b's comes before c's.
    EXPECT_EQ(receiverB.NextEvent(receiverB.FirstEvent())->parm1, 2);
    EXPECT_EQ(output->lastValue.size(), sizeof value);
}

TEST_F(PinTest, ConnectingHandsOverTheValueAndDisconnectingWorksOnBothSides)
{
    UPlug* output = sender.AddPin(DR_OUT, DT_INT);
    UPlug* input = receiverA.AddPin(DR_IN, DT_INT);
    *output->Value<int32_t>() = 42;
    sender.connect(output, input);
    // The 42 was written before connecting and must show at the input at once, without a Transmit
    // or a processed block in between.
    EXPECT_EQ(*input->Value<int32_t>(), 42);
    EXPECT_TRUE(output->HasNonDefaultConnection());
    EXPECT_TRUE(input->HasNonDefaultConnection());

    // Called on the output's side, yet both pins have to drop each other; a pointer left in one
    // list would outlive the connection.
    output->DeleteConnection(input);
    EXPECT_TRUE(output->connections.empty());
    EXPECT_TRUE(input->connections.empty());
    EXPECT_FALSE(input->HasNonDefaultConnection());
}

TEST_F(PinTest, PinsOfDifferentDatatypesWithoutConverterStayUnconnected)
{
    UPlug* output = sender.AddPin(DR_OUT, DT_INT);
    UPlug* input = receiverA.AddPin(DR_IN, DT_ENUM);
    // The refusal is silent, so a caller has to look at the connections to learn of it. Int and
    // enum both hold integers but still do not match without a converter.
    sender.connect(output, input);
    EXPECT_TRUE(output->connections.empty());
    EXPECT_TRUE(input->connections.empty());
}

TEST_F(PinTest, APinOfNoValidDatatypeHasNoStorageAndNeverConnects)
{
    UPlug* odd = sender.AddPin(DR_OUT, static_cast<EPlugDataType>(-1));
    // Both ends carry the same invalid datatype, so the refusal below cannot come from a mismatch.
    UPlug* input = receiverA.AddPin(DR_IN, static_cast<EPlugDataType>(-1));
    EXPECT_EQ(odd->valueVariable, nullptr);
    sender.connect(odd, input);
    EXPECT_TRUE(odd->connections.empty());
    // These calls have to return quietly although the pin has no variable to write to. The pin
    // still takes an index in its module.
    odd->SetBufferValue("1");
    odd->SetDefault("1");
    sender.SendPinsCurrentValue(0, odd);
    EXPECT_EQ(odd->getPlugIndex(), 0);
}

// Memory the pin is built in starts as leftovers (0xBE, as the sanitizer's malloc fill leaves
// it): every constructor clears the storage, and a pin owns only what CreateBuffer allocated.
TEST_F(PinTest, APinBuiltOnLeftoverBytesOwnsOnlyWhatItAllocated)
{
    struct Case
    {
        EDirection direction;
        EPlugDataType datatype;
        // Whether CreateBuffer takes heap memory. The table pairs MIDI in both directions because
        // the direction decides there: an output allocates and an input does not.
        bool allocates;
    };
    const Case cases[] = {
        {DR_IN, DT_MIDI, false},         {DR_OUT, DT_MIDI, true},   {DR_IN, DT_TEXT, true},
        {DR_OUT, DT_DOUBLE, true},       {DR_IN, DT_BLOB, true},    {DR_OUT, DT_STRING_UTF8, true},
        {DR_IN, DT_FLOAT, false},        {DR_OUT, DT_ENUM, false},  {DR_IN, static_cast<EPlugDataType>(-1), false},
    };
    // One buffer serves every pin built in place, so each of them is destroyed before the next is
    // constructed. The alignment is needed because a plain byte array promises none for UPlug.
    alignas(UPlug) unsigned char memory[sizeof(UPlug)];
    const auto onLeftovers = [&memory]() -> void* {
        std::memset(memory, 0xBE, sizeof memory);
        return memory;
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "direction " << c.direction << ", datatype " << c.datatype);
        UPlug* prototype = new (onLeftovers()) UPlug(&sender, c.direction, c.datatype);
        // Checked before CreateBuffer: a constructor that skipped the storage would leave the 0xBE
        // bytes here, and they would later pass for a pointer to free.
        EXPECT_EQ(prototype->storage.raw, 0u);
        prototype->CreateBuffer();
        EXPECT_EQ((prototype->flags & PF::OWNS_STORAGE) != 0, c.allocates);
        EXPECT_EQ(prototype->storage.pointer != nullptr, c.allocates);
        // The prototype's memory is about to be reused, so the copy lives on the stack and serves
        // as the source for the clone below.
        UPlug copy(&receiverA, prototype); // a clone's pin, built while the prototype still lives
        prototype->~UPlug();

        UPlug* clone = new (onLeftovers()) UPlug(&receiverB, &copy);
        EXPECT_EQ(clone->storage.raw, 0u);
        clone->CreateBuffer();
        EXPECT_EQ((clone->flags & PF::OWNS_STORAGE) != 0, c.allocates);
        clone->~UPlug();

        // Covers the third way to construct a pin, from a module's pin description.
        InterfaceObject description(nullptr, L"pin", c.direction, c.datatype, L"", L"", 0, L"", nullptr);
        UPlug* described = new (onLeftovers()) UPlug(&sender, description);
        EXPECT_EQ(described->storage.raw, 0u);
        described->CreateBuffer();
        EXPECT_EQ((described->flags & PF::OWNS_STORAGE) != 0, c.allocates);
        described->~UPlug(); // the sanitizer reports a free of anything not allocated here
    }
}
