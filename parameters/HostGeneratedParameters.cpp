// The parameters the patch manager makes for host controls: which container each
// attaches to, and the kind, name, range, default and flags of each control.

#include <array>

#include "foundation/UniqueSnowflake.h"
#include "foundation/conversion.h"
#include "parameters/CPatchManager.h"
#include "parameters/PatchParameter.h"
#include "parameters/PatchParameter_host.h"
#include "registry/InterfaceObject.h"

namespace
{
// Selects how a control's parameter is built. The kinds isHostKind lists have classes of their
// own; Float to Text use the general PatchParameter templates, set up from a description.
enum class HostKind
{
    None,
    PatchCommands,
    MidiChannelIn,
    ProgramNamesList,
    Program,
    ProgramName,
    ProgramCategoriesList,
    Float,
    Int,
    Enum,
    Bool,
    Blob,
    Text,
};

// One table entry, copied into the description by makeHostGeneratedParameter. A row left untouched
// keeps kind None, so asking for its control yields null.
struct HostRow
{
    HostKind kind = HostKind::None;
    const wchar_t* name = nullptr; ///< null: the table name of the control
    const wchar_t* metaData = L""; ///< "minimum,maximum" or the enum list
    const wchar_t* defaultText = L"0";
    bool stateful = false;
};

constexpr const wchar_t* kOversamplingRates = L"Off=0,2x=2,4x=4,8x=8,16x=16,32x=32";

// Fills the table by HostControls value, so the index of a row has to match the enumerator it
// describes. Rows 11, 13, 55 and 56 are not assigned and stay None.
constexpr std::array<HostRow, 62> hostRows()
{
    std::array<HostRow, 62> rows{};
    const HostRow voiceFloat{HostKind::Float, nullptr, L"0,10"};
    for (int id : {5, 6, 7, 8, 9, 10, 12, 16, 18, 19, 26, 29, 32, 33, 34, 35, 36, 37, 38, 41})
        rows[id] = voiceFloat;
    rows[0] = {HostKind::PatchCommands, nullptr,
               L"Copy Patch=1,Load Preset,Save Preset,Load Bank,Save Bank,Load MIDI,Save MIDI"};
    rows[1] = {HostKind::MidiChannelIn};
    rows[2] = {HostKind::ProgramNamesList};
    rows[3] = {HostKind::Program};
    rows[4] = {HostKind::ProgramName};
    rows[14] = {HostKind::Int, nullptr, L"1,128", L"768", true};
    rows[15] = {HostKind::Float, nullptr, L"-1,1"};
    rows[17] = {HostKind::Float, nullptr, L"0,1"};
    rows[20] = {HostKind::Bool, nullptr, L"", L"0"};
    rows[21] = {HostKind::Int, nullptr, L"1,128", L"6", true};
    rows[22] = {HostKind::Int, nullptr, L"0,128", L"3", true};
    rows[23] = {HostKind::Enum, nullptr, kOversamplingRates, L"0", true};
    rows[24] = {HostKind::Enum, L"Oversampling Filter Poles",
                L"3=3,5=5,7=7,9=9,FIR-Low=13,FIR-Med=14,FIR-Hi=15,FIR-Ultra=16", L"5", true};
    // The empty name is not null: it makes makeHostGeneratedParameter use the name its caller
    // passed instead of the table name.
    for (int id : {25, 45, 46, 47, 48})
        rows[id] = {HostKind::Int, L"", L"1,100", L"0", true};
    rows[27] = rows[28] = {HostKind::Int, nullptr, L"0,64"};
    rows[30] = {HostKind::Float, nullptr, L"-5,5"};
    rows[31] = {HostKind::Float, nullptr, L"-10,10"};
    rows[39] = {HostKind::Int, nullptr, L"0,7"};
    rows[40] = {HostKind::Float, nullptr, L"0,10", L"0", true};
    rows[42] = {HostKind::Float, nullptr, L"0,127.9921875", L"2", true};
    rows[43] = {HostKind::PatchCommands, nullptr, L"Save Sub-Preset=20,Load Sub-Preset"};
    rows[44] = {HostKind::Int, nullptr, L"0,1"};
    rows[49] = {HostKind::Blob, L"Patch Cables", L"", L"", true};
    rows[50] = {HostKind::Bool, nullptr, L"", L"1", true};
    rows[51] = {HostKind::Text, nullptr, L"", L"", true};
    rows[52] = {HostKind::ProgramCategoriesList};
    rows[53] = {HostKind::Enum, L"MPE Mode", L"Auto, MPE Off, MPE On", L"0", true};
    rows[54] = {HostKind::Bool, nullptr, L"", L"0"};
    rows[57] = rows[58] = {HostKind::Int, nullptr, L"0,10"};
    rows[59] = {HostKind::Bool, nullptr, L"", L"1"};
    rows[60] = {HostKind::Bool, nullptr, L"", L"0"};
    // The scale's default lies below its range on purpose: 1.0 means "as the host sets it".
    rows[61] = {HostKind::Float, nullptr, L"10,400", L"1", false};
    return rows;
}

// Evaluated at compile time, so an index outside the 62 rows in hostRows stops the build. The
// range checks below follow the array's size.
constexpr std::array<HostRow, 62> kHostRows = hostRows();

// Separates the kinds with classes of their own. They get no automation, have their flags written
// as fields and skip InitializePatchMemory, so a new kind of that sort belongs in this list.
bool isHostKind(HostKind kind)
{
    switch (kind)
    {
    case HostKind::PatchCommands:
    case HostKind::MidiChannelIn:
    case HostKind::ProgramNamesList:
    case HostKind::Program:
    case HostKind::ProgramName:
    case HostKind::ProgramCategoriesList:
        return true;
    default:
        return false;
    }
}

// Builds the object without registering it. Of the host kinds, just the command menus read the
// description, for name and entries; the others drop it and attachTo, so the caller sets owner, id
// and control afterwards.
std::unique_ptr<PatchParameter_base> makeOfKind(HostKind kind, ModuleRef attachTo, const parameter_description& d)
{
    switch (kind)
    {
    case HostKind::PatchCommands:
        return std::make_unique<PatchParameter_host_PatchCommands>(d.name, d.metaData);
    case HostKind::MidiChannelIn:
        return std::make_unique<PatchParameter_host_MidiChannelIn>();
    case HostKind::ProgramNamesList:
        return std::make_unique<PatchParameter_host_ProgramNamesList>();
    case HostKind::Program:
        return std::make_unique<PatchParameter_host_Program>();
    case HostKind::ProgramName:
        return std::make_unique<PatchParameter_host_ProgramName>();
    case HostKind::ProgramCategoriesList:
        return std::make_unique<PatchParameter_host_ProgramCategoriesList>();
    case HostKind::Float:
        return std::make_unique<PatchParameter<float, MetaData_ranged<float>>>(attachTo, d);
    case HostKind::Int:
        return std::make_unique<PatchParameter<int32_t, MetaData_int>>(attachTo, d);
    case HostKind::Enum:
        return std::make_unique<PatchParameter<int32_t, MetaData_enum>>(attachTo, d);
    case HostKind::Bool:
        return std::make_unique<PatchParameter<bool, MetaData_none>>(attachTo, d);
    case HostKind::Blob:
        return std::make_unique<PatchParameter<MpBlob, MetaData_none>>(attachTo, d);
    case HostKind::Text:
        return std::make_unique<PatchParameter<std::wstring, MetaData_none>>(attachTo, d);
    case HostKind::None:
        break;
    }
    return nullptr;
}

// The host kinds, the command menus and the controls whose value the engine does not automate.
bool takesAutomation(HostControls id, HostKind kind)
{
    if (isHostKind(kind))
        return false;
    return id != HC_OVERSAMPLING_FILTER && id != HC_PATCH_CABLES && id != HC_PROGRAM_CATEGORY && id != HC_MPE_MODE;
}
} // namespace

