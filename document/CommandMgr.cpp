#include "document/CommandMgr.h"

#include "document/DocOb.h"
#include "document/DocumentApplication.h"
#include "document/MorvalentDoc.h"
#include "document/checkpoint.h"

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
    if (!enabled_ || document())
    {
        ClearHistory();
        return;
    }
    history_.clear();
    current_ = 0;
    UpdateMenu();
}

const Checkpoint* CommandMgr::current() const
{
    return history_.empty() ? nullptr : history_[current_].get();
}

bool CommandMgr::CanUndo() const
{
    return enabled_ && !history_.empty() && current_ > 0;
}

bool CommandMgr::CanRedo() const
{
    return enabled_ && !history_.empty() && current_ + 1 < history_.size();
}

void CommandMgr::Undo()
{
    if (!CanUndo())
        return;
    CMorvalentDocBase* doc = document();
    Checkpoint* entry = history_[current_].get();
    if (entry->canUndo())
    {
        entry->Undo(doc);
    }
    else
    {
        std::size_t base = current_;
        while (base > 0 && history_[base - 1]->canUndo())
            --base;
        // The trim keeps a full entry oldest, so base reaches one unless the history was built without it.
        if (base == 0)
            return;
        for (std::size_t i = base - 1; i < current_; ++i)
            history_[i]->Redo(doc);
    }
    --current_;
    UpdateMenu();
}

void CommandMgr::Redo()
{
    if (!CanRedo())
        return;
    ++current_;
    history_[current_]->Redo(document());
    UpdateMenu();
}

void CommandMgr::dropRedoTail()
{
    if (!history_.empty())
        history_.resize(current_ + 1);
}

void CommandMgr::add(std::unique_ptr<Checkpoint> entry)
{
    history_.push_back(std::move(entry));
    onNewCheckpoint();
}

void CommandMgr::DoCheckpoint(const std::wstring& description)
{
    if (!enabled_)
        return;
    dropRedoTail();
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
    UpdateMenu();
}

void CommandMgr::OnMenuCommand(CDocOb* object, int viewType, int x, int y, unsigned int id,
                               const std::wstring& description)
{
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
    DoCheckpoint(L"Loaded Document");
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
