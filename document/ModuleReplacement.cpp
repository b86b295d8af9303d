// Replacing a module in place by one of another kind, keeping its handle, wires,
// values, place and, where the kinds match, its parameters and their handles; or
// turning a slider into plain pin defaults of what it feeds.

#include <utility>
#include <vector>

#include "document/CContainer.h"
#include "document/CLine2.h"
#include "document/CommandMgr.h"
#include "document/DocumentApplication.h"
#include "document/MorvalentDoc.h"
#include "document/SuspendDSP.h"
#include "document/it_doc_ob.h"
#include "document/plug4.h"
#include "foundation/ParameterFieldType.h"
#include "foundation/conversion.h"
#include "parameters/CPatchManager.h"
#include "parameters/PatchParameter_base.h"
#include "registry/ModuleDescriptionExport.h"
#include "registry/UgDatabase.h"

namespace
{
constexpr int kIoModuleFlag = 0x4;
constexpr int kQuestionYesNo = 52;
constexpr int kYes = 6;
constexpr int kObjectAdded = 17;
constexpr int kWiresChanged = 25;
const std::wstring kFixedValues = L"Fixed Values";
const std::wstring kSignalOut = L"Signal Out";

bool isSlider(CUG* module)
{
    return module && module->moduleId() == L"Slider";
}

// Collects the destinations into a vector first, so callers can change the pins without a live
// iterator over the wiring.
std::vector<IPlug*> finalDestinations(IPlug* pin)
{
    std::vector<IPlug*> result;
    it_plug_destinations it(pin);
    for (it.First(); !it.IsDone(); it.Next())
        result.push_back(it.CurrentItem());
    return result;
}

// Reads parameter 0 of the slider. Without a patch manager or that parameter the text is that of
// 0.0.
std::wstring sliderValueText(CUG* slider)
{
    CPatchManager* manager = slider->get_patch_manager();
    PatchParameter_base* parameter = manager ? manager->GetParameter(slider, 0) : nullptr;
    return DoubleToString(parameter ? parameter->GetValueReal(FT_VALUE, 0, -1) : 0.0);
}

// Moves the field as raw bytes with no conversion, so the field must have the same datatype in
// both parameters.
void copyField(PatchParameter_base* from, PatchParameter_base* to, int field)
{
    const RawView value = from->GetValueImpl(field, 0, 0);
    to->SetValueRaw(field, value.data(), static_cast<int32_t>(value.size()), 0, 0);
}

// Copies the common fields, then those that depend on the datatype, and the values last. The
// caller has already checked that FT_VALUE has the same datatype on both sides, which the raw
// copies rely on.
void copyParameter(PatchParameter_base* from, PatchParameter_base* to)
{
    for (int field : {FT_SHORT_NAME, FT_IGNORE_PROGRAM_CHANGE, FT_PRIVATE, FT_AUTOMATION, FT_AUTOMATION_SYSEX,
                      FT_DEFAULT, FT_VST_PARAMETER_NUMBER, FT_VST_DISPLAY_TYPE, FT_VST_DISPLAY_MIN, FT_VST_DISPLAY_MAX})
        copyField(from, to, field);
    switch (from->GetDatatype(FT_VALUE))
    {
    case DT_ENUM: copyField(from, to, FT_ENUM_LIST); break;
    case DT_TEXT: copyField(from, to, FT_FILE_EXTENSION); break;
    case DT_DOUBLE:
    case DT_FLOAT:
    case DT_INT64:
        copyField(from, to, FT_RANGE_MINIMUM);
        copyField(from, to, FT_RANGE_MAXIMUM);
        break;
    case DT_INT:
        // An enumerated integer carries its list; a plain one its range.
        if (from->GetDatatype(FT_ENUM_LIST) == DT_TEXT)
        {
            copyField(from, to, FT_ENUM_LIST);
        }
        else
        {
            copyField(from, to, FT_RANGE_MINIMUM);
            copyField(from, to, FT_RANGE_MAXIMUM);
        }
        break;
    default: break;
    }
    // A parameter without state has no values to take over, so its descriptive fields are enough.
    if (!to->isStateful())
        return;
    // A source with one patch supplies its value to each program of the target: with 1 patch
    // against 128, programs 0 to 127 all read patch 0. Otherwise program n reads program n.
    const bool single = from->getPatchCount() <= 1;
    for (int program = 0; program < to->getPatchCount(); ++program)
    {
        const RawView value = from->GetValueImpl(FT_VALUE, 0, single ? 0 : program);
        to->SetValueRaw(FT_VALUE, value.data(), static_cast<int32_t>(value.size()), 0, program);
    }
}

// Gives null for a missing document, a handle that resolves to nothing and an object of another
// type alike, so callers need one check.
template <typename T> T* lookUp(CMorvalentDocBase* doc, int32_t handle)
{
    return doc ? dynamic_cast<T*>(doc->handleOwner()->HandleToObjectWithNull(handle)) : nullptr;
}
} // namespace