// Marks the controls whose stateful parameters RemoveUnreferencedModuleOwnedHostControls may
// delete, so adding one here exposes its parameter to that removal.
bool isModuleOwnedHostControl(HostControls hostControl)
{
    switch (hostControl)
    {
    case HC_OVERSAMPLING_RATE:
    case HC_OVERSAMPLING_FILTER:
    case HC_USER_INT0:
    case HC_USER_INT1:
    case HC_USER_INT2:
    case HC_USER_INT3:
    case HC_USER_INT4:
        return true;
    default:
        return false;
    }
}

// Looks for a registered parameter, then for one without an owner, and makes a new one last. The
// second step also runs when create is false, so a mere lookup can give an orphan an owner and
// delete others.
PatchParameter_base* CPatchManager::GetHostGeneratedParameter(HostControls hostControl, bool create,
                                                              CContainer* container, const std::wstring& name)
{
    PatchManagerDocument* services = patchManagerDocument();
    CContainer* attach = nullptr;
    // Voice controls belong to the container the document names, which may differ from the one
    // passed in. Without the document, the argument is used as it is.
    if (AttachesToVoiceContainer(hostControl))
        attach = services && container ? services->voiceControlContainer(container) : container;
    else if (AttachesToParentContainer(hostControl))
        attach = container;
    ModuleRef attachTo = attach ? (services ? services->containerModule(attach) : attach) : nullptr;

    for (const auto& p : parameters_)
    {
        // Owners are compared only when there is a container to attach to; otherwise the first
        // parameter with this control is returned, whoever owns it.
        if (p->getHostControl() == hostControl && (!attach || p->owner() == attachTo))
            return p.get();
    }
    if (attach)
    {
        if (PatchParameter_base* adopted = adoptOrphan(hostControl, attachTo))
            return adopted;
    }
    // makeHostGeneratedParameter indexes the table without a check of its own, so values below 0
    // or above 61 have to end here.
    if (!create || hostControl < 0 || hostControl >= static_cast<int32_t>(kHostRows.size()))
        return nullptr;
    // A control that attaches to a container has nothing to attach to without one.
    if ((AttachesToVoiceContainer(hostControl) || AttachesToParentContainer(hostControl)) && !attach)
        return nullptr;
    return makeHostGeneratedParameter(hostControl, container, attachTo, name);
}

