// Pin and parameter descriptions: default normalisation, the audio-input rule,
// host-control and parameter bindings of the three constructors.

#include <gtest/gtest.h>

#include <string>

#include "registry/InterfaceObject.h"
#include "registry/InterfaceObject_editor.h"

namespace
{
// A numeric default that reads as zero becomes the empty string, so "0", "0.000" and no default
// compare equal. Other numbers are printed again in short form, as 0.50 to 0.5 and 007 to 7. Text,
// struct and blob defaults pass through unchanged, and a MIDI default is dropped.
TEST(UniformDefaultString, NormalisesPerDatatype)
{
    const struct
    {
        const wchar_t* text;
        EPlugDataType datatype;
        const wchar_t* expected;
    } cases[] = {
        {L"0", DT_FLOAT, L""},
        {L"0.000", DT_DOUBLE, L""},
        {L"0.50", DT_FLOAT, L"0.5"},
        {L"-2.25", DT_AUDIO, L"-2.25"},
        {L"440.5", DT_FLOAT, L"440.5"}, // six significant digits survive
        {L"nan", DT_FLOAT, L"nan"},     // not-a-number is not zero
        {L"abc", DT_INT, L""},
        {L"007", DT_INT, L"7"},
        {L"7", DT_BOOL, L"7"},
        {L"3", DT_ENUM, L"3"},
        {L"4294967297", DT_INT64, L"1"}, // int64 defaults are read as 32-bit numbers
        {L"12", DT_MIDI, L""},
        {L"0", DT_TEXT, L"0"},
        {L"{1,2}", DT_STRUCT, L"{1,2}"},
        {L"QUJD", DT_BLOB, L"QUJD"},
        {L"", DT_FLOAT, L""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(uniformDefaultString(c.text, c.datatype), c.expected) << c.text << " datatype " << c.datatype;
}

// Flag 0x1 is added only when the pin is an input, its datatype is audio and 0x200 is not set. So
// 0x8 becomes 0x9, while 0x200 stays as it is. An audio output and a float input keep their 0.
TEST(InterfaceObject, AudioInputsGetTheActiveFlagUnlessLinear)
{
    const struct
    {
        EDirection direction;
        EPlugDataType datatype;
        int32_t flags;
        int32_t expected;
    } cases[] = {
        {DR_IN, DT_AUDIO, 0, 0x1},
        {DR_IN, DT_AUDIO, 0x200, 0x200},
        {DR_IN, DT_AUDIO, 0x8, 0x9},
        {DR_OUT, DT_AUDIO, 0, 0},
        {DR_IN, DT_FLOAT, 0, 0},
    };
    for (const auto& c : cases)
    {
        // Each row goes through all three constructors, since each must apply the same rule by
        // itself.
        const InterfaceObject declared(nullptr, L"In", c.direction, c.datatype, L"", L"", c.flags, L"", nullptr);
        EXPECT_EQ(declared.GetFlags(), c.expected);

        pin_description record{L"In", c.direction, static_cast<uint8_t>(c.datatype), L"", L"", c.flags, nullptr};
        EXPECT_EQ(InterfaceObject(0, record).GetFlags(), c.expected);

        // Only the three fields that the rule depends on are set; the rest keep what the record's
        // own construction gives them.
        pin_description2 xmlRecord;
        xmlRecord.direction = c.direction;
        xmlRecord.datatype = static_cast<uint8_t>(c.datatype);
        xmlRecord.flags = c.flags;
        EXPECT_EQ(InterfaceObject(0, xmlRecord).GetFlags(), c.expected);
    }
    EXPECT_FALSE(InterfaceObject(nullptr, L"In", DR_IN, DT_AUDIO, L"", L"", 0x200, L"", nullptr).GetPPActiveFlag());
}

TEST(InterfaceObject, PinDeclaredInCodeBindsHostControlAndParameter)
{
    // These two exist only for their addresses, which the pin must hand back unchanged.
    float* buffer = nullptr;
    int variable = 0;
    // With 0x200000 set, the pin's own name is looked up as a host control, here giving 7. The
    // null enum list must read back as an empty string, and the default "0" as empty after
    // normalising.
    const InterfaceObject pitch(&variable, L"Voice/Pitch", DR_IN, DT_FLOAT, L"0", nullptr, 0x200000, L"note",
                                &buffer);
    EXPECT_EQ(pitch.getHostConnect(), 7);
    EXPECT_EQ(pitch.getParameterId(), -1);
    // This constructor takes no id, so the pin reports -1.
    EXPECT_EQ(pitch.getId(), -1);
    EXPECT_EQ(pitch.GetVarAddr(), &variable);
    EXPECT_EQ(pitch.GetBufferPointer(), &buffer);
    EXPECT_EQ(pitch.GetDefaultVal(), L"");
    EXPECT_EQ(pitch.GetEnumList(), L"");

    // The flag alone does not bind: a name that the lookup does not know leaves -1.
    const InterfaceObject unknown(nullptr, L"Pitchy", DR_IN, DT_FLOAT, L"", L"", 0x200000, L"", nullptr);
    EXPECT_EQ(unknown.getHostConnect(), -1);

    // The name is a valid host control, but without 0x200000 it is not looked up.
    const InterfaceObject notConnected(nullptr, L"Voice/Pitch", DR_IN, DT_FLOAT, L"", L"", 0, L"", nullptr);
    EXPECT_EQ(notConnected.getHostConnect(), -1);

    // 0x10000 binds the pin to parameter 0, where a pin without that flag reports -1.
    const InterfaceObject parameterPin(nullptr, L"Gain", DR_IN, DT_FLOAT, L"0.50", L"0,10", 0x10000, L"", nullptr);
    EXPECT_EQ(parameterPin.getParameterId(), 0);
    EXPECT_EQ(parameterPin.GetDefaultVal(), L"0.5");
}

// The notes must hold the token with its braces: without them FT_ENUM_LIST falls back to field 0,
// as do an unrecognised token and null notes.
TEST(InterfaceObject, RecordNotesSelectTheParameterField)
{
    const struct
    {
        const wchar_t* notes;
        int32_t field;
    } cases[] = {
        {L"{FT_ENUM_LIST}", 7},
        {L"{FT_SHORT_NAME}", 1},
        {L"{FT_OTHER}", 0},
        {L"FT_ENUM_LIST", 0},
        {nullptr, 0},
    };
    for (const auto& c : cases)
    {
        const pin_description record{L"Choice", DR_IN, DT_ENUM, L"2", L"a,b,c", 0, c.notes};
        // The first argument becomes the pin's id, which is how a pin built from a record gets
        // one.
        const InterfaceObject pin(5, record);
        EXPECT_EQ(pin.getParameterFieldId(), c.field);
        EXPECT_EQ(pin.getId(), 5);
        EXPECT_EQ(pin.GetDefaultVal(), L"2");
        EXPECT_EQ(pin.GetEnumList(), L"a,b,c");
        EXPECT_EQ(pin.getHostConnect(), -1);
    }
}

// Here the host control comes from the record's hostConnect text and not from the pin's name, and
// it binds without flag 0x200000. The notes are dropped, so the comments read back empty.
TEST(InterfaceObject, XmlRecordKeepsTypeNameAndLooksUpHostControl)
{
    pin_description2 record;
    record.flags = 0x400;
    record.direction = DR_OUT;
    record.datatype = DT_STRUCT;
    record.name = L"Colour";
    record.default_value = L"{0}";
    record.hostConnect = L"Voice/Pitch";
    record.typeName = "color";
    record.notes = L"not kept";

    // The function returns a heap object that the caller must delete, which is done below through
    // the base pointer.
    InterfaceObject_editor* pin = new_InterfaceObjectC(3, record);
    EXPECT_EQ(pin->getId(), 3);
    EXPECT_EQ(pin->GetTypeName(), "color");
    EXPECT_EQ(pin->getHostConnect(), 7);
    EXPECT_EQ(pin->getParameterId(), -1);
    EXPECT_EQ(pin->GetDefaultVal(), L"{0}");
    EXPECT_EQ(pin->GetComments(), L"");
    InterfaceObject* base = pin;
    delete base; // through the virtual destructor

    // Only this field changes, so the -1 can come from nothing but the failed lookup.
    record.hostConnect = L"NoSuchControl";
    InterfaceObject unknown(0, record);
    EXPECT_EQ(unknown.getHostConnect(), -1);
}

TEST(SafeInterfaceObjectArray, DeletesTheElementsAndSkipsNulls)
{
    // The array owns its elements and deletes them when it goes out of scope, so they must come
    // from new. A null counts towards the size, and a derived pin is deleted through the base
    // pointer.
    SafeInterfaceObjectArray pins;
    pins.push_back(new InterfaceObject(nullptr, L"A", DR_IN, DT_FLOAT, L"", L"", 0, L"", nullptr));
    pins.push_back(nullptr);
    pins.push_back(new InterfaceObject_editor(1, pin_description{L"B", DR_OUT, DT_INT, L"", L"", 0, nullptr}));
    EXPECT_EQ(pins.size(), 3u); // the leak checker tells whether both went
}

// The refusal covers pointers to float, double, bool and std::wstring, not pointers as such: int*
// is accepted, as are the plain value types. Only type information is passed, so no object is
// needed.
TEST(CheckDirection, RefusesPointersToValueTypes)
{
    EXPECT_FALSE(CheckDirection(typeid(float*)));
    EXPECT_FALSE(CheckDirection(typeid(double*)));
    EXPECT_FALSE(CheckDirection(typeid(std::wstring*)));
    EXPECT_FALSE(CheckDirection(typeid(bool*)));
    EXPECT_TRUE(CheckDirection(typeid(float)));
    EXPECT_TRUE(CheckDirection(typeid(std::wstring)));
    EXPECT_TRUE(CheckDirection(typeid(short)));
    EXPECT_TRUE(CheckDirection(typeid(int*)));
}
} // namespace
