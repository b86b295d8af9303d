/*
 * Checks that parameter kinds, each a value type paired with a metadata type, take their default,
 * range and extension from a parameter_description, and that the right kind comes back when one is
 * asked for by class id or by datatype. The first tests construct the kinds directly, with no
 * manager or handle involved. The later ones go through PersistanceFactory and CPatchManager,
 * which return base pointers, so the kind is confirmed with dynamic_cast.
 */
#include <gtest/gtest.h>

#include <memory>

#include "parameters/CPatchManager.h"
#include "parameters/PatchParameter.h"
#include "parameters/datatype_to_id.h"

namespace
{
// Name and flags keep their defaults; the fixed id 3 is what the first test reads back through
// getId().
parameter_description describe(uint8_t datatype, const wchar_t* defaultValue, const wchar_t* metaData)
{
    parameter_description description;
    description.id = 3;
    description.datatype = datatype;
    description.defaultValue = defaultValue;
    description.metaData = metaData;
    return description;
}

using PlainTextKind = PatchParameter<std::wstring, MetaData_none>;
using IntKind = PatchParameter<int32_t, MetaData_int>;
using BoolKind = PatchParameter<bool, MetaData_none>;

// Gives null when the object is of another kind, so a test can assert on the dynamic type.
// Ownership stays with the unique_ptr.
template <class Kind>
const Kind* as(const std::unique_ptr<PatchParameter_base>& p)
{
    return dynamic_cast<const Kind*>(p.get());
}
} // namespace

TEST(ParameterKinds, EnumDescriptionGivesAnIntValuedEnumKind)
{
    const int owner = 0;
    const PatchParameter<int32_t, MetaData_enum> p(&owner, describe(DT_ENUM, L"1", L"Off,On"));
    EXPECT_EQ(p.owner(), &owner);
    EXPECT_EQ(p.getId(), 3);
    EXPECT_EQ(p.ClassTypeId(), 0);
    EXPECT_EQ(p.DspDataTypeID(), 21);
    // An enum is stored as an integer, so the value datatype is DT_INT although the description
    // said DT_ENUM, and the default text "1" becomes the number 1.
    EXPECT_EQ(p.valueDatatype(), DT_INT);
    EXPECT_EQ(p.defaultValue(), 1);
    EXPECT_EQ(p.metaData().getEnumList(), L"Off,On");
}

TEST(ParameterKinds, RangeComesFromTheDescriptionText)
{
    // Two numbers are minimum and maximum. With four, the third is the maximum and the fourth the
    // minimum, so "0,10,127,1" gives 1 to 127. One number, three, an empty text or a missing
    // second number all fall back to 0 to 10.
    const struct
    {
        const wchar_t* text;
        int32_t minimum;
        int32_t maximum;
    } cases[] = {{L"0,127", 0, 127}, {L"1, 16", 1, 16}, {L"0,10,127,1", 1, 127}, {L"5", 0, 10},
                 {L"1,2,3", 0, 10},  {L"", 0, 10},      {L"5,", 0, 10}};
    for (const auto& c : cases)
    {
        const PatchParameter<int32_t, MetaData_int> p(nullptr, describe(DT_INT, L"3", c.text));
        EXPECT_EQ(p.metaData().getRangeMinimum(), c.minimum);
        EXPECT_EQ(p.metaData().getRangeMaximum(), c.maximum);
        EXPECT_EQ(p.defaultValue(), 3);
    }
    // Float ranges accept a sign and a space after the comma.
    const PatchParameter<float, MetaData_ranged<float>> f(nullptr, describe(DT_FLOAT, L"0.5", L"-1, 1"));
    EXPECT_FLOAT_EQ(f.metaData().getRangeMinimum(), -1.0f);
    EXPECT_FLOAT_EQ(f.defaultValue(), 0.5f);
    EXPECT_EQ(f.ClassTypeId(), 6);
}

