/*
 * Checks the parameters that show the manager's own program state: reads and writes go through to
 * the CPatchManager they are attached to. The objects are made by the factory from class ids 25,
 * 26 and 27. The manager is declared first in each test, so it outlives the parameters that point
 * to it.
 */
#include <gtest/gtest.h>

#include <memory>

#include "parameters/CPatchManager.h"
#include "parameters/PatchParameter_host.h"
#include "parameters/datatype_to_id.h"

namespace
{
// p owns the object until the cast has succeeded, so an object of another kind is deleted and the
// caller gets null. release() comes before the new owner is made, so there are never two.
template <class Kind>
std::unique_ptr<Kind> made(int32_t id, CPatchManager& manager)
{
    std::unique_ptr<PatchParameter_base> p(PersistanceFactory::Instance().CreateObject(id));
    auto* kind = dynamic_cast<Kind*>(p.get());
    if (!kind)
        return nullptr;
    p.release();
    kind->setPatchManager(&manager);
    return std::unique_ptr<Kind>(kind);
}
} // namespace

TEST(HostProgram, NormalisedValuesSelectATruncatedClampedProgram)
{
    CPatchManager manager(nullptr);
    auto program = made<PatchParameter_host_Program>(25, manager);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program->getName(), L"Program");
    EXPECT_EQ(program->metaData().getRangeMinimum(), 0);
    EXPECT_EQ(program->metaData().getRangeMaximum(), 127);
    EXPECT_EQ(program->ClassTypeId(), -1);

    // The value is scaled by 127 and cut off, not rounded: 0.5 * 127 = 63.5 selects 63. Values
    // outside 0 to 1 end at program 0 or 127.
    const struct
    {
        float normalised;
        int32_t program;
    } cases[] = {{0.5f, 63}, {1.0f, 127}, {-0.2f, 0}, {1.5f, 127}, {0.0f, 0}};
    for (const auto& c : cases)
    {
        program->setValueNormalised(c.normalised);
        EXPECT_EQ(manager.GetProgram(), c.program) << c.normalised;
        EXPECT_EQ(program->GetValue(0), c.program);
    }
    // The loop ended on program 0, so a 0 here shows that 300 was ignored; clamping would have
    // given 127.
    program->SetValue(300, 0);
    EXPECT_EQ(manager.GetProgram(), 0) << "a program outside the bank is ignored";
}

TEST(HostProgram, NameParametersReadAndWriteTheManagersNames)
{
    CPatchManager manager(nullptr);
    auto name = made<PatchParameter_host_ProgramName>(26, manager);
    auto list = made<PatchParameter_host_ProgramNamesList>(27, manager);
    ASSERT_NE(name, nullptr);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(name->getName(), L"Program Name");
    EXPECT_EQ(list->getName(), L"Program Names List");

    manager.SetProgram(1);
    // The equals sign and the comma are dropped from the name. A comma separates entries in the
    // list below, so one inside a name would split it.
    name->SetValue(L"A=1,B", 0);
    EXPECT_EQ(manager.getProgramNameIndexed(1), L"A1B");
    EXPECT_EQ(name->GetValue(0), L"A1B");
    list->SetValue(L"ignored", 0);
    // Program 1 is the second entry. 19 characters cover Patch 001, A1B, two commas and the start
    // of the third name.
    EXPECT_EQ(list->GetValue(0).substr(0, 19), L"Patch 001,A1B,Patch");
}
