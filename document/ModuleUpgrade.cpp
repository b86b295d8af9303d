#include "document/ModuleUpgrade.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <list>
#include <set>
#include <vector>

#include "document/CContainer.h"
#include "document/CLine2.h"
#include "document/CUG.h"
#include "document/MorvalentDoc.h"
#include "document/SuspendDSP.h"
#include "document/it_doc_ob.h"
#include "document/plug4.h"
#include "foundation/datatype_tables.h"
#include "registry/InterfaceObject.h"
#include "registry/LegacyModuleNames.h"
#include "registry/ModuleDescriptionExport.h"
#include "registry/UgDatabase.h"

namespace
{
constexpr int32_t kPolyphonicSourceFlag = 0x20;
// The starting score of the search as well as the mark of a rejected pin. The comparison is
// strict, so a pin with this score cannot win.
constexpr float kUnusable = 99999.0f;

int32_t pinFlags(IPlug* pin)
{
    return pin->description ? pin->description->GetFlags() : 0;
}

// Pins that carry GUI traffic among an older module's audio-side pins take values on their output side.
bool inputLike(IPlug* pin)
{
    if (pinFlags(pin) & IO_FLAGS::CODE_GUI_PLUG)
        return pin->GetDirection() == DR_OUT;
    return pin->GetDirection() == DR_IN;
}

// MIDI pins and unused spares hold no default worth copying. Of the outputs, those flagged as
// settable qualify, along with the GUI pins that inputLike turns round.
bool takesValue(IPlug* pin)
{
    return pin->getDatatype() != DT_MIDI && !pin->isUnusedSpare() &&
           (inputLike(pin) || (pinFlags(pin) & IO_FLAGS::SETTABLE_OUTPUT));
}

// Text, MIDI and blob apart from every other datatype; an object pin takes any.
bool sameDatatypeClass(EPlugDataType oldType, EPlugDataType newType)
{
    if (newType == DT_OBJECT)
        return true;
    const auto special = [](EPlugDataType t) { return t == DT_TEXT || t == DT_MIDI || t == DT_BLOB; };
    // Compares the two groups, not the exact types: float to int passes, and so does text to blob,
    // while text to float fails.
    return special(oldType) == special(newType);
}

bool contains(const std::wstring& text, const wchar_t* part)
{
    return text.find(part) != std::wstring::npos;
}

std::wstring descriptionName(CUG* module)
{
    Module_Info* info = module->moduleType;
    return info ? displayNameOf(info) : std::wstring();
}

// Copies both view rectangles. The name is copied only if it differs from the old description's
// name, so a module the user never renamed takes the title of its new kind.
void copyLook(CUG* to, CUG* from)
{
    for (int view : {kPanelView, kStructureView})
    {
        RectL r = from->getViewObRect(view);
        to->setViewObRect(view, r);
    }
    const std::wstring name = from->GetName();
    if (name != descriptionName(from))
        to->SetName(name);
}

bool hasWireBetween(IPlug* from, IPlug* to)
{
    for (CLine2* line : from->Connectors())
    {
        if (line->from == to || line->to == to)
            return true;
    }
    return false;
}

bool hasWiredPin(CUG* module, const wchar_t* name)
{
    IPlug* pin = module->GetPlug(std::wstring(name));
    return pin && pin->GetNumConnections() > 0;
}

// Older documents kept the voice-allocation choice on the note source's pins; the container holds it now.
void convertMidiToCvSettings(CUG* module)
{
    // Packs the note source's pin settings into one number for the parent container. The default
    // "-1" on Polyphony Mode marks the conversion as done, so a second upgrade returns early and
    // does not overwrite a later choice in the container.
    if (!(module->GetFlags() & kPolyphonicSourceFlag) || descriptionName(module) != L"MIDI to CV" || !module->parent)
        return;
    IPlug* polyphonyMode = module->GetPlug(std::wstring(L"Polyphony Mode"));
    IPlug* priority = module->GetPlug(std::wstring(L"Mono Note Priority"));
    IPlug* retrigger = module->GetPlug(std::wstring(L"Retrigger"));
    if (!polyphonyMode || !priority || !retrigger || polyphonyMode->GetDefault() == L"-1")
        return;
    // With a wire on one of these pins the default does not tell the whole setting, so nothing is
    // converted.
    if (hasWiredPin(module, L"Polyphony Mode") || hasWiredPin(module, L"Mono Note Priority") ||
        hasWiredPin(module, L"Retrigger"))
        return;
    const auto integer = [](const std::wstring& text) { return static_cast<int>(std::wcstol(text.c_str(), nullptr, 10)); };
    IPlug* monoMode = module->GetPlug(std::wstring(L"Mono Mode"));
    // Mono Mode "1", or no such pin, gives 4; otherwise the Polyphony Mode default counts. The
    // priority is added in steps of 256: Polyphony Mode "2" with priority "1" gives 2 + 256 = 258,
    // and in mono 4 + 256 = 260. Text that is no number reads as 0.
    int mode = (!monoMode || monoMode->GetDefault() == L"1") ? 4 : integer(polyphonyMode->GetDefault());
    mode += 256 * integer(priority->GetDefault());
    module->parent->setVoiceAllocationMode(mode);
    polyphonyMode->SetDefault(L"-1");
}
} // namespace

