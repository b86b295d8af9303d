// The container's structure edits: inserting modules, deleting the selection,
// wires and the drag line, child order, dragging, and the container's own
// reactions to its pins.

#include <algorithm>
#include <cwctype>
#include <vector>

#include "document/CContainer.h"
#include "document/CLine2.h"
#include "document/CommandMgr.h"
#include "document/MorvalentDoc.h"
#include "document/SuspendDSP.h"
#include "document/plug4.h"
#include "foundation/conversion_files.h"
#include "parameters/CPatchManager.h"
#include "registry/ModuleDescriptionExport.h"
#include "registry/UgDatabase.h"

namespace
{
constexpr int32_t kIoModuleFlag = 0x4;
constexpr int kInsertedOrToFront = 54;
constexpr int kSentToBack = 55;
constexpr int kVisiblePin = 2;
constexpr int kIgnoreProgramChangePin = 3;

bool isWire(CDocOb* object)
{
    return dynamic_cast<CLine2*>(object) != nullptr;
}

} // namespace

// Adds a module, or a prefab when the id starts with "*P=", at a point in the given view. Null
// does not always mean failure: the prefab branch returns it even after LoadPrefab has run. No
// checkpoint is recorded here, so undo is left to the caller.
CDocOb* CContainer::OnNewUG(int viewType, const std::wstring& moduleId, int newHandle, PointL point)
{
    SuspendDSP guard(Application());
    if (moduleId.compare(0, 3, L"*P=") == 0)
    {
        std::wstring name = moduleId.substr(3);
        // One leading separator is dropped: "*P=/Pads/Soft.MvPrefab" gives "Pads/Soft.MvPrefab",
        // and its extension matches below because it is lowered first.
        if (!name.empty() && (name.front() == L'/' || name.front() == L'\\'))
            name.erase(0, 1);
        std::wstring extension = GetExtension(name);
        for (wchar_t& c : extension)
            c = static_cast<wchar_t>(std::towlower(c));
        if (extension == L"morvalent" || extension == L"morvalentprefab" || extension == L"mvprefab")
            LoadPrefab(viewType, name, point);
        return nullptr;
    }

    CModuleFactory* factory = moduleFactory();
    Module_Info* description = factory ? factory->GetById(moduleId) : nullptr;
    DocumentApplication* app = Application();
    if (!description)
    {
        if (app)
            app->MvMessageBox((L"Module not found in factory: " + moduleId).c_str(), L"AddModule failed", 0);
        return nullptr;
    }
    // A container without a parent is the outermost one, with no outside for an IO module to lead
    // to.
    if (!parent && (description->flags & kIoModuleFlag))
    {
        if (app)
            app->MvMessageBox(L"IO Modules only go inside a Container", L"", 0);
        return nullptr;
    }
    CDocOb* object = CreateDocObject(description);
    if (!object)
        return nullptr;

    // A negative x means that the caller has no point, as with the paste command's {-1, -1}; y is
    // not looked at.
    if (point.x < 0)
        point = getViewVisibleCenter(viewType);
    if (viewType == kStructureView)
        object->MoveTo(snap_to_grid_struct(point), kStructureView);
    else
        object->MoveTo(snap_to_grid_panel(point), kPanelView);
    // Set before the object joins the container, so addToContainer already sees the handle the
    // caller asked for.
    object->handle = newHandle;
    addToContainer(object);
    setAllSelected(false, object);
    object->SetSelected(true, false);
    VO_Notify(kInsertedOrToFront, object);
    SetModifiedFlag();
    return object;
}

// Returns false when nothing was selected, which OnEditDelete uses to record no checkpoint.
bool CContainer::DeleteSelection()
{
    // Gathered before anything is deleted, so the walk over children is finished when its members
    // start to go away.
    std::vector<CDocOb*> doomed;
    for (CDocOb* child : children)
    {
        if (child->selected)
            doomed.push_back(child);
    }
    if (doomed.empty())
        return false;
    // A module takes its wires with it, so wires go first while their pointers are still good.
    std::stable_partition(doomed.begin(), doomed.end(), isWire);
    bool hostControlsMayBeOrphaned = false;
    for (CDocOb* object : doomed)
    {
        // The type has to be read before OnDelete, because the object is gone afterwards.
        if (dynamic_cast<CUG*>(object) && hasModuleOwnedHostControlPin(object->moduleType))
            hostControlsMayBeOrphaned = true;
        object->OnDelete();
    }
    // Done once after the loop, and from the root, rather than for each deleted module.
    if (hostControlsMayBeOrphaned)
    {
        if (CMorvalentDocBase* doc = Document(); doc && doc->root())
            doc->root()->RemoveOrphanedHostControls();
    }
    return true;
}

void CContainer::OnEditDelete()
{
    SuspendDSP guard(Application());
    DocumentApplication* app = Application();
    CommandMgr* history = app ? app->undoHistory() : nullptr;
    // The state that Undo gives back has to be kept before the first object goes. If nothing is
    // then deleted, no checkpoint follows and the history stays as it was.
    if (history)
        history->BeginFullEdit();
    if (DeleteSelection() && history)
        history->DoCheckpoint(L"Delete");
}

