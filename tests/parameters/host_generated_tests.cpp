/*
 * Checks how the manager makes, shares and removes the parameters behind host controls. Each
 * request gives a control, whether a missing parameter may be made, the container that asks and a
 * name, and the answer is a parameter or null. Some controls attach to the voice-control
 * container, here the root, and are shared by the containers below it. Others belong to the
 * container that asks and are removed once nothing refers to them.
 */
#include "patch_manager_fixture.h"


TEST_F(PatchManagerTest, HostControlsGetTheirNameRangeDefaultAndFlags)
{
    auto* sub = add<CContainer>(L"Container");
    PatchParameter_base* pitch = manager().GetHostGeneratedParameter(HC_VOICE_PITCH, true, sub, L"");
    ASSERT_NE(pitch, nullptr);
    EXPECT_EQ(pitch->owner(), static_cast<const CUG*>(root)) << "attached to the voice-control container";
    // The value differs by voice: 69 gives 5 and 81, twelve higher, gives 6, so one unit spans
    // twelve voices.
    EXPECT_FLOAT_EQ(static_cast<float>(pitch->GetValueReal(FT_VALUE, 69, -1)), 5.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(pitch->GetValueReal(FT_VALUE, 81, -1)), 6.0f);
    EXPECT_TRUE(pitch->isPolyphonic());
    EXPECT_TRUE(pitch->isPrivate());

    // Used as a peek: asking does not take the handle, so the next sequential one given to an
    // object has to be the same.
    const int32_t sequential = handles().GenerateUniqueHandleValue(true);
    PatchParameter_base* modified = manager().GetHostGeneratedParameter(HC_PROGRAM_MODIFIED, true, root, L"");
    EXPECT_EQ(modified->handle, sequential) << "not stateful: a low sequential handle";
    EXPECT_FALSE(modified->isStateful());

    // Asked again because the earlier value now belongs to the parameter just made.
    const int32_t nextSequential = handles().GenerateUniqueHandleValue(true);
    PatchParameter_base* polyphony = manager().GetHostGeneratedParameter(HC_POLYPHONY, true, sub, L"");
    EXPECT_NE(polyphony->handle, nextSequential) << "stateful: a pseudo-random handle";
    EXPECT_EQ(polyphony->getName(), L"Polyphony");
    EXPECT_EQ(polyphony->GetValueInt(FT_RANGE_MINIMUM), 1);
    EXPECT_EQ(polyphony->GetValueInt(FT_RANGE_MAXIMUM), 128);
    EXPECT_EQ(polyphony->GetValueInt(FT_DEFAULT), 6);
    EXPECT_EQ(polyphony->GetValueInt(FT_VALUE), 6);
    EXPECT_TRUE(polyphony->isStateful());
    // A second container gets the same object, since both lie under the same voice-control
    // container.
    auto* sibling = add<CContainer>(L"Container");
    EXPECT_EQ(manager().GetHostGeneratedParameter(HC_POLYPHONY, true, sibling, L""), polyphony)
        << "one per voice-control container";

    // This control takes its name from the caller, whereas polyphony was asked for with an empty
    // name and came back with its own.
    PatchParameter_base* depth = manager().GetHostGeneratedParameter(HC_USER_INT2, true, sub, L"Depth");
    EXPECT_EQ(depth->getName(), L"Depth");
    EXPECT_EQ(depth->GetValueInt(FT_RANGE_MINIMUM), 1);
    EXPECT_EQ(depth->GetValueInt(FT_RANGE_MAXIMUM), 100);
    EXPECT_EQ(depth->GetValueInt(FT_DEFAULT), 0);
    EXPECT_TRUE(depth->isStateful());

    PatchParameter_base* rootRate = manager().GetHostGeneratedParameter(HC_OVERSAMPLING_RATE, true, root, L"");
    PatchParameter_base* subRate = manager().GetHostGeneratedParameter(HC_OVERSAMPLING_RATE, true, sub, L"");
    // The rate belongs to the container that asks, so the root and its child hold one each, with
    // different choices.
    ASSERT_NE(rootRate, subRate);
    EXPECT_EQ(rootRate->GetValueString(FT_ENUM_LIST), L"N/A") << "the root has nothing to oversample against";
    EXPECT_EQ(subRate->GetValueString(FT_ENUM_LIST), L"Off=0,2x=2,4x=4,8x=8,16x=16,32x=32");

    // No container is passed, and the parameter is still made. Polyphony, in the next test, gives
    // null in that case.
    PatchParameter_base* cables = manager().GetHostGeneratedParameter(HC_PATCH_CABLES, true, nullptr, L"");
    EXPECT_EQ(cables->getName(), L"Patch Cables");
    EXPECT_FALSE(cables->ownIgnoreProgramChange()) << "cables follow programs";
}

TEST_F(PatchManagerTest, ControlsWithoutAParameterAreNeverMade)
{
    // Counted before the requests and compared after them, so a parameter that was made but not
    // returned would show up too.
    const std::size_t count = manager().parameterCount();
    for (int32_t id : {-1, 11, 13, 55, 56, 62, 63, 1000})
        EXPECT_EQ(manager().GetHostGeneratedParameter(static_cast<HostControls>(id), true, root, L"x"), nullptr) << id;
    // A valid control, but with creation switched off null comes back unless the parameter exists
    // already.
    EXPECT_EQ(manager().GetHostGeneratedParameter(HC_POLYPHONY, false, root, L""), nullptr);
    EXPECT_EQ(manager().GetHostGeneratedParameter(HC_POLYPHONY, true, nullptr, L""), nullptr)
        << "nothing to attach to";
    EXPECT_EQ(manager().parameterCount(), count);
}

TEST_F(PatchManagerTest, UnreferencedModuleOwnedControlsAreRemovedAndOthersStay)
{
    auto* sub = add<CContainer>(L"Container");
    PatchParameter_base* kept = manager().GetHostGeneratedParameter(HC_USER_INT0, true, sub, L"Kept");
    manager().GetHostGeneratedParameter(HC_USER_INT4, true, sub, L"Gone");
    manager().GetHostGeneratedParameter(HC_OVERSAMPLING_FILTER, true, sub, L"");
    PatchParameter_base* polyphony = manager().GetHostGeneratedParameter(HC_POLYPHONY, true, sub, L"");
    // Looked up with creation off, and the handle is copied now because the parameter will be gone
    // after the removal.
    const int32_t goneHandle = manager().GetHostGeneratedParameter(HC_USER_INT4, false, sub, L"")->handle;

    // The argument lists what is still referred to. HC_USER_INT4 and the filter are not in it and
    // go. Polyphony is not in it either but stays, as it belongs to the voice-control container.
    manager().RemoveUnreferencedModuleOwnedHostControls({kept});
    EXPECT_EQ(manager().GetHostGeneratedParameter(HC_USER_INT0, false, sub, L""), kept);
    EXPECT_EQ(manager().GetHostGeneratedParameter(HC_USER_INT4, false, sub, L""), nullptr);
    EXPECT_EQ(manager().GetHostGeneratedParameter(HC_OVERSAMPLING_FILTER, false, sub, L""), nullptr);
    EXPECT_EQ(manager().GetHostGeneratedParameter(HC_POLYPHONY, false, sub, L""), polyphony);
    // A removed parameter has to leave the handle table as well, or the table would lead to a dead
    // object.
    EXPECT_EQ(handles().HandleToObjectWithNull(goneHandle), nullptr);
}