const std::map<std::wstring, std::wstring>& moduleUpgrades()
{
    static const std::map<std::wstring, std::wstring> table = {
        {L"Inverter", L"Morvalent Inverter2"},
        {L"Sample Player obsolete", L"Soundfont Player"},
        {L"TexttoFloat2", L"MV TextToFloat GUI"},
        {L"Morvalent Waveshaper3", L"MV Waveshaper3 XP"},
        {L"Morvalent Scope3", L"MV Scope3 XP"},
        {L"Panel Group2", L"MV Panel Group"},
        {L"TextEntry3", L"MV Text Entry4"},
        {L"ListEntry3", L"MV List Entry4"},
        {L"Image2", L"Image3"},
        {L"ImageTinted", L"MV ImageTinted XP"},
        {L"Morvalent Keyboard2", L"MV Keyboard2"},
        {L"MV Popup Menu", L"MV Popup Menu XP"},
        {L"MV Rectangle", L"MV Rectangle XP"},
        {L"Volt Meter", L"MV Volt Meter"},
        {L"MV Impulse Response", L"MV Impulse Response2"},
        {L"KeyBoard", L"MV Keyboard (MIDI)"},
        {L"MV Structure Group", L"MV Structure Group2"},
    };
    return table;
}

// Keeps a single row of the usual table: after round i, row[j] is the distance between the first i
// characters of a and the first j of b. "In" against "Out" gives 3: two substitutions and an
// insertion. If a is empty the first row stands and the result is the length of b.
unsigned levenshtein_distance(const std::wstring& a, const std::wstring& b)
{
    std::vector<unsigned> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = static_cast<unsigned>(j);
    for (std::size_t i = 1; i <= a.size(); ++i)
    {
        unsigned diagonal = row[0];
        row[0] = static_cast<unsigned>(i);
        for (std::size_t j = 1; j <= b.size(); ++j)
        {
            // Saved before it is overwritten, because the old value is the diagonal neighbour of
            // the next column.
            const unsigned above = row[j];
            row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0u : 1u)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// Either replaces the module or completes its pins. In the first case OnDelete ends the module, so
// a caller must not use the pointer afterwards. The file version has no influence here.
void CUG::Upgrade(int)
{
    const auto& table = moduleUpgrades();
    const auto successor = table.find(moduleId());
    if (successor != table.end())
    {
        // A successor the database lacks leaves the old module in place rather than losing it.
        Module_Info* info = moduleFactory()->GetById(successor->second);
        // A replacement needs a container to go into, so a module without a parent is left as it
        // is.
        CDocOb* made = (info && parent) ? CreateDocObject(info) : nullptr;
        auto* replacement = dynamic_cast<CUG*>(made);
        if (!replacement)
        {
            delete made;
            return;
        }
        CMorvalentDocBase::CancelCantLoad(moduleId());
        // Insertion first, so that UpgradeFrom finds a parent and can add wires; deletion last,
        // because UpgradeFrom reads the old pins.
        parent->AddReplacementUg(this, replacement);
        replacement->UpgradeFrom(this);
        OnDelete();
        return;
    }

    if (moduleType)
    {
        // An id is looked up within one side, so GUI pin 0 does not hide a missing audio-side pin
        // 0.
        const auto has = [this](bool guiSide, int id) {
            return std::any_of(plugs_.begin(), plugs_.end(), [guiSide, id](const auto& p) {
                return p->isUiPlug() == guiSide && p->getPlugDescID() == id;
            });
        };
        for (const auto& entry : moduleType->guiPins)
        {
            if (!has(true, entry.first))
                InsertPlugSorted(MakePlug(entry.second));
        }
        for (const auto& entry : moduleType->dspPins)
        {
            // An entry in this list can carry the GUI flag, so the side to search is taken from
            // the entry and not from the list it is in.
            if (!has((entry.second->GetFlags() & IO_FLAGS::UI_PLUG) != 0, entry.first))
                InsertPlugSorted(MakePlug(entry.second));
        }
    }
    convertMidiToCvSettings(this);
}

// Takes over wires, defaults, look and mute state, but not the old module's handle; OnReplace is
// the variant that keeps it.
void CUG::UpgradeFrom(CUG* old)
{
    if (CMorvalentDocBase* doc = Document())
        doc->handleOwner()->setHandleAutoGenerated(this, false);
    MoveConnectorsFrom(old);
    // Runs backwards so that the first of several old pins with one name is written last and wins.
    // With two pins "Input" holding 3 and then 7, the target receives 7, then 3.
    for (auto p = old->plugs_.rbegin(); p != old->plugs_.rend(); ++p)
    {
        IPlug* target = GetPlug((*p)->getName());
        if (target && takesValue(target))
            target->SetDefault((*p)->GetDefault());
    }
    copyLook(this, old);
    SetMute(old->muted_);
}

// Takes the old module's handle, then its wires, defaults, look, mute state and selection. Pins
// are matched for defaults more strictly than in UpgradeFrom: direction, side, name and datatype
// class must agree.
void CUG::OnReplace(CUG* old)
{
    if (CMorvalentDocBase* doc = Document())
    {
        // The replacement keeps the identity that the views and the undo history know.
        UniqueSnowflakeOwner* handles = doc->handleOwner();
        // The number is noted and released by the old module before the new one registers under
        // it. A negative handle means the new module was not registered yet and has nothing to
        // release.
        const int32_t identity = old->handle;
        handles->Unregister(old);
        handles->setHandleAutoGenerated(old, true);
        if (handle >= 0)
            handles->Unregister(this);
        handle = identity;
        handles->Register(this);
    }
    MoveConnectorsFrom(old);
    for (auto p = old->plugs_.rbegin(); p != old->plugs_.rend(); ++p)
    {
        IPlug* from = p->get();
        for (auto& q : plugs_)
        {
            if (q->GetDirection() != from->GetDirection() || !sameDatatypeClass(from->getDatatype(), q->getDatatype()) ||
                q->isUiPlug() != from->isUiPlug() || q->getName() != from->getName())
                continue;
            if (takesValue(q.get()))
                q->SetDefaultQuiet(from->GetDefault());
            // The first matching pin settles the search, even if it takes no value.
            break;
        }
    }
    copyLook(this, old);
    SetMute(old->muted_);
    SetSelected(old->selected, false);
}

// Finds the best new pin for each wired old pin and adds matching wires there. The old wires are
// not removed here; they stay until the caller deletes the old module. Id checks apply to the new
// module, not the old one.
void CUG::MoveConnectorsFrom(CUG* old)
{
    const std::wstring& id = moduleId();
    const bool control = contains(id, L"List Entry") || contains(id, L"Slider") || contains(id, L"Text Entry");
    const bool soundPort = id == L"Sound Out" || id == L"Sound In";
    if (!parent)
        return;

    for (const auto& oldPin : old->plugs_)
    {
        IPlug* p = oldPin.get();
        if (p->GetNumConnections() == 0)
            continue;
        // The place of the old pin, counted from 1, among the old pins of its direction and
        // datatype. The third pin overall has ordinal 2 if just one earlier pin shares both.
        int ordinal = 0;
        for (const auto& other : old->plugs_)
        {
            if (other->GetDirection() == p->GetDirection() && other->getDatatype() == p->getDatatype())
                ++ordinal;
            if (other.get() == p)
                break;
        }

        IPlug* winner = nullptr;
        float best = kUnusable;
        int candidates = 0;
        for (const auto& newPin : plugs_)
        {
            IPlug* q = newPin.get();
            float score = kUnusable;
            const int32_t flags = pinFlags(q);
            // A free self-duplicating pin scores 0, the best score possible, so names are not
            // compared for it.
            if (p->autoDuplicate() && q->autoDuplicate() && q->GetNumConnections() == 0)
                score = 0.0f;
            else if ((flags & IO_FLAGS::MINIMISED) || (control && (flags & IO_FLAGS::PRIVATE)))
                score = kUnusable;
            else if (q->GetNumConnections() > 0 && q->getDatatype() != DT_AUDIO && q->getDatatype() != DT_MIDI &&
                     q->GetDirection() != DR_OUT)
                score = kUnusable;
            else if (q->GetDirection() != p->GetDirection())
                score = kUnusable;
            else if (q->getDatatype() != p->getDatatype() &&
                     (q->isUiPlug() || p->isUiPlug() || !AreCompatible(q->getDatatype(), p->getDatatype())))
                score = kUnusable;
            else if (q->isUiPlug() != p->isUiPlug())
                score = kUnusable;
            else
            {
                // Each place of difference costs 0.1 and each edit of the name 1. For an old
                // "Signal In" with ordinal 2, a first candidate "Signal In" scores 0.1 and a
                // second "Signal In1" scores 1.0, so the name wins over the place. Sound Out and
                // Sound In go by place alone.
                ++candidates;
                score = static_cast<float>(std::abs(candidates - ordinal)) * 0.1f;
                if (!soundPort)
                    score += static_cast<float>(levenshtein_distance(q->getName(), p->getName()));
            }
            // On equal scores the earlier pin stays the winner.
            if (score < best)
            {
                best = score;
                winner = q;
            }
        }
        if (!winner)
            continue;

        // Works on a copy, since adding wires can change the lists of the pins involved.
        const std::list<CLine2*> lines = p->Connectors();
        for (CLine2* line : lines)
        {
            // The winner takes the old pin's end of the wire and the far end stays the same.
            IPlug* from = p->GetDirection() == DR_OUT ? winner : line->from;
            IPlug* to = p->GetDirection() == DR_OUT ? line->to : winner;
            if (!from || !to || hasWireBetween(from, to))
                continue;
            parent->AddLine(from, to, -1);
        }
    }
}

// Joins each source of the module to each destination and then deletes it: 2 sources and 3
// destinations give up to 6 new wires. The far pins are collected first, because the wires that
// lead to them go with the module. Pairs already connected, or with one pin on the GUI side and
// the other not, are left out.
void CUG::DeleteBypass()
{
    SuspendDSP guard(Application());
    std::vector<IPlug*> sources;
    std::vector<IPlug*> destinations;
    for (const auto& pin : plugs_)
    {
        for (CLine2* line : pin->Connectors())
        {
            // A wire from the module to itself goes with the module.
            IPlug* far = pin->GetDirection() == DR_OUT ? line->to : line->from;
            if (!far || far->UG() == this)
                continue;
            (pin->GetDirection() == DR_OUT ? destinations : sources).push_back(far);
        }
    }
    if (parent)
    {
        for (IPlug* s : sources)
        {
            for (IPlug* d : destinations)
            {
                if (!s->IsConnectedTo(d) && s->isUiPlug() == d->isUiPlug())
                    parent->AddLine(s, d, -1);
            }
        }
    }
    OnDelete();
}

// The container's own pins come first, so that Polyphony exists when its default is set, and the
// children follow.
void CContainer::Upgrade(int fileVersion)
{
    CUG_with_patches::Upgrade(fileVersion);
    if (IPlug* polyphony = GetPlug(std::wstring(L"Polyphony")))
        polyphony->SetDefault(L"6");
    UpgradeAll(fileVersion);
}

// Visits the children from last to first. A successor goes in directly before the child it
// replaces, after the previous child has been noted, so this walk does not upgrade it again.
void CContainer::UpgradeAll(int fileVersion)
{
    if (children.empty())
        return;
    auto current = std::prev(children.end());
    for (;;)
    {
        // The previous child is taken first: the upgrade may delete the child it runs on.
        const bool last = current == children.begin();
        const auto previous = last ? children.end() : std::prev(current);
        if (auto* module = dynamic_cast<CUG*>(*current))
            module->Upgrade(fileVersion);
        if (last)
            return;
        current = previous;
    }
}

// Inserts in front of the existing child, which keeps the place in the order once that child is
// deleted. If the child is not found, the new one goes to the end. The existing child is left for
// the caller to delete.
CDocOb* CContainer::AddReplacementUg(CDocOb* existing, CDocOb* added)
{
    auto it = std::find(children.begin(), children.end(), existing);
    children.insert(it, added);
    added->parent = this;
    return added;
}

void CMorvalentDocBase::CancelCantLoad(const std::wstring& moduleId)
{
    std::erase(cantLoadList, moduleId);
}

void CMorvalentDocBase::UpGradeIncompatibleModules()
{
    // The swap empties the member first, so entries added during the replacements wait for the
    // next call instead of disturbing this loop.
    std::vector<CUG*> queue;
    queue.swap(modulesToUpgrade);
    if (!root_)
        return;
    // The queue holds plain pointers; only modules still in the design are replaced.
    std::set<CDocOb*> present;
    it_doc_ob_recursive it(root_);
    for (it.First(); !it.IsDone(); it.Next())
        present.insert(it.CurrentItem());
    for (CUG* module : queue)
    {
        // The set lookup compares addresses only; the pointer is followed once it is known to be
        // in the design. The order of the two tests matters.
        if (!present.count(module) || !module->parent)
            continue;
        // A module queued twice is skipped the second time, when its pointer is no longer valid.
        present.erase(module);
        module->parent->ReplaceModule(module, module->moduleId(), 0);
    }
}
