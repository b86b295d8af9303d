/*
 * Keeps a parameter's value for each voice and program in per-voice stores, and its other
 * properties as plain members, all read and written by field id. SetValueRaw is the way in: it
 * stores the bytes, queues or sends the change to the engine where the field has a twin there,
 * tells the patch manager and watchers, and marks the document modified. GetValueImpl is the way
 * out, and the typed getters and UpdateGui read through it. The patch memory does not exist until
 * InitializePatchMemory runs, and until then values are neither stored nor returned.
 * EffectivePatch decides which program slot a patch of -1 means.
 */
#include "parameters/PatchParameter_base.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/MessageIds.h"
#include "foundation/EPlugDataType.h"
#include "foundation/conversion.h"
#include "parameters/CPatchManager.h"
#include "parameters/IPluginGui.h"
#include "parameters/ParameterServices.h"
#include "registry/FieldDatatypes.h"
#include "registry/InterfaceObject.h"

namespace
{
// The view points into the string itself, so it lasts only until that string changes or dies. The
// size is in bytes and leaves out the terminator.
RawView wideBytes(const std::wstring& text)
{
    return RawView(text.data(), text.size() * sizeof(wchar_t));
}

// Size is in bytes, and only whole characters are taken: with a 4-byte wchar_t, 10 bytes give 2
// characters and the last 2 bytes are dropped.
std::wstring wideFrom(const void* data, int32_t size)
{
    if (!data || size <= 0)
        return {};
    std::wstring text(static_cast<std::size_t>(size) / sizeof(wchar_t), L'\0');
    std::memcpy(text.data(), data, text.size() * sizeof(wchar_t));
    return text;
}

// Copies instead of casting the pointer, because raw field bytes need not be aligned for T. Input
// shorter than T yields the fallback; longer input is accepted and its leading bytes are used.
template <class T>
T plainFrom(const void* data, int32_t size, T fallback)
{
    T value = fallback;
    if (data && size >= static_cast<int32_t>(sizeof(T)))
        std::memcpy(&value, data, sizeof(T));
    return value;
}

bool byteFrom(const void* data, int32_t size)
{
    return data && size >= 1 && *static_cast<const uint8_t*>(data) != 0;
}

// The positions are a contract with OnPopupParameterMenu: numbering starts at 1, so "UnLearn" is 2
// and "Edit..." is 3. Reordering the items means changing that switch too.
const std::wstring menuItems = L"Learn=1, UnLearn, Edit...";
} // namespace

PatchParameter_base::PatchParameter_base(const void* owner, int32_t id, int32_t hostControl)
    : owner_(owner), id_(id), hostControl_(hostControl)
{
    initStates();
}

// The flags seed the states before initStates attaches the observers, so construction marks no
// document modified. The ignore-program-change setting is not taken from the description and
// starts on, as its member initialiser says.
PatchParameter_base::PatchParameter_base(const void* module, const parameter_description& description)
    : stateful_((description.flags & parameter_description::PERSISTANT) != 0),
      private_((description.flags & parameter_description::PRIVATE) != 0), owner_(module), id_(description.id),
      hostControl_(-1), automation_(description.automation), name_(description.name),
      polyphonic_((description.flags & parameter_description::POLYPHONIC) != 0),
      polyphonicGate_((description.flags & parameter_description::POLYPHONIC_GATE) != 0)
{
    initStates();
}

PatchParameter_base::~PatchParameter_base()
{
    // A listed sender must not be reached after it is gone.
    if (queued && waitingList_)
        waitingList_->removeWaiter(this);
    clearPatchMemory();
}

void PatchParameter_base::initStates()
{
    stateful_.addObserver([this] { setDocModified(); });
    private_.addObserver([this] { setDocModified(); });
    // The reshaping hangs on the state itself, so setIgnoreProgramChange, a raw field write and a
    // view editing ignoreProgramChangeState() all end up here.
    ignorePatchChange_.addObserver([this] {
        setDocModified();
        if (patchManager_)
            parameterServices().invalidateDsp(*patchManager_);
        onSetIgnoreProgramChange();
    });
}

int32_t PatchParameter_base::ModuleHandle() const
{
    // A host control reports -1 even though it has an owner; ownerHandle gives the container's
    // handle in that case.
    return hostControl_ == -1 && owner_ ? parameterServices().moduleHandle(owner_) : -1;
}

