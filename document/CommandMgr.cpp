/*
 * Keeps the undo history as a row of entries, each standing for the document state its edit left,
 * with current_ naming the one the document is at. An edit is bracketed: a Begin call notes the
 * state before it, and DoCheckpoint afterwards drops the redo tail and appends the entry. Full
 * entries hold a whole snapshot, fast ones a pair of functions that are valid only from the right
 * starting state. After each step leave() stores the document's change count, so that a later step
 * can tell whether something changed outside the history and a snapshot or a rebuild is needed.
 */
#include "document/CommandMgr.h"

#include "document/DocOb.h"
#include "document/DocumentApplication.h"
#include "document/MorvalentDoc.h"
#include "document/checkpoint.h"

#include <algorithm>

namespace
{
constexpr int kMenuStateChanged = 22;
} // namespace

CommandMgr::CommandMgr(DocumentApplication* application) : application_(application) {}

CommandMgr::~CommandMgr() = default;

CMorvalentDocBase* CommandMgr::document() const
{
    return application_ ? application_->currentDocument() : nullptr;
}

void CommandMgr::setUndoEnabled(bool enabled)
{
    enabled_ = enabled;
    // Enabling with no document open empties the history without a first entry, since there is no
    // state to snapshot. In the other cases ClearHistory does the work.
    if (!enabled_ || document())
    {
        ClearHistory();
        return;
    }
    history_.clear();
    current_ = 0;
    atNextBefore_ = false;
    pendingBefore_.reset();
    left_ = false;
    UpdateMenu();
}

const Checkpoint* CommandMgr::current() const
{
    return history_.empty() ? nullptr : history_[current_].get();
}

bool CommandMgr::CanUndo() const
{
    // Entry 0 is the state the history starts from, so there is nothing before it to go back to.
    return enabled_ && !history_.empty() && current_ > 0;
}

bool CommandMgr::CanRedo() const
{
    // Written as current_ + 1 because size() is unsigned and subtracting from it could wrap.
    return enabled_ && !history_.empty() && current_ + 1 < history_.size();
}

bool CommandMgr::unchanged() const
{
    const CMorvalentDocBase* doc = document();
    // True only while the document still has the change count noted by the last leave().
    return left_ && doc && doc->changeCount() == leftChanges_;
}

void CommandMgr::leave()
{
    const CMorvalentDocBase* doc = document();
    left_ = doc != nullptr;
    leftChanges_ = doc ? doc->changeCount() : 0;
}

std::shared_ptr<const ProjectSnapshot> CommandMgr::leftSnapshot() const
{
    if (history_.empty() || !unchanged())
        return nullptr;
    // The flag is set only by Undo, which has just stepped back, so an entry at current_ + 1
    // exists; dropRedoTail clears the flag along with the tail.
    if (atNextBefore_)
        return history_[current_ + 1]->before;
    if (auto* full = dynamic_cast<const CheckpointFullSerialise*>(history_[current_].get()))
        return full->snapshot;
    return nullptr;
}

// Brings the document to the state before or after an entry by way of a kept snapshot. fromAfter
// says which side of start is being looked at. With entry 0 full and 1 and 2 fast without a
// before, rebuild(2, false) walks back to 0, restores it and replays 1; with after set it replays
// 2 as well.
void CommandMgr::rebuild(std::size_t index, bool after)
{
    CMorvalentDocBase* doc = document();
    if (!doc)
        return;
    // Back to the nearest state that is kept whole: a full entry's own, or the state an edit began from.
    std::size_t start = index;
    bool fromAfter = after;
    for (;;)
    {
        if (fromAfter)
        {
            if (!history_[start]->canUndo())
                break;
            fromAfter = false;
        }
        else
        {
            if (history_[start]->before)
                break;
            // The trim keeps a full entry oldest, so this ends there unless the history was built without it.
            if (start == 0)
                return;
            --start;
            fromAfter = true;
        }
    }
    if (fromAfter)
        history_[start]->Redo(doc);
    else
        history_[start]->before->restore(*doc);
    // Then forward: between the two, every state is the one the entry before it left.
    for (std::size_t i = fromAfter ? start + 1 : start; i < index + (after ? 1 : 0); ++i)
        history_[i]->Redo(doc);
}

void CommandMgr::Undo()
{
    if (!CanUndo())
        return;
    pendingBefore_.reset();
    CMorvalentDocBase* doc = document();
    Checkpoint* entry = history_[current_].get();
    // The entry's own undo function is right only on exactly the state the entry left. Otherwise
    // the snapshot from before the edit is restored, and without one the state is rebuilt.
    if (entry->canUndo() && unchanged() && !atNextBefore_)
        entry->Undo(doc);
    else if (entry->before && doc)
        entry->before->restore(*doc);
    else
        rebuild(current_, false);
    --current_;
    // That before state can differ from what the now current entry left, if the document was
    // changed between the two without a checkpoint.
    atNextBefore_ = entry->before != nullptr;
    leave();
    UpdateMenu();
}

void CommandMgr::Redo()
{
    if (!CanRedo())
        return;
    pendingBefore_.reset();
    Checkpoint* entry = history_[current_ + 1].get();
    // A fast entry may be replayed only from where its edit began: its before state if it has one,
    // else the state of the current entry. A full entry needs no such start.
    const bool atItsStart = unchanged() && (atNextBefore_ || !entry->before);
    if (!entry->canUndo() || atItsStart)
        entry->Redo(document());
    else
        rebuild(current_ + 1, true);
    ++current_;
    atNextBefore_ = false;
    leave();
    UpdateMenu();
}