// Wires two pins without any test and without sending a notification from here. The line joins the
// container before the pins learn of it, and its type stays unset when there is no module factory.
CLine2* CContainer::AddLineQuiet(IPlug* from, IPlug* to)
{
    auto* line = new CLine2();
    line->from = from;
    line->to = to;
    if (CModuleFactory* factory = moduleFactory())
        line->moduleType = factory->GetById(L"Line");
    addToContainer(line);
    from->AddConnectorQuiet(line);
    to->AddConnectorQuiet(line);
    return line;
}

// Turns an existing wire back into a drag: its ends are remembered as module handles and pin
// indexes, then the wire is deleted. With fromFirst the drag's fixed end is the wire's from pin,
// otherwise its to pin.
void CContainer::PickupLine(int lineHandle, bool fromFirst)
{
    CMorvalentDocBase* doc = Document();
    auto* line = doc ? dynamic_cast<CLine2*>(doc->handleOwner()->HandleToObjectWithNull(lineHandle)) : nullptr;
    if (!line || !line->isValid())
        return;
    IPlug* first = fromFirst ? line->from : line->to;
    IPlug* second = fromFirst ? line->to : line->from;
    draggingLineFromMod = first->UG()->handle;
    draggingLineFromPin = first->UG()->getPlugIdx(first);
    draggingLineToMod = second->UG()->handle;
    draggingLineToPin = second->UG()->getPlugIdx(second);
    // Comes last, since both pins are reached through the line.
    line->OnDelete();
}

void CContainer::ClearDragLine()
{
    draggingLineFromMod = draggingLineFromPin = draggingLineToMod = draggingLineToPin = -1;
}

void CContainer::OnNewConnection(CLine2* line)
{
    // Only a wire from outside onto "Visible" changes how the parent shows this container.
    if (line && line->to && line->to->UG() == this && line->to->getPlugDescID() == kVisiblePin && parent)
        parent->VO_Notify(DocNotify::PinsChanged, this);
}

void CContainer::OnPlugDefaultChange(IPlug* pin)
{
    CUG_with_patches::OnPlugDefaultChange(pin);
    const int index = getPlugIdx(pin);
    // The patch manager hears of the change only when the container is neither initialising nor
    // being loaded, and only when it has a patch manager of its own.
    if (index == kIgnoreProgramChangePin && !initialising && LoadingVersion() == kNotLoadingVersion && patchManager)
    {
        SuspendDSP guard(Application());
        patchManager->onContainerIgnoreProgramChangeUpdate();
    }
    if (index == kVisiblePin && pin->GetNumConnections() == 0 && pin->GetDefault() == L"1" && parent)
        parent->VO_Notify(DocNotify::PinsChanged, this);
}

// AddSorted chooses the new place. An object that is not a child here is ignored, with no
// notification and no modified flag.
void CContainer::MoveChildToFront(CDocOb* child)
{
    auto it = std::find(children.begin(), children.end(), child);
    if (it == children.end())
        return;
    children.erase(it);
    AddSorted(child);
    VO_Notify(kInsertedOrToFront, child);
    SetModifiedFlag();
}

void CContainer::MoveChildToBack(CDocOb* child)
{
    auto it = std::find(children.begin(), children.end(), child);
    if (it == children.end())
        return;
    children.erase(it);
    // Modules stay ahead of wires in the list. Sending M1 back in M1, M2, W1 gives M2, M1, W1,
    // while a wire goes to the very end. Without wires the search ends at the list's end, and the
    // module is appended.
    if (isWire(child))
        children.push_back(child);
    else
        children.insert(std::find_if(children.begin(), children.end(), isWire), child);
    VO_Notify(kSentToBack, child);
    SetModifiedFlag();
}

void CContainer::OnEditMoveFront()
{
    std::list<CDocOb*> selection;
    // The selection is copied out first, because each move erases from and inserts into children.
    GetSelection(selection);
    for (CDocOb* child : selection)
        MoveChildToFront(child);
}

void CContainer::OnEditMoveBack()
{
    std::list<CDocOb*> selection;
    GetSelection(selection);
    for (CDocOb* child : selection)
        MoveChildToBack(child);
}

void CContainer::DragSelection(int viewType, int dx, int dy)
{
    if (viewType == kStructureView)
    {
        for (CDocOb* child : children)
        {
            // Wires get the call whether selected or not, and before the modules, so they are
            // dragged while the modules still stand at their old places.
            if (isWire(child))
                child->Drag(kStructureView, dx, dy);
        }
    }
    for (CDocOb* child : children)
    {
        if (child->selected && !isWire(child))
            child->Drag(viewType, dx, dy);
    }
    SetModifiedFlag();
}

void CContainer::OffsetChildren(int viewType, vorn::drawing::SizeL offset)
{
    for (CDocOb* child : children)
    {
        RectL r = child->getViewObRect(viewType);
        // Only a rectangle with some area is moved; an empty one is left as it is. With an offset
        // of 5, -2 the rectangle {10, 10, 50, 30} becomes {15, 8, 55, 28}.
        if (r.left < r.right && r.top < r.bottom)
        {
            r = {r.left + offset.width, r.top + offset.height, r.right + offset.width, r.bottom + offset.height};
            child->setViewObRect(viewType, r);
        }
    }
}
