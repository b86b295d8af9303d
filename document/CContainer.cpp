/*
 * Keeps a container's children in one list and answers questions about the container by walking
 * down that list or up the parent chain. Children enter through addToContainer, which links,
 * inserts and initialises them in that order, and leave through Remove, which hands them back, or
 * DeleteAll, which destroys them. A container without its own document pointer or patch manager
 * uses its nearest ancestor's, so parent pointers must be right before such a lookup. Program,
 * polyphony and other host control queries go through that manager and fall back to fixed values.
 * The two views keep separate centre, zoom and rectangle state, and changes to centre or zoom are
 * announced through VO_Notify.
 */
#include "document/CContainer.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "document/CLine2.h"
#include "document/MorvalentDoc.h"
#include "document/it_doc_ob.h"
#include "document/plug4.h"
#include "parameters/CPatchManager.h"
#include "registry/InterfaceObject.h"
#include "registry/ModuleDescriptionExport.h"
#include "registry/UgDatabase.h"

namespace
{
constexpr int kIoModuleFlag = 0x4;
constexpr int kNoteSourceFlag = 0x20;
constexpr int kPolyAggregatorFlag = 0x40;
// The first two IO modules are offset by 3484 and 4484, which is 500 to either side of 3984, the
// default centre of the structure view.
constexpr int kFirstIoModuleX = 3484;

CUG* asModule(CDocOb* object)
{
    // Gives null for an object that is not a CUG, so callers use it as a filter while walking the
    // mixed child list.
    return dynamic_cast<CUG*>(object);
}

bool isIoSpareDescription(const InterfaceObject* pin)
{
    // Both bits must be set. The comparison with the whole mask rejects a pin that has just one of
    // them.
    constexpr int32_t wanted = IO_FLAGS::CONTAINER_IO | IO_FLAGS::AUTO_DUPLICATE;
    return pin && (pin->GetFlags() & wanted) == wanted;
}

// The built-in container kind describes only its four fixed pins. Its outer pins are the other halves of
// the IO modules' pins, so without a spare of its own it takes the IO module's prototype pin. Both come
// from the registered kinds: a description read from a file is let go after loading, under the pin.
InterfaceObject* spareDescriptionFor(Module_Info* kind)
{
    CModuleFactory* factory = CDocOb::moduleFactory();
    if (!factory)
        return nullptr;
    Module_Info* registered = kind ? factory->GetById(kind->id) : nullptr;
    if (InterfaceObject* own = registered ? registered->getPinDescriptionById(0) : nullptr; isIoSpareDescription(own))
        return own;
    Module_Info* io = factory->GetById(L"IO Mod");
    InterfaceObject* shared = io ? io->getPinDescriptionById(0) : nullptr;
    return isIoSpareDescription(shared) ? shared : nullptr;
}
} // namespace

CContainer::CContainer(Module_Info* description) : CUG_with_patches(description)
{
    // Without a description there is no kind to take a spare pin from, so the pin list is left as
    // the base class made it.
    if (description)
        EnsureSparePlug();
}

void CContainer::EnsureSparePlug()
{
    // Just the last pin is examined, so repeated calls do not pile up spares. When no suitable
    // description is registered, the container simply stays without one.
    const auto& pins = plugs();
    if (!pins.empty() && pins.back()->isUnusedSpare())
        return;
    if (InterfaceObject* spare = spareDescriptionFor(moduleType))
        InsertPlugSorted(MakePlug(spare));
}

CContainer::~CContainer()
{
    // The announcement comes first, while the children can still be reached. The list holds raw
    // pointers, so the children must be deleted explicitly, and that happens before the patch
    // manager goes so that it still exists while their destructors run.
    NotifySafe(DocNotify::GoingAway);
    DeleteAll();
    patchManager.reset();
}

void CContainer::RegisterHandles(bool loading)
{
    CMorvalentDocBase* doc = Document();
    // The manager registers ahead of the container and its children, and is skipped when no
    // document can be found up the parent chain.
    if (patchManager && doc)
        patchManager->RegisterHandles(doc->handleOwner(), loading);
    CUG_with_patches::RegisterHandles(loading);
    for (CDocOb* child : children)
        child->RegisterHandles(loading);
}

