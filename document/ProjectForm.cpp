// The project-file form of document objects (TinyXML-2, export format 8): the
// object attributes, modules with their pins, wires and containers. The same
// elements serve the project file, undo snapshots and the clipboard.

#include <string>

#include <tinyxml2.h>

#include "document/CContainer.h"
#include "document/CLine2.h"
#include "document/CUG.h"
#include "document/ConnectionRules.h"
#include "document/MorvalentDoc.h"
#include "document/PlugDecorators.h"
#include "document/PlugIO4.h"
#include "document/plug4.h"
#include "foundation/conversion.h"
#include "parameters/CPatchManager.h"
#include "registry/InterfaceObject.h"
#include "registry/LegacyModuleNames.h"
#include "registry/ModuleDescriptionExport.h"
#include "registry/UgDatabase.h"
#include "resources/SkinMgr.h"

namespace
{
// CUG::Import tests this bit in a module's flags to find the modules whose pin list has to end in
// an untied CPlugIO4.
constexpr int kIoModuleFlag = 0x4;

// Null is accepted, because an object can be without a module type. The mark is only set here,
// never cleared.
void markForSerialising(Module_Info* description)
{
    if (description)
        description->serialise = true;
}

// A missing attribute and an empty one both come back as an empty string. Readers that must tell
// the two apart, such as those of "name", "default" and "skin", call Attribute directly.
std::wstring textAttribute(const tinyxml2::XMLElement* element, const char* name)
{
    const char* text = element->Attribute(name);
    return text ? Utf8ToWstring(text) : std::wstring();
}

// The child element is written even when all four sides are 0, unlike the optional attributes
// elsewhere in this form.
void writeRect(tinyxml2::XMLElement* parent, const char* name, const RectL& r)
{
    tinyxml2::XMLElement* e = parent->InsertNewChildElement(name);
    e->SetAttribute("l", r.left);
    e->SetAttribute("r", r.right);
    e->SetAttribute("t", r.top);
    e->SetAttribute("b", r.bottom);
}

// All zero, then l, r, t, b in turn, stopping at the first that is missing or bad.
RectL readRect(const tinyxml2::XMLElement* parent, const char* name)
{
    RectL r{};
    const tinyxml2::XMLElement* e = parent->FirstChildElement(name);
    if (!e)
        return r;
    // The two arrays are matched by position, so an entry moved in one has to move in the other.
    int32_t* fields[] = {&r.left, &r.right, &r.top, &r.bottom};
    const char* names[] = {"l", "r", "t", "b"};
    for (int i = 0; i < 4; ++i)
    {
        // Parsed into a local first, so a bad value leaves its field at 0. With l="10", r="x",
        // t="5" the result has left 10 and the other three sides 0, because the loop stops at r.
        int value = 0;
        if (e->QueryIntAttribute(names[i], &value) != tinyxml2::XML_SUCCESS)
            break;
        *fields[i] = value;
    }
    return r;
}

// Both values share the one type T, which selects the SetAttribute overload; mixing an int with a
// float would not compile.
template <class T> void writePair(tinyxml2::XMLElement* parent, const char* name, const char* a, T x, const char* b, T y)
{
    tinyxml2::XMLElement* e = parent->InsertNewChildElement(name);
    e->SetAttribute(a, x);
    e->SetAttribute(b, y);
}

// Both 0, then the first, then the second, each only when it parses; a bad first leaves both.
template <class T> void readPair(const tinyxml2::XMLElement* parent, const char* name, const char* a, T& x, const char* b, T& y)
{
    x = T{};
    y = T{};
    const tinyxml2::XMLElement* e = parent->FirstChildElement(name);
    if (!e)
        return;
    T value{};
    // The branch not taken is discarded at compile time, so the float query is never instantiated
    // with an int pointer. A T other than float must be one that QueryIntAttribute accepts.
    if constexpr (std::is_same_v<T, float>)
    {
        if (e->QueryFloatAttribute(a, &value) != tinyxml2::XML_SUCCESS)
            return;
        x = value;
        if (e->QueryFloatAttribute(b, &value) == tinyxml2::XML_SUCCESS)
            y = value;
    }
    else
    {
        if (e->QueryIntAttribute(a, &value) != tinyxml2::XML_SUCCESS)
            return;
        x = value;
        if (e->QueryIntAttribute(b, &value) == tinyxml2::XML_SUCCESS)
            y = value;
    }
}

// Null counts as not a wire. This test alone decides whether a child is written under "modules" or
// under "lines".
bool isWire(CDocOb* object)
{
    return dynamic_cast<CLine2*>(object) != nullptr;
}
} // namespace

