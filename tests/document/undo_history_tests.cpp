#include <string>
#include <vector>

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
        CUG* module = add(L"Gain", main());
        history().DoCheckpoint(description);
        return module->handle;
    }
    std::size_t modules() { return main()->childList().size(); }
};
} // namespace

TEST_F(UndoHistory, AfterALoadOnlyTheLoadedStateIsKept)
{
    editing.ClearHistory();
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
    EXPECT_EQ(entries(), (std::vector<std::wstring>{L"Loaded Document", L"Delete", L"Connect"}));
    EXPECT_FALSE(history().CanRedo());
}

TEST_F(UndoHistory, AFastEntryWithoutAnUndoFunctionOnlyMovesThePosition)
{
    editing.ClearHistory();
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
    editing.ClearHistory();
    EXPECT_TRUE(history().history().empty());
    EXPECT_FALSE(history().CanUndo());
    EXPECT_FALSE(history().CanRedo());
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
            if (code == 22)
                heard->push_back(static_cast<const wchar_t*>(data));
        }
    } listener;
    listener.heard = &heard;
    editing.RegisterObserver(&listener);

    history().DoCheckpoint(L"Delete");
    EXPECT_EQ(heard, (std::vector<std::wstring>{L"UndoEnabled", L"RedoEnabled", L"UndoDescription"}));
    heard.clear();
    history().Undo();
    EXPECT_EQ(heard, (std::vector<std::wstring>{L"UndoEnabled", L"RedoEnabled", L"UndoDescription",
                                                L"RedoDescription"}));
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
    doc.SelectedViewHandle = innerHandle;
    doc.SelectedViewType = kPanelView;
    editing.ClearHistory();
    EXPECT_EQ(history().current()->viewHandle, innerHandle);
    addRecorded(L"Insert Module");
    editing.openedViews.clear();

    history().Undo();
    ASSERT_FALSE(editing.openedViews.empty());
    EXPECT_EQ(editing.openedViews.back().first, object(innerHandle));
    EXPECT_EQ(editing.openedViews.back().second, kPanelView);
}