void CContainer::Initialise(bool loading)
{
    // Runs before the base initialisation so that the manager already exists there. An existing
    // manager is kept. The patch selector test looks at the child list, so in a loaded container
    // the children must be in place by now.
    if ((!parent || hasPatchSelector()) && !patchManager)
        patchManager = std::make_unique<CPatchManager>(this);

    // The flag is raised just for the base class's part, and is down again before children are
    // initialised or created.
    initialising = true;
    CUG_with_patches::Initialise(loading);
    initialising = false;

    if (loading)
    {
        for (CDocOb* child : children)
            child->Initialise(true);
    }
    else if (parent)
    {
        // Called for its side effect: a new nested container gets its two IO modules here. The
        // direction does not matter because the result is dropped. A new root gets none.
        GetIoModule(DR_IN);
    }
}

void CContainer::GetTimingRequirements(int& flags)
{
    for (CDocOb* child : children)
        child->GetTimingRequirements(flags);
}

CMorvalentDocBase* CContainer::Document()
{
    // The container's own pointer wins. Otherwise the search climbs the parents, and gives null
    // when no container on the way has a document.
    if (document)
        return document;
    return parent ? parent->Document() : nullptr;
}

RectL CContainer::GetViewPos(int viewType)
{
    if (viewType == kPanelView)
        return PanelLocation;
    if (viewType == kStructureView)
        return StructLocation;
    return {};
}

void CContainer::SetViewPos(int viewType, RectL rect)
{
    if (viewType == kPanelView)
        PanelLocation = rect;
    else if (viewType == kStructureView)
        StructLocation = rect;
}

void CContainer::SetParentPointersRecursive(CContainer* newParent)
{
    parent = newParent;
    // The manager refers back to its container, so it is re-pointed together with the parent links
    // of the subtree.
    if (patchManager)
        patchManager->setContainer(this);
    for (CDocOb* child : children)
        child->SetParentPointersRecursive(this);
}

RectL CContainer::getViewObRect(int viewType)
{
    if (viewType == kPanelView)
        return PanelWndPosition;
    return CUG_with_patches::getViewObRect(viewType);
}

void CContainer::setViewObRect(int viewType, RectL& rect)
{
    if (viewType != kPanelView)
    {
        CUG_with_patches::setViewObRect(viewType, rect);
        return;
    }
    // An unchanged rectangle returns early, so it neither adds a change for the undo history nor
    // notifies the parent.
    const RectL& p = PanelWndPosition;
    if (p.left == rect.left && p.top == rect.top && p.right == rect.right && p.bottom == rect.bottom)
        return;
    PanelWndPosition = rect;
    // Not a modification of the file, but a change of the design that the undo history must see.
    if (CMorvalentDocBase* doc = Document())
        doc->noteChange();
    if (parent)
        parent->VO_Notify(DocNotify::PanelRectChanged, this);
}

void CContainer::SetPanelRect(RectL rect)
{
    panel_rect = rect;
    if (CMorvalentDocBase* doc = Document())
        doc->noteChange();
}

void CContainer::offsetViewObRect(int viewType, int dx, int dy)
{
    // An offset still at its initial width of -99999 is left alone, while a width of 0 moved by 10
    // becomes 10. The base class call below is made in either case.
    if (viewType == kPanelView && PanelWndOffset.width >= -99998)
    {
        PanelWndOffset.width += dx;
        PanelWndOffset.height += dy;
    }
    CUG_with_patches::offsetViewObRect(viewType, dx, dy);
}

bool CContainer::IsCopyTagged()
{
    // The root has no parent to be copied from, so it never counts as tagged, whatever the base
    // class would answer.
    if (!parent)
        return false;
    return CUG_with_patches::IsCopyTagged();
}

void CContainer::AdjustModuleTypePointer()
{
    CUG_with_patches::AdjustModuleTypePointer();
    // The iterator goes through nested containers too. Objects without a type, or whose type is
    // marked incompatibleDescription, keep the pointer they have.
    it_doc_ob_recursive it(this);
    for (it.First(); !it.IsDone(); it.Next())
    {
        CDocOb* object = it.CurrentItem();
        Module_Info* info = object->moduleType;
        if (info && !info->incompatibleDescription)
            object->AdjustModuleTypePointer();
    }
}