// ---- document objects ----

void CDocOb::Export(tinyxml2::XMLElement* element, ExportFormatType)
{
    element->SetAttribute("type", WStringToUtf8(moduleId()).c_str());
    // A handle of 0 is left out, since Import reads a missing one as 0.
    if (handle != 0)
        element->SetAttribute("handle", handle);
}

void CDocOb::Import(std::map<int, CUG*>&, tinyxml2::XMLElement* element, ExportFormatType)
{
    setHandle(element->IntAttribute("handle", 0));
    // A type that is already set wins over the stored id, which is looked up only when the object
    // has none and a factory is available.
    if (!moduleType && moduleFactory())
        moduleType = moduleFactory()->GetById(textAttribute(element, "type"));
}

// ---- pins ----

void CPlug4::Export(tinyxml2::XMLElement* element, ExportFormatType format)
{
    // Runs before the early return, so MIDI pins, unused spares and pins without a description
    // still get their decorator attributes.
    PlugDescriptionDecorator::Export(this, element, format);
    if (getDatatype() == DT_MIDI || isUnusedSpare() || !description)
        return;
    const int32_t flags = descriptionFlags();
    // Inputs can hold a default of their own, and so can outputs flagged as GUI pins. Other
    // outputs need SETTABLE_OUTPUT; without it their value is not stored.
    const bool editable = GetDirection() == DR_IN || (flags & IO_FLAGS::CODE_GUI_PLUG);
    if (!editable && !(flags & IO_FLAGS::SETTABLE_OUTPUT))
        return;
    // Only a value that differs from the description's default is stored. A pin left at its
    // default can thus end with no attributes at all, which lets CUG::Export drop its entry.
    if (!areEquivalentDefaults(value.get(), description->GetDefaultVal(), getDatatype()))
        element->SetAttribute("default", WStringToUtf8(value.get()).c_str());
}

void CPlug4::Import(tinyxml2::XMLElement* element, ExportFormatType format)
{
    // Without the attribute the pin keeps the value it already has, which matches Export leaving
    // out values equal to the default.
    if (const char* text = element->Attribute("default"))
        SetDefaultQuiet(Utf8ToWstring(text));
    if (const char* text = element->Attribute("name"))
        setName(Utf8ToWstring(text));
    int parameterId = 0;
    // The decorator is added before the call below, so it is already on the pin when the
    // decorators read their attributes.
    if (element->QueryIntAttribute("parameterId", &parameterId) == tinyxml2::XML_SUCCESS)
        AddDecorator(new Plug_decorator_sdk2(parameterId));
    PlugDescriptionDecorator::Import(this, element, format);
}

// ---- modules ----

void CUG::Export(tinyxml2::XMLElement* element, ExportFormatType format)
{
    CDocOb::Export(element, format);

    if (!plugs_.empty())
    {
        tinyxml2::XMLElement* list = element->InsertNewChildElement("plugs");
        // Index of the last pin whose entry was kept. An entry carries "idx" only after a gap: if
        // pins 0, 3 and 4 are kept, pin 0 has none, pin 3 gets idx="3" and pin 4 follows on
        // without one.
        int previous = -1;
        for (int i = 0; i < plugCount(); ++i)
        {
            CPlug4* pin = plugs_[static_cast<size_t>(i)].get();
            tinyxml2::XMLElement* entry = list->InsertNewChildElement("plug");
            pin->Export(entry, format);
            // This has to be tested before "idx" is set, or no entry after a gap would look empty.
            // An unused spare keeps its empty entry, so its position is counted on import and the
            // pin can be made again.
            if (!entry->FirstAttribute() && !pin->isUnusedSpare())
            {
                list->DeleteChild(entry);
                continue;
            }
            if (i != previous + 1)
                entry->SetAttribute("idx", i);
            previous = i;
        }
        // When no pin had anything to say, the empty list is taken out again; Import treats a
        // missing list as no changes to the pins.
        if (list->NoChildren())
            element->DeleteChild(list);
    }

    writeRect(element, "structRect", structureRect_);
    if (muted_)
        element->SetAttribute("muted", true);
    if (excludeFromVst)
        element->SetAttribute("excludeFromVst", true);
    if (excludeFromJUCE)
        element->SetAttribute("excludeFromJUCE", true);
    // The title is stored only when it differs from the type's display name. A module without one
    // takes the display name its type has at load time.
    const std::string name = title_.get();
    if (!moduleType || name != WStringToUtf8(displayNameOf(moduleType)))
        element->SetAttribute("name", name.c_str());
}

