#pragma once

// The undo history of the application's document. This core keeps the
// undo-enabled switch; checkpoints are recorded by the undo layer built on it.

class DocumentApplication;

class CommandMgr
{
public:
    explicit CommandMgr(DocumentApplication* application) : application_(application) {}
    CommandMgr(const CommandMgr&) = delete;
    CommandMgr& operator=(const CommandMgr&) = delete;

    DocumentApplication* application() const { return application_; }
    bool undoEnabled() const { return undoEnabled_; }
    void setUndoEnabled(bool enabled) { undoEnabled_ = enabled; }

private:
    DocumentApplication* application_;
    bool undoEnabled_ = true;
};
