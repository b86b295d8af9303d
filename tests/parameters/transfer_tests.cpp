/*
 * Checks which parameters move when a patch manager hands its data to the manager of a
 * sub-container. The fixture puts one module inside the container and one outside, and adds host
 * parameters to the main manager. Each test then gives the container programs of its own,
 * transfers, and looks up where every parameter ended up.
 */
#include "patch_manager_fixture.h"

namespace
{
class TransferTest : public PatchManagerTest
{
protected:
    TransferTest()
    {
        codeKind(factory, L"MV Patch Automator", 0, {});
        sub = add<CContainer>(L"Container");
        inside = add(L"Gain", sub);
        outside = add(L"Gain");
        moving = registered(inside, 0);
        staying = registered(outside, 0);
        // Polyphony may move when a target is named; the program and cable parameters below have
        // to stay in either case.
        polyphony = manager().GetHostGeneratedParameter(HC_POLYPHONY, true, root, L"");
        program = manager().GetHostGeneratedParameter(HC_PROGRAM, true, root, L"");
        cables = manager().GetHostGeneratedParameter(HC_PATCH_CABLES, true, nullptr, L"");
    }
    /// The sub-container gets a patch selector and with it programs of its own.
    CPatchManager& giveSubPrograms()
    {
        // The manager is fetched only once the selector is in the container and the container is
        // initialised.
        add(L"MV Patch Automator", sub);
        sub->Initialise(false);
        return *sub->my_patch_manager();
    }
    // Compares addresses, so a copy with the same handle does not count as the parameter itself.
    bool holds(CPatchManager& m, PatchParameter_base* p)
    {
        for (std::size_t i = 0; i < m.parameterCount(); ++i)
            if (m.parameterAt(i) == p)
                return true;
        return false;
    }

    CContainer* sub = nullptr;
    CUG* inside = nullptr;
    CUG* outside = nullptr;
    PatchParameter_base* moving = nullptr;
    PatchParameter_base* staying = nullptr;
    PatchParameter_base* polyphony = nullptr;
    PatchParameter_base* program = nullptr;
    PatchParameter_base* cables = nullptr;
};
} // namespace

TEST_F(TransferTest, WithoutATargetOnlyModuleParametersMoveAndTheyKeepTheirValues)
{
    CPatchManager& subManager = giveSubPrograms();
    const float value = 0.125f;
    // Program 9 is not the current one, so finding the value there later shows that the stored
    // programs move too.
    moving->SetValueRaw(FT_VALUE, &value, sizeof(value), 0, 9);
    const int32_t handle = moving->handle;

    manager().TransferPatchData(nullptr);
    EXPECT_TRUE(holds(subManager, moving));
    EXPECT_FALSE(holds(manager(), moving));
    EXPECT_EQ(moving->getPatchManager(), &subManager);
    EXPECT_EQ(moving->handle, handle);
    EXPECT_FLOAT_EQ(static_cast<float>(moving->GetValueReal(FT_VALUE, 0, 9)), 0.125f);
    // The lookup by module and id has to follow the move: the new manager finds the parameter and
    // the old one no longer does.
    EXPECT_EQ(subManager.GetParameter(inside, 0), moving);
    EXPECT_EQ(manager().GetParameter(inside, 0), nullptr);
    for (PatchParameter_base* p : {staying, polyphony, program, cables})
        EXPECT_TRUE(holds(manager(), p));
}

TEST_F(TransferTest, WithATargetHostControlsItLacksMoveButNeverTheHostKindsOrCables)
{
    CPatchManager& subManager = giveSubPrograms();
    manager().TransferPatchData(&subManager);
    EXPECT_TRUE(holds(subManager, polyphony));
    EXPECT_TRUE(holds(subManager, moving));
    for (PatchParameter_base* p : {staying, program, cables})
        EXPECT_TRUE(holds(manager(), p));

    // The first polyphony parameter has moved away, so this call makes a new one here. The second
    // transfer must leave it, since the target would otherwise hold two.
    PatchParameter_base* second = manager().GetHostGeneratedParameter(HC_POLYPHONY, true, root, L"");
    manager().TransferPatchData(&subManager);
    EXPECT_TRUE(holds(manager(), second)) << "the target has its own";
}
