#pragma once

// Carries a module from the module browser to the editor: the id being dragged,
// the cursor switch the front end installs, and the application's observers told
// when a drag begins or ends (7) or a module is wanted at the view centre (75).
//
// GUI thread only.

#include <functional>
#include <string>
#include <utility>

class DocumentApplication;

class ModuleDragAndDropManager
{
public:
    /// Application observer codes.
    static constexpr int kDragChanged = 7;
    static constexpr int kInsertAtViewCenter = 75;

    /// Idle, without a cursor handler; the application may be null.
    explicit ModuleDragAndDropManager(DocumentApplication* application) : application_(application) {}
    ModuleDragAndDropManager(const ModuleDragAndDropManager&) = delete;
    ModuleDragAndDropManager& operator=(const ModuleDragAndDropManager&) = delete;

    /// Replaces the handler called with true when a drag starts and false when it ends.
    void SetCursorHandler(std::function<void(bool)> handler) { cursorHandler_ = std::move(handler); }
    /// A drag of that module starts (again, with a new id); an empty id ends the drag.
    void BeginDrag(const std::string& moduleId);
    /// The drag is over; nothing while no drag is in progress.
    void EndDrag();
    /// Ends any drag, then asks the observers to insert the module at the centre of the current view.
    void InsertAtViewCenter(const std::string& moduleId);

    bool isDragging() const { return !draggedId_.empty(); }
    const std::string& draggedId() const { return draggedId_; }
    const std::string& insertId() const { return insertId_; }

private:
    void notify(int code, const void* data);

    DocumentApplication* application_;
    std::string draggedId_;
    std::string insertId_;
    std::function<void(bool)> cursorHandler_;
};
