#pragma once

// The application's undo history: checkpoints recorded after each edit, the
// position of the one that describes the present state, and the texts of the
// Edit menu's Undo and Redo items.
//
// Undo gives back exactly the design as it was just before the undone edit, and
// Redo exactly as it was just after, whatever was changed between two recorded
// edits: a full edit keeps the state before it, and so does any edit made after
// changes that recorded nothing (the document's change count tells). A fast entry
// reverts or re-applies its edit directly only while the document is still exactly
// in the state the history left; otherwise the state is rebuilt from the nearest
// kept snapshot and the fast entries after it. The oldest kept entry is always a
// full one.
//
// GUI thread only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CDocOb;
class CMorvalentDocBase;
class Checkpoint;
class ProjectSnapshot;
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
    /// Called just before an edit that records a full checkpoint: keeps the state its Undo gives back.
    /// An edit that then records nothing leaves the history as it was. // [GUI thread]
    void BeginFullEdit();
    /// Called just before an edit that records a fast checkpoint: keeps the state its Undo gives back
    /// when the design changed since the history last left it. // [GUI thread]
    void BeginFastEdit();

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
    /// Bytes held by the history's snapshots, each shared one counted once. // [GUI thread]
    std::size_t snapshotBytes() const;

    std::wstring undoText;
    std::wstring redoText;

private:
    CMorvalentDocBase* document() const;
    void add(std::unique_ptr<Checkpoint> entry);
    void dropRedoTail();
    void onNewCheckpoint();
    void notifyAll(const wchar_t* what);
    /// The document is still exactly in the state the history last left it in.
    bool unchanged() const;
    /// Notes the document's present state as the one the history left.
    void leave();
    /// The snapshot of the state the history left, when one is kept; else null.
    std::shared_ptr<const ProjectSnapshot> leftSnapshot() const;
    /// Rebuilds the state just before (`after` false) or just after entry `index`.
    void rebuild(std::size_t index, bool after);

    DocumentApplication* application_;
    bool enabled_ = true;
    std::vector<std::unique_ptr<Checkpoint>> history_;
    // Index into history_; meaningless while it is empty.
    std::size_t current_ = 0;
    // After an Undo of an entry whose edit began from a state of its own, the document is in that
    // state, not in the one the current entry left.
    bool atNextBefore_ = false;
    // The document's change count when the history last left it; only with `left_`.
    uint64_t leftChanges_ = 0;
    bool left_ = false;
    // The state kept by the last Begin...Edit, for the entry its edit records.
    std::shared_ptr<const ProjectSnapshot> pendingBefore_;
};
