#pragma once

// The application's undo history: checkpoints recorded after each edit, the
// position of the one that describes the present state, and the texts of the
// Edit menu's Undo and Redo items. Undoing a full checkpoint rebuilds the
// design from the nearest older full snapshot and replays the fast entries
// after it, so the oldest kept entry is always a full one.
//
// GUI thread only.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CDocOb;
class CMorvalentDocBase;
class Checkpoint;
class DocumentApplication;

class CommandMgr
{
public:
    /// Entries beyond this many newest are dropped down to the next full checkpoint.
    static constexpr std::size_t kKeptEntries = 40;

    explicit CommandMgr(DocumentApplication* application);
    virtual ~CommandMgr();
    CommandMgr(const CommandMgr&) = delete;
    CommandMgr& operator=(const CommandMgr&) = delete;

    /// [GUI thread]
    DocumentApplication* application() const { return application_; }
    /// [GUI thread]
    bool undoEnabled() const { return enabled_; }
    /// Switches recording; the history is cleared, and "Loaded Document" is recorded when turned on. // [GUI thread]
    void setUndoEnabled(bool enabled);

    /// [GUI thread]
    bool CanUndo() const;
    /// [GUI thread]
    bool CanRedo() const;
    /// Reverts the current entry; nothing unless CanUndo(). // [GUI thread]
    void Undo();
    /// Re-applies the next newer entry; nothing unless CanRedo(). // [GUI thread]
    void Redo();

    /// Records a full checkpoint: a snapshot of the whole design. // [GUI thread]
    void DoCheckpoint(const std::wstring& description);
    /// Records a fast checkpoint of one small edit; both functions find their objects by handle. // [GUI thread]
    void DoCheckpoint(const std::wstring& description, std::function<void(CMorvalentDocBase*)> undo,
                      std::function<void(CMorvalentDocBase*)> redo);

    /// Runs the object's command, then records a full checkpoint when the description is not empty. // [GUI thread]
    void OnMenuCommand(CDocOb* object, int viewType, int x, int y, unsigned int id, const std::wstring& description);
    /// The command from the structure view, without a point. // [GUI thread]
    void OnCommand(CDocOb* object, unsigned int id, const std::wstring& description);

    /// Deletes every entry and records "Loaded Document" (when enabled). // [GUI thread]
    void ClearHistory();
    /// Recomputes the menu texts and tells the application's observers (code 22). // [GUI thread]
    void UpdateMenu();

    /// Entries oldest first. // [GUI thread]
    const std::vector<std::unique_ptr<Checkpoint>>& history() const { return history_; }
    /// The entry that describes the present state, or null while the history is empty. // [GUI thread]
    const Checkpoint* current() const;

    std::wstring undoText;
    std::wstring redoText;

private:
    CMorvalentDocBase* document() const;
    void add(std::unique_ptr<Checkpoint> entry);
    void dropRedoTail();
    void onNewCheckpoint();
    void notifyAll(const wchar_t* what);

    DocumentApplication* application_;
    bool enabled_ = true;
    std::vector<std::unique_ptr<Checkpoint>> history_;
    // Index into history_; meaningless while it is empty.
    std::size_t current_ = 0;
};