void CUG::Import(std::map<int, CUG*>& loaded, tinyxml2::XMLElement* element, ExportFormatType format)
{
    // The base reads the handle, which is the key used on the next line, so it has to run first.
    CDocOb::Import(loaded, element, format);
    // Wires find their modules through this map. If two modules carry the same handle, the later
    // one replaces the earlier, and wires read after that see the later one.
    loaded[handle] = this;

    structureRect_ = readRect(element, "structRect");
    muted_ = element->BoolAttribute("muted", false);
    excludeFromVst = element->BoolAttribute("excludeFromVst", false);
    excludeFromJUCE = element->BoolAttribute("excludeFromJUCE", false);
    if (const char* name = element->Attribute("name"))
        title_.set(name);
    else if (moduleType)
        title_.set(WStringToUtf8(displayNameOf(moduleType)));

    if (tinyxml2::XMLElement* list = element->FirstChildElement("plugs"))
    {
        // Counts along with the entries and is overridden by "idx". Entries with no idx, idx="3"
        // and no idx name pins 0, 3 and 4, the inverse of what Export writes.
        int index = 0;
        for (tinyxml2::XMLElement* entry = list->FirstChildElement(); entry; entry = entry->NextSiblingElement())
        {
            // The result is ignored on purpose: when the attribute is missing, the query leaves
            // index alone and the running count stands.
            entry->QueryIntAttribute("idx", &index);
            // A stored index past the bound (a damaged or hostile file) names no pin; nor does one beyond
            // the pins of a module whose last pin does not duplicate.
            if (index < 0 || index >= kMaxPinsFromFile || plugs_.empty() ||
                (index >= plugCount() && !plugs_.back()->autoDuplicate()))
            {
                ++index;
                continue;
            }
            // Afterwards index is below plugCount(), which the subscript below relies on. When the
            // pins cannot be grown, the entry is skipped and the count goes on.
            if (!growPinsTo(index))
            {
                ++index;
                continue;
            }
            plugs_[static_cast<size_t>(index)]->Import(entry, format);
            ++index;
        }
    }

    // Done after the stored pins are read, so that the last pin is judged as loaded. If there is
    // none, or it is of another class or already tied, a new one is made from pin description 0;
    // without that description nothing is added.
    if (moduleType && (GetFlags() & kIoModuleFlag))
    {
        auto* last = plugs_.empty() ? nullptr : dynamic_cast<CPlugIO4*>(plugs_.back().get());
        if (!last || last->tiedPlug)
        {
            if (InterfaceObject* first = moduleType->getPinDescriptionById(0))
                plugs_.emplace_back(MakePlug(first));
        }
    }
}

// Returns true at once when the pin exists. With 3 pins and index 5 it appends three copies,
// giving 6 pins. It returns false when there is no last pin or it cannot be duplicated, and copies
// made before that stay. It sets no upper limit itself: the callers here check index against
// kMaxPinsFromFile first.
bool CUG::growPinsTo(int index)
{
    // Copies of the last pin, appended in order: each takes the next id, as a spare made by a connection does.
    while (index >= plugCount())
    {
        auto* copy = plugs_.empty() ? nullptr : static_cast<CPlug4*>(plugs_.back()->Duplicate());
        if (!copy)
            return false;
        copy->SetUG(this);
        plugs_.emplace_back(copy);
    }
    return true;
}

// Finds the pin a stored wire names, growing the module if the wire points past its present pins,
// since a pin may be known only through its wire. Returns null for an index out of bounds or a
// module that cannot grow.
IPlug* CUG::GetPlugForSerialize(int index)
{
    if (index < 0 || index >= kMaxPinsFromFile)
        return nullptr;
    if (index < plugCount())
        return plugs_[static_cast<size_t>(index)].get();
    if (!moduleType || moduleType->dspPins.empty())
        return nullptr;
    // Growth is decided by the type's last described pin, so a type with 4 DSP pins is asked for
    // id 3 and must have AUTO_DUPLICATE on it. CUG::Import asks the last existing pin instead.
    InterfaceObject* last = moduleType->getPinDescriptionById(static_cast<int>(moduleType->dspPins.size()) - 1);
    if (!last || !(last->GetFlags() & IO_FLAGS::AUTO_DUPLICATE))
        return nullptr;
    return growPinsTo(index) ? plugs_[static_cast<size_t>(index)].get() : nullptr;
}

