/*
 * Takes the patch manager of a real document through the life of a parameter: registration by
 * module and id, handle clashes, binding to modules, lookup, iteration, removal and the forwarding
 * of changes to observers. Handles come from the document's owner, which modules share, so a
 * parameter can clash with a module as well as with another parameter. RegisterParameter draws a
 * handle by itself, while SpyParameter objects are added with handles chosen by the test, as if
 * read from a file. Added parameters belong to the manager, and the tests keep raw pointers to
 * look at them.
 */
#include "patch_manager_fixture.h"

#include "parameters/PmParameterIterator.h"

TEST_F(PatchManagerTest, RegisteringTwiceReturnsTheSameParameterAndDrawsNoSecondHandle)
{
    CUG* gain = add(L"Gain");
    // The manager may already hold parameters once the module is in place, so the test compares
    // with this count instead of expecting one.
    const std::size_t before = manager().parameterCount();
    // Adding the module may have logged codes too; clearing them leaves only what the registration
    // causes.
    rootLog.codes.clear();

    PatchParameter_base* first = registered(gain, 3);
    ASSERT_NE(first, nullptr);
    EXPECT_GE(first->handle, 0);
    EXPECT_EQ(handles().HandleToObjectWithNull(first->handle), first);
    EXPECT_EQ(rootLog.count(CPatchManager::ParametersChangedCode), 1);

    // The module and id match the first registration and only the flags differ, so the existing
    // parameter is found and updated with its handle unchanged.
    parameter_description polyphonic = describeParameter(3, DT_FLOAT, L"", parameter_description::POLYPHONIC);
    EXPECT_EQ(manager().RegisterParameter(gain, &polyphonic), first);
    EXPECT_TRUE(first->isPolyphonic()) << "the flags are applied again";
    EXPECT_EQ(manager().parameterCount(), before + 1);
    EXPECT_EQ(rootLog.count(CPatchManager::ParametersChangedCode), 1) << "no second notification";
    const int32_t handle = first->handle;
    EXPECT_EQ(manager().GetParameter(handle), first);
    EXPECT_EQ(manager().GetParameter(gain, 3), first);
    EXPECT_EQ(manager().GetParameter(gain, -3), nullptr);

    parameter_description modes = describeParameter(4, DT_ENUM);
    modes.metaData = L"A,B";
    PatchParameter_base* mode = manager().RegisterParameter(gain, &modes);
    // The list is part of what a repeated registration refreshes. The parameter is still
    // identified by module and id alone.
    modes.metaData = L"X,Y,Z";
    EXPECT_EQ(manager().RegisterParameter(gain, &modes), mode);
    EXPECT_EQ(mode->GetValueString(FT_ENUM_LIST), L"X,Y,Z") << "a found parameter takes the new list";
    modes.metaData.clear();
    manager().RegisterParameter(gain, &modes);
    EXPECT_EQ(mode->GetValueString(FT_ENUM_LIST), L"X,Y,Z") << "an empty list changes nothing";
}

TEST_F(PatchManagerTest, UnRegisterOfAModuleRemovesAdjacentParametersAndFreesTheirHandles)
{
    CUG* a = add(L"Gain");
    CUG* b = add(L"Gain");
    // The order is b0, a0, a1, b1, which puts the two parameters of `a` next to each other. A
    // removal loop that stepped on after erasing a0 would skip a1.
    PatchParameter_base* b0 = registered(b, 0);
    registered(a, 0);
    PatchParameter_base* a1 = registered(a, 1);
    PatchParameter_base* b1 = registered(b, 1);
    // The handle is copied now because a1 must not be dereferenced once the manager has removed
    // it.
    const int32_t freed = a1->handle;

    // Id -1 selects all parameters of the module; any other id selects just the one.
    manager().UnRegister(a, -1);
    // Comparing the whole list also shows that the survivors keep their order.
    EXPECT_EQ(registry(), (std::vector<PatchParameter_base*>{b0, b1}));
    EXPECT_EQ(handles().HandleToObjectWithNull(freed), nullptr);
    EXPECT_EQ(manager().GetParameter(freed), nullptr) << "no index entry outlives its parameter";
    EXPECT_EQ(manager().GetParameter(a, 1), nullptr);
    EXPECT_EQ(manager().GetParameter(b1->handle), b1);
    manager().UnRegister(b, 7);
    EXPECT_EQ(manager().parameterCount(), 2u) << "no such parameter: nothing removed";
}

