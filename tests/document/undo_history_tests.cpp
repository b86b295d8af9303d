/*
 * Checks the undo history, a position in a row of entries that begins with the loaded state. A
 * checkpoint given only a name makes a full entry with a snapshot of the design; one that also
 * takes functions makes a fast entry that can revert and re-apply itself. Undo and redo move the
 * position and bring back the design that belongs to it. Reloading a snapshot rebuilds the
 * objects, so handles are kept across it and looked up again, not pointers. Calling ClearHistory
 * after the setup makes the design built so far the loaded state.
 */
#include <string>
#include <vector>

#include "document/plug4.h"

#include "editing_fixture.h"

namespace
{
class UndoHistory : public EditingTest
{
protected:
    CommandMgr& history() { return editing.history; }

    /// A module added to the root and recorded by a full checkpoint of that name; returns its handle.
    int32_t addRecorded(const wchar_t* description)
    {
        // The root is fetched anew on each call, since a restore replaces it along with its
        // children.
        CUG* module = add(L"Gain", main());
        history().DoCheckpoint(description);
        return module->handle;
    }
    // Counts the direct children of the root, so a wire would be counted as well.
    std::size_t modules() { return main()->childList().size(); }
    /// The design as its project file reads.
    std::string text() { return ProjectSnapshot(doc).text(); }
    /// A fast step: the pin's value set and recorded, reverted and re-applied by handle.
    void setValue(CUG* module, const wchar_t* pin, const std::wstring& value)
    {
        // This has to run while the pin still holds its old value: undoing the step is expected to
        // give back the design just before it, unrecorded edits included.
        history().BeginFastEdit();
        const std::wstring was = pinNamed(module, pin)->GetDefault();
        pinNamed(module, pin)->SetDefault(value);
        const int32_t handle = module->handle;
        const std::wstring name = pin;
        // Makes the step function for one value. Handle and pin name are captured by value because
        // the history keeps the function after this call returns, and the module may have been
        // rebuilt by then. If the handle no longer finds a module, the function does nothing.
        const auto write = [handle, name](std::wstring v) {
            return [handle, name, v](CMorvalentDocBase* d) {
                if (auto* m = dynamic_cast<CUG*>(d->handleOwner()->HandleToObjectWithNull(handle)))
                    m->GetPlug(name)->SetDefault(v);
            };
        };
        history().DoCheckpoint(L"Set Value", write(was), write(value));
    }
};
} // namespace

TEST_F(UndoHistory, AfterALoadOnlyTheLoadedStateIsKept)
{
    editing.ClearHistory();
    // Clearing leaves one entry, not none, as the first undo needs a state to return to. With
    // nothing older or newer, both menu texts lose their step name.
    EXPECT_EQ(entries(), std::vector<std::wstring>{L"Loaded Document"});
    EXPECT_FALSE(history().CanUndo());
    EXPECT_FALSE(history().CanRedo());
    EXPECT_EQ(history().undoText, L"Undo");
    EXPECT_EQ(history().redoText, L"Redo");
}

TEST_F(UndoHistory, AFullUndoReloadsTheOlderSnapshotWithItsHandlesAndRedoReturns)
{
    const int32_t kept = add(L"Gain")->handle;
    CUG* doomed = add(L"Gain");
    const int32_t doomedHandle = doomed->handle;
    // Cleared while both modules exist, so the loaded snapshot holds the one about to be deleted.
    editing.ClearHistory();
    doomed->OnDelete();
    history().DoCheckpoint(L"Delete");
    EXPECT_EQ(history().undoText, L"Undo Delete");
    doc.SetModified(false);

    history().Undo();
    ASSERT_NE(object(doomedHandle), nullptr);
    EXPECT_NE(object(kept), nullptr);
    EXPECT_EQ(modules(), 2u);
    EXPECT_EQ(history().current()->description, L"Loaded Document");
    EXPECT_EQ(history().undoText, L"Undo");
    EXPECT_EQ(history().redoText, L"Redo Delete");
    EXPECT_TRUE(doc.IsModified()) << "an undone design differs from its file";
    EXPECT_FALSE(editing.openedViews.empty()) << "the root's structure view reopens";

    history().Redo();
    EXPECT_EQ(object(doomedHandle), nullptr);
    EXPECT_NE(object(kept), nullptr);
    EXPECT_EQ(history().redoText, L"Redo");
}

