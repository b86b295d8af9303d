/*
 * Checks how a properties view model keeps up with whichever object is shown: the patch manager
 * and container it follows, the layout texts, pin names and parameter text boxes, and when it asks
 * the panel for a rebuild. `show` sends the object through the application's notifier to the
 * model, and `panel.requests` counts the rebuilds asked for in return. That counter runs on
 * through a test, so the cases save it and compare differences. Several later cases free
 * containers and patch managers while the model follows them, so a stale registration would touch
 * freed memory.
 */
#include "properties_fixture.h"

#include "foundation/vorn_ids.h"

#include <functional>

using vorn::drawing::RectL;

TEST_F(PropertiesTest, FollowsTheShownObjectsPatchManagerAndContainer)
{
    CUG* a = add(L"Gain");
    CUG* b = add(L"Gain");

    show(a);
    EXPECT_EQ(panel.requests, 1);
    EXPECT_EQ(model.registeredPatchManager(), &manager());
    EXPECT_EQ(model.observedContainer(), root);

    show(a);
    EXPECT_EQ(panel.requests, 1) << "the same module again asks for nothing";

    // Cleared by hand, so finding it true below proves that showing `b` set it again.
    model.rebuildPending = false;
    show(b);
    EXPECT_EQ(panel.requests, 2);
    EXPECT_TRUE(model.rebuildPending);
    EXPECT_EQ(model.registeredPatchManager(), &manager());
    EXPECT_EQ(model.observedContainer(), root);

    // Still registered once: one field update reaches the binding once.
    PatchParameter_base* level = registered(b, 0, DT_INT);
    vorn_forms::StateRef<std::string> box;
    bindParameterToTextBox(level, FT_VALUE, box, model.bindings);
    int changes = 0;
    box.addObserver([&] { ++changes; });
    const int32_t seven = 7;
    level->SetValueRaw(FT_VALUE, &seven, 4);
    EXPECT_EQ(box.get(), "7");
    EXPECT_EQ(changes, 1);

    CLine2* line = wire(pinNamed(a, L"Out"), pinNamed(b, L"Signal"));
    // Read after the wire is made, because a new wire on the shown module `b` itself asks for a
    // rebuild and would be counted with the one for `show(line)`.
    const int before = panel.requests;
    show(line);
    EXPECT_EQ(panel.requests, before + 1);
    EXPECT_EQ(model.registeredPatchManager(), nullptr);
    EXPECT_EQ(model.observedContainer(), nullptr);
    EXPECT_FALSE(root->IsRegistered(&model));
}

TEST_F(PropertiesTest, LayoutTextsFollowTheShownPanelRectangle)
{
    auto* shown = add<CContainer>(L"Container");
    auto* other = add<CContainer>(L"Container");
    // The edges are left, top, right, bottom, while the texts give position and size: 110 - 10 =
    // 100 wide and 70 - 20 = 50 high.
    RectL r{10, 20, 110, 70};
    shown->setViewObRect(128, r);
    show(shown);
    EXPECT_EQ(layoutTexts(), (std::vector<std::string>{"10", "20", "100", "50"}));

    const int requests = panel.requests;
    // Negative corners: 15 - (-5) = 20 wide and 0 - (-30) = 30 high.
    RectL moved{-5, -30, 15, 0};
    shown->setViewObRect(128, moved);
    EXPECT_EQ(layoutTexts(), (std::vector<std::string>{"-5", "-30", "20", "30"}));
    EXPECT_EQ(panel.requests, requests) << "a moved rectangle is no rebuild";

    // The texts would read 1, 2, 2, 2 if the model took rectangles from a panel that is not shown.
    RectL elsewhere{1, 2, 3, 4};
    other->setViewObRect(128, elsewhere);
    EXPECT_EQ(layoutTexts(), (std::vector<std::string>{"-5", "-30", "20", "30"}));

    show(wire(pinNamed(add(L"Gain"), L"Out"), pinNamed(add(L"Gain"), L"Signal")));
    EXPECT_EQ(layoutTexts(), (std::vector<std::string>{"-5", "-30", "20", "30"})) << "a wire keeps the last texts";
}

