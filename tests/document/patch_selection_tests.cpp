/*
 * Follows one parameter as patch selectors come and go around it. A container with a selector gets
 * its own patch manager, and parameters of the modules below it move there; when the selector is
 * deleted they move to the nearest container above that still has a manager, with the root as the
 * last resort. The tests compare pointers, handles and stored values, so a parameter that was
 * recreated instead of moved would be noticed. The same rules are then tried for loading, plug-in
 * export and pasting, and for host controls that have lost their last module.
 */
#include <gtest/gtest.h>

#include <tinyxml2.h>

#include "parameters/patch_manager_fixture.h"

namespace
{
// root > outer > inner > gain, where outer and inner may get patch selectors of their own.
class PatchSelection : public PatchManagerTest
{
protected:
    PatchSelection()
    {
        // selector() adds modules of this kind, so it has to be in the factory first.
        codeKind(factory, L"MV Patch Automator", 0, {});
        outer = add<CContainer>(L"Container");
        inner = add<CContainer>(L"Container", outer);
        gain = add(L"Gain", inner);
        level = registered(gain, 0, DT_FLOAT, L"Level");
    }
    CUG* selector(CContainer* into) { return add(L"MV Patch Automator", into); }
    bool holds(CPatchManager* m, PatchParameter_base* p)
    {
        // A container without a selector has no manager, so a null one simply holds nothing.
        // Parameters are compared by address, which makes a copy count as absent.
        for (std::size_t i = 0; m && i < m->parameterCount(); ++i)
            if (m->parameterAt(i) == p)
                return true;
        return false;
    }
    // Passes the float as raw bytes with its size, so the variable has to be a float to match the
    // parameter's DT_FLOAT.
    void setLevel(float value, int program) { level->SetValueRaw(FT_VALUE, &value, sizeof value, 0, program); }

    CContainer* outer = nullptr;
    CContainer* inner = nullptr;
    CUG* gain = nullptr;
    PatchParameter_base* level = nullptr;
};
} // namespace

TEST_F(PatchSelection, ASelectorGivesItsContainerProgramsAndTheParametersInsideFollow)
{
    NotificationLog outerLog;
    outer->RegisterObserver(&outerLog);
    // Stored before the selector exists, in a program other than 0, to see that the move takes the
    // values of the other programs along.
    setLevel(0.25f, 9);
    selector(inner);
    ASSERT_NE(inner->my_patch_manager(), nullptr);
    EXPECT_TRUE(holds(inner->my_patch_manager(), level));
    EXPECT_FALSE(holds(&manager(), level));
    EXPECT_FLOAT_EQ(static_cast<float>(level->GetValueReal(FT_VALUE, 0, 9)), 0.25f);
    EXPECT_EQ(outerLog.count(DocNotify::PinsChanged), 1);
    EXPECT_GE(outerLog.count(CPatchManager::ParametersChangedCode), 1);
    // The log is a local variable and dies before the container does.
    outer->UnRegisterObserver(&outerLog);
}

TEST_F(PatchSelection, RemovingTheOnlySelectorHandsTheParametersToTheNearestOwner)
{
    // With two selectors there are three possible owners. Deleting the inner one must hand the
    // parameter to outer, and checking the root too shows that no step was skipped.
    selector(outer);
    CUG* innerSelector = selector(inner);
    CPatchManager* outerManager = outer->my_patch_manager();
    ASSERT_TRUE(holds(inner->my_patch_manager(), level));
    setLevel(0.5f, 3);
    // Taken before the move. The handle must afterwards still lead to the same object, since other
    // code may refer to the parameter by it.
    const int32_t handle = level->handle;

    innerSelector->OnDelete();
    EXPECT_EQ(inner->my_patch_manager(), nullptr);
    EXPECT_TRUE(holds(outerManager, level)) << "the nearest owner, not the root";
    EXPECT_FALSE(holds(&manager(), level));
    EXPECT_EQ(level->handle, handle);
    EXPECT_EQ(doc.handleOwner()->HandleToObjectWithNull(handle), level);
    EXPECT_FLOAT_EQ(static_cast<float>(level->GetValueReal(FT_VALUE, 0, 3)), 0.5f);
}

TEST_F(PatchSelection, WithoutASelectorAboveTheContainerPlaysProgramZero)
{
    // The root itself may have a selector; its programs stay while it is there.
    CUG* rootSelector = selector(root);
    manager().SetProgram(5);
    CUG* innerSelector = selector(inner);
    // Uses a different number from the root's 5, so the 5 read after the deletion can come only
    // from the root and not from a leftover 7.
    inner->my_patch_manager()->SetProgram(7);

    innerSelector->OnDelete();
    EXPECT_EQ(inner->GetProgram(), 5) << "an ancestor still selects programs";

    // Now no selector is left above inner, and both the root and inner go back to program 0.
    rootSelector->OnDelete();
    EXPECT_EQ(manager().GetProgram(), 0);
    EXPECT_EQ(inner->GetProgram(), 0);
    EXPECT_NE(root->my_patch_manager(), nullptr) << "the root keeps its manager";
}

