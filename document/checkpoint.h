#pragma once

// Entries of the undo history. Each describes the document's state after one
// edit: a full checkpoint holds the whole project as its file form and rebuilds
// the document from it; a fast one re-applies or reverts one small edit through
// functions that find their objects by handle, because a full restore rebuilds
// every object.
//
// GUI thread only.

#include <cstdint>
#include <functional>
#include <string>

#include <tinyxml2.h>

class CMorvalentDocBase;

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
    /// Writes the document's snapshot now.
    CheckpointFullSerialise(std::wstring text, CMorvalentDocBase* document);

    void Undo(CMorvalentDocBase*) override {}
    /// Replaces the whole design by the snapshot, with the handles it had, and reopens its views.
    void Redo(CMorvalentDocBase* document) override;

    tinyxml2::XMLDocument snapshot{true, tinyxml2::PRESERVE_WHITESPACE};
};