TEST_F(UndoHistory, UndoOfAFullEntryRebuildsFromTheLastFullOneAndReplaysTheFastOnesAfterIt)
{
    editing.ClearHistory();
    // The names are mere labels here: this entry records an added module, just as the one called
    // Paste does.
    const int32_t deleted = addRecorded(L"Delete");
    int dragsApplied = 0;
    int dragsUndone = 0;
    history().DoCheckpoint(L"Drag", [&](CMorvalentDocBase*) { ++dragsUndone; },
                           [&](CMorvalentDocBase* d) {
                               ++dragsApplied;
                               // Found by handle: the restore rebuilt every object.
                               EXPECT_NE(d->handleOwner()->HandleToObjectWithNull(deleted), nullptr);
                           });
    const int32_t pasted = addRecorded(L"Paste");

    history().Undo();
    // Undoing Paste lands on Drag, a fast entry without a snapshot. The design is therefore
    // reloaded from Delete, the last full entry, and Drag's redo function runs once on top; its
    // undo function has no part in this.
    EXPECT_EQ(dragsApplied, 1);
    EXPECT_EQ(dragsUndone, 0);
    EXPECT_EQ(object(pasted), nullptr);
    EXPECT_NE(object(deleted), nullptr);
    EXPECT_EQ(history().current()->description, L"Drag");

    // A fast entry reverts itself: no snapshot is reloaded.
    CContainer* before = main();
    history().Undo();
    EXPECT_EQ(dragsUndone, 1);
    EXPECT_EQ(main(), before);
    EXPECT_EQ(history().current()->description, L"Delete");

    history().DoCheckpoint(L"Connect", nullptr, [](CMorvalentDocBase*) {});
    // Recording from the middle of the history drops the entries ahead of the position, here Drag
    // and Paste, which leaves nothing to redo.
    EXPECT_EQ(entries(), (std::vector<std::wstring>{L"Loaded Document", L"Delete", L"Connect"}));
    EXPECT_FALSE(history().CanRedo());
}

TEST_F(UndoHistory, AFastEntryWithoutAnUndoFunctionOnlyMovesThePosition)
{
    editing.ClearHistory();
    // A null undo function is accepted: the entry can still be stepped over in both directions.
    history().DoCheckpoint(L"Insert Module", nullptr, [](CMorvalentDocBase*) {});
    history().Undo();
    EXPECT_EQ(history().current()->description, L"Loaded Document");
    EXPECT_EQ(history().redoText, L"Redo Insert Module");
}

TEST_F(UndoHistory, TheHistoryIsTrimmedDownToTheFirstFullEntryBeyondTheFortyNewest)
{
    struct Case
    {
        const char* name;
        int recorded;
        bool full;
        std::size_t left;
    };
    // With the loaded state there are 46 full entries: the 40 newest stay, plus the nearest full
    // one before them, which makes 41. In the second case only the loaded state among the 61 is
    // full, so nothing is cut, or the fast entries would lose the snapshot they are replayed on.
    for (const Case& c : {Case{"45 full", 45, true, 41}, Case{"60 fast", 60, false, 61}})
    {
        editing.ClearHistory();
        for (int i = 0; i < c.recorded; ++i)
        {
            if (c.full)
                history().DoCheckpoint(L"Edit");
            else
                history().DoCheckpoint(L"Drag", nullptr, [](CMorvalentDocBase*) {});
        }
        EXPECT_EQ(history().history().size(), c.left) << c.name;
        EXPECT_FALSE(history().history().front()->canUndo()) << c.name << ": the oldest entry is a full one";
        EXPECT_EQ(history().current(), history().history().back().get()) << c.name;
    }
}

TEST_F(UndoHistory, WithUndoOffNothingIsRecordedAndTurningItOnRecordsTheLoadedState)
{
    editing.ClearHistory();
    history().setUndoEnabled(false);
    EXPECT_TRUE(history().history().empty());
    history().DoCheckpoint(L"Delete");
    history().DoCheckpoint(L"Drag", nullptr, [](CMorvalentDocBase*) {});
    // While undo is off, clearing does not add the loaded state either.
    editing.ClearHistory();
    EXPECT_TRUE(history().history().empty());
    EXPECT_FALSE(history().CanUndo());
    EXPECT_FALSE(history().CanRedo());
    // With no entry at all, undo has to return without doing anything.
    history().Undo();

    history().setUndoEnabled(true);
    EXPECT_EQ(entries(), std::vector<std::wstring>{L"Loaded Document"});
}

TEST_F(UndoHistory, MenuObserversHearBothStatesThenTheTextsThatChanged)
{
    editing.ClearHistory();
    std::vector<std::wstring> heard;
    struct Listener : Notifiable
    {
        std::vector<std::wstring>* heard;
        void OnNotify(Notifier*, int32_t code, void* data) override
        {
            // The data is read as a wide string for this code only, so the check must come before
            // the cast.
            if (code == 22)
                heard->push_back(static_cast<const wchar_t*>(data));
        }
    } listener;
    listener.heard = &heard;
    editing.RegisterObserver(&listener);

    history().DoCheckpoint(L"Delete");
    // Both states are announced even where they stay the same, but a text only when it differs:
    // the redo text is still the bare Redo here. The undo below changes both, from Undo Delete to
    // Undo and from Redo to Redo Delete.
    EXPECT_EQ(heard, (std::vector<std::wstring>{L"UndoEnabled", L"RedoEnabled", L"UndoDescription"}));
    heard.clear();
    history().Undo();
    EXPECT_EQ(heard, (std::vector<std::wstring>{L"UndoEnabled", L"RedoEnabled", L"UndoDescription",
                                                L"RedoDescription"}));
    // The listener is a local of this test, so it must be taken off before it goes out of scope.
    editing.UnRegisterObserver(&listener);
}

