/*
 * Works out which end of a new wire is the source, keeps its bend points in step with dragged
 * modules, and traces highlighted paths. A new wire reports to its pins once both ends are set,
 * and its destructor leaves the container first and the pins afterwards. Bend points are plain
 * coordinates, moved by Drag or edited by 1-based position. Highlighting goes from wire to wire
 * through tied container pins, not through ordinary modules.
 */
#include "document/CLine2.h"

#include <algorithm>

#include "document/CContainer.h"
#include "document/CUG.h"
#include "document/PlugIO4.h"
#include "document/it_doc_ob.h"
#include "registry/UgDatabase.h"

namespace
{
bool isUnconnectedIo(IPlug* pin)
{
    return pin->isIoPlug() && pin->isUnconnectedIOPlug();
}

bool strictlyInside(PointL p, const RectL& r)
{
    return p.x > r.left && p.x < r.right && p.y > r.top && p.y < r.bottom;
}
} // namespace

CLine2::CLine2() : CDocOb(nullptr) {}

// An I/O pin without a connection does not decide the direction while the other pin can. With such
// a pin as a and an ordinary input as b, b is not DR_OUT, so a becomes from.
CLine2::CLine2(IPlug* a, IPlug* b) : CDocOb(moduleFactory()->GetById(L"Line"))
{
    bool aIsFrom;
    if (!isUnconnectedIo(a))
    {
        aIsFrom = a->GetDirection() == DR_OUT;
    }
    else if (!isUnconnectedIo(b))
    {
        aIsFrom = b->GetDirection() != DR_OUT;
    }
    else
    {
        // Both are unconnected I/O pins: a's direction counts if it has a destination, otherwise
        // b's.
        it_plug_destinations it(a);
        it.First();
        if (!it.IsDone())
            aIsFrom = a->GetDirection() == DR_OUT;
        else
            aIsFrom = b->GetDirection() != DR_OUT;
    }
    from = aIsFrom ? a : b;
    to = aIsFrom ? b : a;
    OnNewConnection();
}

CLine2::~CLine2()
{
    if (parent)
        parent->Remove(this);
    if (from)
        from->Disconnect_pt1(this);
    if (to)
        to->Disconnect_pt1(this);
    // Both pins finish the first step before either starts the second. Reading the ends again here
    // skips one that OnPlugDelete cleared in between.
    IPlug* source = from;
    IPlug* destination = to;
    if (source)
        source->Disconnect_pt2(this);
    if (destination)
        destination->Disconnect_pt2(this);
}

void CLine2::OnNewConnection()
{
    if (from)
        from->OnNewConnection(this);
    if (to)
        to->OnNewConnection(this);
}

void CLine2::OnPlugDelete(IPlug* pin)
{
    if (pin == from)
        from = nullptr;
    else
        to = nullptr;
}

RectL CLine2::getViewObRect(int viewType)
{
    return viewType == kStructureView ? structureRect : RectL{};
}

void CLine2::setViewObRect(int, RectL& rect)
{
    structureRect = rect;
}

void CLine2::offsetViewObRect(int viewType, int dx, int dy)
{
    if (viewType != kStructureView)
        return;
    for (PointL& node : nodes)
    {
        node.x += dx;
        node.y += dy;
    }
}

void CLine2::Drag(int viewType, int dx, int dy)
{
    CUG* fromModule = from ? from->UG() : nullptr;
    CUG* toModule = to ? to->UG() : nullptr;
    const bool fromSelected = fromModule && fromModule->selected;
    const bool toSelected = toModule && toModule->selected;
    if (!fromSelected && !toSelected)
        return;

    bool moved = false;
    if (fromSelected && toSelected)
    {
        offsetViewObRect(kStructureView, dx, dy);
        moved = !nodes.empty();
    }
    else
    {
        // With one end selected, just the bend points near that module follow it. A module
        // spanning 100 to 200 gives an area from 50 to 250, so a point at 51 moves and one at 50
        // stays. A side shorter than 5 is taken as 60.
        RectL r = (fromSelected ? fromModule : toModule)->getViewObRect(viewType);
        if (r.right - r.left < 5)
            r.right = r.left + 60;
        if (r.bottom - r.top < 5)
            r.bottom = r.top + 60;
        const RectL area{r.left - 50, r.top - 50, r.right + 50, r.bottom + 50};
        for (PointL& node : nodes)
        {
            if (strictlyInside(node, area))
            {
                node.x += dx;
                node.y += dy;
                moved = true;
            }
        }
    }
    if (moved && parent)
        parent->VO_Notify(DocNotify::Moved, this);
}

// A wire is copied with its container, or when the modules at both ends are tagged; one tagged end
// is not enough.
bool CLine2::IsCopyTagged()
{
    if (parent && parent->IsCopyTagged())
        return true;
    CUG* fromModule = from ? from->UG() : nullptr;
    CUG* toModule = to ? to->UG() : nullptr;
    return fromModule && toModule && fromModule->IsCopyTagged() && toModule->IsCopyTagged();
}

bool CLine2::HighlightLineTo(CUG* target, int v)
{
    std::vector<CLine2*> visited;
    return highlightLineTo(target, v, visited);
}

bool CLine2::highlightLineTo(CUG* target, int v, std::vector<CLine2*>& visited)
{
    // A wire that already carries one of these flags counts as leading to the target, so its path
    // is not walked again.
    if ((highlightFlags & 3) || (to && to->UG() == target))
    {
        Highlight(v);
        return true;
    }
    auto* io = to ? dynamic_cast<CPlugIO4*>(to) : nullptr;
    if (!io || !io->tiedPlug)
        return false;
    // Wiring can loop across containers; each wire is followed once per walk.
    if (std::find(visited.begin(), visited.end(), this) != visited.end())
        return false;
    visited.push_back(this);

    bool reached = false;
    const std::list<CLine2*> lines = io->tiedPlug->Connectors();
    for (CLine2* line : lines)
    {
        if (line->highlightLineTo(target, v, visited))
        {
            Highlight(v);
            reached = true;
        }
    }
    return reached;
}

void CLine2::InsertNode(int position, double x, double y)
{
    if (position < 1)
        return;
    const PointL point{static_cast<int32_t>(x), static_cast<int32_t>(y)};
    // Position 1 gives index 0; with two points, position 9 is cut to index 2, which appends.
    const size_t index = std::min(static_cast<size_t>(position - 1), nodes.size());
    nodes.insert(nodes.begin() + static_cast<std::ptrdiff_t>(index), point);
    SetModifiedFlag();
}

void CLine2::DeleteNode(int position)
{
    if (position < 1 || static_cast<size_t>(position) > nodes.size())
        return;
    nodes.erase(nodes.begin() + (position - 1));
    SetModifiedFlag();
}

void CLine2::UpdateNode(int position, double x, double y)
{
    if (position < 1 || static_cast<size_t>(position) > nodes.size())
        return;
    nodes[static_cast<size_t>(position - 1)] = {static_cast<int32_t>(x), static_cast<int32_t>(y)};
    SetModifiedFlag();
}

void CLine2::Straighten()
{
    nodes.clear();
    SetModifiedFlag();
}