CPatchManager* CContainer::get_patch_manager()
{
    // The nearest manager on the way up serves this container. Null means that not even the root
    // has one.
    if (patchManager)
        return patchManager.get();
    return parent ? parent->get_patch_manager() : nullptr;
}

void CContainer::preSaveState()
{
    // The scroll position is the centre minus 250, half the 500 by 500 rectangles set below. A
    // centre of 3984 gives 3734. The location rectangles lose their former values, and the
    // children then do the same preparation.
    PanelScroll = {static_cast<int32_t>(PanelLocationCenter.x - 250.0f),
                   static_cast<int32_t>(PanelLocationCenter.y - 250.0f)};
    StructScroll = {static_cast<int32_t>(StructLocationCenter.x - 250.0f),
                    static_cast<int32_t>(StructLocationCenter.y - 250.0f)};
    PanelLocation = {0, 0, 500, 500};
    StructLocation = {0, 0, 500, 500};
    for (CDocOb* child : children)
        child->preSaveState();
}

void CContainer::debugpoly()
{
    for (CDocOb* child : children)
    {
        if (CUG* module = asModule(child))
            module->debugpoly();
    }
}

int CContainer::GetProgram()
{
    // Reading may use an ancestor's manager, whereas SetProgram acts just on the container's own
    // and does nothing without one. A nested container therefore cannot switch its parent's
    // program by this route.
    CPatchManager* manager = get_patch_manager();
    return manager ? manager->GetProgram() : 0;
}

void CContainer::SetProgram(int program)
{
    if (patchManager)
        patchManager->SetProgram(program);
}

std::wstring CContainer::GetProgramNameIndexed(int program)
{
    // A container without programs of its own shows the names of the manager that serves it.
    if (CPatchManager* manager = get_patch_manager())
        return manager->getProgramNameIndexed(program);
    return {};
}

void CContainer::addToContainer(CDocOb* child)
{
    // The parent must be set before Initialise. A child container without a parent would be taken
    // for a root there: it would make its own patch manager and get no IO modules. The child is
    // also already in the list when the ChildAdded notification goes out.
    child->parent = this;
    AddSorted(child);
    child->Initialise(false);
    VO_Notify(DocNotify::ChildAdded, child);
    child->OnAdded(this);
}

void CContainer::AddSorted(CDocOb* child)
{
    // With wires at the back, DeleteAll, which takes from the back, reaches them before the
    // modules they join. Among the other objects, the newest comes first.
    if (dynamic_cast<CLine2*>(child))
        children.push_back(child);
    else
        children.push_front(child);
}

CDocOb* CContainer::Remove(CDocOb* child)
{
    // Ownership passes to the caller. Unlike DeleteAll, this method does not itself delete the
    // child or unregister its handle.
    VO_Notify(DocNotify::ChildRemoving, child);
    child->NotifySafe(DocNotify::GoingAway);
    VO_Notify(DocNotify::ChildRemoved, nullptr);
    auto it = std::find(children.begin(), children.end(), child);
    if (it != children.end())
        children.erase(it);
    child->OnRemoved(this);
    return child;
}

void CContainer::DeleteAll()
{
    // The list is tested afresh on each turn, and a child is unlinked before its deletion so that
    // nothing walking the list from its destructor meets it. The handle is copied first because it
    // cannot be read once the child is gone.
    while (!children.empty())
    {
        CDocOb* child = children.back();
        children.pop_back();
        const int32_t childHandle = child->handle;
        delete child;
        if (CMorvalentDocBase* doc = Document())
            doc->handleOwner()->Unregister(childHandle);
    }
}

CLine2* CContainer::AddLine(IPlug* a, IPlug* b, int lineHandle)
{
    auto* line = new CLine2(a, b);
    // The handle has to be in place before addToContainer, whose Initialise call and notifications
    // then see the requested value.
    if (lineHandle >= 0)
        line->handle = lineHandle;
    addToContainer(line);
    return line;
}

void CContainer::GetSelection(std::list<CDocOb*>& out)
{
    for (CDocOb* child : children)
    {
        if (child->selected)
            out.push_back(child);
    }
}

