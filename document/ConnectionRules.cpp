/*
 * Decides whether two pins may be wired, and makes or re-homes the wires. canConnectplugs goes
 * through its tests in order and stops at the first refusal. ConnectPlugs then makes the wire
 * without testing again, so a caller who needs the verdict must ask for it first. storedWireFault
 * is a separate, smaller test for wires read from a file, where the order of the two pins is given
 * rather than chosen by the user. Nothing is kept between calls: the answers come from the pins'
 * present wires, types and directions.
 */
#include "document/ConnectionRules.h"

#include "document/CContainer.h"
#include "document/CLine2.h"
#include "document/CUG.h"
#include "document/PlugIO4.h"
#include "document/SuspendDSP.h"
#include "foundation/datatype_tables.h"
#include "registry/InterfaceObject.h"

namespace
{
// Both sides of the boundary must be bare: an IO pin without wires still fails when its tied pin
// has one.
bool isFreeIoPin(IPlug* pin)
{
    if (!pin->isIoPlug() || pin->GetNumConnections() > 0)
        return false;
    auto* io = dynamic_cast<CPlugIO4*>(pin);
    return !io || !io->tiedPlug || io->tiedPlug->GetNumConnections() == 0;
}

const std::string& subtype(IPlug* pin)
{
    // Static because a reference is returned, which must outlive the call for a pin without a
    // description.
    static const std::string none;
    return pin->description ? pin->description->GetTypeName() : none;
}

// The order of the arguments matters: "any" is honoured on b only.
bool subtypesDiffer(IPlug* a, IPlug* b)
{
    return subtype(a) != subtype(b) && subtype(b) != "any";
}

constexpr const wchar_t* kTypesIncompatible =
    L"Can't connect these plug types directly (e.g. you can't connect a voltage pin to a filename). Consider using a "
    L"converter module.";

// True once the pin is already full: an input that is neither audio nor MIDI takes one wire, so
// its second is refused. Outputs fan out freely.
bool acceptsOneWire(IPlug* pin)
{
    const EPlugDataType type = pin->getDatatype();
    return pin->GetNumConnections() > 0 && type != DT_AUDIO && type != DT_MIDI && pin->GetDirection() != DR_OUT;
}
} // namespace

bool canConnectplugs(IPlug* a, IPlug* b, std::wstring& reason)
{
    reason.clear();
    if (a == b)
        return false;
    if (a->UG() == b->UG())
    {
        reason = L"Can't connect module to itself.";
        return false;
    }

    // A free IO pin on either end skips the direction, GUI/DSP and type tests, but not those
    // below: an input that already holds its one wire still refuses.
    if (!isFreeIoPin(a) && !isFreeIoPin(b))
    {
        if (a->GetDirection() == b->GetDirection())
        {
            reason = L"Can't connect. An output must go to an input (plugs on the left = Inputs, right = Outputs";
            return false;
        }
        if (a->isUiPlug() != b->isUiPlug())
        {
            reason = L"Can't connect different plug types (GUI->DSP)";
            return false;
        }
        const EPlugDataType ta = a->getDatatype();
        const EPlugDataType tb = b->getDatatype();
        if (!a->isUiPlug())
        {
            if (!AreCompatible(ta, tb))
            {
                reason = kTypesIncompatible;
                return false;
            }
            if (ta == tb && (ta == DT_STRUCT || ta == DT_OBJECT) && subtypesDiffer(a, b))
            {
                reason = L"Can't connect these pins - their subtypes are different.";
                return false;
            }
        }
        else
        {
            // Equal struct or object types with differing subtypes are not refused at once; they
            // fall through to the last branch, where a GUI converter may still join them.
            bool passes = false;
            if (ta == tb && !((ta == DT_STRUCT || ta == DT_OBJECT) && subtypesDiffer(a, b)))
                passes = true;
            else if ((ta == DT_BLOB && tb == DT_STRUCT) || (ta == DT_STRUCT && tb == DT_BLOB))
                passes = true;
            else if (ta == DT_FLOAT && tb == DT_STRUCT && subtype(b) == "any")
                passes = true;
            else
                passes = getGuiConverterId(ta, tb) != nullptr;
            if (!passes)
            {
                reason = kTypesIncompatible;
                return false;
            }
        }
    }

    if (acceptsOneWire(a))
    {
        reason = L"This type of plug accepts only one output";
        return false;
    }
    if (acceptsOneWire(b))
    {
        reason = L"This type of plug accepts only one input";
        return false;
    }

    if (b->getDatatype() == DT_ENUM)
    {
        IPlug* output = a->GetDirection() == DR_OUT ? a : b;
        IPlug* input = output == a ? b : a;
        IPlug* probe = a->isUiPlug() ? input : output;
        // Lists are compared only when the probed pin already has a wire, so the first wire of a
        // DSP output passes here whatever the lists hold.
        if (probe->GetNumConnections() > 0 &&
            !enums_are_compatible(a->getDefaultEnumList(), b->getDefaultEnumList()))
        {
            reason = L"These plug's lists are not compatible";
            return false;
        }
    }

    if (a->IsConnectedTo(b))
    {
        reason = L"These two plugs are already connected";
        return false;
    }
    return true;
}

const wchar_t* storedWireFault(IPlug* from, IPlug* to)
{
    // Tearing down a wire whose two ends are one pin would free the pin under its second end.
    if (from == to)
        return L"joins a pin to itself";
    const auto directionCounts = [](IPlug* pin) {
        auto* io = dynamic_cast<CPlugIO4*>(pin);
        return !io || io->tiedPlug;
    };
    if (directionCounts(from) && from->GetDirection() != DR_OUT)
        return L"starts at an input";
    if (directionCounts(to) && to->GetDirection() != DR_IN)
        return L"ends at an output";
    return nullptr;
}

CLine2* ConnectPlugs(IPlug* a, IPlug* b, int handle)
{
    CUG* module = a->UG();
    module->SetModifiedFlag();
    if (!module->parent)
        return nullptr;
    // Must stay a named local, so that it lasts until AddLine has returned.
    SuspendDSP guard(module->Application());
    return module->parent->AddLine(a, b, handle);
}

void MoveLinesFrom(IPlug* from, IPlug* to)
{
    std::list<CLine2*>& lines = from->Connectors();
    for (CLine2* line : lines)
    {
        if (line->from == from)
            line->from = to;
        if (line->to == from)
            line->to = to;
        to->Connectors().push_back(line);
    }
    // Cleared only after the loop, which walks this same list. The two pins must differ, or the
    // loop would append to the list it is walking.
    lines.clear();
}