// ---- wires ----

void CLine2::Export(tinyxml2::XMLElement* element, ExportFormatType format)
{
    CDocOb::Export(element, format);
    if (lineType != 0)
        element->SetAttribute("lineType", lineType);
    CUG* fromModule = from ? from->UG() : nullptr;
    CUG* toModule = to ? to->UG() : nullptr;
    // Both module handles are always written, with 0 for an open end, while pin number 0 is left
    // out because Import defaults to it.
    element->SetAttribute("fMod", fromModule ? fromModule->handle : 0);
    element->SetAttribute("tMod", toModule ? toModule->handle : 0);
    if (const int pin = fromModule ? fromModule->getPinNumber(from) : 0; pin != 0)
        element->SetAttribute("fPlg", pin);
    if (const int pin = toModule ? toModule->getPinNumber(to) : 0; pin != 0)
        element->SetAttribute("tPlg", pin);
    if (!nodes.empty())
    {
        tinyxml2::XMLElement* list = element->InsertNewChildElement("nodes");
        for (const PointL& node : nodes)
            writePair(list, "node", "x", node.x, "y", node.y);
    }
}

void CLine2::Import(std::map<int, CUG*>& loaded, tinyxml2::XMLElement* element, ExportFormatType format)
{
    CDocOb::Import(loaded, element, format);
    // Every wire is a "Line", also one a file stored with another or an empty type.
    if (moduleFactory() && (!moduleType || moduleType->id != L"Line"))
        moduleType = moduleFactory()->GetById(L"Line");
    lineType = element->IntAttribute("lineType", 0);
    // Only modules of the wire's own container: a paste reads into a container of its own, which is no end.
    const auto moduleIn = [&](const char* name) -> CUG* {
        // A missing attribute looks up handle 0. The wire's own parent must be set before Import,
        // as ImportChildren does; with a null parent no module matches and the wire gets no ends.
        const auto found = loaded.find(element->IntAttribute(name, 0));
        return found != loaded.end() && found->second && found->second->parent && found->second->parent == parent
                   ? found->second
                   : nullptr;
    };
    CUG* fromModule = moduleIn("fMod");
    CUG* toModule = moduleIn("tMod");
    // Looking up a pin can append pins to the module, and they stay even if the wire is then
    // refused. When both ends are on one module, growth for the second does not disturb the first
    // pointer, because the vector holds owning pointers and the pins themselves do not move.
    IPlug* a = fromModule ? fromModule->GetPlugForSerialize(element->IntAttribute("fPlg", 0)) : nullptr;
    IPlug* b = toModule ? toModule->GetPlugForSerialize(element->IntAttribute("tPlg", 0)) : nullptr;
    // Only the first fault is kept, checked from module to pin to connection rule, so
    // storedWireFault is called with two non-null pins.
    if (!fromModule || !toModule)
        importFault_ = L"names a module that is not in its container";
    else if (!a || !b)
        importFault_ = L"names a pin its module does not have";
    else
        importFault_ = storedWireFault(a, b);
    // The ends are set and the wire is added to its pins only when nothing is wrong. A refused
    // wire is on no pin's list when ImportChildren deletes it.
    if (!importFault_)
    {
        from = a;
        to = b;
        a->AddConnectorQuiet(this);
        b->AddConnectorQuiet(this);
    }
    nodes.clear();
    if (const tinyxml2::XMLElement* list = element->FirstChildElement("nodes"))
    {
        // Any child element counts as a node, whatever its name, and a missing coordinate is read
        // as 0. The order in the file is the order of the nodes.
        for (const tinyxml2::XMLElement* node = list->FirstChildElement(); node; node = node->NextSiblingElement())
            nodes.push_back(PointL{node->IntAttribute("x", 0), node->IntAttribute("y", 0)});
    }
}

// ---- containers ----