TEST_F(PropertiesTest, OnlyWiresOnTheShownModuleAskForARebuild)
{
    CUG* shown = add(L"Gain");
    CUG* a = add(L"Gain");
    CUG* b = add(L"Gain");
    show(shown);
    const int requests = panel.requests;

    wire(pinNamed(a, L"Out"), pinNamed(b, L"Signal"));
    EXPECT_EQ(panel.requests, requests);

    CLine2* touching = wire(pinNamed(a, L"Out"), pinNamed(shown, L"Signal"));
    EXPECT_EQ(panel.requests, requests + 1);
    // Sent by hand for a wire that still exists: the notification is enough for another request
    // when the wire ends on the shown module.
    root->VO_Notify(18, touching);
    EXPECT_EQ(panel.requests, requests + 2);
}

TEST_F(PropertiesTest, PinRenameRefreshesOnlyPinsWithANameState)
{
    CUG* shown = add(L"Mixer");
    show(shown);
    IPlug* chan = pinNamed(shown, L"Chan");
    ASSERT_NE(chan, nullptr);
    // Indexing creates the state for this pin, and the refresh looks at pins with such an entry.
    // The size of 1 below shows that it adds none of its own.
    model.pinNames[chan].set("stale");
    model.refreshPinNameStates();
    EXPECT_EQ(model.pinNames[chan].get(), WStringToUtf8(chan->getName()));
    EXPECT_EQ(model.pinNames.size(), 1u);

    model.pinNames[chan].set("stale");
    // The same refresh, now reached through the container's notification instead of a direct call.
    root->VO_Notify(10, chan);
    EXPECT_EQ(model.pinNames[chan].get(), WStringToUtf8(chan->getName()));
}

TEST_F(PropertiesTest, FieldChangesReachOnlyTheirBinding)
{
    CUG* gain = add(L"Gain");
    show(gain);
    PatchParameter_base* level = registered(gain, 0, DT_INT, L"Level");
    vorn_forms::StateRef<std::string> value, name;
    bindParameterToTextBox(level, FT_VALUE, value, model.bindings);
    bindParameterToTextBox(level, FT_SHORT_NAME, name, model.bindings);
    // Binding fills the text box at once, before a change arrives.
    EXPECT_EQ(name.get(), "Level");

    const int32_t raw = 42;
    EXPECT_EQ(model.setParameter(level->handle, FT_VALUE, 0, 4, reinterpret_cast<const uint8_t*>(&raw)), 0);
    EXPECT_EQ(value.get(), "42");
    EXPECT_EQ(name.get(), "Level");
    EXPECT_EQ(model.setParameter(level->handle, FT_HINT, 0, 4, reinterpret_cast<const uint8_t*>(&raw)), 0)
        << "an unbound field is ignored";
    // No binding exists for this handle, and the answer is still 0: an unknown handle is no error.
    EXPECT_EQ(model.setParameter(level->handle + 1, FT_VALUE, 0, 4, reinterpret_cast<const uint8_t*>(&raw)), 0);

    // The key is handle * 2^32 plus the field as an unsigned 32-bit number: (1, 5) gives
    // 4294967301 and (-1, 5) gives -4294967291. With a signed field, (2, -1) would borrow from the
    // handle's half and collide with (1, 0xFFFFFFFF).
    EXPECT_EQ(handleField(1, 5), (int64_t{1} << 32) + 5);
    EXPECT_EQ(handleField(-1, 5), -(int64_t{1} << 32) + 5);
    EXPECT_EQ(handleField(2, -1), (int64_t{2} << 32) + 0xFFFFFFFFLL) << "the field is unsigned in the low half";
}

