/*
 * Implements a pin of a module: its stored default value, its wires and a chain of decorators that
 * ends in the pin's description. Questions such as datatype or enum list go down the chain, while
 * connecting, disconnecting and changing a default notify the owning module and can travel along
 * wires to other pins. A spare pin that gets a wire makes a fresh spare through Duplicate.
 * Separate helpers compare defaults by type, order pins and limit a value to its declared range.
 * Disconnecting takes two steps, Disconnect_pt1 and then Disconnect_pt2, and the second may
 * destroy the pin.
 */
#include "document/plug4.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

#include <json/json.h>

#include "document/CContainer.h"
#include "document/CLine2.h"
#include "document/CUG.h"
#include "document/MorvalentDoc.h"
#include "document/PlugDecorators.h"
#include "document/it_doc_ob.h"
#include "foundation/conversion.h"
#include "parameters/CPatchManager.h"
#include "registry/HostControls.h"
#include "registry/InterfaceObject_editor.h"
#include "registry/UgDatabase.h"
#include "registry/sRange.h"

namespace
{
constexpr int kPinsChangedInContainer = 25;

IPlugDescriptionDecorator* asLink(InterfaceObject* pinDescription)
{
    return dynamic_cast<InterfaceObject_editor*>(pinDescription);
}

int64_t parseInt64(const std::wstring& text)
{
    return static_cast<int64_t>(std::wcstoll(text.c_str(), nullptr, 10));
}
} // namespace

void PlugDescriptionDecorator::DeleteDecorators(IPlug* pin)
{
    // The tail goes first, because next cannot be read once this link is deleted.
    if (next)
        next->DeleteDecorators(pin);
    delete this;
}

CPlug4::CPlug4(CUG* owner, InterfaceObject* pinDescription) : module(owner)
{
    description = pinDescription;
    // The description is also the first link, so the pin has two routes to the same object;
    // AdjustDecoratorPointer must change both.
    next = asLink(pinDescription);
    value.set(std::wstring(pinDescription->GetDefaultVal()));
}

CPlug4::~CPlug4()
{
    // Wires and listeners are dealt with while the chain still exists, so they can still ask the
    // pin about itself.
    RemoveLines();
    NotifySafe(Notifier::GoingAwayCode);
    if (next)
        next->DeleteDecorators(this);
    next = nullptr;
}

int32_t CPlug4::descriptionFlags() const
{
    return description ? description->GetFlags() : 0;
}

IPlugDescriptionDecorator* CPlug4::lastLink()
{
    IPlugDescriptionDecorator* link = next;
    while (link && link->getPlugDescription())
        link = link->getPlugDescription();
    return link;
}

IPlug* CPlug4::farEnd(CLine2* line)
{
    // The line must be one of this pin's: for any other line this returns its from end. The result
    // is null when that end was cleared.
    return line->from == this ? line->to : line->from;
}

CContainer* CPlug4::Container()
{
    return module ? module->parent : nullptr;
}

void CPlug4::SetDefault(const std::wstring& text)
{
    // Equal values in different spelling change nothing: for DT_INT64 "7" and "07" match, so the
    // old text stays and nobody is notified.
    if (areEquivalentDefaults(text, value.get(), getDatatype()))
        return;
    value.set(std::wstring(text));
    if (isUiPlug() && (GetDirection() == DR_IN || (descriptionFlags() & IO_FLAGS::SETTABLE_OUTPUT)))
    {
        if (CContainer* container = Container())
            container->NotifyAllViews2(PinNotify::ValueChanged, nullptr);
    }
    if (module)
    {
        module->OnPlugDefaultChange(this);
        module->SetModifiedFlag();
    }
}

void CPlug4::SetDefaultQuiet(const std::wstring& text)
{
    value.set(std::wstring(text));
}