void CContainer::Export(tinyxml2::XMLElement* element, ExportFormatType format)
{
    markForSerialising(moduleType);
    CUG_with_patches::Export(element, format);
    if (patchManager)
        patchManager->Export(element, format);
    ExportChildren(element, format);

    writePair(element, "PanelLocationCenter", "x", PanelLocationCenter.x, "y", PanelLocationCenter.y);
    writePair(element, "StructLocationCenter", "x", StructLocationCenter.x, "y", StructLocationCenter.y);
    // A zoom of 0 is left out and comes back as 0, which makes Import work out the centre from the
    // scroll position and view size.
    if (PanelLocationZoom != 0.0f)
        element->SetAttribute("PanelLocationZoom", PanelLocationZoom);
    if (StructLocationZoom != 0.0f)
        element->SetAttribute("StructLocationZoom", StructLocationZoom);
    if (show_controls_on_panel_legacy)
        element->SetAttribute("show_controls_on_panel_legacy", true);
    writeRect(element, "PanelWndPosition", PanelWndPosition);
    writeRect(element, "PanelLocation", PanelLocation);
    writeRect(element, "StructLocation", StructLocation);
    writePair(element, "PanelScroll", "x", PanelScroll.x, "y", PanelScroll.y);
    writePair(element, "StructScroll", "x", StructScroll.x, "y", StructScroll.y);
    if (ViewOpenFlags != 0)
        element->SetAttribute("ViewOpenFlags", ViewOpenFlags);
    if (m_locked)
        element->SetAttribute("m_locked", true);
    writePair(element, "PanelWndOffset", "cx", PanelWndOffset.width, "cy", PanelWndOffset.height);
    writeRect(element, "panel_rect", panel_rect);
    if (rack_module)
        element->SetAttribute("rack_module", true);
    // Written unconditionally, because Import replaces a missing skin with "default3".
    element->SetAttribute("skin", WStringToUtf8(skinName).c_str());
}

// Looks the skin up by name on first use and keeps the pointer. A null result is not remembered,
// so the next call asks again; Import clears the pointer so that a new name takes effect.
SkinInfo* CContainer::getSkin()
{
    if (!skin)
        skin = SkinMgr::Instance()->getSkin(skinName);
    return skin;
}

void CContainer::ExportChildren(tinyxml2::XMLElement* element, ExportFormatType format)
{
    // Two passes over the same children put modules and wires under separate elements, each in
    // child order. Both elements are written even when empty.
    tinyxml2::XMLElement* modules = element->InsertNewChildElement("modules");
    for (CDocOb* child : children)
    {
        if (isWire(child))
            continue;
        // A nested container writes its own modules and lines inside this entry, so the form is
        // recursive.
        child->Export(modules->InsertNewChildElement("module"), format);
        markForSerialising(child->moduleType);
    }
    tinyxml2::XMLElement* lines = element->InsertNewChildElement("lines");
    for (CDocOb* child : children)
    {
        if (isWire(child))
            child->Export(lines->InsertNewChildElement("line"), format);
    }
}

void CContainer::Import(std::map<int, CUG*>& loaded, tinyxml2::XMLElement* element, ExportFormatType format)
{
    markForSerialising(moduleType);
    CUG_with_patches::Import(loaded, element, format);

    readPair(element, "PanelLocationCenter", "x", PanelLocationCenter.x, "y", PanelLocationCenter.y);
    readPair(element, "StructLocationCenter", "x", StructLocationCenter.x, "y", StructLocationCenter.y);
    PanelLocationZoom = element->FloatAttribute("PanelLocationZoom", 0.0f);
    StructLocationZoom = element->FloatAttribute("StructLocationZoom", 0.0f);
    show_controls_on_panel_legacy = element->BoolAttribute("show_controls_on_panel_legacy", false);
    PanelWndPosition = readRect(element, "PanelWndPosition");
    PanelLocation = readRect(element, "PanelLocation");
    StructLocation = readRect(element, "StructLocation");
    readPair(element, "PanelScroll", "x", PanelScroll.x, "y", PanelScroll.y);
    readPair(element, "StructScroll", "x", StructScroll.x, "y", StructScroll.y);
    ViewOpenFlags = element->IntAttribute("ViewOpenFlags", 0);
    m_locked = element->BoolAttribute("m_locked", false);
    readPair(element, "PanelWndOffset", "cx", PanelWndOffset.width, "cy", PanelWndOffset.height);
    panel_rect = readRect(element, "panel_rect");
    rack_module = element->BoolAttribute("rack_module", false);

    // Files from before the zoomed views: the centre of the legacy view.
    if (PanelLocationZoom == 0.0f)
    {
        // Zoom 0 marks a file without one. With scroll x 100 and a view from 0 to 800, the centre
        // is 100 + 800 * 0.5 = 500. Setting the zoom to 1 means the next export stores it, so this
        // is not worked out again.
        PanelLocationZoom = 1.0f;
        PanelLocationCenter = {PanelScroll.x + (PanelLocation.right - PanelLocation.left) * 0.5f,
                               PanelScroll.y + (PanelLocation.bottom - PanelLocation.top) * 0.5f};
    }
    // Tested apart from the panel zoom, so a file with only one of the two keeps the stored one
    // and converts the other.
    if (StructLocationZoom == 0.0f)
    {
        StructLocationZoom = 1.0f;
        StructLocationCenter = {StructScroll.x + (StructLocation.right - StructLocation.left) * 0.5f,
                                StructScroll.y + (StructLocation.bottom - StructLocation.top) * 0.5f};
    }
    const char* skinText = element->Attribute("skin");
    skinName = skinText ? Utf8ToWstring(skinText) : std::wstring(L"default3");
    skin = nullptr; // resolved by name when first asked for

    ImportChildren(loaded, element, format);

    // Comes after the children are read, so the container's pins and inner modules are already in
    // place.
    if (moduleType)
        EnsureSparePlug();
}