void CContainer::setAllSelected(bool select, CDocOb* except)
{
    // Selecting, or sparing one child, changes selection alone. The plain "deselect everything"
    // call, with false and null, takes the second loop, which also resets highlighting.
    if (select || except)
    {
        for (CDocOb* child : children)
        {
            if (child != except)
                child->SetSelected(select, false);
        }
        return;
    }
    for (CDocOb* child : children)
    {
        child->SetSelected(false, false);
        child->Highlight(-5);
    }
}

void CContainer::setLocked(bool locked)
{
    m_locked = locked;
    SetModifiedFlag();
}

void CContainer::toggleLocked()
{
    setLocked(!m_locked);
    // Sent after the change, so a listener reading through the pointer sees the new state.
    VO_Notify(DocNotify::LockToggled, &m_locked);
}

vorn::drawing::Point CContainer::GetViewCenter(int viewType) const
{
    // Any view type other than the panel is treated as the structure view, here and in the zoom
    // and centre setters.
    return viewType == kPanelView ? PanelLocationCenter : StructLocationCenter;
}

float CContainer::GetZoom(int viewType) const
{
    return viewType == kPanelView ? PanelLocationZoom : StructLocationZoom;
}

void CContainer::SetViewCenter(int viewType, vorn::drawing::Point centre)
{
    (viewType == kPanelView ? PanelLocationCenter : StructLocationCenter) = centre;
    VO_Notify(DocNotify::ViewChanged, nullptr);
}

void CContainer::SetZoom(int viewType, float zoom)
{
    (viewType == kPanelView ? PanelLocationZoom : StructLocationZoom) = zoom;
    VO_Notify(DocNotify::ViewChanged, nullptr);
}

// Sets both values before a single notification, so listeners never see the new centre with the
// old zoom, as they would with SetViewCenter followed by SetZoom.
void CContainer::SetPanZoom(int viewType, vorn::drawing::Point centre, float zoom)
{
    (viewType == kPanelView ? PanelLocationCenter : StructLocationCenter) = centre;
    (viewType == kPanelView ? PanelLocationZoom : StructLocationZoom) = zoom;
    VO_Notify(DocNotify::ViewChanged, nullptr);
}

RectL CContainer::getVisibleRect(int viewType) const
{
    const vorn::drawing::Point c = GetViewCenter(viewType);
    const float z = GetZoom(viewType);
    // Half the visible extent shrinks as zoom grows. At zoom 2 it is 125, so a centre of 3984
    // gives 3859 to 4109. A zoom of zero or less counts as 1, which avoids dividing by zero.
    const float h = z > 0.0f ? 250.0f / z : 250.0f;
    return {static_cast<int32_t>(c.x - h), static_cast<int32_t>(c.y - h), static_cast<int32_t>(c.x + h),
            static_cast<int32_t>(c.y + h)};
}

PointL CContainer::getViewVisibleCenter(int viewType) const
{
    const vorn::drawing::Point c = GetViewCenter(viewType);
    const auto next = [] { return placementRandom ? placementRandom() : std::rand(); };
    // The mask leaves 0 to 63, so each offset lies between -31 and 32. Objects inserted one after
    // another thus rarely land exactly on top of each other.
    const int dx = (next() & 63) - 31;
    const int dy = (next() & 63) - 31;
    return {static_cast<int32_t>(c.x) + dx, static_cast<int32_t>(c.y) + dy};
}

bool CContainer::IsImbeddedView(int viewType)
{
    // Pin 1 decides for the structure view and pin 2 for any other. A connected pin counts as
    // embedded whatever its default says, and a missing pin means not embedded.
    IPlug* pin = GetPlug(viewType == kStructureView ? 1 : 2);
    return pin && (pin->GetDefault() == L"1" || pin->GetNumConnections() > 0);
}

void CContainer::OpenViews()
{
    CMorvalentDocBase* doc = Document();
    // The root's structure view opens even when its flag is not set, so a document always asks for
    // at least that one.
    if (doc && ((ViewOpenFlags & kStructureView) || !parent))
        doc->OpenView(this, kStructureView);
    if (doc && (ViewOpenFlags & kPanelView))
        doc->OpenView(this, kPanelView);
    for (CDocOb* child : children)
    {
        if (auto* container = dynamic_cast<CContainer*>(child))
            container->OpenViews();
    }
}

