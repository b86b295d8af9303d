/*
 * Turns browser drags and insert requests into observer notifications, with the id held in a
 * member so the pointer passed along outlives the call.
 */
#include "document/ModuleDragAndDropManager.h"

#include "document/DocumentApplication.h"

void ModuleDragAndDropManager::BeginDrag(const std::string& moduleId)
{
    if (moduleId.empty())
    {
        EndDrag();
        return;
    }
    draggedId_ = moduleId;
    if (cursorHandler_)
        cursorHandler_(true);
    notify(kDragChanged, draggedId_.c_str());
}

void ModuleDragAndDropManager::EndDrag()
{
    if (draggedId_.empty())
        return;
    // Cleared before the handler runs, so isDragging() is already false there and a nested EndDrag
    // returns at once.
    draggedId_.clear();
    if (cursorHandler_)
        cursorHandler_(false);
    notify(kDragChanged, nullptr);
}

void ModuleDragAndDropManager::InsertAtViewCenter(const std::string& moduleId)
{
    if (moduleId.empty() || !application_)
        return;
    EndDrag();
    insertId_ = moduleId;
    notify(kInsertAtViewCenter, insertId_.c_str());
}

void ModuleDragAndDropManager::notify(int code, const void* data)
{
    if (application_)
        application_->VO_Notify(code, const_cast<void*>(data));
}