TEST_F(PatchManagerTest, AnAddedParameterKeepsAFreeHandleAndLosesATakenOne)
{
    CUG* gain = add(L"Gain");
    auto taken = std::make_unique<SpyParameter>(gain, 0);
    // The module already holds this handle in the document's owner, so the parameter has to be
    // given another. Handle 777 is free and is kept.
    taken->setHandle(gain->handle);
    auto free = std::make_unique<SpyParameter>(gain, 1);
    free->setHandle(777);
    // The raw pointers are taken before the moves empty the unique_ptrs.
    SpyParameter* t = taken.get();
    SpyParameter* f = free.get();
    manager().AddParameter(std::move(taken));
    manager().AddParameter(std::move(free));
    EXPECT_NE(t->handle, gain->handle);
    EXPECT_EQ(f->handle, 777);
    EXPECT_EQ(t->getPatchManager(), &manager());
}

TEST_F(PatchManagerTest, ModulePointersBindByHandleAndAnUnknownHandleLeavesNoModule)
{
    CUG* gain = add(L"Gain");
    // Both start without an owner, the state of a parameter whose module is not known yet.
    auto read = std::make_unique<SpyParameter>(nullptr, 4);
    auto orphan = std::make_unique<SpyParameter>(nullptr, 5);
    SpyParameter* r = read.get();
    SpyParameter* o = orphan.get();
    manager().AddParameter(std::move(read));
    manager().AddParameter(std::move(orphan));

    const std::map<int32_t, CUG*> modules{{gain->handle, gain}};
    // Each pair names a parameter and the handle of its module. The first handle is in the map and
    // is resolved to the module; 424242 is not, so that parameter stays without an owner.
    manager().InitModulePointers(modules, {{r, gain->handle}, {o, 424242}});
    EXPECT_EQ(r->owner(), gain);
    // Lookup by module and id works only after the binding, since the owner is half of that key.
    EXPECT_EQ(manager().GetParameter(gain, 4), r);
    EXPECT_EQ(o->owner(), nullptr);
    EXPECT_EQ(modules.size(), 1u);
}

TEST_F(PatchManagerTest, RegisteringHandlesSeparatesParametersThatShareOne)
{
    CUG* gain = add(L"Gain");
    auto a = std::make_unique<SpyParameter>(gain, 0);
    auto b = std::make_unique<SpyParameter>(gain, 1);
    auto c = std::make_unique<SpyParameter>(gain, 2);
    // Two different clashes are set up: `a` and `b` share 900 between them, while `c` uses the
    // handle of a module that is already registered.
    a->setHandle(900);
    b->setHandle(900);
    c->setHandle(gain->handle);
    const int32_t three = 3;
    const int32_t four = 4;
    // The plug-in numbers show which kind of clash makes a parameter lose its number.
    a->SetValueRaw(FT_VST_PARAMETER_NUMBER, &three, 4);
    c->SetValueRaw(FT_VST_PARAMETER_NUMBER, &four, 4);
    SpyParameter* pa = a.get();
    SpyParameter* pb = b.get();
    SpyParameter* pc = c.get();
    CPatchManager loose(nullptr); // as read from a file: no handles registered yet
    loose.AddParameter(std::move(a));
    loose.AddParameter(std::move(b));
    loose.AddParameter(std::move(c));

    loose.RegisterHandles(&handles(), true);
    // Among parameters that share a handle the last one keeps it: `a` moves to a new handle and
    // `b` stays at 900.
    EXPECT_NE(pa->handle, 900) << "it shares its handle with a later parameter";
    EXPECT_EQ(pb->handle, 900);
    EXPECT_NE(pc->handle, gain->handle) << "the module holds it";
    for (SpyParameter* p : {pa, pb, pc})
        EXPECT_EQ(handles().HandleToObjectWithNull(p->handle), p);
    // A clash between parameters costs only the handle, so `a` still has number 3. Only `c`, whose
    // handle belonged to a module, is reset to -1.
    EXPECT_EQ(pa->vstParameterNumber(), 3);
    EXPECT_EQ(pc->vstParameterNumber(), -1) << "a handle taken by another object loses the plug-in number";
    // The local manager and its parameters end with this test, but the document's handle owner
    // lives on, so the entries are taken out while the pointers are still valid.
    for (SpyParameter* p : {pa, pb, pc})
        handles().Unregister(p);
}