TEST_F(PropertiesTest, AnswersAsAParameterObserverAndCountsNoReferences)
{
    void* face = nullptr;
    EXPECT_EQ(model.queryInterface(&vorn::api::iid::IParameterObserver, &face), 0);
    EXPECT_EQ(face, static_cast<vorn::api::IParameterObserver*>(&model));
    EXPECT_EQ(model.queryInterface(&vorn::api::IUnknown::guid, &face), 0);
    // `face` still holds the pointer from the query before, so the null check below proves that a
    // refused query clears it.
    EXPECT_EQ(model.queryInterface(&vorn::api::IDialogHost::guid, &face), -2);
    EXPECT_EQ(face, nullptr);
    // The count stays at 1 both ways: the fixture holds the model as a plain member, so a release
    // must not delete it.
    EXPECT_EQ(model.addRef(), 1);
    EXPECT_EQ(model.release(), 1);
}

TEST_F(PropertiesTest, DeletingTheShownModulesContainerForgetsItAndItsPatchManager)
{
    auto* outer = new CContainer(factory.GetById(L"Container"));
    outer->Initialise(false);
    ASSERT_NE(outer->my_patch_manager(), nullptr);
    CDocOb* inner = CreateDocObjectFor(L"Gain");
    outer->addToContainer(inner);
    show(inner);
    ASSERT_EQ(model.registeredPatchManager(), outer->my_patch_manager());

    const int requests = panel.requests;
    // Frees the container, its patch manager and `inner` while the model still follows them, so it
    // has to let go during the deletion. One request covers all three losses.
    delete outer;
    EXPECT_EQ(model.observedContainer(), nullptr);
    EXPECT_EQ(model.registeredPatchManager(), nullptr);
    EXPECT_EQ(model.currentObject(), nullptr);
    EXPECT_EQ(panel.requests, requests + 1) << "the panel's editors point into the module";
    // The model's own destruction must not reach the freed patch manager (checked under ASan).
}

TEST_F(PropertiesTest, TheShownObjectTakenOutOfItsContainerIsShownNoLonger)
{
    // A cut or an undone paste removes modules without asking to show nothing first.
    CUG* shown = add(L"Gain");
    CUG* other = add(L"Gain");
    show(shown);
    const int requests = panel.requests;
    // `Remove` hands the object back and the caller deletes it. `other` goes first to show that
    // losing a sibling leaves the shown object in place.
    delete root->Remove(other);
    EXPECT_EQ(model.currentObject(), shown);
    delete root->Remove(shown);
    EXPECT_EQ(model.currentObject(), nullptr);
    EXPECT_EQ(model.observedContainer(), nullptr);
    EXPECT_EQ(model.registeredPatchManager(), nullptr);
    EXPECT_EQ(panel.requests, requests + 1);
}

TEST_F(PropertiesTest, APatchSelectorComingOrGoingMovesTheModelToTheManagerThatAnswersNow)
{
    codeKind(factory, L"MV Patch Automator", 0, {});
    auto* synth = add<CContainer>(L"Container");
    CUG* gain = add(L"Gain", synth);
    show(gain);
    ASSERT_EQ(model.registeredPatchManager(), &manager());

    const struct {
        const char* step;
        std::function<void()> run;
    } steps[] = {
        {"a selector gives the container its own manager", [&] { add(L"MV Patch Automator", synth); }},
        {"taking the selector out frees that manager", [&] { delete synth->Remove(synth->childList().front()); }},
    };
    // The second step removes what the first added. `gain` is read after both, so the front child
    // deleted there has to be the selector.
    for (const auto& step : steps) {
        SCOPED_TRACE(step.step);
        const int requests = panel.requests;
        step.run();
        EXPECT_EQ(model.registeredPatchManager(), gain->get_patch_manager());
        EXPECT_EQ(panel.requests, requests + 1);
    }
    EXPECT_EQ(model.registeredPatchManager(), &manager());
    show(nullptr);  // leaves the manager it follows, which must be alive (checked under ASan)
}

TEST_F(PropertiesTest, GoingAwayOfAnotherNotifierChangesNothing)
{
    CUG* gain = add(L"Gain");
    show(gain);
    {
        Notifier stranger;
        // The model hears `stranger` go out of scope and must not take it for the container it
        // follows.
        stranger.RegisterObserver(&model);
    }
    EXPECT_EQ(model.observedContainer(), root);
    EXPECT_EQ(model.currentObject(), gain);
}