void CPlug4::Initialise(bool loaded)
{
    chain()->Initialise(this, loaded);
    const int32_t flags = descriptionFlags();

    if (loaded && (flags & IO_FLAGS::AUTO_CONFIGURE_PARAMETER))
    {
        IPlug* target = GetUltimateDest2(DR_IN);
        // A module without a patch parameter has nothing to configure.
        PatchParameter_base* parameter = target && module ? module->getFirstPatchParam() : nullptr;
        if (parameter)
        {
            std::wstring text;
            int32_t field = -1;
            const EPlugDataType datatype = getDatatype();
            if (datatype == DT_ENUM)
            {
                text = target->getDefaultEnumList();
                field = 7;
            }
            else if (datatype == DT_TEXT || datatype == DT_STRING_UTF8)
            {
                text = target->getFileExt();
                field = 8;
            }
            // The length is in bytes without the terminator, so 4 characters count as 8 where
            // wchar_t has two bytes.
            if (field >= 0)
                parameter->SetValueRaw(field, text.data(), static_cast<int32_t>(text.size() * sizeof(wchar_t)), 0, -1);
        }
    }

    if ((flags & IO_FLAGS::HOST_CONTROL) && module)
    {
        HostControls id = static_cast<HostControls>(description->getHostConnect());
        if (id == HC_NONE)
            id = StringToHostControl(getName());
        if (id != HC_NONE && !AttachesToVoiceContainer(id))
        {
            if (CPatchManager* manager = module->parent ? module->get_patch_manager() : nullptr)
                manager->GetHostGeneratedParameter(id, true, Container(), getName());
        }
    }
}

// Carries a change upstream: an input passes it over each arriving wire, an output hands it to its
// module and goes no further. The visited set ends the walk when wiring leads back to a pin
// already told.
void CPlug4::PropogateBack(IPlug* origin, int code, VisitedPins& visited)
{
    if (CUG::is_containerizing || !visited.insert(this).second)
        return;
    if (GetDirection() == DR_OUT)
    {
        if (module)
            module->OnDownstreamPlugChange(this, origin, code);
        return;
    }
    // The loop runs over a copy, since a module told along the way may change this pin's wires and
    // upset an iterator on the live list.
    const std::list<CLine2*> wires = lines;
    for (CLine2* line : wires)
    {
        if (line->to == this && line->from)
            line->from->PropogateBack(origin, code, visited);
    }
}

void CPlug4::PropogateForward(IPlug* origin, int code, VisitedPins& visited)
{
    if (!visited.insert(this).second)
        return;
    if (GetDirection() == DR_IN)
    {
        if (module)
            module->OnDownstreamPlugChange(this, origin, code);
        return;
    }
    const std::list<CLine2*> wires = lines;
    for (CLine2* line : wires)
    {
        if (line->from == this && line->to)
            line->to->PropogateForward(origin, code, visited);
    }
}

void CPlug4::OnNewConnection(CLine2* line)
{
    // Read before the wire is added, because the later steps need the state from before the
    // connection.
    const bool wasSpare = isUnusedSpare();
    lines.push_back(line);
    if (module)
        module->OnNewConnection(line);

    const int32_t flags = descriptionFlags();
    // Only the first wire sets the value; a second one leaves the pin's default as it is.
    if ((flags & IO_FLAGS::SETTABLE_OUTPUT) && lines.size() == 1 && line->to)
        SetDefault(line->to->GetDefault());

    if (wasSpare && module)
    {
        if (flags & IO_FLAGS::AUTO_RENAME)
        {
            if (IPlug* other = farEnd(line))
                setName(other->getName());
        }
        auto* spare = static_cast<CPlug4*>(Duplicate());
        module->AddPlug(spare);
        spare->Initialise(false);
    }

    if (getDatatype() == DT_ENUM)
    {
        if (!isUiPlug())
            PropogateBack(this, PinNotify::EnumListChanged);
        if (flags & IO_FLAGS::CODE_GUI_PLUG)
            PropogateForward(this, PinNotify::EnumListChanged);
    }

    // Only the pin at the to end announces the wire, so the two ends do not both report it.
    if (line->to == this && line->from)
    {
        line->from->PropogateBack(this, PinNotify::InputConnected);
        if (isUiPlug())
            PropogateForward(this, PinNotify::GuiInputConnected);
    }
}