void CContainer::ImportChildren(std::map<int, CUG*>& loaded, tinyxml2::XMLElement* element, ExportFormatType format)
{
    // Filled while the patch manager is read, when the modules its parameters refer to do not
    // exist yet, and resolved at the end of this method.
    std::vector<std::pair<PatchParameter_base*, int32_t>> bindings;
    if (tinyxml2::XMLElement* manager = element->FirstChildElement("PatchManager"))
    {
        // Replaces any manager the container had. Without the element the present one stays, and
        // the last step then runs on it with no bindings.
        patchManager = std::make_unique<CPatchManager>(this);
        patchManager->Import(manager, format, bindings);
        // The manager's reader leaves the channel to its container; without this it is lost on every load.
        patchManager->setMidiChannel(manager->IntAttribute("MidiChannel", -1));
    }

    if (tinyxml2::XMLElement* modules = element->FirstChildElement("modules"))
    {
        for (tinyxml2::XMLElement* entry = modules->FirstChildElement("module"); entry;
             entry = entry->NextSiblingElement("module"))
        {
            const std::wstring id = textAttribute(entry, "type");
            CMorvalentDocBase* doc = Document();
            // A document is asked first; the module factory is used only when the container has no
            // document. Either may return null, which ends in the CantLoad branch.
            Module_Info* description = doc ? doc->GetByIdSerializing(id)
                                           : (moduleFactory() ? moduleFactory()->GetById(id) : nullptr);
            CDocOb* object = description ? CreateDocObject(description) : nullptr;
            if (!object)
            {
                // Neither installed nor described in the file: named with the other missing modules.
                CMorvalentDocBase::CantLoad(id.empty() ? std::wstring(L"(no kind)") : id);
                // The module never enters the loaded map, so wires that name its handle are
                // normally refused below and reported in their turn.
                continue;
            }
            // Set before Import so that the object already has its place when it reads its own
            // contents. CLine2::Import later compares this pointer with the wire's parent.
            object->parent = this;
            object->Import(loaded, entry, format);
            children.push_back(object);
        }
    }

    // Has to follow the modules: a wire finds its ends in the loaded map and links to pins while
    // it is being read.
    if (tinyxml2::XMLElement* lines = element->FirstChildElement("lines"))
    {
        for (tinyxml2::XMLElement* entry = lines->FirstChildElement("line"); entry; entry = entry->NextSiblingElement("line"))
        {
            auto* wire = new CLine2();
            wire->parent = this;
            wire->Import(loaded, entry, format);
            if (wire->isValid())
            {
                children.push_back(wire);
                continue;
            }
            // The text is built from the stored attributes, because a refused wire has no ends to
            // ask for their numbers.
            CMorvalentDocBase::DroppedWire(L"the wire from module " + std::to_wstring(entry->IntAttribute("fMod", 0)) +
                                           L" pin " + std::to_wstring(entry->IntAttribute("fPlg", 0)) + L" to module " +
                                           std::to_wstring(entry->IntAttribute("tMod", 0)) + L" pin " +
                                           std::to_wstring(entry->IntAttribute("tPlg", 0)) + L", which " +
                                           (wire->importFault() ? wire->importFault() : L"has no ends"));
            // The wire was never added to children, so it is detached and deleted here.
            wire->parent = nullptr;
            delete wire;
        }
    }

    // Last, because the bindings can be resolved only when every module of this container, nested
    // ones included, is in the loaded map.
    if (patchManager)
        patchManager->InitModulePointers(loaded, bindings);
}