TEST(ParameterKinds, FileNameKindsKeepTheExtension)
{
    const PatchParameter<std::wstring, MetaData_filename> wide(nullptr, describe(DT_TEXT, L"a.wav", L"wav"));
    EXPECT_EQ(wide.metaData().getMetaValue(), L"wav");
    EXPECT_EQ(wide.defaultValue(), L"a.wav");
    EXPECT_TRUE(wide.typeIsVariableSize());
    const PatchParameter<std::string, MetaData_filename8> narrow(nullptr, describe(DT_STRING_UTF8, L"", L"sfz"));
    EXPECT_EQ(narrow.metaData().getMetaValue(), "sfz");
    EXPECT_EQ(narrow.DspDataTypeID(), 19);
}

TEST(ParameterKinds, FactoryRecreatesEachEditorKindByClassId)
{
    PersistanceFactory& factory = PersistanceFactory::Instance();
    for (const int32_t id : {12, 1, 0, 6, 4, 8, 10, 25, 26, 27, 29})
    {
        // CreateObject returns a raw pointer that the caller owns, so it is wrapped at once.
        std::unique_ptr<PatchParameter_base> made(factory.CreateObject(id));
        ASSERT_NE(made, nullptr) << "id " << id;
        EXPECT_EQ(made->getHostControl(), -1);
    }

    std::unique_ptr<PatchParameter_base> plainText(factory.CreateObject(29));
    ASSERT_NE(as<PlainTextKind>(plainText), nullptr);
    EXPECT_EQ(as<PlainTextKind>(plainText)->DspDataTypeID(), 30);

    std::unique_ptr<PatchParameter_base> ranged(factory.CreateObject(8));
    ASSERT_NE(as<IntKind>(ranged), nullptr);
    // The factory supplies no description, so the range is the same 0 to 10 fallback as for an
    // empty text.
    EXPECT_EQ(as<IntKind>(ranged)->metaData().getRangeMaximum(), 10);

    // An id without a registered creator yields null, not an exception.
    EXPECT_EQ(factory.CreateObject(-1), nullptr);
    EXPECT_EQ(factory.CreateObject(7), nullptr);

    // The extra parentheses stop the macro from splitting its argument at the template's comma. Id
    // 4 already belongs to BoolKind, so enter() answers false and the id goes on making bools.
    EXPECT_FALSE((PersistanceRegister<IntKind, 4>::enter()));
    std::unique_ptr<PatchParameter_base> stillBool(factory.CreateObject(4));
    EXPECT_NE(as<BoolKind>(stillBool), nullptr) << "a taken id keeps its first creator";
}

TEST(ParameterKinds, ManagerMakesTheKindOfTheDescriptionOnceAndNoneForDatatypesWithout)
{
    CUG* const module = nullptr; // the manager keys on the pointer alone
    CPatchManager manager(nullptr);
    parameter_description object = describe(DT_OBJECT, L"", L"");
    const auto* blob = dynamic_cast<PatchParameter<MpBlob, MetaData_none>*>(
        manager.RegisterParameter(module, &object));
    ASSERT_NE(blob, nullptr);
    EXPECT_EQ(blob->ClassTypeId(), 10);

    // The same module and id find the existing parameter, so the count stays at one.
    PatchParameter_base* again = manager.RegisterParameter(module, &object);
    EXPECT_EQ(again, blob);
    EXPECT_EQ(manager.parameterCount(), 1u);

    for (uint8_t datatype : {DT_MIDI, DT_DOUBLE, DT_AUDIO, DT_INT64, DT_STRUCT})
    {
        parameter_description none = describe(datatype, L"", L"");
        // Adding 10 keeps these ids clear of id 3, so the null answer cannot be confused with a
        // lookup that finds the blob.
        none.id = 10 + datatype;
        EXPECT_EQ(manager.RegisterParameter(module, &none), nullptr);
    }
    EXPECT_EQ(manager.parameterCount(), 1u) << "nothing registered for them";
}
