/*
 * Checks that the parameter factory creates the kind whose creator was entered under an id,
 * answers null for an id without one, and keeps the first creator when an id is entered twice.
 * Both tests go through the same PersistanceFactory::Instance() and remove nothing they enter, so
 * each uses ids of its own.
 */
#include <gtest/gtest.h>

#include <memory>

#include "parameters/PatchParameter_base.h"
#include "parameters/datatype_to_id.h"

namespace
{
// Ids far from the kinds' own, so the test's creators never shadow a real kind.
constexpr int32_t firstId = 9001;
constexpr int32_t secondId = 9002;

// Each marker makes a distinct type, so a dynamic_cast on the created object tells which creator
// ran.
template <int32_t marker>
class TestKind : public PatchParameter_base
{
public:
    TestKind() : PatchParameter_base(nullptr, marker, -1) {}
};
} // namespace

TEST(PersistanceFactory, CreatesTheKindEnteredUnderAnIdAndNullForOthers)
{
    ASSERT_TRUE((PersistanceRegister<TestKind<1>, firstId>::enter()));
    ASSERT_TRUE((PersistanceRegister<TestKind<2>, secondId>::enter()));

    // The caller owns the object CreateObject returns, hence the unique_ptr.
    std::unique_ptr<PatchParameter_base> first(PersistanceFactory::Instance().CreateObject(firstId));
    std::unique_ptr<PatchParameter_base> second(PersistanceFactory::Instance().CreateObject(secondId));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(dynamic_cast<TestKind<1>*>(first.get()), nullptr);
    EXPECT_NE(dynamic_cast<TestKind<2>*>(second.get()), nullptr);
    EXPECT_NE(first.get(), second.get()) << "each call makes a new object";

    // Host kinds report class id -1; nothing is entered there.
    for (int32_t unknown : {-1, 7, 9003})
        EXPECT_EQ(PersistanceFactory::Instance().CreateObject(unknown), nullptr) << "id " << unknown;
}

TEST(PersistanceFactory, ATakenIdKeepsItsFirstCreator)
{
    constexpr int32_t id = 9010;
    ASSERT_TRUE((PersistanceRegister<TestKind<1>, id>::enter()));
    EXPECT_FALSE((PersistanceRegister<TestKind<2>, id>::enter()));
    // Id 9011 has no creator yet, so the refusal can only come from the null pointer, and the last
    // check finds the id still empty.
    EXPECT_FALSE(PersistanceFactory::Instance().MVRegisterClass(id + 1, nullptr)) << "a null creator is refused";

    std::unique_ptr<PatchParameter_base> made(PersistanceFactory::Instance().CreateObject(id));
    EXPECT_NE(dynamic_cast<TestKind<1>*>(made.get()), nullptr);
    EXPECT_EQ(PersistanceFactory::Instance().CreateObject(id + 1), nullptr);
}
