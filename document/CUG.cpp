/*
 * Owns a module's pins in sorted order and keeps patch parameters, wires, views and the engine
 * informed when pins, name, mute state or position change. The constructor makes the pins from the
 * module description, and Initialise later registers the parameters and starts the pins. Pins can
 * vanish while their wires are being removed, so code that removes wires or pins looks positions
 * up again. Changes to the structure rectangle, name or mute switch mark the document modified and
 * notify the container. Deletion drops the wires before the base class finishes the job.
 */
#include "document/CUG.h"

#include <algorithm>
#include <cstdint>

#include "document/CContainer.h"
#include "document/CLine2.h"
#include "document/DocumentApplication.h"
#include "document/PlugDecorators.h"
#include "document/PlugIO4.h"
#include "document/SkeletonCodeWriter.h"
#include "engine/cpu_accumulator.h"
#include "foundation/conversion.h"
#include "parameters/CPatchManager.h"
#include "registry/InterfaceObject.h"
#include "registry/LegacyModuleNames.h"
#include "registry/UgDatabase.h"

namespace
{
// Codes for observers of the module itself; the container gets DocNotify codes for the same
// events.
constexpr int32_t kPinsChanged = 29;
constexpr int32_t kMuteChanged = 19;
constexpr int32_t kNameChanged = 76;
} // namespace

CUG::CUG(Module_Info* description) : CDocOb(description)
{
    if (description)
    {
        // The title is set before the observer below is attached, so giving a new module its
        // default name does not mark the document modified or send notifications.
        title_.set(WStringToUtf8(displayNameOf(description)));
        AddStandardPlugs();
    }
    title_.addObserver([this] {
        SetModifiedFlag();
        if (parent)
            parent->VO_Notify(DocNotify::ChildRemoved, nullptr);
        VO_Notify(kNameChanged, nullptr);
    });
}

CUG::~CUG()
{
    NotifySafe(DocNotify::GoingAway);
    // RemovePlug works from the back, and a call may take several pins at once, so the loop tests
    // for emptiness instead of counting. The parent is still set here, which lets each parameter
    // pin unregister itself.
    while (!plugs_.empty())
        RemovePlug(plugs_.back().get());
    if (parent)
    {
        if (CPatchManager* manager = get_patch_manager())
            manager->UnRegister(this, -1);
    }
}

void CUG::AddStandardPlugs()
{
    for (auto& [id, pinDescription] : moduleType->guiPins)
        InsertPlugSorted(MakePlug(pinDescription));
    for (auto& [id, pinDescription] : moduleType->dspPins)
        InsertPlugSorted(MakePlug(pinDescription));
}

// The caller takes the new pin over; InsertPlugSorted wraps it in a unique_ptr. A container I/O
// pin returns early and so does not get the GUI decorator, even when its description has that flag
// too.
CPlug4* CUG::MakePlug(InterfaceObject* pinDescription)
{
    if (pinDescription->GetFlags() & IO_FLAGS::CONTAINER_IO)
        return new CPlugIO4(this, pinDescription);
    auto* pin = new CPlug4(this, pinDescription);
    if (pinDescription->GetFlags() & IO_FLAGS::CODE_GUI_PLUG)
        pin->AddDecorator(new Plug_decorator_sdk2(-1));
    return pin;
}

void CUG::Initialise(bool loading)
{
    CDocOb::Initialise(loading);
    if (moduleType)
    {
        // Parameters are registered before the pins are initialised, so a pin can find its
        // parameter from its first moment. Positions run from 0 until the description returns
        // null.
        if (CPatchManager* manager = parent ? get_patch_manager() : nullptr)
        {
            for (int i = 0; parameter_description* p = moduleType->getParameterByPosition(i); ++i)
                manager->RegisterParameter(this, p);
        }
    }
    // Spares appended below must not be initialised twice.
    const size_t count = plugs_.size();
    // The second condition covers pins that disappear while others initialise.
    for (size_t i = 0; i < count && i < plugs_.size(); ++i)
        plugs_[i]->Initialise(loading);

    if (loading && !plugs_.empty())
    {
        CPlug4* last = plugs_.back().get();
        // A loaded module whose last auto-duplicating pin is in use gets one fresh spare behind
        // it, so there is again a free pin to wire. When the last pin is already an unused spare,
        // nothing is added.
        if (last->autoDuplicate() && !last->isUnusedSpare())
        {
            auto* spare = static_cast<CPlug4*>(last->Duplicate());
            AddPlug(spare);
            spare->Initialise(false);
        }
    }
}