int32_t PatchParameter_base::ownerHandle() const
{
    return owner_ ? parameterServices().moduleHandle(owner_) : -1;
}

std::wstring PatchParameter_base::fullPath() const
{
    if (!owner_ || hostControl_ != -1)
        return name_;
    return parameterServices().modulePath(owner_) + L"/" + name_;
}

bool PatchParameter_base::ignoreProgramChange() const
{
    if (ignorePatchChange_.get())
        return true;
    // The container is asked only for module parameters; a host control follows its own setting
    // alone.
    return owner_ && hostControl_ == -1 && parameterServices().containerIgnoresProgramChange(owner_);
}

int32_t PatchParameter_base::EffectivePatch() const
{
    if (ignoreProgramChange() || !patchManager_)
        return 0;
    return patchManager_->GetProgram();
}

int32_t PatchParameter_base::calcPatchMemorySize() const
{
    return ignoreProgramChange() ? 1 : programCount;
}

// Reads virtual methods for the default and the kind of storage, so call it on a fully constructed
// object, not from a base constructor. A polyphonic parameter that follows programs gets 128
// voices of 128 patches, 16384 slots.
void PatchParameter_base::InitializePatchMemory(bool initialise, int32_t patchCount)
{
    const int32_t voiceCount = polyphonic_ ? polyphonicVoiceCount : 1;
    clearPatchMemory();
    if (patchCount == -1)
        patchCount = calcPatchMemorySize();
    // Only -1 means "work it out"; any other negative count becomes 0 and gives stores without
    // slots.
    patchCount = std::max(patchCount, 0);

    // The default is copied because the view may point at bytes that later calls on the parameter
    // reuse.
    const RawView defaultBytes = GetValueImpl(FT_DEFAULT, 0, -1);
    const std::string fill(static_cast<const char*>(defaultBytes.data()),
                           defaultBytes.data() ? defaultBytes.size() : 0);
    voices_.reserve(static_cast<std::size_t>(voiceCount));
    for (int32_t voice = 0; voice < voiceCount; ++voice)
    {
        if (typeIsVariableSize())
            voices_.push_back(std::make_unique<PatchStorageVariableSize>(patchCount));
        else
            voices_.push_back(std::make_unique<PatchStorageFixedSize>(patchCount, static_cast<int32_t>(fill.size())));
    }
    // Even a store about to be read from a file starts at the default: programs the file
    // lacks must not hold whatever the allocation left.
    (void)initialise;
    for (auto& storage : voices_)
        for (int32_t patch = 0; patch < patchCount; ++patch)
            storage->SetValue(RawView(fill), patch);
}

void PatchParameter_base::clearPatchMemory()
{
    while (!voices_.empty())
        voices_.pop_back();
}

void PatchParameter_base::onSetIgnoreProgramChange()
{
    // Before the patch memory is built there is nothing to reshape; InitializePatchMemory will
    // pick the right count itself.
    if (voices_.empty())
        return;
    const int32_t count = calcPatchMemorySize();
    for (auto& storage : voices_)
        storage->setPatchCount(count);
    // The effective patch may have moved, for example from program 5 to slot 0, so the value shown
    // can differ although nobody wrote one.
    UpdateGui(FT_VALUE, 0);
    UpdateGui(FT_NORMALIZED, 0);
}

void PatchParameter_base::SetProgram()
{
    // Such a parameter stays on slot 0 whatever the program, so its value has not changed.
    if (ignoreProgramChange())
        return;
    UpdateGui(FT_VALUE, 0);
    UpdateGui(FT_NORMALIZED, 0);
}

// The first argument is not used: the source is the effective patch. Both ends of the range are
// included, and first greater than last copies nothing.
void PatchParameter_base::CopyPatch(int32_t, int32_t first, int32_t last)
{
    if (ignoreProgramChange())
        return;
    const RawView current = GetValueImpl(FT_VALUE, 0, -1);
    // Takes its own copy, since the writes below change the patch memory the view may point into.
    const std::string bytes(static_cast<const char*>(current.data()), current.data() ? current.size() : 0);
    for (int32_t patch = first; patch <= last; ++patch)
        SetValueRaw(FT_VALUE, bytes.data(), static_cast<int32_t>(bytes.size()), 0, patch);
}