TEST_F(PatchSelection, AContainerThatStartsWithASelectorHasItsOwnManager)
{
    auto* made = dynamic_cast<CContainer*>(CreateDocObjectFor(L"Container"));
    ASSERT_NE(made, nullptr);
    CDocOb* automator = CreateDocObjectFor(L"MV Patch Automator");
    automator->parent = made;
    // Puts the selector into the child list by hand before anything is initialised, as in a
    // container that already has one when it is read. The parent pointers are set first for the
    // same reason.
    made->childList().push_back(automator);
    made->parent = root;
    automator->Initialise(false);
    made->Initialise(false);
    // Checked before the container joins the root, so the manager cannot be a result of adding it
    // there.
    EXPECT_NE(made->my_patch_manager(), nullptr);
    root->AddSorted(made);
}

TEST_F(PatchSelection, APluginExportGivesTheTopContainerProgramsAndTheHostControlsItLacks)
{
    // Made at the root first. holds() compares addresses, so finding it in the new manager means
    // that this very object was handed over.
    PatchParameter_base* polyphony = manager().GetHostGeneratedParameter(HC_POLYPHONY, true, root, L"");
    outer->OnSaveVST(1);
    CPatchManager* own = outer->my_patch_manager();
    ASSERT_NE(own, nullptr);
    EXPECT_TRUE(holds(own, level));
    EXPECT_TRUE(holds(own, polyphony));
    EXPECT_EQ(inner->my_patch_manager(), nullptr) << "only containers directly below the root";

    // A second export must not replace the manager, because the parameters are already in it.
    outer->OnSaveVST(1);
    EXPECT_EQ(outer->my_patch_manager(), own) << "the manager stays";
}

TEST_F(PatchManagerTest, HostControlsNoModuleUsesAnyMoreGoWhenItsLastModuleIsDeletedOrTheDesignSaved)
{
    factory.RegisterPluginsXml(R"(<PluginList><Plugin id="Rate Picker" name="Rate Picker"><GUI>
        <Pin name="Rate" datatype="enum" hostConnect="Oversampling/Rate"/></GUI></Plugin></PluginList>)");
    auto* sub = add<CContainer>(L"Container");
    CUG* picker = add(L"Rate Picker", sub);
    ASSERT_TRUE(CContainer::hasModuleOwnedHostControlPin(picker->moduleType));
    PatchParameter_base* rate = manager().GetHostGeneratedParameter(HC_OVERSAMPLING_RATE, true, sub, L"");
    // No module has a pin for this host control, whereas the one above is used by the picker. The
    // clean-up has to tell the two apart.
    manager().GetHostGeneratedParameter(HC_USER_INT1, true, sub, L"Unused");
    ASSERT_NE(rate, nullptr);

    root->RemoveOrphanedHostControls(); // what a save does first
    // The argument false looks without creating, so null really means that the parameter is gone.
    EXPECT_EQ(manager().GetHostGeneratedParameter(HC_OVERSAMPLING_RATE, false, sub, L""), rate);
    EXPECT_EQ(manager().GetHostGeneratedParameter(HC_USER_INT1, false, sub, L""), nullptr);

    picker->SetSelected(true, false);
    // Deletes the one module that uses the rate, and the host control goes with it without a
    // separate clean-up call.
    ASSERT_TRUE(sub->DeleteSelection());
    EXPECT_EQ(manager().GetHostGeneratedParameter(HC_OVERSAMPLING_RATE, false, sub, L""), nullptr);
}

TEST_F(PatchSelection, APastedSelectorGivesTheContainerItsProgramsAtOnceAsReadingTheDesignWould)
{
    CUG* copied = selector(outer);
    copied->SetSelected(true, true);
    ASSERT_TRUE(outer->OnEditCopy());
    // Copying alone changes nothing: the selector in outer gives inner no manager of its own.
    ASSERT_EQ(inner->my_patch_manager(), nullptr);
    inner->OnEditPaste({-1, -1}, kStructureView, nullptr);
    ASSERT_NE(inner->my_patch_manager(), nullptr);
    EXPECT_TRUE(holds(inner->my_patch_manager(), level));
    // The paste buffer is static, so the copied selector would otherwise be there for later tests.
    CContainer::PasteBuffer.Clear();
}