void CUG::GetTimingRequirements(int& flags)
{
    // Muted modules ask for no device, and that includes modules inside a muted container. The
    // flags are OR-ed in, so one variable can collect the needs of many modules: a sound input and
    // a MIDI output give 4 | 2 = 6.
    if (GetMute())
        return;
    const std::wstring& id = moduleId();
    if (id == L"Sound In")
        flags |= 4;
    else if (id == L"Sound Out")
        flags |= 8;
    else if (id == L"MIDI In" || id == L"MIDI Out")
        flags |= 2;
    else if (id == L"Wave Recorder")
        flags |= 1;
}

void CUG::OnDelete()
{
    RemoveAllLines();
    NotifySafe(DocNotify::GoingAway);
    // Wires and observers are dealt with first, because the base call ends the module's life;
    // nothing may touch its members afterwards.
    CDocOb::OnDelete();
}

RectL CUG::getViewObRect(int viewType)
{
    return viewType == kStructureView ? structureRect_ : RectL{};
}

void CUG::setViewObRect(int viewType, RectL& rect)
{
    if (viewType != kStructureView)
        return;
    const RectL& r = structureRect_;
    if (r.left == rect.left && r.top == rect.top && r.right == rect.right && r.bottom == rect.bottom)
        return;
    structureRect_ = rect;
    SetModifiedFlag();
    if (parent)
        parent->VO_Notify(DocNotify::Moved, this);
}

void CUG::offsetViewObRect(int viewType, int dx, int dy)
{
    // Reads and writes through the virtual rectangle methods, so a derived class that stores other
    // view rectangles can be moved by this same code. A zero offset ends in setViewObRect's
    // equality test and changes nothing.
    RectL r = getViewObRect(viewType);
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
    setViewObRect(viewType, r);
}

std::wstring CUG::GetName()
{
    return Utf8ToWstring(title_.get());
}

void CUG::SetName(const std::wstring& name)
{
    title_.set(WStringToUtf8(name));
}

void CUG::AdjustModuleTypePointer()
{
    CDocOb::AdjustModuleTypePointer();
    // The base class has updated moduleType by now, so the pins adjust their decorators against
    // the new description.
    for (auto& pin : plugs_)
        pin->AdjustDecoratorPointer();
}

void CUG::OnMenuCommand(int viewType, unsigned id, PointL point)
{
    // The application's observers open the dialogs; they find the module again by its handle.
    const auto notifyApplication = [this](int code) {
        if (DocumentApplication* app = Application())
            app->VO_Notify(code, reinterpret_cast<void*>(static_cast<intptr_t>(handle)));
    };
    switch (id)
    {
    case 34913: break; // "Connect...": no dialog here
    case 34918: ToggleMute(); break;
    case 34920: AttachDebugger(); break;
    case 34925: notifyApplication(64); break;
    case 35056: notifyApplication(68); break;
    case 35062: notifyApplication(69); break;
    case 35063: excludeFromVst = !excludeFromVst; break;
    case 35065: Locate(); break;
    case 35064: DeleteBypass(); break; // this module is gone from here on
    case 35066: excludeFromJUCE = !excludeFromJUCE; break;
    default: CDocOb::OnMenuCommand(viewType, id, point); break;
    }
}

void CUG::BuildSkeletonCode(const std::wstring& name)
{
    if (SkeletonCodeWriter writer = skeletonCodeWriter())
        writer(*this, name);
}

void CUG::AttachDebugger()
{
    if (ownAccumulator_)
    {
        // The public pointer is cleared before the meter it points to is freed, and left alone if
        // it points to a different meter.
        if (cpuAccumulator == ownAccumulator_.get())
            cpuAccumulator = nullptr;
        ownAccumulator_.reset();
    }
    else
    {
        ownAccumulator_ = std::make_unique<cpu_accumulator>();
        cpuAccumulator = ownAccumulator_.get();
    }
    if (DocumentApplication* app = Application())
        app->invalidateDsp();
    if (parent)
        parent->NotifyAllViews2(62, this);
}

RectL CUG::GetAbsolutePanelRect()
{
    const RectL r = getViewObRect(kPanelView);
    if (r.left >= r.right || r.top >= r.bottom)
        return r;
    // With fewer than three container levels above the module, its rectangle is returned as it is.
    // Deeper down it counts only while the container shows its panel embedded in the one above.
    if (!parent || !parent->parent || !parent->parent->parent)
        return r;
    return parent->IsImbeddedView(kPanelView) ? r : RectL{};
}

bool CUG::show_title_on_panel()
{
    if (moduleType && moduleType->ModuleTechnology() == 1)
        return true;
    IPlug* pin = GetPlug(std::wstring(L"Show Title On Panel"));
    return pin && pin->GetDefault() == L"1";
}