int32_t PatchParameter_base::getPatchCount() const
{
    // Voice 0 speaks for all, because the stores are created and reshaped together with one count.
    return voices_.empty() ? 0 : voices_.front()->slotCount();
}

int32_t PatchParameter_base::getVoiceCount() const
{
    return static_cast<int32_t>(voices_.size());
}

PatchStorageBase* PatchParameter_base::voiceStorage(int32_t voice) const
{
    if (voice < 0 || voice >= static_cast<int32_t>(voices_.size()))
        return nullptr;
    return voices_[static_cast<std::size_t>(voice)].get();
}

void PatchParameter_base::notifyManager(int32_t field, int32_t voice, RawView value)
{
    if (patchManager_)
        patchManager_->OnParameterUpdate(this, field, voice, value.data(), static_cast<int32_t>(value.size()));
}

bool PatchParameter_base::setValueBytes(RawView value, int32_t voice, int32_t patch)
{
    const int32_t effective = EffectivePatch();
    const int32_t p = patch == -1 ? effective : patch;
    PatchStorageBase* storage = voiceStorage(voice);
    // A voice the parameter does not have is dropped whole.
    if (!storage)
        return false;
    // An unchanged value still reaches the manager's observers, but not the watchers, the engine
    // or the modified mark.
    if (!storage->SetValue(value, p))
    {
        if (p == effective)
            notifyManager(FT_VALUE, voice, value);
        return false;
    }
    // A value that came from the engine is not queued back to it, which would echo each change.
    if (!updatingFromDsp_)
        UpdateDspValue(p, voice);
    // A write to another program stays off the screen: with program 3 current, writing patch 7
    // stores the value and marks the document, but the GUI keeps showing patch 3.
    if (p == effective)
    {
        UpdateGui(FT_NORMALIZED, voice);
        UpdateGui(FT_VALUE, voice);
    }
    if (stateful_.get() && patchManager_)
        patchManager_->setModified(true);
    return true;
}

void PatchParameter_base::SetValueRaw(int32_t field, const void* data, int32_t size, int32_t voice, int32_t patch)
{
    // Taken before the switch because writing FT_STATEFUL changes it; switching the flag off thus
    // still reaches setDocModified at the end.
    const bool statefulOnEntry = stateful_.get();
    const RawView value(data, data && size > 0 ? static_cast<std::size_t>(size) : 0);
    const bool forEffective = patch == -1 || patch == EffectivePatch();
    auto notify = [&] {
        if (forEffective)
            notifyManager(field, voice, value);
    };

    // How a case ends matters: those that break go on to the modified mark, while those that
    // return skip it, as an unchanged value, a menu choice and a grab do.
    switch (field)
    {
    case FT_VALUE:
        if (!setValueBytes(value, voice, patch))
            return;
        break;
    case FT_SHORT_NAME:
        name_ = wideFrom(data, size);
        UpdateGui(FT_SHORT_NAME, voice);
        break;
    case FT_MENU_SELECTION:
        // Missing or short data becomes -1, which matches no menu item.
        OnPopupParameterMenu(plainFrom<int32_t>(data, size, -1));
        notify();
        return;
    case FT_IGNORE_PROGRAM_CHANGE:
        setIgnoreProgramChange(byteFrom(data, size));
        UpdateGui(FT_IGNORE_PROGRAM_CHANGE, 0);
        break;
    case FT_PRIVATE:
        private_.set(byteFrom(data, size));
        UpdateGui(FT_PRIVATE, 0);
        break;
    case FT_AUTOMATION:
        // Short data falls back to -1, the value "UnLearn" writes, whereas the VST fields below
        // keep their present value.
        automation_ = plainFrom<int32_t>(data, size, -1);
        UpdateDspControllerId();
        UpdateGui(FT_AUTOMATION, 0);
        break;
    case FT_AUTOMATION_SYSEX:
        automationSysex_ = wideFrom(data, size);
        UpdateDspSysex();
        // Only the manager's observers hear of this field; the watchers are not called.
        notify();
        break;
    case FT_GRAB:
    {
        const bool grabbed = byteFrom(data, size);
        const bool changed = grabbed != grabbed_;
        grabbed_ = grabbed;
        // The GUI is told only when the state flips, but the engine gets the grab record on each
        // write.
        if (changed)
            UpdateGui(FT_GRAB, 0);
        grabCountdown_ = 0;
        sendDirect(engine_messages::grab, {static_cast<uint8_t>(grabbed_ ? 1 : 0)});
        notify();
        return;
    }
    case FT_NORMALIZED:
        // The conversion belongs to the typed kinds; the base version of this virtual method does
        // nothing.
        setValueNormalised(plainFrom<float>(data, size, 0.0f), false);
        notify();
        return;
    case FT_STATEFUL:
        stateful_.set(byteFrom(data, size));
        UpdateGui(FT_STATEFUL, 0);
        break;
    case FT_HINT:
        hint_.assign(static_cast<const char*>(value.data()), value.data() ? value.size() : 0);
        UpdateGui(FT_HINT, voice);
        break;
    case FT_VST_PARAMETER_NUMBER:
        vstParameterNumber_ = plainFrom<int32_t>(data, size, vstParameterNumber_);
        UpdateGui(field, 0);
        break;
    case FT_VST_DISPLAY_TYPE:
        vstDisplayType_ = plainFrom<int32_t>(data, size, vstDisplayType_);
        UpdateGui(field, 0);
        break;
    case FT_VST_DISPLAY_MIN:
        vstDisplayMin_ = plainFrom<float>(data, size, vstDisplayMin_);
        UpdateGui(field, 0);
        break;
    case FT_VST_DISPLAY_MAX:
        vstDisplayMax_ = plainFrom<float>(data, size, vstDisplayMax_);
        UpdateGui(field, 0);
        break;
    default:
        // A field without a case stores nothing here, yet the manager's observers still receive
        // the caller's bytes.
        notify();
        break;
    }
    if (statefulOnEntry)
        setDocModified();
}