TEST_F(PatchManagerTest, ObserversMayLeaveWhileTheManagerWalksThem)
{
    // Removes itself, and optionally a second observer, from inside the callback, which changes
    // the list while the manager is walking it.
    struct Leaving : ObserverLog
    {
        CPatchManager* manager = nullptr;
        vorn::api::IParameterObserver* alsoRemove = nullptr;
        int32_t setParameter(int32_t handle, int32_t field, int32_t voice, int32_t size, const uint8_t* data) override
        {
            ObserverLog::setParameter(handle, field, voice, size, data);
            manager->UnRegisterGui2(this);
            if (alsoRemove)
                manager->UnRegisterGui2(alsoRemove);
            return 0;
        }
    };
    // This parameter is never added to the manager; the forwarding only needs its handle.
    SpyParameter parameter(nullptr, 0);
    parameter.setHandle(12);
    ObserverLog before, twice, removed, after;
    Leaving leaving;
    leaving.manager = &manager();
    leaving.alsoRemove = &removed;
    // The list type is spelled out because the pointers have different types and none could be
    // deduced. `leaving` is third and takes out itself and the fourth entry, so the second `twice`
    // and `after` move down two places. Each of them must still be reached exactly once.
    for (vorn::api::IParameterObserver* o :
         std::initializer_list<vorn::api::IParameterObserver*>{&before, &twice, &leaving, &removed, &twice, &after})
        manager().RegisterGui2(o);

    manager().OnParameterUpdate(&parameter, 0, 0, nullptr, 0);
    EXPECT_EQ(before.calls.size(), 1u);
    EXPECT_EQ(twice.calls.size(), 2u) << "a duplicate entry is called twice";
    EXPECT_EQ(leaving.calls.size(), 1u);
    EXPECT_TRUE(removed.calls.empty()) << "removed before its turn";
    EXPECT_EQ(after.calls.size(), 1u) << "the walk neither skips nor repeats";

    manager().UnRegisterGui2(&twice);
    manager().UnRegisterGui2(&leaving); // not registered any more: nothing happens
    manager().OnParameterUpdate(&parameter, 1, 0, nullptr, 0);
    // Two calls came from the first walk. With one of the two entries gone, the second walk adds
    // one more, making three.
    EXPECT_EQ(twice.calls.size(), 3u) << "one unregistration removes one entry";
    EXPECT_EQ(after.calls.back(), std::make_pair(12, 1));
    // The observers go before the fixture's manager does.
    for (vorn::api::IParameterObserver* o : std::initializer_list<vorn::api::IParameterObserver*>{&before, &twice, &after})
        manager().UnRegisterGui2(o);
}

TEST_F(PatchManagerTest, HandlesAndModuleIdsTranslateBothWays)
{
    auto* sub = add<CContainer>(L"Container");
    CUG* gain = add(L"Gain", sub);
    PatchParameter_base* level = registered(gain, 2);

    // The values 99 match neither expected result, so the checks prove that both outputs were
    // written.
    int32_t module = 99;
    int32_t id = 99;
    EXPECT_EQ(manager().getParameterHandle(gain->handle, 2), level->handle);
    EXPECT_EQ(manager().getParameterModuleAndParamId(level->handle, &module, &id), 0);
    EXPECT_EQ(std::make_pair(module, id), std::make_pair(gain->handle, 2));

    const std::size_t count = manager().parameterCount();
    // The module exists but has no parameter 5, so the answer is -1.
    EXPECT_EQ(manager().getParameterHandle(gain->handle, 5), -1);
    EXPECT_EQ(manager().parameterCount(), count) << "a module parameter is never made on request";

    // The request names the inner container, but the parameter is kept for the container that
    // controls its voices, here the root.
    PatchParameter_base* polyphony = manager().GetHostGeneratedParameter(HC_POLYPHONY, true, sub, L"");
    ASSERT_NE(polyphony, nullptr);
    EXPECT_EQ(manager().getParameterModuleAndParamId(polyphony->handle, &module, &id), 0);
    EXPECT_EQ(std::make_pair(module, id), std::make_pair(root->handle, -22)) << "its voice-control container";
    // Host controls travel as the bitwise complement of their number: 21 becomes -22. Complements
    // are always negative, so they cannot be mixed up with the non-negative ids of module
    // parameters, and applying ~ again restores the number.
    EXPECT_EQ(manager().getParameterHandle(root->handle, ~HC_POLYPHONY), polyphony->handle);

    const int32_t cables = manager().getParameterHandle(-1, ~HC_PATCH_CABLES);
    // Passing false asks only for an existing parameter, so a non-null answer proves that the
    // handle request above created it.
    PatchParameter_base* made = manager().GetHostGeneratedParameter(HC_PATCH_CABLES, false, nullptr, L"");
    ASSERT_NE(made, nullptr) << "made on first use";
    EXPECT_EQ(cables, made->handle);
    EXPECT_EQ(manager().getParameterModuleAndParamId(cables, &module, &id), 0);
    EXPECT_EQ(std::make_pair(module, id), std::make_pair(-1, -50));
    EXPECT_EQ(manager().getParameterHandle(-1, ~HC_PATCH_CABLES), cables);

    module = id = 7;
    EXPECT_EQ(manager().getParameterModuleAndParamId(31337, &module, &id), -1);
    EXPECT_EQ(std::make_pair(module, id), std::make_pair(7, 7)) << "outputs untouched";
    // Not every host control is made on request; this one is refused with -1.
    EXPECT_EQ(manager().getParameterHandle(-1, ~HC_SOSTENUTO_PEDAL), -1);
}