PatchParameter_base* CPatchManager::adoptOrphan(HostControls hostControl, ModuleRef attachTo)
{
    // Files written before host controls stored their container hold them without one, and each
    // open of such a file used to add a fresh set beside them. The first orphan that holds more
    // than its default is the user's; orphans that hold only the default carry nothing and go.
    if (hostControl < 0 || hostControl >= static_cast<int32_t>(kHostRows.size()))
        return nullptr;
    const std::string defaultText = WStringToUtf8(kHostRows[static_cast<std::size_t>(hostControl)].defaultText);
    // Compares the text of each patch of each voice with the table default; a single difference is
    // enough to count as user data.
    const auto holdsOnlyDefault = [&defaultText](PatchParameter_base& p) {
        for (int32_t voice = 0; voice < p.getVoiceCount(); ++voice)
        {
            for (int32_t patch = 0; patch < p.calcPatchMemorySize(); ++patch)
            {
                if (p.ToXmlStringSafe(voice, patch, -1) != defaultText)
                    return false;
            }
        }
        return true;
    };
    const auto isOrphan = [hostControl](const PatchParameter_base& p) {
        return p.getHostControl() == hostControl && !p.owner();
    };

    PatchParameter_base* chosen = nullptr;
    for (const auto& p : parameters_)
    {
        // The choice moves on only from an orphan holding just the default to one holding more.
        // With default, 3 and 7 in that order, 3 is chosen; if none differs, the first stays.
        if (isOrphan(*p) && (!chosen || (holdsOnlyDefault(*chosen) && !holdsOnlyDefault(*p))))
            chosen = p.get();
    }
    if (!chosen)
        return nullptr;
    // Has to come before the sweep: with an owner, the chosen parameter no longer counts as an
    // orphan and survives even with a default value.
    chosen->setOwner(attachTo);
    UniqueSnowflakeOwner* owner = handleOwner();
    for (std::size_t i = 0; i < parameters_.size();)
    {
        PatchParameter_base* p = parameters_[i].get();
        if (!isOrphan(*p) || !holdsOnlyDefault(*p))
        {
            ++i;
            continue;
        }
        unregisterOwn(owner, p);
        // Discarding the returned pointer deletes the parameter, so it is unregistered first. The
        // index stays, as the next parameter moves into this position.
        takeAt(i);
    }
    return chosen;
}