void CommandMgr::dropRedoTail()
{
    // With five entries and current_ at 2, entries 3 and 4 go. An empty history is skipped,
    // because resizing it to 1 would add a null entry.
    if (!history_.empty())
        history_.resize(current_ + 1);
    atNextBefore_ = false;
}

void CommandMgr::add(std::unique_ptr<Checkpoint> entry)
{
    entry->before = std::move(pendingBefore_);
    pendingBefore_.reset();
    history_.push_back(std::move(entry));
    onNewCheckpoint();
}

void CommandMgr::BeginFullEdit()
{
    CMorvalentDocBase* doc = document();
    if (!enabled_ || !doc)
        return;
    // Shares the snapshot the history already holds if the document still matches it, and takes a
    // new one only otherwise.
    pendingBefore_ = leftSnapshot();
    if (!pendingBefore_)
        pendingBefore_ = std::make_shared<const ProjectSnapshot>(*doc);
}

void CommandMgr::BeginFastEdit()
{
    // Unchanged since the current entry: its own state is where the edit starts, and Undo finds it.
    if (unchanged() && !atNextBefore_)
        pendingBefore_.reset();
    else
        BeginFullEdit();
}

void CommandMgr::DoCheckpoint(const std::wstring& description)
{
    if (!enabled_)
        return;
    dropRedoTail();
    // The snapshot is taken now, so this must be called after the edit is complete.
    add(std::make_unique<CheckpointFullSerialise>(description, document()));
}

void CommandMgr::DoCheckpoint(const std::wstring& description, std::function<void(CMorvalentDocBase*)> undo,
                              std::function<void(CMorvalentDocBase*)> redo)
{
    if (!enabled_)
        return;
    dropRedoTail();
    add(std::make_unique<CheckpointFast>(description, std::move(undo), std::move(redo)));
}

std::size_t CommandMgr::snapshotBytes() const
{
    std::vector<const ProjectSnapshot*> counted;
    std::size_t bytes = 0;
    const auto count = [&](const ProjectSnapshot* snapshot) {
        // Neighbouring entries can share one snapshot, so each is counted once, by its address.
        if (!snapshot || std::find(counted.begin(), counted.end(), snapshot) != counted.end())
            return;
        counted.push_back(snapshot);
        bytes += snapshot->size();
    };
    for (const auto& entry : history_)
    {
        count(entry->before.get());
        if (auto* full = dynamic_cast<const CheckpointFullSerialise*>(entry.get()))
            count(full->snapshot.get());
    }
    return bytes;
}

void CommandMgr::onNewCheckpoint()
{
    Checkpoint* newest = history_.back().get();
    if (CMorvalentDocBase* doc = document())
    {
        newest->viewHandle = doc->SelectedViewHandle;
        newest->viewType = doc->SelectedViewType;
    }
    current_ = history_.size() - 1;

    if (history_.size() > kKeptEntries)
    {
        // From the 41st newest toward older ones, keep up to the first full entry; it is the base of the rest.
        std::size_t i = history_.size() - kKeptEntries;
        // With 45 entries and 40 kept, the search starts at index 4. If that one is full, 0 to 3
        // are erased and 41 remain; if the nearest full one is at 2, 43 remain. Fast entries
        // cannot be rebuilt without such a base.
        while (i-- > 0)
        {
            if (!history_[i]->canUndo())
            {
                history_.erase(history_.begin(), history_.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        }
        current_ = history_.size() - 1;
    }
    leave();
    UpdateMenu();
}

void CommandMgr::OnMenuCommand(CDocOb* object, int viewType, int x, int y, unsigned int id,
                               const std::wstring& description)
{
    // An empty description means that the command runs without leaving an undo entry.
    if (!description.empty())
        BeginFullEdit();
    if (object)
        object->OnMenuCommand(viewType, id, PointL{x, y});
    if (!description.empty())
        DoCheckpoint(description);
}

void CommandMgr::OnCommand(CDocOb* object, unsigned int id, const std::wstring& description)
{
    OnMenuCommand(object, kStructureView, -1, -1, id, description);
}

void CommandMgr::ClearHistory()
{
    history_.clear();
    current_ = 0;
    atNextBefore_ = false;
    pendingBefore_.reset();
    DoCheckpoint(L"Loaded Document");
    // With undo enabled DoCheckpoint has already refreshed the menu; when disabled it returns at
    // once, so the refresh is made here.
    if (!enabled_)
        UpdateMenu();
}

void CommandMgr::notifyAll(const wchar_t* what)
{
    if (application_)
        application_->VO_Notify(kMenuStateChanged, const_cast<wchar_t*>(what));
}

void CommandMgr::UpdateMenu()
{
    // Both texts are final before the first notice goes out, so a listener reads the new ones. The
    // enabled notices are sent every time, the description notices only when a text differs.
    const std::wstring oldUndo = undoText;
    const std::wstring oldRedo = redoText;
    undoText = L"Undo";
    redoText = L"Redo";
    if (CanUndo())
        undoText = L"Undo " + history_[current_]->description;
    if (CanRedo())
        redoText = L"Redo " + history_[current_ + 1]->description;
    notifyAll(L"UndoEnabled");
    notifyAll(L"RedoEnabled");
    if (undoText != oldUndo)
        notifyAll(L"UndoDescription");
    if (redoText != oldRedo)
        notifyAll(L"RedoDescription");
}