void PatchParameter_base::assignExportNumber(int32_t number)
{
    vstParameterNumber_ = number;
    UpdateGui(FT_VST_PARAMETER_NUMBER, 0);
}

// One buffer serves all computed fields, so a second computed read overwrites the bytes of the
// first.
RawView PatchParameter_base::scratch(const void* data, std::size_t size)
{
    scratch_.assign(static_cast<const char*>(data), size);
    return RawView(scratch_.data(), scratch_.size());
}

// The view may point at a member, a voice's store or the scratch buffer; copy it before any call
// that could change these. FT_DEFAULT has no case here, so it is empty unless a derived kind
// supplies it.
RawView PatchParameter_base::GetValueImpl(int32_t field, int32_t voice, int32_t patch)
{
    if (patch == -1)
        patch = EffectivePatch();
    switch (field)
    {
    case FT_VALUE:
    {
        const PatchStorageBase* storage = voiceStorage(voice);
        return storage ? storage->GetValueRaw(patch) : RawView{};
    }
    case FT_SHORT_NAME:
        return wideBytes(name_);
    case FT_FULL_PATH:
    {
        const std::wstring path = fullPath();
        return scratch(path.data(), path.size() * sizeof(wchar_t));
    }
    case FT_MENU_ITEMS:
    {
        int32_t datatype = GetDatatype(FT_VALUE);
        return datatype == DT_TEXT || datatype == DT_BLOB ? RawView{} : wideBytes(menuItems);
    }
    case FT_MENU_SELECTION:
    {
        const int32_t none = -1;
        return scratch(&none, sizeof none);
    }
    case FT_IGNORE_PROGRAM_CHANGE:
        // Takes the address of the state's own flag, so get() must return a reference; a copy
        // would leave the view dangling.
        return RawView(&ignorePatchChange_.get(), 1);
    case FT_PRIVATE:
        return RawView(&private_.get(), 1);
    case FT_AUTOMATION:
        return RawView(&automation_, sizeof automation_);
    case FT_AUTOMATION_SYSEX:
        return wideBytes(automationSysex_);
    case FT_GRAB:
        return RawView(&grabbed_, 1);
    case FT_NORMALIZED:
    {
        // Takes patch before voice, the reverse of this method's order. The result is for voice 0
        // at the effective patch, whichever voice and patch were asked for.
        const float normalised = getValueNormalised(-1, 0);
        return scratch(&normalised, sizeof normalised);
    }
    case FT_STATEFUL:
        return RawView(&stateful_.get(), 1);
    case FT_HINT:
        return RawView(hint_);
    case FT_IS_HOST_CONTROL:
    {
        const bool isHostControl = hostControl_ != -1;
        return scratch(&isHostControl, 1);
    }
    case FT_VST_PARAMETER_NUMBER:
        return RawView(&vstParameterNumber_, sizeof vstParameterNumber_);
    case FT_VST_DISPLAY_TYPE:
        return RawView(&vstDisplayType_, sizeof vstDisplayType_);
    case FT_VST_DISPLAY_MIN:
        return RawView(&vstDisplayMin_, sizeof vstDisplayMin_);
    case FT_VST_DISPLAY_MAX:
        return RawView(&vstDisplayMax_, sizeof vstDisplayMax_);
    default:
        return {};
    }
}