TEST_F(PatchManagerTest, IteratorVisitsTheParametersInsideAModuleOrContainerAtAnyDepth)
{
    auto* outer = add<CContainer>(L"Container");
    auto* inner = add<CContainer>(L"Container", outer);
    CUG* deep = add(L"Gain", inner);
    CUG* beside = add(L"Gain");
    // One parameter sits two containers deep and one directly under the root, so the iterator has
    // to tell nested modules from neighbouring ones.
    PatchParameter_base* d = registered(deep, 0);
    PatchParameter_base* b = registered(beside, 0);
    PatchParameter_base* cables = manager().GetHostGeneratedParameter(HC_PATCH_CABLES, true, nullptr, L"");

    const auto visit = [&](int32_t handle) {
        IGuiHostParameterIterator* it = nullptr;
        EXPECT_EQ(manager().GetParameterIterator(handle, &it), 0);
        std::vector<PatchParameter_base*> seen;
        bool done = false;
        // IsDone reports through its argument, so the comma expression first refreshes `done` and
        // then tests it.
        for (it->First(); it->IsDone(&done), !done; it->Next())
            seen.push_back(it->Current());
        // The caller owns one reference to the iterator; a count of zero shows that nothing else
        // still holds it.
        EXPECT_EQ(it->Release(), 0);
        return seen;
    };
    EXPECT_EQ(visit(outer->handle), std::vector<PatchParameter_base*>{d});
    EXPECT_EQ(visit(deep->handle), std::vector<PatchParameter_base*>{d});
    std::vector<PatchParameter_base*> all = visit(root->handle);
    // The root covers more parameters than this test creates, so membership is checked, not the
    // whole list.
    EXPECT_NE(std::find(all.begin(), all.end(), b), all.end());
    EXPECT_NE(std::find(all.begin(), all.end(), d), all.end());
    EXPECT_NE(std::find(all.begin(), all.end(), cables), all.end()) << "parameters without a module count too";
    // An unknown handle gives an iterator with nothing to visit; asking for it still returns 0.
    EXPECT_TRUE(visit(424242).empty());
}

TEST_F(PatchManagerTest, GuiQueueServiceRunsTheApplicationsQueueStepOnly)
{
    struct QueueApplication : RecordingApplication
    {
        int serviced = 0;
        void serviceQueues() override { ++serviced; }
    } queues;
    doc.setApplication(&queues);
    manager().serviceGuiQueue();
    EXPECT_EQ(queues.serviced, 1);
    EXPECT_EQ(queues.invalidations, 0);
    // The document outlives the local `queues`, so the fixture's application is put back before it
    // goes out of scope.
    doc.setApplication(&app);
}

TEST_F(PatchManagerTest, GuiWritesReachOnlyThisManagersParameters)
{
    CUG* gain = add(L"Gain");
    PatchParameter_base* level = registered(gain, 0);
    const float value = 0.25f;
    manager().setParameterValue(RawView(&value, sizeof(value)), level->handle, 0, 0);
    const RawView read = manager().getParameterValue(level->handle, 0, 0);
    // The size is asserted before the pointer is dereferenced, since an unknown parameter would
    // give an empty view.
    ASSERT_EQ(read.size(), sizeof(float));
    // 0.25 has an exact binary form, so comparing for equality is sound.
    EXPECT_EQ(*static_cast<const float*>(read.data()), 0.25f);
    EXPECT_TRUE(manager().getParameterValue(31337, 0, 0).empty());
    manager().setParameterValue(RawView(&value, sizeof(value)), 31337, 0, 0); // nothing to write: no effect

    ObserverLog observer;
    manager().initializeGui(&observer, level->handle, 0);
    // The observer hears of the requested field of this one parameter, once, although it was never
    // passed to RegisterGui2.
    EXPECT_EQ(observer.calls, (std::vector<std::pair<int32_t, int32_t>>{{level->handle, 0}}));
}
