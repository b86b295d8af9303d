/*
 * Carries lookups, names, wiring and propagation of a container pin across to its tied partner.
 * Wiring a spare finds a partner through AutoTie, takes type, direction and name from the far pin,
 * and then puts a new spare on the partner's side. A tie is two raw pointers, so destruction and
 * removal clear both ends. In files the tie is stored by the IO module's pin and restored when
 * that pin is imported.
 */
#include "document/PlugIO4.h"

#include <json/json.h>
#include <tinyxml2.h>

#include "document/CContainer.h"
#include "document/CLine2.h"
#include "document/CUG.h"
#include "document/it_doc_ob.h"

namespace
{
constexpr int kIoModuleFlag = 0x4;
constexpr int kPinsChangedInContainer = 25;

} // namespace

CPlugIO4::~CPlugIO4()
{
    // The partner outlives this pin and would otherwise keep a dangling pointer.
    if (tiedPlug)
        tiedPlug->tiedPlug = nullptr;
    tiedPlug = nullptr;
}

void CPlugIO4::tie(CPlugIO4* a, CPlugIO4* b)
{
    a->tiedPlug = b;
    b->tiedPlug = a;
}

bool CPlugIO4::isOnIoModule()
{
    return module && (module->GetFlags() & kIoModuleFlag);
}

bool CPlugIO4::isUnconnectedIOPlug()
{
    // Only the partner's wires count here; wires on this side make no difference.
    return !tiedPlug || !tiedPlug->HasActiveConnections();
}

bool CPlugIO4::isUnusedSpare()
{
    // A tied pair that has lost the wires on both sides counts as spare again, and canRemove then
    // allows its removal.
    return lines.empty() && (!tiedPlug || tiedPlug->lines.empty());
}

IPlug* CPlugIO4::firstDestination(CPlug4* pin)
{
    if (!pin)
        return nullptr;
    it_plug_destinations it(pin);
    it.First();
    return it.IsDone() ? nullptr : it.CurrentItem();
}

bool CPlugIO4::isUiPlug()
{
    // This side is asked first, then the partner; firstDestination accepts a null partner.
    IPlug* destination = firstDestination(this);
    if (!destination)
        destination = firstDestination(tiedPlug);
    return destination ? destination->isUiPlug() : false;
}

IPlug* CPlugIO4::GetUltimateDest2(EDirection wanted)
{
    // A direction equal to the pin's own is answered across the boundary. A DR_IN pin asked for
    // DR_IN passes it to its DR_OUT partner, which returns its own first destination, so the
    // recursion ends after one step.
    if (wanted == direction)
    {
        // A tie read from a file may join two pins of one direction; that leads nowhere.
        if (!tiedPlug || tiedPlug->direction == direction)
            return nullptr;
        return tiedPlug->GetUltimateDest2(wanted);
    }
    if (lines.empty())
        return nullptr;
    return firstDestination(this);
}

std::wstring CPlugIO4::getDefaultEnumList()
{
    // For a UI pin the lookup runs in the opposite direction.
    IPlug* destination = GetUltimateDest2(isUiPlug() ? DR_OUT : DR_IN);
    return destination ? destination->getDefaultEnumList() : std::wstring();
}

std::wstring CPlugIO4::getFileExt()
{
    IPlug* destination = GetUltimateDest2(isUiPlug() ? DR_OUT : DR_IN);
    return destination ? destination->getFileExt() : std::wstring();
}

sRange CPlugIO4::GetDefaultRange()
{
    IPlug* destination = GetUltimateDest2(DR_IN);
    return destination ? sRange(destination->getDefaultEnumList()) : sRange(10, 0, 10, 0);
}

void CPlugIO4::setName(const std::wstring& name)
{
    // The own name is set first: when the partner calls back, the names already match and the
    // exchange stops.
    chain()->setName(this, name);
    if (tiedPlug && tiedPlug->getName() != name)
        tiedPlug->setName(name);
}

void CPlugIO4::OnNewConnection(CLine2* line)
{
    // Both answers are taken before AutoTie and CPlug4 change the tie and the wires they depend
    // on.
    const bool spare = isUnusedSpare();
    const bool partnerActive = lines.empty() && tiedPlug && tiedPlug->HasActiveConnections();
    const auto notifyPartnerContainer = [this] {
        if (tiedPlug && tiedPlug->module && tiedPlug->module->parent)
            tiedPlug->module->parent->VO_Notify(6, tiedPlug->module->parent);
    };

    if (!spare)
    {
        CPlug4::OnNewConnection(line);
        if (partnerActive)
            notifyPartnerContainer();
        return;
    }

    IPlug* other = farEnd(line);
    CPlugIO4* partner = other ? AutoTie(other->GetDirection()) : nullptr;
    if (!partner)
    {
        // No spare on the other side: the wire stays untied and the pin acts as a plain one.
        CPlug4::OnNewConnection(line);
        return;
    }

    datatype = static_cast<uint8_t>(other->getDatatype());
    partner->datatype = datatype;
    // A far end that is DR_OUT makes this pin DR_IN and the partner DR_OUT, so the signal
    // continues across. In the opposite case the partner becomes the input and takes over the far
    // pin's default.
    if (other->GetDirection() != DR_IN)
    {
        direction = DR_IN;
        partner->direction = DR_OUT;
    }
    else
    {
        direction = DR_OUT;
        partner->direction = DR_IN;
        partner->SetDefault(other->GetDefault());
    }
    // Already tied at this point, so the name reaches the partner too.
    setName(other->getName());

    CPlug4::OnNewConnection(line);

    if (CUG* partnerModule = partner->UG())
    {
        // The partner has just been used up as the spare of its side, so a copy of it takes that
        // place.
        auto* spareOnOtherSide = static_cast<CPlug4*>(partner->Duplicate());
        if (spareOnOtherSide)
            partnerModule->AddPlug(spareOnOtherSide);
    }
    partner->setName(getName());
    if (partnerActive)
        notifyPartnerContainer();
}