// Turns a table row into a description, builds the object, completes it through setters and hands
// it to the registry. hostControl must already lie within the table.
PatchParameter_base* CPatchManager::makeHostGeneratedParameter(HostControls hostControl, CContainer* container,
                                                               ModuleRef attachTo, const std::wstring& name)
{
    const HostRow& row = kHostRows[static_cast<std::size_t>(hostControl)];
    if (row.kind == HostKind::None)
        return nullptr;
    PatchManagerDocument* services = patchManagerDocument();

    parameter_description description;
    // The complement turns control 5 into id -6, so host controls have negative ids, and a second
    // complement restores the control.
    description.id = ~static_cast<int32_t>(hostControl);
    description.name = row.name ? std::wstring(row.name) : GetHostControlName(hostControl);
    if (row.name && *row.name == L'\0')
        description.name = name;
    description.metaData = row.metaData;
    description.defaultValue = row.defaultText;
    description.automation = takesAutomation(hostControl, row.kind) ? GetHostControlAutomation(hostControl) : -1;
    description.flags = parameter_description::PRIVATE;
    if (row.stateful)
        description.flags |= parameter_description::PERSISTANT;
    if (HostControlisPolyphonic(hostControl))
        description.flags |= parameter_description::POLYPHONIC;
    if (hostControl == HC_VOICE_GATE)
        description.flags |= parameter_description::POLYPHONIC_GATE;
    // The list of rates is replaced when the container has no parent, or when that cannot be
    // asked.
    if (hostControl == HC_OVERSAMPLING_RATE && (!services || !container || !services->parentContainer(attachTo)))
        description.metaData = L"N/A";

    std::unique_ptr<PatchParameter_base> made = makeOfKind(row.kind, attachTo, description);
    if (!made)
        return nullptr;
    PatchParameter_base* p = made.get();
    p->setPolyphonic(HostControlisPolyphonic(hostControl));
    p->setPolyphonicGate(hostControl == HC_VOICE_GATE);
    p->setOwner(attachTo);
    p->setParameterId(description.id);
    p->setHostControl(hostControl);
    // Patch cables and the program category follow the program; the other host controls are set to
    // ignore its changes.
    p->setIgnoreProgramChange(hostControl != HC_PATCH_CABLES && hostControl != HC_PROGRAM_CATEGORY);
    if (isHostKind(row.kind))
    {
        // Made without a description: their flags are written as fields.
        const char no = 0;
        const char yes = 1;
        p->SetValueRaw(FT_STATEFUL, &no, 1, 0, -1);
        p->SetValueRaw(FT_PRIVATE, &yes, 1, 0, -1);
    }
    p->setPatchManager(this);
    if (!isHostKind(row.kind))
        p->InitializePatchMemory(true, -1);
    if (hostControl == HC_VOICE_PITCH)
    {
        // One unit per octave, 5 at key 69.
        for (int32_t voice = 0; voice < 128; ++voice)
        {
            // Voice 81 gives 12 / 12 + 5 = 6 and voice 57 gives 4. Voices without storage are
            // skipped. The loop follows InitializePatchMemory so that these values are written
            // last.
            const float pitch = static_cast<float>(voice - 69) / 12.0f + 5.0f;
            if (PatchStorageBase* storage = p->voiceStorage(voice))
                storage->SetValue(RawView(&pitch, sizeof(pitch)), 0);
        }
    }
    if (UniqueSnowflakeOwner* owner = handleOwner())
        owner->setHandleAutoGenerated(p, !p->isStateful());
    AddParameter(std::move(made));
    // A control made for no container (the patch cables of a view) still changes this manager's list.
    if (CContainer* changed = container ? container : container_; services && changed)
        services->notifyParameterChange(changed, ParametersChangedCode);
    return p;
}

// Deletes a parameter when it is stateful, its control is module-owned and the set lacks it. The
// caller must pass every such parameter still in use, since one left out is lost.
void CPatchManager::RemoveUnreferencedModuleOwnedHostControls(const std::set<PatchParameter_base*>& referenced)
{
    PatchManagerDocument* services = patchManagerDocument();
    // While the container's contents are being deleted, removals go through without a notice.
    const bool deleting = services && container_ && services->isDeletingContents(container_);
    UniqueSnowflakeOwner* owner = handleOwner();
    for (std::size_t i = 0; i < parameters_.size();)
    {
        PatchParameter_base* p = parameters_[i].get();
        if (!p->isStateful() || !isModuleOwnedHostControl(static_cast<HostControls>(p->getHostControl())) ||
            referenced.count(p) != 0)
        {
            ++i;
            continue;
        }
        unregisterOwn(owner, p);
        // Held until the end of this pass, so the object still exists while the change is
        // announced, though the registry no longer lists it. Each removal sends its own notice.
        std::unique_ptr<PatchParameter_base> taken = takeAt(i);
        if (!deleting && services && container_)
            services->notifyParameterChange(container_, ParametersChangedCode);
    }
}
