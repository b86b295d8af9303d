// The numbered commands of containers and of every document object, from context
// menus, keys and the edit commands; ids a class does not know go down its chain.

#include "document/CContainer.h"
#include "document/MorvalentDoc.h"
#include "document/SuspendDSP.h"

namespace
{
constexpr int kObserversAsked = 21;
} // namespace

void CContainer::OnMenuCommand(int viewType, unsigned id, PointL point)
{
    CMorvalentDocBase* doc = Document();
    switch (id)
    {
    case 32789:
        if (DocumentApplication* app = Application())
        {
            // The answer may come after this container is gone: it is found again by handle.
            const int32_t ownHandle = handle;
            // An open for prefabs also offers project files.
            app->FileDialogAsync(true, L"morvalentprefab", L"",
                                 [app, ownHandle, viewType, point](int result, std::wstring fileName) {
                                     CMorvalentDocBase* now = app->currentDocument();
                                     if (result != 0 || fileName.empty() || !now)
                                         return;
                                     auto* container = dynamic_cast<CContainer*>(
                                         now->handleOwner()->HandleToObjectWithNull(ownHandle));
                                     if (container)
                                         container->LoadPrefab(viewType, fileName, point);
                                 });
        }
        break;
    case 32794: OnEditDelete(); break;
    case 32795: OnEditContain(); break;
    case 32803: OnEditUnContain(); break;
    case 34917:
        if (doc)
            doc->OpenView(this, kPanelView);
        break;
    case 34919: OnEditPaste(point, viewType, nullptr); break;
    case 34922:
        // Saved with the design, so closing must ask.
        rack_module = !rack_module;
        SetModifiedFlag();
        break;
    case 34924: toggleLocked(); break;
    case 34926: VO_Notify(kObserversAsked, nullptr); break;
    case 35061:
        if (doc)
            doc->OpenView(this, kStructureView);
        break;
    case 35298: OnEditMoveFront(); break;
    case 35299: OnEditMoveBack(); break;
    case 57634: OnEditCopy(); break;
    case 57635:
        if (OnEditCopy())
            OnEditDelete();
        break;
    case 57637: OnEditPaste({-1, -1}, viewType, nullptr); break;
    case 57642: OnEditSelectAll(); break;
    default: CUG_with_patches::OnMenuCommand(viewType, id, point); break;
    }
}

void CDocOb::OnMenuCommand(int, unsigned id, PointL)
{
    switch (id)
    {
    case 32790:
    {
        SuspendDSP guard(Application());
        OnDelete(); // this object is gone from here on
        break;
    }
    case 34908:
        if (parent)
            parent->OnEditToPrefab();
        break;
    case 34921: OnHelp(); break;
    case 34923: DoAboutBox(); break;
    default: break;
    }
}