void CUG::RemovePlug(IPlug* pin)
{
    auto it = std::find_if(plugs_.begin(), plugs_.end(), [pin](const auto& p) { return p.get() == pin; });
    if (it == plugs_.end())
        return;

    // The parameter is unregistered while the pin and its description still exist. Without a
    // parent there is no patch manager to ask.
    if (parent && (pin->description->GetFlags() & IO_FLAGS::PARAMETER))
    {
        if (CPatchManager* manager = get_patch_manager())
            manager->UnRegister(this, pin->getParameterId());
    }
    pin->OnRemove();

    // OnRemove may have removed other pins of this module; find it again.
    it = std::find_if(plugs_.begin(), plugs_.end(), [pin](const auto& p) { return p.get() == pin; });
    if (it == plugs_.end())
        return;
    // Holding the pin here keeps it alive after the erase, since its description id is still
    // needed for the renumbering.
    std::unique_ptr<CPlug4> removed = std::move(*it);
    plugs_.erase(it);

    // Closes the gap in the duplicates' ids, walking from the back. With ids 3, 4, 5 and 6,
    // removing 4 turns 6 into 5 and 5 into 4, then stops at 3. Pins that do not duplicate are
    // passed over.
    if (removed->autoDuplicate() && moduleType && moduleType->ModuleTechnology() > 1)
    {
        const int d = removed->getPlugDescID();
        for (auto r = plugs_.rbegin(); r != plugs_.rend(); ++r)
        {
            CPlug4* other = r->get();
            if (!other->autoDuplicate())
                continue;
            const int id = other->getPlugDescID();
            if (id <= d)
                break;
            other->setPlugDescID(id - 1);
        }
    }

    // The pin is destroyed before lists are rebuilt and views told, so neither can come across it.
    removed.reset();
    UpdatePlugEnumLists();
    VO_Notify(kPinsChanged, nullptr);
}

void CUG::AddPlug(CPlug4* pin)
{
    InsertPlugSorted(pin);
    VO_Notify(kPinsChanged, nullptr);
    if (parent)
        parent->VO_Notify(DocNotify::PinsChanged, this);
}

CPlug4* CUG::InsertPlugSorted(CPlug4* pin)
{
    pin->SetUG(this);
    std::unique_ptr<CPlug4> owned(pin);
    // Pins mostly arrive in order, so the end is tried first. Otherwise the pin goes before the
    // first one it may precede, or last if there is none.
    if (plugs_.empty() || PlugSortOrderOK(plugs_.back().get(), pin))
    {
        plugs_.push_back(std::move(owned));
        return pin;
    }
    auto it = std::find_if(plugs_.begin(), plugs_.end(), [pin](const auto& q) { return PlugSortOrderOK(pin, q.get()); });
    plugs_.insert(it, std::move(owned));
    return pin;
}

void CUG::RemoveAllLines()
{
    // Uses an index and not an iterator, because removing wires can shrink the vector during the
    // walk.
    int i = plugCount() - 1;
    while (i >= 0)
    {
        const int before = plugCount();
        plugs_[static_cast<size_t>(i)]->RemoveLines();
        if (plugCount() != before)
            i = plugCount() - 1; // a spare removed itself: start again from the last pin
        else
            --i;
    }
}

IPlug* CUG::GetPlug(int index)
{
    if (index < 0 || index >= plugCount())
        return nullptr;
    return plugs_[static_cast<size_t>(index)].get();
}

IPlug* CUG::GetPlug(const std::wstring& name)
{
    for (auto& pin : plugs_)
    {
        if (pin->getName() == name)
            return pin.get();
    }
    return nullptr;
}

IPlug* CUG::GetPlug(EDirection direction, EPlugDataType datatype, int n)
{
    for (auto& pin : plugs_)
    {
        // The short circuit lets n count down on matching pins alone: n = 0 is the first match, n
        // = 1 the second.
        if (pin->GetDirection() == direction && pin->getDatatype() == datatype && n-- == 0)
            return pin.get();
    }
    return nullptr;
}

CPlugIO4* CUG::GetSparePlug()
{
    for (auto r = plugs_.rbegin(); r != plugs_.rend(); ++r)
    {
        if ((*r)->isUnusedSpare())
            return dynamic_cast<CPlugIO4*>(r->get());
    }
    return nullptr;
}

int CUG::getPlugIdx(IPlug* pin) const
{
    for (size_t i = 0; i < plugs_.size(); ++i)
    {
        if (plugs_[i].get() == pin)
            return static_cast<int>(i);
    }
    return -1;
}

// Counts the pins of the requested side that stand before this one, leaving out unused spares.
// With pins in the order GUI, audio, GUI, audio, the last one has index 1 on the audio side. The
// pin's own side is not tested, so callers must pass the matching `dspSide`.
int CUG::getRuntimePinIndex(IPlug* pin, bool dspSide) const
{
    int index = 0;
    for (const auto& p : plugs_)
    {
        if (p.get() == pin)
            return index;
        if (!p->isUnusedSpare() && p->isUiPlug() != dspSide)
            ++index;
    }
    return -1;
}