void CPlug4::Disconnect_pt1(CLine2* line)
{
    // The announcement comes before the removal, so modules still find the wire in this pin's list
    // when told.
    if (line && line->to == this && isUiPlug())
        PropogateForward(this, PinNotify::GuiInputDisconnected);
    lines.remove(line);
}

void CPlug4::Disconnect_pt2(CLine2*)
{
    if (!module)
        return;
    // Owner and container are copied to locals because RemovePlug ends this object; nothing after
    // it may use a member.
    CUG* owner = module;
    owner->OnDisconnect(this);
    if (canRemove())
    {
        CContainer* container = owner->parent;
        owner->RemovePlug(this); // this pin is gone after the call
        if (container)
            container->VO_Notify(kPinsChangedInContainer, owner);
    }
}

// Follows the first wire of each pin until the direction matches, so further wires are not looked
// at, and an unwired pin gives null unless it matches itself.
IPlug* CPlug4::GetUltimateDest2(EDirection direction)
{
    if (GetDirection() == direction)
        return this;
    if (lines.empty())
        return nullptr;
    IPlug* other = farEnd(lines.front());
    return other ? other->GetUltimateDest2(direction) : nullptr;
}

bool CPlug4::isUiPlug()
{
    return (descriptionFlags() & IO_FLAGS::UI_PLUG) != 0;
}

std::wstring CPlug4::getDefaultEnumList()
{
    const bool codeGui = (descriptionFlags() & IO_FLAGS::CODE_GUI_PLUG) != 0;
    const EDirection direction = GetDirection();
    // These pins take their list from the first pin they finally feed, through containers if need
    // be; with nothing fed the list is empty.
    if ((direction == DR_OUT && !codeGui) || (direction == DR_IN && codeGui))
    {
        it_plug_destinations it(this);
        it.First();
        return it.IsDone() ? std::wstring() : it.CurrentItem()->getDefaultEnumList();
    }
    std::wstring list = chain()->getDefaultEnumList(this);
    if (chain()->getDatatype(this) == DT_ENUM && module)
        return module->CustomiseEnumList(this, list);
    return list;
}

IPlug* CPlug4::ConnectedTo()
{
    return lines.empty() ? nullptr : farEnd(lines.front());
}

bool CPlug4::HasActiveConnections()
{
    if (isUiPlug())
        return !lines.empty();
    for (CLine2* line : lines)
    {
        IPlug* other = farEnd(line);
        if (other && other->UG() && !other->UG()->GetMute())
            return true;
    }
    return false;
}

bool CPlug4::IsConnectedTo(IPlug* other)
{
    for (CLine2* line : lines)
    {
        if (line->from == other || line->to == other)
            return true;
    }
    return false;
}

void CPlug4::OnUiDisconnect()
{
    if (GetDirection() != DR_IN)
        return;
    if (CContainer* container = Container())
        container->VO_Notify(PinNotify::GuiInputLostWire, nullptr);
}

void CPlug4::RemoveLines()
{
    while (!lines.empty())
    {
        // The front is read afresh each round, so no iterator is held across the calls to the
        // wire, and the wire has left the list before OnDelete.
        CLine2* line = lines.front();
        line->OnPlugDelete(this);
        lines.pop_front();
        line->OnDelete();
    }
}