TEST_F(UndoHistory, TheDocumentClearsTheHistoryWhenANewDesignIsMade)
{
    history().DoCheckpoint(L"Delete");
    history().DoCheckpoint(L"Delete");
    doc.OnNewDocument();
    EXPECT_EQ(entries(), std::vector<std::wstring>{L"Loaded Document"});
}

TEST_F(UndoHistory, TheRecordedViewIsReopenedOnRestore)
{
    auto* inner = add<CContainer>(L"Container");
    const int32_t innerHandle = inner->handle;
    // The selected view is stored with an entry when it is recorded, so it has to be set before
    // the history is cleared.
    doc.SelectedViewHandle = innerHandle;
    doc.SelectedViewType = kPanelView;
    editing.ClearHistory();
    EXPECT_EQ(history().current()->viewHandle, innerHandle);
    addRecorded(L"Insert Module");
    editing.openedViews.clear();

    history().Undo();
    ASSERT_FALSE(editing.openedViews.empty());
    // The container was rebuilt by the undo, so it is looked up by handle; the pointer in inner
    // belongs to the replaced design.
    EXPECT_EQ(editing.openedViews.back().first, object(innerHandle));
    EXPECT_EQ(editing.openedViews.back().second, kPanelView);
}

TEST_F(UndoHistory, UndoOfAFullStepGivesBackTheDesignJustBeforeItWithTheEditsThatRecordedNothing)
{
    CUG* kept = add(L"Gain");
    CUG* doomed = add(L"Gain");
    editing.ClearHistory();
    // The rename makes no entry, so the loaded snapshot still has the old name. Reloading that one
    // to undo the delete would lose the rename.
    kept->SetName(L"Renamed");
    const std::string before = text();
    doomed->SetSelected(true, true);
    main()->OnEditDelete();
    const std::string after = text();
    doc.vst_product = L"Changed later";
    doc.SetModified(true);
    const int invalidated = editing.invalidations;

    history().Undo();
    EXPECT_EQ(text(), before) << "the rename recorded nothing and stays; the later change goes";
    EXPECT_GT(editing.invalidations, invalidated) << "a restored design is a new engine graph";
    history().Redo();
    // Redo gives the design as it stood right after the delete, so the later product change does
    // not come back.
    EXPECT_EQ(text(), after);
    history().Undo();
    EXPECT_EQ(text(), before);
}

TEST_F(UndoHistory, FastStepsAroundAnEditThatRecordedNothingGiveBackExactlyTheirOwnStates)
{
    CUG* first = add(L"Gain");
    CUG* second = add(L"Gain");
    editing.ClearHistory();
    const std::string start = text();
    setValue(first, L"Level", L"0.25");
    const std::string afterFirst = text();
    second->SetName(L"Between");
    const std::string beforeSecond = text();
    setValue(second, L"Level", L"0.75");
    const std::string afterSecond = text();
    first->SetName(L"After both");

    // The value functions alone would not produce these texts: undoing the first step must also
    // drop the name Between, and redoing the second must bring it back. The name After both is in
    // none of them, so the first undo has to discard it. The strings are held by reference and
    // must outlive the table.
    const struct
    {
        const char* step;
        bool undo;
        const std::string& expected;
    } steps[] = {{"undo of the second", true, beforeSecond},
                 {"undo of the first", true, start},
                 {"redo of the first", false, afterFirst},
                 {"redo of the second", false, afterSecond},
                 {"undo of the second again", true, beforeSecond}};
    for (const auto& step : steps)
    {
        if (step.undo)
            history().Undo();
        else
            history().Redo();
        EXPECT_EQ(text(), step.expected) << step.step;
    }
}

TEST_F(UndoHistory, AFullStepStraightAfterAnotherKeepsNoSecondCopyOfTheStateBetween)
{
    CUG* a = add(L"Gain");
    CUG* b = add(L"Gain");
    editing.ClearHistory();
    const auto deleteOne = [&](CUG* module) {
        module->SetSelected(true, true);
        main()->OnEditDelete();
    };
    deleteOne(a);
    const std::size_t twoSnapshots = history().snapshotBytes();
    deleteOne(b);
    const auto* firstDelete = dynamic_cast<const CheckpointFullSerialise*>(history().history()[1].get());
    ASSERT_NE(firstDelete, nullptr);
    // This compares addresses, not contents: the state before the second delete is the very
    // snapshot taken after the first. The total therefore grows by one snapshot, not two.
    EXPECT_EQ(history().history()[2]->before, firstDelete->snapshot);
    const auto* secondDelete = dynamic_cast<const CheckpointFullSerialise*>(history().history()[2].get());
    EXPECT_EQ(history().snapshotBytes(), twoSnapshots + secondDelete->snapshot->size());
}