// True just for a slider being replaced by Fixed Values when each final destination has at most
// one connection and does not duplicate itself. A single destination with two wires refuses the
// shortcut. A slider that feeds nothing passes, because the loop finds nothing to object to.
bool CContainer::canSetPinDefaultsInstead(CUG* module, const std::wstring& newId)
{
    if (newId != kFixedValues || !isSlider(module))
        return false;
    IPlug* out = module->GetPlug(kSignalOut);
    if (!out)
        return false;
    for (IPlug* destination : finalDestinations(out))
    {
        if (destination->GetNumConnections() > 1 || destination->autoDuplicate())
            return false;
    }
    return true;
}

// Returns the new module, or null both when the replacement is refused and when pin defaults were
// set instead; a caller that must tell these apart has to ask canSetPinDefaultsInstead beforehand.
// On success, and after setting defaults, the old module has been deleted and its pointer must not
// be used.
CDocOb* CContainer::ReplaceModule(CUG* module, const std::wstring& newId, int action)
{
    SuspendDSP guard(Application());

    if (action == kReplaceOrSetPinDefaults && canSetPinDefaultsInstead(module, newId))
    {
        // The value is read while the slider still exists; its wires and the slider itself are
        // deleted below.
        const std::wstring value = sliderValueText(module);
        IPlug* out = module->GetPlug(kSignalOut);
        for (IPlug* destination : finalDestinations(out))
            destination->SetDefault(value);
        // A copy of the list, since deleting a wire can take it out of the pin's own list during
        // the loop.
        const std::list<CLine2*> lines = out->Connectors();
        for (CLine2* line : lines)
            line->OnDelete();
        module->OnDelete();
        return nullptr;
    }

    // With a start position of 0, rfind tests the prefix alone. Such ids are refused before the
    // database is asked.
    if (newId.rfind(L"*P=", 0) == 0)
        return nullptr;
    Module_Info* info = moduleFactory()->GetById(newId);
    if (!info)
        return nullptr;
    // A container without a parent is the top level, where there is no outer side for an IO module
    // to connect to.
    if (!parent && (info->flags & kIoModuleFlag))
    {
        if (DocumentApplication* application = Application())
            application->MvMessageBox(L"IO Modules only go inside a Container", L"", 0);
        return nullptr;
    }
    CDocOb* made = CreateDocObject(info);
    auto* replacement = dynamic_cast<CUG*>(made);
    if (!replacement)
    {
        // The description may have produced a document object that is no CUG. It was never added
        // to the container, so it is deleted here; deleting null does nothing.
        delete made;
        return nullptr;
    }

    // This sets the parent, and it has to come before OnReplace: MoveConnectorsFrom returns
    // without moving a wire when the module has no parent.
    AddReplacementUg(module, replacement);
    replacement->OnReplace(module);
    replacement->Initialise(true);

    // Pairs the old parameter's handle with the new parameter. The handles are switched only after
    // the old module is gone, so the numbers are remembered here.
    std::vector<std::pair<int32_t, PatchParameter_base*>> takenOver;
    if (CPatchManager* manager = get_patch_manager())
    {
        // Parameters are matched by index until the old module runs out. A missing counterpart or
        // a different datatype skips that index alone: if index 1 differs, index 2 is still
        // compared and copied.
        for (int j = 0;; ++j)
        {
            PatchParameter_base* from = manager->GetParameter(module, j);
            if (!from)
                break;
            PatchParameter_base* to = manager->GetParameter(replacement, j);
            if (!to || from->GetDatatype(FT_VALUE) != to->GetDatatype(FT_VALUE))
                continue;
            takenOver.emplace_back(from->handle, to);
            copyParameter(from, to);
        }
    }

    // Covers a slider whose wires were kept. If its wires reached the first pin, that pin takes
    // the slider's value as both name and default, so what it feeds still receives the same value.
    if (newId == kFixedValues && isSlider(module))
    {
        IPlug* first = replacement->GetPlug(0);
        if (first && first->GetNumConnections() > 0)
        {
            const std::wstring value = sliderValueText(module);
            first->setName(value);
            first->SetDefault(value);
        }
    }

    // Comes after the parameter copy and the slider value, both of which read the old module.
    module->OnDelete();

    if (CMorvalentDocBase* doc = Document())
    {
        // Engine messages, views and undo steps that name a parameter by handle reach the new one.
        UniqueSnowflakeOwner* handles = doc->handleOwner();
        // Both numbers are released before the new one is set. With an old handle of 120 and a new
        // parameter at 340, 340 and then 120 are unregistered, and the parameter is registered
        // again as 120.
        for (auto& [oldHandle, parameter] : takenOver)
        {
            handles->Unregister(parameter);
            handles->Unregister(oldHandle);
            parameter->handle = oldHandle;
            handles->Register(parameter);
        }
    }

    // Observers are told last, when wires, values and handles have reached their final state.
    VO_Notify(kObjectAdded, replacement);
    for (const auto& pin : replacement->plugs())
    {
        const std::list<CLine2*> lines = pin->Connectors();
        for (CLine2* line : lines)
            VO_Notify(kWiresChanged, line);
    }
    SetModifiedFlag();
    return replacement;
}