CUG* CContainer::GetIoModule(EDirection direction)
{
    std::vector<CUG*> ioModules;
    for (CDocOb* child : children)
    {
        CUG* module = asModule(child);
        if (module && (child->GetFlags() & kIoModuleFlag))
            ioModules.push_back(module);
    }

    int x = kFirstIoModuleX;
    // Tops the list up to two. If the kind is not registered or cannot be created, the loop ends
    // early, and a single module then serves both directions.
    while (ioModules.size() < 2)
    {
        Module_Info* info = moduleFactory()->GetById(L"IO Mod");
        CUG* module = info ? asModule(CreateDocObject(info)) : nullptr;
        if (!module)
            break;
        addToContainer(module);
        module->offsetViewObRect(kStructureView, x, 3984);
        ioModules.push_back(module);
        x += 1000;
    }
    if (ioModules.empty())
        return nullptr;

    // Position decides the role, not creation order: with left edges 3484 and 4484, DR_OUT gets
    // the first and DR_IN the second. The stable sort keeps modules with equal edges in child list
    // order.
    std::stable_sort(ioModules.begin(), ioModules.end(), [](CUG* a, CUG* b) {
        return a->getViewObRect(kStructureView).left < b->getViewObRect(kStructureView).left;
    });
    return direction == DR_OUT ? ioModules.front() : ioModules.back();
}

int CContainer::CountPlugs(EDirection direction)
{
    int count = 0;
    for (const auto& pin : plugs())
    {
        // The unused spare is a placeholder for a future connection, so it is not counted even if
        // its type and direction match.
        if (pin->GetDirection() == direction && !pin->isUnusedSpare() && pin->getDatatype() == DT_AUDIO)
            ++count;
    }
    return count;
}

bool CContainer::GetNoteSource()
{
    return std::any_of(children.begin(), children.end(),
                       [](CDocOb* child) { return (child->GetFlags() & kNoteSourceFlag) != 0; });
}

CContainer* CContainer::getVoiceControlContainer()
{
    CContainer* c = this;
    for (; c; c = c->parent)
    {
        // Finds the nearest container, starting here, with a note source among its direct
        // children. The root ends the search even without one, so the loop always returns.
        if (c->GetNoteSource() || !c->parent)
            return c;
    }
    return this;
}

bool CContainer::ExpandInline()
{
    for (CDocOb* child : children)
    {
        CUG* module = asModule(child);
        // One unmuted module with this flag is enough to refuse. Muted ones are ignored.
        if (module && (child->GetFlags() & kPolyAggregatorFlag) && !module->GetMute())
            return false;
    }
    return true;
}

int CContainer::GetHostControlInt(HostControls hostControl)
{
    CPatchManager* manager = get_patch_manager();
    PatchParameter_base* p = manager ? manager->GetHostGeneratedParameter(hostControl, false, this, L"") : nullptr;
    // A result of 0 can mean a stored 0 or that there is no manager or parameter, and callers
    // cannot tell these apart.
    return p ? p->GetValueInt(0, 0, -1) : 0;
}

int CContainer::GetOversamplingFilterPoles()
{
    // The lower limit also covers a missing parameter, which reads as 0 and so gives 5.
    return std::max(5, GetHostControlInt(HC_OVERSAMPLING_FILTER));
}

int CContainer::getPolyphony()
{
    // The nearest container with the parameter wins, and the manager is looked up anew at each
    // level. With none up to the root, the answer is 6.
    for (CContainer* c = this; c; c = c->parent)
    {
        CPatchManager* manager = c->get_patch_manager();
        if (PatchParameter_base* p = manager ? manager->GetHostGeneratedParameter(HC_POLYPHONY, false, c, L"") : nullptr)
            return p->GetValueInt(0, 0, -1);
    }
    return 6;
}

int CContainer::getPolyphonyReserve()
{
    // The manager is fetched once, for the starting container, and is then asked about each
    // ancestor in turn. The fallback is 3.
    CPatchManager* manager = get_patch_manager();
    for (CContainer* c = this; c && manager; c = c->parent)
    {
        if (PatchParameter_base* p = manager->GetHostGeneratedParameter(HC_RESERVE_VOICES, false, c, L""))
            return p->GetValueInt(0, 0, -1);
    }
    return 3;
}

