// Contain and uncontain: a selection moves into a new container, or a container
// dissolves into its parent, with every signal that crossed the border kept.
// Both carry the inner half of each crossing through a temporary pin hub and a
// private copy buffer, so the user's clipboard is left alone.

#include <algorithm>
#include <list>
#include <map>
#include <vector>

#include <tinyxml2.h>

#include "document/CContainer.h"
#include "document/CLine2.h"
#include "document/CommandMgr.h"
#include "document/MorvalentDoc.h"
#include "document/PlugIO4.h"
#include "document/SuspendDSP.h"
#include "document/plug4.h"
#include "registry/ModuleDescriptionExport.h"
#include "registry/UgDatabase.h"

namespace
{
constexpr int32_t kIoModuleFlag = 0x4;
// Where OnEditContain centres the moved modules in the new container's structure view.
constexpr vorn::drawing::Point kViewCentre{3984.0f, 3984.0f};

bool isWire(CDocOb* object)
{
    return dynamic_cast<CLine2*>(object) != nullptr;
}

// The result belongs to no container yet, so the caller must add it or delete it. Gives null when
// the factory or the description is missing, and deletes an object that turns out to be of another
// type.
CContainer* newContainer()
{
    CModuleFactory* factory = CDocOb::moduleFactory();
    Module_Info* kind = factory ? factory->GetById(L"Container") : nullptr;
    CDocOb* made = kind ? CreateDocObject(kind) : nullptr;
    auto* container = dynamic_cast<CContainer*>(made);
    if (!container)
        delete made;
    return container;
}

// While set, pins do not propagate the rewiring upstream.
class Containerizing
{
public:
    Containerizing() { CUG::is_containerizing = true; }
    // Runs on every way out of the scope. It writes false rather than the earlier value, so these
    // scopes must not be nested.
    ~Containerizing() { CUG::is_containerizing = false; }
    Containerizing(const Containerizing&) = delete;
    Containerizing& operator=(const Containerizing&) = delete;
};

/// Grows the box by the module's structure rectangle, widened to at least 60 square.
void extend(RectL& box, bool& empty, CDocOb* module)
{
    RectL r = module->getViewObRect(kStructureView);
    r.right = std::max(r.right, r.left + 60);
    r.bottom = std::max(r.bottom, r.top + 60);
    // The first module replaces the box instead of joining it; otherwise the zeroed start value
    // would stretch the box to the origin.
    if (empty)
    {
        box = r;
        empty = false;
        return;
    }
    box = {std::min(box.left, r.left), std::min(box.top, r.top), std::max(box.right, r.right),
           std::max(box.bottom, r.bottom)};
}

// Sort key for a pin's height in the structure view, at 12 units per pin id: a module with top 200
// and pin id 3 gives 236.
int key(IPlug* pin)
{
    return pin->UG()->getViewObRect(kStructureView).top + pin->getPlugDescID() * 12;
}

// Counts the crossing wires at both ends, so a pin with three of them maps to 3. The counts are
// taken once and do not shrink as groups are taken out of the list.
std::map<IPlug*, int> crossingCounts(const std::list<CLine2*>& wires)
{
    std::map<IPlug*, int> counts;
    for (CLine2* w : wires)
    {
        ++counts[w->from];
        ++counts[w->to];
    }
    return counts;
}

/// Takes every listed wire that matches out of the list, joining each on its way.
template <typename Match, typename Join> void takeGroup(std::list<CLine2*>& wires, Match matches, Join join)
{
    for (auto it = wires.begin(); it != wires.end();)
    {
        if (!matches(*it))
        {
            ++it;
            continue;
        }
        // The join comes before the erase because it still reads the wire's ends. Only the list
        // entry goes; the wire itself is not deleted here.
        join(*it);
        it = wires.erase(it);
    }
}

bool nonEmpty(const RectL& r)
{
    return r.left < r.right && r.top < r.bottom;
}

CContainer* containerByHandle(CMorvalentDocBase* doc, int32_t handle)
{
    return doc ? dynamic_cast<CContainer*>(doc->handleOwner()->HandleToObjectWithNull(handle)) : nullptr;
}
} // namespace