// Replaces at once unless the pin-default shortcut applies, in which case the user is asked first
// and the work happens in the answer. The callback receives the new module, or null if the request
// was refused, its objects have gone or defaults were set.
void CContainer::ReplaceModuleAsync(CUG* module, const std::wstring& newId, std::function<void(CUG*)> done)
{
    DocumentApplication* application = Application();
    // Answers may come after further edits: the request finds its objects again by handle.
    auto replaceAndRecord = [application, newId, done](CContainer* container, CUG* target, int action) {
        // Decided before the call, because ReplaceModule deletes the target and returns null for
        // this outcome too.
        const bool settingDefaults =
            action == kReplaceOrSetPinDefaults && container->canSetPinDefaultsInstead(target, newId);
        CommandMgr* history = application ? application->undoHistory() : nullptr;
        if (history)
            history->BeginFullEdit();
        CDocOb* result = container->ReplaceModule(target, newId, action);
        // Setting defaults changes the document although the result is null, so it gets an undo
        // step; a refused replacement gets none.
        if ((result || settingDefaults) && history)
            history->DoCheckpoint(L"Replace Module");
        if (done)
            done(dynamic_cast<CUG*>(result));
    };

    if (!application || !canSetPinDefaultsInstead(module, newId))
    {
        replaceAndRecord(this, module, kReplace);
        return;
    }
    const int32_t containerHandle = handle;
    const int32_t moduleHandle = module->handle;
    application->MvMessageBoxAsync(
        L"Want to just set destination pins default instead?", L"", kQuestionYesNo,
        [application, containerHandle, moduleHandle, done, replaceAndRecord](int answer) {
            CMorvalentDocBase* doc = application->currentDocument();
            auto* container = lookUp<CContainer>(doc, containerHandle);
            auto* target = lookUp<CUG>(doc, moduleHandle);
            // A module that has since moved to another container counts as gone, as the
            // replacement works on the container's own children.
            if (!container || !target || target->parent != container)
            {
                if (done)
                    done(nullptr);
                return;
            }
            // An answer other than 6 runs the ordinary replacement, which builds the new module
            // and keeps the wires.
            replaceAndRecord(container, target, answer == kYes ? kReplaceOrSetPinDefaults : kReplace);
        });
}
