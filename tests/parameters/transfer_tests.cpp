#include "patch_manager_fixture.h"

#include "modules/PatchPoints.h"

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
        polyphony = manager().GetHostGeneratedParameter(HC_POLYPHONY, true, root, L"");
        program = manager().GetHostGeneratedParameter(HC_PROGRAM, true, root, L"");
        cables = manager().GetHostGeneratedParameter(HC_PATCH_CABLES, true, nullptr, L"");
    }
    /// The sub-container gets a patch selector and with it programs of its own.
    CPatchManager& giveSubPrograms()
    {
        add(L"MV Patch Automator", sub);
        sub->Initialise(false);
        return *sub->my_patch_manager();
    }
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
    moving->SetValueRaw(FT_VALUE, &value, sizeof(value), 0, 9);
    const int32_t handle = moving->handle;

    manager().TransferPatchData(nullptr);
    EXPECT_TRUE(holds(subManager, moving));
    EXPECT_FALSE(holds(manager(), moving));
    EXPECT_EQ(moving->getPatchManager(), &subManager);
    EXPECT_EQ(moving->handle, handle);
    EXPECT_FLOAT_EQ(static_cast<float>(moving->GetValueReal(FT_VALUE, 0, 9)), 0.125f);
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

    PatchParameter_base* second = manager().GetHostGeneratedParameter(HC_POLYPHONY, true, root, L"");
    manager().TransferPatchData(&subManager);
    EXPECT_TRUE(holds(manager(), second)) << "the target has its own";
}

TEST_F(TransferTest, CablesBetweenModulesServedElsewhereFollowThemProgramByProgram)
{
    CUG* insideToo = add(L"Gain", sub);
    const auto write = [](PatchParameter_base* p, std::vector<MV2::PatchCable> list, int32_t patch) {
        MV2::PatchCables cablesList;
        cablesList.cables = std::move(list);
        const std::string text = cablesList.Serialise();
        p->SetValueRaw(FT_VALUE, text.data(), static_cast<int32_t>(text.size()), 0, patch);
    };
    const MV2::PatchCable within{inside->handle, insideToo->handle, 1, 0, 3};
    const MV2::PatchCable across{outside->handle, inside->handle, 0, 1, 2};
    const MV2::PatchCable dangling{424242, outside->handle, 0, 0, 0};
    write(cables, {within, across}, 0);
    write(cables, {across, dangling}, 1);
    const RawView before = cables->GetValueImpl(FT_VALUE, 0, 1);
    const std::string programOne(static_cast<const char*>(before.data()), before.size());

    CPatchManager& subManager = giveSubPrograms();
    PatchParameter_base* theirs = subManager.GetHostGeneratedParameter(HC_PATCH_CABLES, true, nullptr, L"");
    manager().TransferPatchData(&subManager);

    EXPECT_TRUE(holds(manager(), cables)) << "the cables parameter itself never moves";
    EXPECT_EQ(MV2::PatchCables(theirs->GetValueImpl(FT_VALUE, 0, 0)).cables, std::vector<MV2::PatchCable>{within});
    EXPECT_EQ(MV2::PatchCables(cables->GetValueImpl(FT_VALUE, 0, 0)).cables, std::vector<MV2::PatchCable>{across});
    const RawView after = cables->GetValueImpl(FT_VALUE, 0, 1);
    EXPECT_EQ(std::string(static_cast<const char*>(after.data()), after.size()), programOne)
        << "nothing moved in program 1: its text stays byte for byte, the dangling cable too";
}