int32_t PatchParameter_base::GetDatatype(int32_t field) const
{
    return getFieldDatatype(static_cast<ParameterFieldType>(field));
}

// Returns a reference to a single buffer per parameter, which the next call refills; copy it to
// keep two results. The const_cast is needed because computed fields write the scratch buffer.
const std::vector<char>& PatchParameter_base::GetValueRaw(int32_t field, int32_t voice, int32_t patch) const
{
    const RawView raw = const_cast<PatchParameter_base*>(this)->GetValueImpl(field, voice, patch);
    const char* bytes = static_cast<const char*>(raw.data());
    rawCopy_.assign(bytes, bytes ? bytes + raw.size() : bytes);
    return rawCopy_;
}

int32_t PatchParameter_base::GetValueInt(int32_t field, int32_t voice, int32_t patch) const
{
    const int32_t datatype = GetDatatype(field);
    if (datatype != DT_ENUM && datatype != DT_BOOL && datatype != DT_INT)
        return 0;
    auto* self = const_cast<PatchParameter_base*>(this);
    // A parameter that ignores programs is read at slot 0 even when the caller names a patch, so
    // asking for patch 7 gives the one shared value.
    const RawView raw = self->GetValueImpl(field, voice, ignoreProgramChange() ? 0 : patch);
    // Flags are held in one byte, too short for the int32 read below, which would return 0 for
    // them.
    if (raw.size() == 1)
        return *static_cast<const uint8_t*>(raw.data());
    return plainFrom<int32_t>(raw.data(), static_cast<int32_t>(raw.size()), 0);
}

double PatchParameter_base::GetValueReal(int32_t field, int32_t voice, int32_t patch) const
{
    const int32_t datatype = GetDatatype(field);
    if (datatype != DT_FLOAT && datatype != DT_DOUBLE)
        return 0.0;
    auto* self = const_cast<PatchParameter_base*>(this);
    const RawView raw = self->GetValueImpl(field, voice, ignoreProgramChange() ? 0 : patch);
    if (raw.size() == sizeof(float))
        return plainFrom<float>(raw.data(), 4, 0.0f);
    return plainFrom<double>(raw.data(), static_cast<int32_t>(raw.size()), 0.0);
}

// Does not check the datatype: the bytes are taken as wide characters as they are, so it makes
// sense for text fields only.
std::wstring PatchParameter_base::GetValueString(int32_t field, int32_t voice, int32_t patch) const
{
    auto* self = const_cast<PatchParameter_base*>(this);
    const RawView raw = self->GetValueImpl(field, voice, ignoreProgramChange() ? 0 : patch);
    return wideFrom(raw.data(), static_cast<int32_t>(raw.size()));
}

void PatchParameter_base::RegisterWatcher(IPluginGui* watcher)
{
    // Duplicates are kept: a watcher registered twice is called twice per update and must
    // unregister twice.
    watchers_.push_back(watcher);
}

void PatchParameter_base::UnRegisterWatcher(IPluginGui* watcher)
{
    auto it = std::find(watchers_.begin(), watchers_.end(), watcher);
    if (it != watchers_.end())
        watchers_.erase(it);
}

void PatchParameter_base::UpdateGui(int32_t field, int32_t voice)
{
    // Reads at the effective patch, so it reports the current program's value. The manager hears
    // first, and a watcher added during the walk waits for the next update.
    const RawView first = GetValueImpl(field, voice, -1);
    notifyManager(field, voice, first);
    // A watcher may leave (or the manager's observers may change the field) while we walk:
    // walk a copy, skip those gone since, and give each the bytes as they are now.
    const std::vector<IPluginGui*> walk = watchers_;
    for (IPluginGui* watcher : walk)
    {
        if (std::find(watchers_.begin(), watchers_.end(), watcher) == watchers_.end())
            continue;
        const RawView now = GetValueImpl(field, voice, -1);
        watcher->OnParamUpdateFromHost(handle, field, voice, now.data(), static_cast<int32_t>(now.size()));
    }
}