CPlugIO4* CPlugIO4::AutoTie(EDirection otherDirection)
{
    // From an IO module the other side is the container; from a container it is the IO module
    // chosen by the far pin's direction. With neither, no tie is made.
    CUG* otherSide = nullptr;
    if (isOnIoModule())
        otherSide = Container();
    else if (auto* container = dynamic_cast<CContainer*>(module))
        otherSide = container->GetIoModule(otherDirection);
    CPlugIO4* partner = otherSide ? otherSide->GetSparePlug() : nullptr;
    if (!partner || partner == this)
        return nullptr;
    tie(this, partner);
    return partner;
}

void CPlugIO4::Disconnect_pt2(CLine2* line)
{
    // Copied to locals first, since no member may be read after the base call.
    const bool hadNoWire = lines.empty();
    CPlugIO4* partner = tiedPlug;
    const bool partnerActive = partner && partner->HasActiveConnections();
    CContainer* partnerContainer = partner && partner->module ? partner->module->parent : nullptr;
    CPlug4::Disconnect_pt2(line); // may delete this pin
    if (hadNoWire && partnerActive && partnerContainer)
        partnerContainer->VO_Notify(6, partnerContainer);
}

void CPlugIO4::PropogateBack(IPlug* origin, int code, VisitedPins& visited)
{
    // A DR_OUT pin is fed from across the boundary, so the walk goes on at the partner, which is
    // DR_IN and follows its own wires. PropogateForward mirrors this.
    if (direction == DR_OUT)
    {
        // Wiring can loop across containers: the other side is crossed once a walk.
        if (tiedPlug && visited.insert(this).second)
            tiedPlug->PropogateBack(origin, code, visited);
        return;
    }
    CPlug4::PropogateBack(origin, code, visited);
}

void CPlugIO4::PropogateForward(IPlug* origin, int code, VisitedPins& visited)
{
    if (direction == DR_IN)
    {
        if (tiedPlug && visited.insert(this).second)
            tiedPlug->PropogateForward(origin, code, visited);
        return;
    }
    CPlug4::PropogateForward(origin, code, visited);
}

void CPlugIO4::OnRemove()
{
    CPlugIO4* partner = tiedPlug;
    if (!partner)
        return;
    // Both ends are untied before the partner is removed, so its removal cannot lead back to this
    // pin.
    tiedPlug = nullptr;
    partner->tiedPlug = nullptr;
    CUG* partnerModule = partner->UG();
    if (!partnerModule)
        return;
    partnerModule->RemovePlug(partner);
    if (partnerModule->parent)
        partnerModule->parent->VO_Notify(kPinsChangedInContainer, partnerModule);
}

void CPlugIO4::highlightOutsideLines2(int flags)
{
    if (tiedPlug && tiedPlug->UG())
        tiedPlug->UG()->HighlightLines(tiedPlug->UG()->getPinNumber(tiedPlug), flags);
}

void CPlugIO4::Export(Json::Value& entry, int format)
{
    CPlug4::Export(entry, format);
    if (format == EXPORT_STRUCTURE_VIEW && tiedPlug && !tiedPlug->HasActiveConnections())
        entry["partial"] = true;
}

void CPlugIO4::Export(tinyxml2::XMLElement* element, ExportFormatType format)
{
    CPlug4::Export(element, format);
    // Only values other than DR_IN and DT_AUDIO are written: an audio output gets direction 1 and
    // no datatype.
    if (direction != DR_IN)
        element->SetAttribute("direction", 1);
    if (datatype != DT_AUDIO)
        element->SetAttribute("datatype", static_cast<int>(datatype));
    // One side is enough, because tie() sets both pointers on import.
    if (tiedPlug && isOnIoModule() && tiedPlug->UG())
    {
        element->SetAttribute("tiedtomod", tiedPlug->UG()->handle);
        element->SetAttribute("tiedtopin", tiedPlug->UG()->getPinNumber(tiedPlug));
    }
}

void CPlugIO4::Import(tinyxml2::XMLElement* element, ExportFormatType format)
{
    CPlug4::Import(element, format);
    int storedDirection = 0;
    if (element->QueryIntAttribute("direction", &storedDirection) == tinyxml2::XML_SUCCESS && storedDirection == 1)
        direction = DR_OUT;
    int type = DT_AUDIO;
    element->QueryIntAttribute("datatype", &type);
    datatype = static_cast<uint8_t>(type);

    int tiedModule = 0;
    int tiedPin = 0;
    // Both attributes must be present, but the partner is looked up by index alone in the
    // enclosing container, whose pins must therefore exist by now.
    if (element->QueryIntAttribute("tiedtomod", &tiedModule) != tinyxml2::XML_SUCCESS ||
        element->QueryIntAttribute("tiedtopin", &tiedPin) != tinyxml2::XML_SUCCESS)
        return;
    // A stored index that names no IO pin of the container leaves this pin untied.
    CContainer* container = Container();
    auto* partner = container ? dynamic_cast<CPlugIO4*>(container->GetPlug(tiedPin)) : nullptr;
    if (partner && partner != this)
        tie(this, partner);
}
