#pragma once

// Entries of the undo history. Each describes the document's state after one
// edit: a full checkpoint holds the whole project as its file form and rebuilds
// the document from it; a fast one re-applies or reverts one small edit through
// functions that find their objects by handle, because a full restore rebuilds
// every object. An entry may also hold the state just before its edit, when that
// is not the state the previous entry left (a full edit always takes it, and so
// does any edit that follows changes recorded by no entry).
//
// GUI thread only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CMorvalentDocBase;

/// The whole project in its file form, kept compressed; entries whose states are
/// the same share one.
class ProjectSnapshot
{
public:
    /// Writes the document's project form now, with the view it shows.
    explicit ProjectSnapshot(CMorvalentDocBase& document);
    ProjectSnapshot(const ProjectSnapshot&) = delete;
    ProjectSnapshot& operator=(const ProjectSnapshot&) = delete;

    /// The project form as the text of a project file.
    std::string text() const;
    /// Bytes held.
    std::size_t size() const { return packed_.size(); }
    /// What a restore gives back besides the design: the document's own attributes too, or not.
    enum class Attributes { Restored, Kept };
    /// Replaces the whole design by this one, with the handles it had, reopens its views and the
    /// given one, and marks the engine graph stale.
    void restore(CMorvalentDocBase& document, int32_t viewHandle, int32_t viewType,
                 Attributes attributes = Attributes::Restored) const;
    /// The same with the view the document showed when the snapshot was written.
    void restore(CMorvalentDocBase& document) const { restore(document, viewHandle_, viewType_); }

private:
    std::string packed_;
    std::size_t textSize_ = 0;
    int32_t viewHandle_ = -1;
    int32_t viewType_ = 0;
};

class Checkpoint
{
public:
    explicit Checkpoint(std::wstring text) : description(std::move(text)) {}
    virtual ~Checkpoint() = default;
    Checkpoint(const Checkpoint&) = delete;
    Checkpoint& operator=(const Checkpoint&) = delete;

    /// True when the entry can revert itself (a fast one); a full one is reverted by rebuilding.
    virtual bool canUndo() const { return false; }
    virtual void Undo(CMorvalentDocBase* document) = 0;
    /// Brings the document to the state the entry describes.
    virtual void Redo(CMorvalentDocBase* document) = 0;

    std::wstring description;
    int32_t viewHandle = -1;
    int32_t viewType = 0;
    /// The state just before the edit; null when it is the one the previous entry left.
    std::shared_ptr<const ProjectSnapshot> before;
};

class CheckpointFast : public Checkpoint
{
public:
    using Edit = std::function<void(CMorvalentDocBase*)>;
    CheckpointFast(std::wstring text, Edit undoEdit, Edit redoEdit)
        : Checkpoint(std::move(text)), undo(std::move(undoEdit)), redo(std::move(redoEdit))
    {
    }

    bool canUndo() const override { return true; }
    /// Reverts the edit; an entry without an undo function changes nothing.
    void Undo(CMorvalentDocBase* document) override;
    void Redo(CMorvalentDocBase* document) override;

    Edit undo;
    Edit redo;
};

class CheckpointFullSerialise : public Checkpoint
{
public:
    /// Writes the document's snapshot now; without a document there is none.
    CheckpointFullSerialise(std::wstring text, CMorvalentDocBase* document);

    void Undo(CMorvalentDocBase*) override {}
    /// Replaces the whole design by the snapshot, with the handles it had, and reopens its views.
    void Redo(CMorvalentDocBase* document) override;

    std::shared_ptr<const ProjectSnapshot> snapshot;
};