IPlug* CPlug4::Duplicate()
{
    auto* last = lastLink();
    auto* pinDescription = dynamic_cast<InterfaceObject_editor*>(last);
    if (!pinDescription || !module)
        return nullptr;
    CPlug4* pin = module->MakePlug(pinDescription);
    pin->SetUG(module);
    if (!pinDescription->autoDuplicate(pin))
        return pin;

    Module_Info* info = module->moduleType;
    if (info && info->ModuleTechnology() > 1)
    {
        // The id follows the last pin's: after id 4 comes 5. A module without pins counts from the
        // description's own id.
        const int lastId = module->plugs().empty() ? pinDescription->getId() : module->plugs().back()->getPlugDescID();
        pin->setPlugDescID(lastId + 1);
        return pin;
    }

    const int32_t flags = pinDescription->GetFlags();
    if ((flags & IO_FLAGS::PARAMETER) && pinDescription->InterfaceObject::GetDirection() == DR_OUT &&
        (flags & IO_FLAGS::CODE_GUI_PLUG) && info)
    {
        parameter_description* source = info->getParameterById(pinDescription->InterfaceObject::getParameterId());
        if (!source)
            return pin;
        // Starting from -1 makes the first id 0; with pins holding 0, 2 and -1 the copy gets 3.
        int highest = -1;
        for (const auto& p : module->plugs())
            highest = std::max(highest, p->getParameterId());
        auto* copy = new parameter_description(*source);
        copy->id = highest + 1;
        for (IPlugDescriptionDecorator* link = next; link; link = link->getPlugDescription())
        {
            if (auto* sdk2 = dynamic_cast<Plug_decorator_sdk2*>(link))
            {
                sdk2->parameterId = copy->id;
                break;
            }
        }
        // The patch manager keeps its own record; the copy only describes it.
        if (CPatchManager* manager = module->parent ? module->get_patch_manager() : nullptr)
            manager->RegisterParameter(module, copy);
        delete copy;
    }
    return pin;
}

// Keeps the chain in rising sort order. With 10, 20, 30 present, 25 goes between 20 and 30, and a
// second 20 goes in front of the first.
IPlugDescriptionDecorator* CPlug4::AddDecorator(IPlugDescriptionDecorator* link)
{
    if (!next)
    {
        link->setPlugDescription(nullptr);
        next = link;
        return link;
    }
    if (link->getDecoratorSortOrder() < next->getDecoratorSortOrder())
    {
        link->setPlugDescription(next);
        next = link;
        return link;
    }
    IPlugDescriptionDecorator* prev = next;
    IPlugDescriptionDecorator* cur = next->getPlugDescription();
    while (cur && cur->getDecoratorSortOrder() < link->getDecoratorSortOrder())
    {
        prev = cur;
        cur = cur->getPlugDescription();
    }
    link->setPlugDescription(cur);
    prev->setPlugDescription(link);
    return link;
}

// prev starts at the pin itself, so the first link needs no special case. The loop stops before
// the last link, which is therefore never removed.
void CPlug4::RemoveDecorator(IPlugDescriptionDecorator* link)
{
    IPlugDescriptionDecorator* prev = this;
    IPlugDescriptionDecorator* cur = next;
    while (cur && cur->getPlugDescription())
    {
        if (cur == link)
        {
            prev->setPlugDescription(cur->getPlugDescription());
            cur->setPlugDescription(nullptr);
            delete cur;
            return;
        }
        prev = cur;
        cur = cur->getPlugDescription();
    }
}

void CPlug4::AdjustDecoratorPointer()
{
    if (!module || !module->moduleType || !next)
        return;
    IPlugDescriptionDecorator* prev = this;
    IPlugDescriptionDecorator* last = next;
    while (last->getPlugDescription())
    {
        prev = last;
        last = last->getPlugDescription();
    }
    Module_Info* info = module->moduleType;
    const int id = getPlugDescID();
    const bool codeGui = (descriptionFlags() & IO_FLAGS::CODE_GUI_PLUG) != 0;

    InterfaceObject* found = nullptr;
    // A container's IO pin leading to a GUI pin reads as one, but its description stays the container's spare.
    const bool containerIo = (descriptionFlags() & IO_FLAGS::CONTAINER_IO) != 0;
    if (isUiPlug() && !codeGui && !containerIo)
    {
        found = info->getGuiPinDescriptionById(id);
        if (!found)
            found = info->getPinDescriptionById(getPlugDescID());
    }
    else
    {
        found = info->getPinDescriptionById(id);
    }
    if (!found)
    {
        if (!codeGui)
            return;
        const int n = static_cast<int>(info->dspPins.size());
        if (id < n)
            return;
        // Ids past the DSP pins count GUI pins by position: with 3 DSP pins, id 5 is GUI position
        // 2.
        found = info->getGuiPinDescriptionByPosition(id - n);
    }
    IPlugDescriptionDecorator* link = asLink(found);
    if (!link)
        return;
    // Only the last link is replaced, so decorators ahead of it keep their place; the old one is
    // unlinked, not deleted.
    prev->setPlugDescription(link);
    description = found;
}