int CUG::getParameterIdx(IPlug* pin) const
{
    int index = 0;
    for (const auto& p : plugs_)
    {
        if (!(p->description->GetFlags() & IO_FLAGS::PARAMETER) || !p->isUiPlug())
            continue;
        if (p.get() == pin)
            return index;
        ++index;
    }
    return -1;
}

PatchParameter_base* CUG::getFirstPatchParam()
{
    for (auto& p : plugs_)
    {
        // The search ends at the first parameter pin, even if the patch manager has no parameter
        // for it.
        if (p->description->GetFlags() & IO_FLAGS::PARAMETER)
        {
            CPatchManager* manager = parent ? get_patch_manager() : nullptr;
            return manager ? manager->GetParameter(this, p->getParameterId()) : nullptr;
        }
    }
    return nullptr;
}

void CUG::UpdatePlugEnumLists()
{
    for (auto& p : plugs_)
    {
        // Concerns non-GUI enum pins with an automatic list. A wired pin passes the change back
        // along its wires; an unwired one has just its own GUI to tell.
        if (p->getDatatype() != DT_ENUM || p->isUiPlug() || p->description->GetEnumList() != L"{AUTO}")
            continue;
        if (p->GetNumConnections() > 0)
            p->PropogateBack(p.get(), 27);
        else
            p->Notify_GUI(12, nullptr);
    }
}

bool CUG::GetMute()
{
    // A module whose library is unavailable counts as muted, as does one below a muted container.
    // ToggleMute flips `muted_` alone, so this result can stay true after unmuting.
    if (moduleType && !moduleType->isDllAvailable())
        return true;
    if (muted_)
        return true;
    return parent ? parent->GetMute() : false;
}

void CUG::SetMute(bool muted)
{
    muted_ = muted;
    VO_Notify(kMuteChanged, nullptr);
    if (parent)
        parent->VO_Notify(DocNotify::ChildRemoved, nullptr);
    if (DocumentApplication* app = Application())
        app->invalidateDsp();
    SetModifiedFlag();
}

void CUG::HighlightLines(int pinIndex, int bits)
{
    IPlug* pin = GetPlug(pinIndex);
    if (!pin)
        return;
    const std::list<CLine2*> lines = pin->Connectors();
    for (CLine2* line : lines)
    {
        line->Highlight(bits);
        // Continues at the far end of the wire: an output pin looks to `to`, an input pin to
        // `from`.
        IPlug* other = pin->GetDirection() == DR_OUT ? line->to : line->from;
        if (other)
            other->highlightOutsideLines2(bits);
    }
}

bool CUG::HighlightLineTo(CUG* target, int bits)
{
    Highlight(bits);
    bool reached = false;
    for (auto& p : plugs_)
    {
        if (p->GetDirection() != DR_OUT)
            continue;
        for (CLine2* line : p->Connectors())
            reached = line->HighlightLineTo(target, bits) || reached;
    }
    return reached;
}

void CUG::UnHighlight()
{
    Highlight(-5);
    for (auto& p : plugs_)
    {
        if (p->GetDirection() != DR_OUT)
            continue;
        for (CLine2* line : p->Connectors())
            line->Highlight(-5);
    }
}

// These spellings differ from datatypeToString2 even in case, such as "Blob" against "blob", so
// the two are not interchangeable. Audio and float share one name, so the text cannot be turned
// back into a unique code.
std::wstring datatypeToString(EPlugDataType datatype)
{
    switch (datatype)
    {
    case DT_ENUM: return L"enum";
    case DT_TEXT: return L"string";
    case DT_MIDI: return L"midi";
    case DT_DOUBLE: return L"double";
    case DT_BOOL: return L"bool";
    case DT_AUDIO:
    case DT_FLOAT: return L"float";
    case DT_INT: return L"int";
    case DT_BLOB: return L"Blob";
    case DT_STRING_UTF8: return L"string_utf8";
    case DT_OBJECT: return L"Object";
    default: return {};
    }
}

std::wstring datatypeToString2(EPlugDataType datatype)
{
    switch (datatype)
    {
    case DT_ENUM: return L"enum";
    case DT_TEXT: return L"std::wstring";
    case DT_MIDI: return L"midi";
    case DT_DOUBLE: return L"double";
    case DT_BOOL: return L"bool";
    case DT_AUDIO:
    case DT_FLOAT: return L"float";
    case DT_INT: return L"int32_t";
    case DT_BLOB: return L"blob";
    case DT_STRING_UTF8: return L"std::string";
    case DT_OBJECT: return L"object";
    default: return {};
    }
}