// Moves the selected modules into a new container and returns it, or null when there is nothing to
// move, no document, or an IO module in the selection. Crossing wires are split in two: an outer
// half on a pin of the new container and an inner half on a pin of the hub. The selection and hub
// then travel together through a private XML document, and the hub's wires are finally moved to
// the IO modules inside.
CContainer* CContainer::OnEditContain()
{
    DocumentApplication* app = Application();
    CMorvalentDocBase* doc = Document();
    SuspendDSP guard(app);
    if (app)
        app->VO_Notify(DocNotify::ShowProperties, nullptr);

    RectL box{};
    bool noModule = true;
    for (CDocOb* child : children)
    {
        if (auto* line = dynamic_cast<CLine2*>(child))
        {
            // A wire is selected only if the modules at both ends are. Inner wires thus travel
            // with their modules, while crossing wires stay unselected and are rerouted below.
            const bool inside = line->from && line->to && line->from->UG()->selected && line->to->UG()->selected;
            line->SetSelected(inside, false);
            continue;
        }
        if (!child->selected)
            continue;
        // An IO module stops the command here, before any container is created.
        if (child->GetFlags() & kIoModuleFlag)
        {
            if (app)
                app->MvMessageBox(L"Can't Containerize an 'IO Module'. Please un-select it and try again", L"", 48);
            return nullptr;
        }
        extend(box, noModule, child);
    }
    if (noModule || !doc)
        return nullptr;
    CommandMgr* history = app ? app->undoHistory() : nullptr;
    if (history)
        history->BeginFullEdit();

    CContainer* hub = newContainer();
    CContainer* made = hub ? newContainer() : nullptr;
    if (!made)
    {
        delete hub;
        return nullptr;
    }
    // Selected so that it is serialised, deleted and pasted along with the modules, carrying the
    // inner half of each crossing with it.
    hub->SetSelected(true, false);
    addToContainer(hub);
    // The hub object does not outlive DeleteSelection, so its pasted copy is found again by
    // handle.
    const int32_t hubHandle = hub->handle;
    // Index of the hub's last pin before any crossing is wired. The pass over the pasted hub
    // starts here and so skips the pins in front of it.
    const int hubFirstPin = hub->plugCount() - 1;
    addToContainer(made);
    // Directions are seen from inside: the IO module with output pins brings signals in, and the
    // one with input pins takes them out.
    CUG* signalIn = made->GetIoModule(DR_OUT);
    CUG* signalOut = made->GetIoModule(DR_IN);

    tinyxml2::XMLDocument moved;
    {
        Containerizing rewiring;

        // Each group (one outside or one inside pin with all its crossing wires) crosses the border once.
        std::list<CLine2*> incoming;
        std::list<CLine2*> outgoing;
        for (CDocOb* child : children)
        {
            auto* line = dynamic_cast<CLine2*>(child);
            if (!line || !line->isValid())
                continue;
            // Only wires with exactly one end in the selection are collected; those wholly inside
            // or wholly outside need no new pin.
            const bool fromInside = line->from->UG()->selected;
            const bool toInside = line->to->UG()->selected;
            if (!fromInside && toInside)
                incoming.push_back(line);
            else if (fromInside && !toInside)
                outgoing.push_back(line);
        }
        // Pins are created in list order, so sorting by the outer pin's height makes the new
        // container's pins follow the layout around it.
        incoming.sort([](CLine2* a, CLine2* b) { return key(a->from) < key(b->from); });
        outgoing.sort([](CLine2* a, CLine2* b) { return key(a->to) < key(b->to); });

        std::map<IPlug*, int> counts = crossingCounts(incoming);
        while (!incoming.empty())
        {
            IPlug* outside = incoming.front()->from;
            IPlug* inside = incoming.front()->to;
            // Groups around the busier pin to use fewer border pins. One outside output feeding
            // three inside inputs counts 3 against 1, so it needs one outer wire, one container
            // pin and three wires from a single hub pin. A tie takes the other branch.
            if (counts[outside] > counts[inside])
            {
                IPlug* p = made->GetSparePlug();
                AddLine(outside, p, -1);
                IPlug* h = hub->GetSparePlug();
                takeGroup(
                    incoming, [&](CLine2* w) { return w->from == outside; }, [&](CLine2* w) { AddLine(h, w->to, -1); });
                p->setName(outside->getName());
            }
            else
            {
                // Here several outside pins may feed one inside pin: the hub needs a single wire
                // to it, and all the outside wires meet on one container pin.
                AddLine(hub->GetSparePlug(), inside, -1);
                IPlug* p = made->GetSparePlug();
                takeGroup(
                    incoming, [&](CLine2* w) { return w->to == inside; }, [&](CLine2* w) { AddLine(w->from, p, -1); });
                p->setName(inside->getName());
            }
        }

        // The same grouping with the directions turned round. Two inside outputs into one outside
        // input count 1 against 2, so they merge on one hub pin and leave through one container
        // pin.
        counts = crossingCounts(outgoing);
        while (!outgoing.empty())
        {
            IPlug* inside = outgoing.front()->from;
            IPlug* outside = outgoing.front()->to;
            if (counts[inside] < counts[outside])
            {
                IPlug* p = made->GetSparePlug();
                AddLine(p, outside, -1);
                IPlug* h = hub->GetSparePlug();
                takeGroup(
                    outgoing, [&](CLine2* w) { return w->to == outside; }, [&](CLine2* w) { AddLine(w->from, h, -1); });
                p->setName(outside->getName());
            }
            else
            {
                AddLine(inside, hub->GetSparePlug(), -1);
                IPlug* p = made->GetSparePlug();
                takeGroup(
                    outgoing, [&](CLine2* w) { return w->from == inside; }, [&](CLine2* w) { AddLine(p, w->to, -1); });
                p->setName(inside->getName());
            }
        }

        // The order matters: the selection must be written to the XML before it is deleted, and
        // the paste reads it from there.
        SerialiseSelectedModules(moved, false);
        DeleteSelection();
        made->OnEditPaste({0, 0}, kStructureView, &moved);

        RectL panelBox{};
        bool noPanel = true;
        for (CDocOb* child : made->childList())
        {
            const RectL r = child->getViewObRect(kPanelView);
            // Pasted objects are recognised by still being selected. Wires and empty panel
            // rectangles are left out of the box.
            if (!child->selected || isWire(child) || !nonEmpty(r))
                continue;
            panelBox = noPanel ? r
                               : RectL{std::min(panelBox.left, r.left), std::min(panelBox.top, r.top),
                                       std::max(panelBox.right, r.right), std::max(panelBox.bottom, r.bottom)};
            noPanel = false;
        }
        const RectL area = made->GetPanelRect();
        // Offset that brings the middle of the pasted panel box to the middle of the panel area:
        // an area from 0 to 400 and a box from 100 to 200 give 200 - 150 = 50. It goes unused when
        // nothing had a panel rectangle.
        const int dx = (area.left + area.right) / 2 - (panelBox.left + panelBox.right) / 2;
        const int dy = (area.top + area.bottom) / 2 - (panelBox.top + panelBox.bottom) / 2;
        for (CDocOb* child : made->childList())
        {
            if (!child->selected || isWire(child))
                continue;
            RectL r = child->getViewObRect(kPanelView);
            if (noPanel)
            {
                RectL none{};
                child->setViewObRect(kPanelView, none);
            }
            else if (nonEmpty(r))
            {
                r = {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
                child->setViewObRect(kPanelView, r);
            }
        }

        // Swaps the hub for the IO modules. Each group took one container pin and one hub pin, in
        // the same order, so the nth hub output matches pin n of signalIn and the nth hub input
        // matches pin n of signalOut.
        if (CContainer* hubCopy = containerByHandle(doc, hubHandle))
        {
            int nIn = 0;
            int nOut = 0;
            for (int i = hubFirstPin; i < hubCopy->plugCount(); ++i)
            {
                IPlug* hubPin = hubCopy->GetPlug(i);
                // A local copy of the list, so adding wires cannot disturb the loop.
                const std::list<CLine2*> wires = hubPin->Connectors();
                for (CLine2* w : wires)
                {
                    if (w->from && w->from->UG() == hubCopy)
                        made->AddLineQuiet(signalIn->GetPlug(nIn), w->to);
                    else
                        made->AddLineQuiet(w->from, signalOut->GetPlug(nOut));
                }
                // The two directions count separately: hub pins out, out, in map to signalIn 0,
                // signalIn 1 and signalOut 0. Advancing per pin, not per wire, keeps a fanned-out
                // group on one IO pin.
                if (hubPin->GetDirection() == DR_OUT)
                    ++nIn;
                else
                    ++nOut;
            }
            hubCopy->OnDelete();
        }
    }

    // The new container takes the middle of the old selection, kept clear of the visible area's edge.
    RectL r = made->getViewObRect(kStructureView);
    const int w = r.right - r.left;
    const int h = r.bottom - r.top;
    const int cx = (box.left + box.right) / 2;
    const int cy = (box.top + box.bottom) / 2;
    // Adding w back to the left edge keeps an odd width whole: w = 61 runs from cx - 30 to cx +
    // 31.
    r = {cx - w / 2, cy - h / 2, cx - w / 2 + w, cy - h / 2 + h};
    const RectL v = getVisibleRect(kStructureView);
    // The margin is 100 or half the visible size, whichever is smaller, so opposite limits cannot
    // cross. A view 800 by 150 gives 75.
    const int m = std::min({(v.right - v.left) / 2, (v.bottom - v.top) / 2, 100});
    const auto shift = [&r](int ddx, int ddy) { r = {r.left + ddx, r.top + ddy, r.right + ddx, r.bottom + ddy}; };
    if (r.top < v.top + m)
        shift(0, v.top + m - r.top);
    if (r.left < v.left + m)
        shift(v.left + m - r.left, 0);
    // The bottom and right limits are applied after the top and left ones, so they win when the
    // container is too large to meet both.
    if (r.bottom > v.bottom - m)
        shift(0, v.bottom - m - r.bottom);
    if (r.right > v.right - m)
        shift(v.right - m - r.right, 0);
    made->setViewObRect(kStructureView, r);

    // Measured after the hub copy is deleted, so that the hub does not shift the centre.
    RectL inner{};
    bool noInner = true;
    for (CDocOb* child : made->childList())
    {
        if (child->selected && !isWire(child))
            extend(inner, noInner, child);
    }
    if (!noInner)
        made->DragSelection(kStructureView, static_cast<int>(kViewCentre.x) - (inner.left + inner.right) / 2,
                            static_cast<int>(kViewCentre.y) - (inner.top + inner.bottom) / 2);

    made->SetSelected(true, false);
    made->OnProperty();
    if (history)
        history->DoCheckpoint(L"Containerize");
    return made;
}

// Dissolves this container into its parent; without a parent or a document it does nothing. The
// contents travel through XML with a hub that remembers the inner ends of each crossing. This
// container stays in place until the end because its pins still hold the outer ends.
void CContainer::OnEditUnContain()
{
    CContainer* outer = parent;
    CMorvalentDocBase* doc = Document();
    if (!outer || !doc)
        return;
    SuspendDSP guard(Application());

    // The IO modules stay behind and go with the container; everything else, wires included, is
    // selected for the move.
    for (CDocOb* child : children)
        child->SetSelected(!(child->GetFlags() & kIoModuleFlag), false);

    CContainer* hub = newContainer();
    if (!hub)
        return;
    hub->SetSelected(true, false);
    addToContainer(hub);
    const int32_t hubHandle = hub->handle;

    // This container's pins that carry a signal across, and the hub pin that mirrors each inside.
    struct Crossing
    {
        IPlug* pin;
        int hubPin;
    };
    std::vector<Crossing> crossings;
    std::vector<CPlug4*> ownPins;
    // Works from a separate list of pin pointers, so the loop below does not depend on plugs()
    // staying unchanged while wires are added.
    for (const auto& owned : plugs())
        ownPins.push_back(owned.get());
    for (CPlug4* owned : ownPins)
    {
        auto* pin = dynamic_cast<CPlugIO4*>(owned);
        // A signal crosses only if the pin is wired both outside and, through its tied pin,
        // inside. A pin wired on one side gets no hub pin.
        if (!pin || !pin->tiedPlug || pin->GetNumConnections() == 0 || pin->tiedPlug->GetNumConnections() == 0)
            continue;
        IPlug* h = hub->GetSparePlug();
        if (!h)
            break;
        // Stores the hub pin's index rather than its pointer, since the hub is deleted and looked
        // up again after the paste.
        crossings.push_back({pin, hub->getPlugIdx(h)});
        const std::list<CLine2*> innerWires = pin->tiedPlug->Connectors();
        // A tied pin that is an output feeds the inner modules, so the hub pin is joined to the
        // far end of each wire; otherwise it is joined to the source end.
        const bool feedsInside = pin->tiedPlug->GetDirection() == DR_OUT;
        for (CLine2* w : innerWires)
            AddLine(h, feedsInside ? w->to : w->from, -1);
    }

    Containerizing rewiring;
    tinyxml2::XMLDocument moved;
    SerialiseSelectedModules(moved, false);
    DeleteSelection();

    const RectL structure = getViewObRect(kStructureView);
    const RectL panel = GetPanelRect();
    outer->OnEditPaste({structure.left, structure.top}, kStructureView, &moved);
    CContainer* hubCopy = containerByHandle(doc, hubHandle);

    // Lines the pasted modules up with the old container, first in the structure view, then on the
    // panel. A least corner at (50, 30) and a target of (200, 100) move everything by (150, 70),
    // which keeps relative positions. The hub copy is left out because it is about to be deleted.
    for (const auto& [view, target] : {std::pair{kStructureView, structure}, std::pair{kPanelView, panel}})
    {
        bool none = true;
        PointL least{};
        for (CDocOb* child : outer->childList())
        {
            const RectL r = child->getViewObRect(view);
            if (!child->selected || child == hubCopy || !nonEmpty(r))
                continue;
            least = none ? PointL{r.left, r.top} : PointL{std::min(least.x, r.left), std::min(least.y, r.top)};
            none = false;
        }
        if (none || (least.x == target.left && least.y == target.top))
            continue;
        for (CDocOb* child : outer->childList())
        {
            if (child->selected && child != hubCopy && !isWire(child) && nonEmpty(child->getViewObRect(view)))
                child->offsetViewObRect(view, target.left - least.x, target.top - least.y);
        }
    }

    if (hubCopy)
    {
        for (const Crossing& c : crossings)
        {
            IPlug* mirror = hubCopy->GetPlug(c.hubPin);
            if (!mirror || c.pin->GetNumConnections() == 0)
                continue;
            const std::list<CLine2*> outsideWires = c.pin->Connectors();
            const std::list<CLine2*> innerWires = mirror->Connectors();
            const bool leavesThis = c.pin->GetDirection() == DR_OUT;
            // Joins each outside wire's far end with each inner end, since no shared pin remains
            // between them: two outside wires and three inner ones make six direct wires.
            for (CLine2* x : outsideWires)
            {
                for (CLine2* h : innerWires)
                {
                    if (leavesThis)
                        outer->AddLine(x->to, h->from, -1);
                    else
                        outer->AddLine(x->from, h->to, -1);
                }
            }
        }
        // Only after the last crossing is joined, because the hub's wires are the record of the
        // inner ends.
        hubCopy->OnDelete();
    }
    OnDelete(); // this container is gone from here on
}