bool IPlug::can_set_value()
{
    if (getDatatype() == DT_MIDI)
        return false;
    const int32_t flags = description ? description->GetFlags() : 0;
    // The settable side is the input for ordinary pins and the output for pins of GUI code, unless
    // SETTABLE_OUTPUT allows either.
    const EDirection natural = (flags & IO_FLAGS::CODE_GUI_PLUG) ? DR_OUT : DR_IN;
    if (isUnusedSpare())
        return false;
    return GetDirection() == natural || (flags & IO_FLAGS::SETTABLE_OUTPUT) != 0;
}

// Puts IO pins last, then UI pins first, then goes by id: a UI pin 5 precedes an ordinary pin 2,
// but with PINS_IN_CODE the 2 comes first. Only a's module is asked, so both pins should belong to
// one module.
bool PlugSortOrderOK(IPlug* a, IPlug* b)
{
    if (a->isIoPlug() != b->isIoPlug())
        return !a->isIoPlug() && b->isIoPlug();
    const bool codeOrder = a->UG() && a->UG()->moduleType && (a->UG()->moduleType->flags & CF_FLAGS::PINS_IN_CODE);
    if (a->isUiPlug() != b->isUiPlug() && !codeOrder)
        return a->isUiPlug() && !b->isUiPlug();
    return a->getPlugDescID() < b->getPlugDescID();
}

bool areEquivalentDefaults(const std::wstring& a, const std::wstring& b, EPlugDataType datatype)
{
    if (a == b)
        return true;
    switch (datatype)
    {
    case DT_ENUM:
    case DT_INT:
        return StringToInt(a) == StringToInt(b);
    case DT_INT64:
        // 64-bit values must not collapse to their low 32 bits.
        return parseInt64(a) == parseInt64(b);
    case DT_DOUBLE:
    case DT_AUDIO:
    case DT_FLOAT:
        return StringToDouble(a) == StringToDouble(b);
    default:
        return false;
    }
}

// Limits the pin's default to its declared range without changing the stored value: with "10,0",
// 12 becomes 10 and -3 becomes 0. A number already inside keeps its exact text.
std::wstring engineValue(IPlug& pin)
{
    std::wstring text = pin.GetDefault();
    const EPlugDataType datatype = pin.getDatatype();
    if (datatype != DT_FLOAT && datatype != DT_DOUBLE && datatype != DT_AUDIO)
        return text;
    const std::optional<sRange> range = sRange::declared(pin.getDefaultEnumList());
    if (!range)
        return text;
    // A range may be declared upside down ("10,0"): its ends are what count.
    const double lowest = std::min(range->minimum, range->maximum);
    const double highest = std::max(range->minimum, range->maximum);
    const double number = StringToDouble(text);
    if (number < lowest)
        return DoubleToString(lowest);
    if (number > highest)
        return DoubleToString(highest);
    return text; // inside, or not a number
}

void CPlug4::Export(Json::Value& entry, int format)
{
    PlugDescriptionDecorator::Export(this, entry, format);
    const bool viewModel = format == EXPORT_STRUCTURE_VIEW || format == EXPORT_PANEL_VIEW ||
                           format == EXPORT_PLUGIN_GUI;
    if (!viewModel)
        return;
    // A connected input gets its value from the wire, so its default is left out; a non-UI input
    // wired only to muted modules still exports it. A settable output exports it whether wired or
    // not.
    if ((GetDirection() == DR_IN && !HasActiveConnections()) || (descriptionFlags() & IO_FLAGS::SETTABLE_OUTPUT))
        entry["default"] = WStringToUtf8(value.get());
}