void PatchParameter_base::setDocModified()
{
    if (patchManager_)
        parameterServices().setDocModified(*patchManager_);
}

void PatchParameter_base::OnPopupParameterMenu(int32_t choice)
{
    switch (choice)
    {
    case 1:
    case 2:
    {
        // -2 asks for learning and -1 clears the assignment. Going through SetValueRaw also
        // updates the engine and the GUI.
        const int32_t automation = choice == 1 ? -2 : -1;
        SetValueRaw(FT_AUTOMATION, &automation, sizeof automation, 0, -1);
        break;
    }
    case 3:
        if (patchManager_)
            parameterServices().editParameter(*patchManager_, *this);
        break;
    default:
        break;
    }
}

int32_t PatchParameter_base::CanAutomate(bool* out) const
{
    // A private parameter is reported as not automatable even when its kind allows it.
    if (out)
        *out = can_automate() && !private_.get();
    return 0;
}

int32_t PatchParameter_base::IsPolyphonic(bool* out) const
{
    if (out)
        *out = polyphonic_;
    return 0;
}

int32_t PatchParameter_base::IsReadOnly(bool* out) const
{
    if (out)
        *out = is_read_only();
    return 0;
}

int32_t PatchParameter_base::IsPrivate(bool* out) const
{
    if (out)
        *out = private_.get();
    return 0;
}

int32_t PatchParameter_base::GetHandle(int32_t* out) const
{
    if (out)
        *out = handle;
    return 0;
}

int32_t PatchParameter_base::GetDatatype(int32_t field, int32_t* out) const
{
    if (out)
        *out = GetDatatype(field);
    return 0;
}

bool PatchParameter_base::IsCopyTagged() const
{
    return owner_ && hostControl_ == -1 && parameterServices().isCopyTagged(owner_);
}

bool PatchParameter_base::doesExportToPlugin(ExportFormatType)
{
    // Tested first, so that a polyphonic blob with id 0 escapes the stateful, engine-twin and
    // polyphony tests below and depends on privacy alone.
    if (polyphonic_ && GetDatatype(FT_VALUE) == DT_BLOB && id_ == 0)
        return !private_.get();
    if (!stateful_.get() || !instansiateDsp() || polyphonic_)
        return false;
    if (hostControl_ == 14 || hostControl_ == 23 || hostControl_ == 24)
        return false;
    return !private_.get();
}

// Picks the fewest decimals that give more than 25 steps over the range, up to 3. A range of 10
// gives 100 tenths, so 1 decimal and step 0.01; a range of 1 gives only 10 tenths but 100
// hundredths, so 2 decimals and step 0.001. The step is a tenth of the last decimal shown.
int32_t PatchParameter_base::WavesGetPrecision(float minimum, float maximum, float* step) const
{
    const int32_t datatype = GetDatatype(FT_VALUE);
    int32_t decimals = -1;
    float chosen = 0.1f;
    if (datatype == DT_FLOAT || datatype == DT_DOUBLE)
    {
        // Widened before subtracting so that extreme float limits cannot overflow; the absolute
        // value lets minimum and maximum come in either order.
        const double range = std::fabs(static_cast<double>(maximum) - static_cast<double>(minimum));
        if (range > 25.0)
            decimals = 0, chosen = 0.1f;
        else if (range * 10.0 > 25.0)
            decimals = 1, chosen = 0.01f;
        else if (range * 100.0 > 25.0)
            decimals = 2, chosen = 0.001f;
        else
            decimals = 3, chosen = 0.0001f;
    }
    if (step)
        *step = chosen;
    return decimals;
}

bool PatchParameter_base::WavesIsParamNormalized() const
{
    if (!owner_ || hostControl_ != -1)
        return false;
    ParameterServices& services = parameterServices();
    std::wstring appearance;
    // The pin is looked up only once the module is known to be a slider; without that pin the
    // answer is false.
    if (services.moduleTypeId(owner_) != L"Slider" || !services.pinDefault(owner_, L"Appearance", appearance))
        return false;
    const int32_t value = StringToInt(appearance, 10);
    return value == 5 || value == 9;
}