void CContainer::setVoiceAllocationMode(int mode)
{
    CPatchManager* manager = get_patch_manager();
    if (!manager)
        return;
    // The value is passed as the raw bytes of an int, so its size must go with it. Without a
    // manager or a parameter the call has no effect.
    if (PatchParameter_base* p = manager->GetHostGeneratedParameter(HC_VOICE_ALLOCATION_MODE, true, this, L""))
        p->SetValueRaw(0, &mode, sizeof(mode), 0, -1);
}

bool CContainer::getIgnoreProgramChange()
{
    IPlug* pin = GetPlug(3);
    // The setting is inherited: a "1" here or on any ancestor is enough, and a lower container
    // cannot switch it off again.
    if (pin && pin->GetDefault() == L"1")
        return true;
    return parent ? parent->getIgnoreProgramChange() : false;
}

bool CContainer::hasPatchSelector()
{
    // Looks at direct children only, so a selector inside a nested container does not count for
    // this one.
    return std::any_of(children.begin(), children.end(),
                       [](CDocOb* child) { return child->moduleId() == L"MV Patch Automator"; });
}

CUG* CContainer::findModule(CUG* current, bool descend, bool forward)
{
    // Stepping from a container with `descend` enters it, and the null current means "start at its
    // first module in the chosen direction". If it is empty, the search climbs back out and goes
    // on after the container.
    if (auto* container = dynamic_cast<CContainer*>(current); container && descend)
        return container->findModule(nullptr, true, forward);

    std::vector<CDocOb*> modules;
    for (CDocOb* child : children)
    {
        if (asModule(child))
            modules.push_back(child);
    }
    // DocObgreater puts the earlier module first despite its name, so it serves the forward walk
    // and DocObless the backward one. Either way, the next module is the following element.
    std::stable_sort(modules.begin(), modules.end(), forward ? DocObgreater : DocObless);

    if (!current)
    {
        if (!modules.empty())
            return asModule(modules.front());
    }
    else
    {
        auto it = std::find(modules.begin(), modules.end(), current);
        if (it != modules.end() && std::next(it) != modules.end())
            return asModule(*std::next(it));
    }
    // At the end of the list the walk continues after this container in its parent. Descending is
    // off for that step, or it would enter this container again and never get past it. The root's
    // end gives null.
    return parent ? parent->findModule(this, false, forward) : nullptr;
}

CUG* CContainer::FindNextModule(CUG* current, bool descend)
{
    return findModule(current, descend, true);
}

CUG* CContainer::FindPrevModule(CUG* current, bool descend)
{
    return findModule(current, descend, false);
}

bool DocObgreater(CDocOb* a, CDocOb* b)
{
    const RectL ra = a->getViewObRect(kStructureView);
    const RectL rb = b->getViewObRect(kStructureView);
    // Integer division forms the bands: tops of 10 and 40 share band 0 and are ordered by left
    // edge, while 40 and 60 fall into bands 0 and 1. The handle settles equal positions, so the
    // order does not depend on the list.
    if (ra.top / 50 != rb.top / 50)
        return ra.top / 50 < rb.top / 50;
    if (ra.left != rb.left)
        return ra.left < rb.left;
    return a->handle < b->handle;
}

bool DocObless(CDocOb* a, CDocOb* b)
{
    // Swaps the arguments rather than negating the result. Negation would call an object less than
    // itself, which breaks the strict ordering that sorting requires.
    return DocObgreater(b, a);
}

PointL snap_to_grid_struct(PointL point)
{
    // Adding half a step before the integer division rounds to the nearest multiple of 12: 17
    // becomes 12 and 18 becomes 24.
    return {((point.x + 6) / 12) * 12, ((point.y + 6) / 12) * 12};
}

PointL snap_to_grid_panel(PointL point)
{
    // The same rounding with a step of 8: 11 becomes 8 and 12 becomes 16.
    return {((point.x + 4) / 8) * 8, ((point.y + 4) / 8) * 8};
}
