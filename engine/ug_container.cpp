/*
 * Implements the module that holds other modules in voices, and takes them from construction to
 * running. Modules enter through AddUG, helper modules are created on demand, and copies for
 * another master are made in two steps: modules first, connectors after. PostBuildStuff then adds
 * patch cables and reroutes container pins, and PostBuildStuff_pass2 clones voices, numbers the
 * modules and sorts them, in that order. Host controls and MIDI are routed outward through
 * enclosing containers, also across oversampler boundaries. While running, voice events from the
 * modules update the silence and level kept in each Voice.
 */
#include "engine/ug_container.h"

#include <cstring>
#include <string_view>

#include <tinyxml.h>

#include "engine/CUGLookupList.h"
#include "engine/DspPatchManager.h"
#include "engine/HostControlRouting.h"
#include "engine/IMvAudioMaster.h"
#include "engine/IMvShellDsp.h"
#include "engine/MvAudioMaster.h"
#include "engine/PatchCableList.h"
#include "engine/MvException.h"
#include "engine/ParameterHookup.h"
#include "engine/SortOrder.h"
#include "engine/UPlug.h"
#include "engine/dsp_patch_parameter_base.h"
#include "foundation/message_queues.h"
#include "registry/HostControls.h"
#include "registry/UgDatabase.h"

// ---------------------------------------------------------------------------
// Registration

namespace
{
void containerDescription(module_description& record)
{
    record.id = "Container";
    record.name = L"Container";
    record.flags = CF_FLAGS::PANEL_VIEW | CF_FLAGS::STRUCTURE_VIEW; // 0x180
}

bool containerPins(int32_t index, pin_description& pin)
{
    constexpr int32_t isMinimised = 0x40000;
    constexpr int32_t redrawOnChange = 0x8000000;
    constexpr int32_t noAutomation = 0x2000;
    switch (index)
    {
    case 0: pin = {L"Controls on Parent", DR_OUT, DT_BOOL, L"", L"", isMinimised | redrawOnChange, L""}; return true;
    case 1: pin = {L"Controls on Module", DR_IN, DT_BOOL, L"", L"", noAutomation | redrawOnChange, L""}; return true;
    case 2: pin = {L"Visible", DR_IN, DT_BOOL, L"", L"", 0, L""}; return true;
    case 3: pin = {L"Ignore Program Change", DR_IN, DT_BOOL, L"", L"", noAutomation, L""}; return true;
    default: return false;
    }
}

bool registerContainer()
{
    CModuleFactory* factory = CModuleFactory::Instance();
    factory->RegisterModule(&containerDescription, &containerPins);
    if (Module_Info* description = factory->GetById(L"Container"))
        description->dspFactory = &ug_container::CreateObject;
    return true;
}

// Registration runs as a side effect of initialising this constant.
// mv_static_library_init_ug_container refers to it so that a linker taking this code from a static
// library has a reason to keep it.
const bool containerRegistered = registerContainer();

constexpr int32_t midiChannelMessage = id_to_long("setc");
} // namespace

void mv_static_library_init_ug_container()
{
    (void)containerRegistered;
}

// ---------------------------------------------------------------------------
// Construction and set-up

ug_container::ug_container() : VoiceList(this)
{
    // Voice 0 exists from the start, so front() is valid on a new container. Copy relies on this
    // and adds voices from index 1 on.
    push_back(new Voice(this, 0));
    // The container has no audio work of its own here, so its first process call puts it to sleep
    // unless events are queued.
    SetProcessFunction(&ug_base::process_sleep);
}

ug_container::~ug_container()
{
    // The voices (VoiceList) delete the modules; the own parameter set goes with the unique_ptr.
}

ug_base* ug_container::CreateObject()
{
    return new ug_container;
}

ug_base* ug_container::Create()
{
    return new ug_container;
}

void ug_container::Setup(IMvAudioMaster* master, TiXmlElement* element)
{
    ug_base::Setup(master, element);
    // A missing attribute counts as 0, so the container stays as it is unless the element says 1.
    if (dsp_patch::intAttribute(element, "Polyphonic", 0) == 1)
        SetContainerPolyphonic();
}

void ug_container::SetupPatchManager(TiXmlElement* patchManager, const dsp_patch::PresetStates& presets)
{
    patch_control_container = this;
    BuildPatchManager(patchManager, dsp_patch::lastPresetState(presets, Handle()));
}

void ug_container::BuildPatchManager(TiXmlElement* patchManager, const std::string* presetState)
{
    auto* manager = new DspPatchManager(this);
    // Ownership passes to the container before the parameters are read, so the manager is released
    // with the container if a later step throws.
    setPatchManager(manager);
    manager->setMidiChannel(dsp_patch::intAttribute(patchManager, "MidiChannel", -1));
    if (TiXmlElement* parameters = patchManager ? patchManager->FirstChildElement("Parameters") : nullptr)
    {
        for (TiXmlElement* element = parameters->FirstChildElement(); element; element = element->NextSiblingElement())
        {
            if (dsp_patch_parameter_base* parameter =
                    manager->createPatchParameter(dsp_patch::intAttribute(element, "DataType", -1)))
                parameter->Initialize(element);
        }
    }
    // The preset is applied last because it needs the parameters created above. Without a preset
    // they keep what Initialize gave them.
    if (presetState)
        manager->setPresetState(*presetState, true);
}

void ug_container::setPatchManager(IDspPatchManager* manager)
{
    ownPatchManager_.reset(manager);
}

IDspPatchManager* ug_container::get_patch_manager()
{
    // The search goes from near to far: the container's own manager, then the one shared with a
    // copy, then whatever the base class finds.
    if (ownPatchManager_)
        return ownPatchManager_.get();
    if (copiedPatchManager_)
        return copiedPatchManager_;
    return ug_base::get_patch_manager();
}

// ---------------------------------------------------------------------------
// Copies for another master

ug_base* ug_container::Copy(IMvAudioMaster* master, CUGLookupList& list)
{
    auto* copy = dynamic_cast<ug_container*>(ug_base::Copy(master, list));
    if (!copy)
        return nullptr;
    if (isPolyphonic())
        copy->SetContainerPolyphonic();
    copy->setVoiceReserveCount(voiceReserveCount());
    copy->setVoiceCount(getVoiceCount());
    copy->setVoiceAllocationMode(voiceAllocationMode());
    // A proxy belongs to its oversampler, which makes its clone one of its own.
    IDspPatchManager* own = ownPatchManager_ ? ownPatchManager_.get() : copiedPatchManager_;
    // The pointer is shared, not owned: the original container keeps the manager, which must
    // therefore live as long as this copy uses it. A copy of a copy passes on the same pointer.
    if (own && own->Container())
        copy->copiedPatchManager_ = own;

    for (size_t v = 0; v < size(); ++v)
    {
        // The copy's constructor already made voice 0. For three voices, this adds voices 1 and 2
        // and fills all three.
        if (v > 0)
            copy->push_back(new Voice(copy, static_cast<int32_t>(v)));
        (*copy)[v]->CopyFrom(master, copy, (*this)[v], list);
    }
    // Helper slots must point at the copied helper, not at the original's. A helper that was not
    // copied leaves its slot null, and ServiceModule can then create a new one where it is used.
    auto copied = [&](ug_base* module) { return module && list.Contains(module) ? list.Lookup2(module) : nullptr; };
    copy->automatorOutput_ = copied(automatorOutput_);
    copy->parameterSetter_ = copied(parameterSetter_);
    copy->parameterSetterSecondary_ = copied(parameterSetterSecondary_);
    copy->voiceHostControlFanout_ = copied(voiceHostControlFanout_);
    copy->parameterWatcher_ = copied(parameterWatcher_);
    copy->defaultSetter_ = copied(defaultSetter_);
    return copy;
}

// Second step of copying, run when the modules exist in the list, because a connector needs the
// copies at both of its ends. Nested containers are handled by recursion, and modules that are not
// in the list are skipped.
void ug_container::CopyContentConnectorsFrom(ug_container* source, CUGLookupList& list)
{
    for (size_t v = 0; v < source->size() && v < size(); ++v)
    {
        for (ug_base* module : (*source)[v]->UGList)
        {
            if (!list.Contains(module))
                continue;
            ug_base* made = list.Lookup2(module);
            made->CopyConnectorsFrom(module, list);
            auto* nested = dynamic_cast<ug_container*>(module);
            auto* nestedCopy = dynamic_cast<ug_container*>(made);
            if (nested && nestedCopy)
                nestedCopy->CopyContentConnectorsFrom(nested, list);
        }
    }
    for (size_t i = 0; i < source->plugs.size() && i < plugs.size(); ++i)
    {
        UPlug* inner = source->plugs[i]->GetTiedTo();
        ug_base* innerModule = inner ? inner->UG() : nullptr;
        if (!innerModule || !list.Contains(innerModule))
            continue;
        // The container's outer pins are tied again to the copies of the inner pins they had,
        // matched by module and pin index.
        if (UPlug* pin = list.Lookup2(innerModule)->GetPlug(inner->getPlugIndex()))
            UPlug::Tie(plugs[i], pin);
    }
}

ug_base* ug_container::AddUG(ug_base* module)
{
    // The parent is set before the voice takes the module, so code that runs during the add can
    // already walk outward from it.
    module->parent_container = this;
    return VoiceList::AddUG(module);
}

ug_base* ug_container::AddUG(Voice* voice, ug_base* module)
{
    module->parent_container = this;
    return voice->AddUG(module);
}

// Lets a module change its container by its flags: a polyphonic source makes the container
// polyphonic, and an automator of the right type becomes its patch automator.
void ug_container::onModuleAdded(ug_base* module)
{
    if (module->flags & UgFlags::POLYPHONIC_SOURCE)
    {
        SetContainerPolyphonic();
        if (module->flags & UgFlags::CLONED_NOTE_SOURCE)
        {
            // Voices of voices cannot be cloned.
            for (ug_container* outer = outerContainer(); outer; outer = outer->outerContainer())
                if (outer->hasClonedNoteSource())
                    throw MvException{2, 0, 0, {}};
            // Set after the check, so a container refused by the exception is not marked as having
            // a cloned source.
            clonedSource_ = true;
        }
        if (module->flags & UgFlags::LEGACY_NOTE_SOURCE)
            legacyVoiceMutes_ = true;
    }
    if (module->flags & UgFlags::AUTOMATOR)
    {
        // Another automator kind (an older "MIDI Automator") leaves the container's own one in place.
        const Module_Info* type = module->getModuleType();
        if (type && type->id == L"MV Patch Automator")
            patchAutomator_ = module;
    }
}

// ---------------------------------------------------------------------------
// Hidden service modules

ug_base* ug_container::CreateHelper(const std::wstring& id, ug_container* owner)
{
    Module_Info* description = CModuleFactory::Instance()->GetById(id);
    ug_base* module = description ? description->BuildSynthOb() : nullptr;
    if (!module)
        return nullptr;
    // The module is added before its set-up, so it has a parent container by then. The voice it
    // joins belongs to the owner, and callers must not delete it.
    owner->AddUG(module);
    module->SetupWithoutCug();
    return module;
}

ug_base* ug_container::ServiceModule(ug_base*& slot, const wchar_t* id)
{
    // Creates the helper at the first request and returns the same one afterwards. If the module
    // type is not registered the slot stays null, the caller gets null, and the next request tries
    // again.
    if (!slot)
        slot = CreateHelper(id, this);
    return slot;
}

ug_base* ug_container::GetParameterSetter()
{
    return ServiceModule(parameterSetter_, L"MV Patch Parameter Setter");
}

ug_base* ug_container::GetParameterSetterSecondary()
{
    return ServiceModule(parameterSetterSecondary_, L"MV Patch Parameter Setter");
}

ug_base* ug_container::GetVoiceHostControlFanout()
{
    return ServiceModule(voiceHostControlFanout_, L"MV Voice Host Control Fanout");
}

ug_base* ug_container::GetParameterWatcher()
{
    return ServiceModule(parameterWatcher_, L"MV Patch Parameter Watcher");
}

ug_base* ug_container::GetDefaultSetter()
{
    return ServiceModule(defaultSetter_, L"MV Default Setter");
}

void ug_container::BuildAutomationModules()
{
    // The outermost master is told, not the direct one, so a container inside an oversampler is
    // noted at the top as well.
    if (MvAudioMaster* top = MvAudioMaster::outermostOf(AudioMaster()))
        top->notePresetContainer(this);
    if (!patchAutomator_)
    {
        Module_Info* description = CModuleFactory::Instance()->GetById(L"MV Patch Automator");
        if (ug_base* automator = description ? description->BuildSynthOb() : nullptr)
        {
            // The helpers get this container as their patch control container before they are
            // added and set up, so set-up can already use it.
            automator->patch_control_container = this;
            AddUG(automator);
            automator->SetupWithoutCug();
        }
    }

    Module_Info* description = CModuleFactory::Instance()->GetById(L"MIDI Automator Output");
    ug_base* output = description ? description->BuildSynthOb() : nullptr;
    if (!output)
        return;
    automatorOutput_ = output;
    output->patch_control_container = this;
    AddUG(output);
    output->SetupWithoutCug();

    // The automator's MIDI output moves to the automator output module.
    UPlug* from = patchAutomator_ ? patchAutomator_->GetPlug(2) : nullptr;
    UPlug* to = output->GetPlug(2);
    if (!from || !to)
        return;
    from->SetProxy(to);
    // The list is copied because DeleteConnectors empties the original. Each destination is then
    // connected to the output module's pin, so the MIDI leaves from there instead of from the
    // automator.
    const std::vector<UPlug*> destinations = from->connections;
    from->DeleteConnectors();
    for (UPlug* destination : destinations)
        connect(to, destination);
}

ug_base* ug_container::InsertAdder(EPlugDataType datatype)
{
    // Summing is offered for audio alone; for other datatypes, or where the adder type is not
    // registered, the caller must cope with null.
    if (datatype != DT_AUDIO)
        return nullptr;
    Module_Info* description = CModuleFactory::Instance()->GetById(L"Float Adder2");
    ug_base* adder = description ? description->BuildSynthOb() : nullptr;
    if (!adder)
        return nullptr;
    // The adder does not come from a stored element, so it gets a temporary handle and its fixed
    // pins and master by hand. Dynamic pins are set up last, when it already sits in a voice.
    AudioMaster()->AssignTemporaryHandle(adder);
    adder->AddFixedPlugs();
    adder->audioMaster = AudioMaster();
    AddUG(adder);
    adder->SetupDynamicPlugs();
    return adder;
}

// ---------------------------------------------------------------------------
// Routing

ug_container* ug_container::outerContainer() const
{
    if (parent_container)
        return parent_container;
    // Across an oversampler boundary: the master of a container inside one is the oversampler module.
    if (auto* masterModule = dynamic_cast<ug_base*>(AudioMaster()))
        return masterModule->parent_container;
    return nullptr;
}

// Walks outward until a container has a patch automator, and connects the pin to that automator's
// pin 3. Each level crossed adds one pair of MIDI pins, so a pin two containers below the
// automator gets two pairs. The walk ends without a connection if there is no parent left.
void ug_container::RouteDummyPinToPatchAutomator(UPlug* pin)
{
    ug_container* container = this;
    UPlug* routed = pin;
    while (container && routed)
    {
        if (ug_base* automator = container->patchAutomator_)
        {
            if (UPlug* midi = automator->GetPlug(3))
                connect(midi, routed);
            return;
        }
        if (auto* masterModule = dynamic_cast<ug_base*>(container->AudioMaster()); masterModule && !container->parent_container)
        {
            // The oversampler makes its own route from its outer side.
            masterModule->flags |= UgFlags::PARAMETER_WATCHER;
            return;
        }
        ug_container* parent = container->parent_container;
        if (!parent)
            return;

        // The IO module is the inner side of the container's boundary. An existing one is reused,
        // so a container gets at most one from here.
        ug_base* io = container->front()->findIoMod();
        if (!io)
        {
            io = container->CreateHelper(L"IO Mod", container);
            if (!io)
                return;
        }
        auto* ioPin = new UPlug(io, DR_OUT, DT_MIDI);
        io->AddPlug(ioPin);
        ioPin->CreateBuffer();
        connect(ioPin, routed);
        auto* containerPin = new UPlug(container, DR_IN, DT_MIDI);
        container->AddPlug(containerPin);
        containerPin->CreateBuffer();
        // Joins the two sides: the outer input pin feeds the inner output pin, which drives what
        // was routed so far. The outer pin then becomes the one to connect at the next level.
        UPlug::Tie(containerPin, ioPin);
        routed = containerPin;
        container = parent;
    }
}

// Picks the source of a host control by its kind. The virtual voice number and the direct path
// controls come from helpers in the voice control container, so they can differ from voice to
// voice. The others go through the patch manager.
void ug_container::ConnectHostControl(int hostControl, UPlug* pin)
{
    if (!pin)
        return;
    const auto id = static_cast<HostControls>(hostControl);
    if (id == HC_SNAP_MODULATION)
        return; // left unconnected

    ug_container* voiceContainer = getVoiceControlContainer();
    if (id == HC_VOICE_VIRTUAL_VOICE_ID)
    {
        if (auto* setter = dynamic_cast<IVoiceHostControlSource*>(voiceContainer->GetParameterSetter()))
            setter->ConnectVoiceHostControl(voiceContainer, hostControl, pin);
        return;
    }
    if (isDirectPathHostControl(id))
    {
        if (auto* fanout = dynamic_cast<IDirectPathHostControlSource*>(voiceContainer->GetVoiceHostControlFanout()))
            fanout->ConnectDirectPathHostControl(voiceContainer, hostControl, pin);
        return;
    }
    if (IDspPatchManager* manager = get_patch_manager())
        manager->ConnectHostControl2(hostControl, pin);
}

namespace
{
// Module id of the one-block delay for a datatype; empty where none is named.
std::wstring delayModuleId(int datatype)
{
    const wchar_t* name = nullptr;
    switch (datatype)
    {
    case DT_ENUM: name = L"Enum"; break;
    case DT_TEXT: name = L"Text"; break;
    case DT_MIDI: name = L"MIDI"; break;
    case DT_DOUBLE: name = L"Double"; break;
    case DT_BOOL: name = L"Bool"; break;
    case DT_AUDIO: return L"Feedback Delay";
    case DT_FLOAT: name = L"Float"; break;
    case DT_INT: name = L"Int"; break;
    case DT_INT64: name = L"Int64"; break;
    case DT_BLOB: name = L"Blob"; break;
    case DT_STRING_UTF8: name = L"Text8"; break;
    case DT_OBJECT: name = L"Object"; break;
    default: return {};
    }
    // For example, DT_FLOAT gives "MV Feedback Delay - Float". Audio is the exception and returns
    // its complete name above.
    return std::wstring(L"MV Feedback Delay - ") + name;
}

ug_base* moduleOfHandle(IMvAudioMaster* master, int32_t handle)
{
    return master ? dynamic_cast<ug_base*>(master->HandleToObject(handle)) : nullptr;
}
} // namespace

// Makes the connections stored in the patch cable parameter, each through a delay module so that a
// cable may close a loop. Does nothing unless this container owns a DspPatchManager. A cable that
// fails a check is skipped and the rest are still made.
void ug_container::ConnectPatchCables()
{
    auto* manager = dynamic_cast<DspPatchManager*>(ownPatchManager_.get());
    dsp_patch_parameter_base* parameter = manager ? manager->GetParameter(this, HC_PATCH_CABLES) : nullptr;
    if (!parameter)
        return;

    for (const PatchCableEnds& cable : readPatchCableList(parameter->GetValueRaw2(0, 0)))
    {
        ug_base* fromModule = moduleOfHandle(AudioMaster(), cable.fromModule);
        ug_base* toModule = moduleOfHandle(AudioMaster(), cable.toModule);
        if (!fromModule || !toModule)
            continue;
        // Pin indexes come from the stored value; a stale or damaged one names no pin.
        UPlug* source = fromModule->GetPlug(cable.fromPin);
        UPlug* destination = toModule->GetPlug(cable.toPin);
        if (!source || !destination || !fromModule->parent_container || !toModule->parent_container)
            continue;
        if (source->Direction != DR_OUT || destination->Direction != DR_IN)
            continue;
        // Both ends must share one voice control container. Otherwise the cable would join modules
        // whose voices are managed separately.
        if (fromModule->parent_container->getVoiceControlContainer() !=
            toModule->parent_container->getVoiceControlContainer())
            continue;

        // A cable whose datatype has no delay module is not made.
        const std::wstring delayId = delayModuleId(source->DataType);
        if (delayId.empty() || !CModuleFactory::Instance()->GetById(delayId))
            continue;
        // The delay is placed beside the source module, not in this container, so it lies in the
        // same container as the pin it reads.
        ug_base* delay = CreateHelper(delayId, fromModule->parent_container);
        if (!delay)
            continue;
        delay->BuildHelperModule();
        UPlug* delayIn = delay->GetPlug(static_cast<int>(0));
        UPlug* delayOut = delay->GetPlug(1);
        if (!delayIn || !delayOut)
            continue;

        // A destination fed by nothing but a default setter loses that default, since the cable
        // now supplies the value. Real connections stay, and the cable is added to them.
        if (destination->connections.size() == 1 && destination->connections.front()->UG() &&
            (destination->connections.front()->UG()->flags & UgFlags::DEFAULT_SETTER))
            destination->DeleteConnectors();

        connect(source, delayIn);
        // The source and the delay share a container, so a plain connect is enough for the input
        // side. The destination may lie across an oversampler boundary.
        connect_oversampler_safe(delayOut, destination);
    }
}

// ---------------------------------------------------------------------------
// Queries

int64_t ug_container::CalculateOversampledTimestamp(ug_container* target, int64_t time)
{
    // Climbs from this container toward the target. If the target is within the same master, the
    // time is returned unchanged. At the last container without a parent, the master takes over,
    // since it is the one that may convert the time.
    for (ug_container* container = this;; container = container->parent_container)
    {
        if (container == target)
            return time;
        if (!container->parent_container)
            return container->AudioMaster() ? container->AudioMaster()->CalculateOversampledTimestamp(target, time)
                                            : time;
    }
}

// A container counts as belonging to itself. The walk follows parent_container alone, so it stops
// at an oversampler boundary.
bool ug_container::belongsTo(const ug_container* container) const
{
    for (const ug_container* walk = this; walk; walk = walk->parent_container)
        if (walk == container)
            return true;
    return false;
}

// Returns the nearest polyphonic container, starting with this one, or the outermost container if
// none is polyphonic. The result is therefore not null, and callers use it without a check.
ug_container* ug_container::getVoiceControlContainer()
{
    ug_container* container = this;
    for (;;)
    {
        if (container->isPolyphonic())
            return container;
        ug_container* outer = container->outerContainer();
        if (!outer)
            return container;
        container = outer;
    }
}

// ---------------------------------------------------------------------------
// Overrides and running

void ug_container::OnCpuMeasure(float blocks) noexcept
{
    SumCpu(blocks);
}

int ug_container::calcDelayCompensation()
{
    // Nested containers run this same override, so one call covers the whole depth. The inner
    // results are not used here; the calls matter for what each module stores.
    const int result = ug_base::calcDelayCompensation();
    for (Voice* voice : *this)
        for (size_t i = 0; i < voice->UGList.size(); ++i)
            voice->UGList[i]->calcDelayCompensation();
    return result;
}

// The container registers with the master first and opens its modules after. The automator modules
// learn the MIDI channel before they are opened.
void ug_container::Open()
{
    IMvAudioMaster* master = AudioMaster();
    master->InsertBlockDev(this);
    master->AddCpuParent(this);
    if (IDspPatchManager* manager = get_patch_manager())
    {
        if (auto* automator = dynamic_cast<IMidiChannelListener*>(patchAutomator_))
            automator->setMidiChannel(manager->getMidiChannel());
        if (auto* output = dynamic_cast<IMidiChannelListener*>(automatorOutput_))
            output->setMidiChannel(manager->getMidiChannel());
    }
    flags |= UgFlags::OPEN;
    OpenAll(master, (flags & UgFlags::POLYPHONIC) == 0);
    // Parameters send their first values when the modules inside are open. A container using a
    // shared or outer manager leaves this to the owner.
    if (ownPatchManager_)
        ownPatchManager_->InitializeAllParameters();
}

void ug_container::Close()
{
    // The modules inside close before the container itself, the reverse of opening.
    CloseAll();
    ug_base::Close();
}

void ug_container::OnUiNotify2(int32_t msgId, vorn::hosting::my_input_stream& payload)
{
    ug_base::OnUiNotify2(msgId, payload);
    if (msgId != midiChannelMessage)
        return;
    // A message too short to hold a channel leaves both automator modules on their present
    // channel.
    int32_t channel = 0;
    payload >> channel;
    if (payload.failed())
        return;
    if (auto* automator = dynamic_cast<IMidiChannelListener*>(patchAutomator_))
        automator->setMidiChannel(channel);
    if (auto* output = dynamic_cast<IMidiChannelListener*>(automatorOutput_))
        output->setMidiChannel(channel);
}

void ug_container::SetPPVoiceNumber(int voice)
{
    ug_base::SetPPVoiceNumber(voice);
    for (Voice* each : *this)
        each->SetPPVoiceNumber(voice);
}

void ug_container::CloneContainerVoices()
{
    // Inner containers clone their voices first, so when this container clones its own voices the
    // inner ones are already complete.
    for (Voice* voice : *this)
        voice->CloneContainerVoices();
    CloneVoices();
}

void ug_container::IterateContainersDepthFirst(std::function<void(ug_container*)>& function)
{
    // Calls the function for the innermost containers first and for this one last. The size is
    // read again on each turn, so voices added by the function are visited too.
    for (size_t v = 0; v < size(); ++v)
        (*this)[v]->IterateContainersDepthFirst(function);
    function(this);
}

// Refreshes at most one voice per call, to spread the work. With 8 voices and the index at 0,
// calls 1 to 7 refresh voices 1 to 7, calls 8 to 251 do nothing and call 252 sets the index back
// to 0. Voice 0 is skipped, as the index is raised before use. With more than 252 voices the sweep
// lasts as long as there are voices.
void ug_container::DoVoiceRefresh() noexcept
{
    constexpr int32_t sweepLength = 252;
    const int32_t index = ++voiceRefreshIndex_;
    if (index < static_cast<int32_t>(size()))
    {
        // -1 is a mode never set, which asks for nothing.
        const int32_t mode = voiceAllocationMode();
        if (mode == -1 || (mode & noVoiceRefreshBit) == 0)
            (*this)[static_cast<size_t>(index)]->refresh();
    }
    else if (index > sweepLength - 1)
    {
        voiceRefreshIndex_ = 0;
    }
}

void ug_container::voiceMonitorState(int64_t time, int voice, int state) noexcept
{
    // Voice 0 is not a playing voice here, so valid numbers run from 1 to size() - 1. In
    // silentSince, INT64_MAX stands for a voice that is still sounding.
    if (voice < 1 || voice >= static_cast<int>(size()))
        return;
    (*this)[static_cast<size_t>(voice)]->silentSince = state == ST_RUN ? INT64_MAX : time;
}

void ug_container::voiceLevel(int64_t time, int voice, int state, float peak) noexcept
{
    if (voice < 1 || voice >= static_cast<int>(size()))
        return;
    Voice* v = (*this)[static_cast<size_t>(voice)];
    v->peakLevel = peak;
    // Only a voice without a noted start of silence gets one, so repeated level reports do not
    // push the start later. It is set before DoneCheck, which is given the same time.
    if (state != ST_RUN && v->silentSince == INT64_MAX)
        v->silentSince = time;
    v->DoneCheck(time);
}

void ug_container::voiceDoneCheck(int64_t time, int voice) noexcept
{
    if (voice < 1 || voice >= static_cast<int>(size()))
        return;
    (*this)[static_cast<size_t>(voice)]->DoneCheck(time);
}

// ---------------------------------------------------------------------------
// Finishing a build

void ug_container::SetUnusedPlugs2()
{
    front()->SetUnusedPlugs2();
}

void ug_container::setupDelayCompensation()
{
    IMvAudioMaster* master = AudioMaster();
    // A limit of 0 switches compensation off, and the modules keep the latencies they have.
    if (!master || master->latencyCompensationMax() == 0)
        return;
    if (IMvShellDsp* shell = master->getShell())
    {
        for (const auto& [moduleHandle, latency] : shell->GetModuleLatencies())
        {
            if (latency == 0)
                continue;
            // Reported latencies are stored before the calculation below, which needs them. A
            // handle that no longer finds a module is passed over.
            if (ug_base* module = moduleOfHandle(master, moduleHandle))
                module->latencySamples = latency;
        }
    }
    for (Voice* voice : *this)
        for (size_t i = 0; i < voice->UGList.size(); ++i)
            voice->UGList[i]->calcDelayCompensation();
}

// First finishing pass, run while each container has its original modules and before voices are
// cloned. The steps depend on their order: cables add modules and connections, unused pins are
// dealt with after that, and rerouting comes when the connections are complete.
void ug_container::PostBuildStuff(bool setUnusedPins)
{
    if (isPolyphonic())
        CreateHelper(L"MV VoiceParameterWatcher", this);

    if (ownPatchManager_)
    {
        auto* manager = dynamic_cast<DspPatchManager*>(ownPatchManager_.get());
        if (manager)
        {
            ConnectPatchCables();
            if (dsp_patch_parameter_base* silence = manager->GetParameter(this, HC_SILENCE_OPTIMISATION))
            {
                const RawView value = silence->GetValueRaw2(0, 0);
                // Applies only where the container's direct master is the MvAudioMaster itself.
                // Inside an oversampler the cast gives null and the setting is left alone, while
                // the MPE mode below looks for the outermost master.
                if (auto* top = dynamic_cast<MvAudioMaster*>(AudioMaster()); top && value.size() >= 1)
                    top->setSilenceOptimisation(*static_cast<const uint8_t*>(value.data()) != 0);
            }
            if (dsp_patch_parameter_base* mpe = manager->GetParameter(this, HC_MPE_MODE))
            {
                const RawView value = mpe->GetValueRaw2(0, 0);
                if (MvAudioMaster* outermost = MvAudioMaster::outermostOf(AudioMaster()); outermost && value.size() >= 4)
                {
                    int32_t mode = 0;
                    // Copied byte by byte because the stored value is raw data with no promise of
                    // int32_t alignment.
                    std::memcpy(&mode, value.data(), sizeof mode);
                    outermost->setMpeMode(mode);
                }
            }
        }
    }

    if (setUnusedPins)
        SetUnusedPlugs2();

    // Both calls work through nested containers on their own, so they start once, from the
    // container that has no parent.
    if (!parent_container)
    {
        ReRoutePlugs();
        SetupSecondaryPatchParameterSetter();
    }
}

void ug_container::ReRoutePlugs()
{
    ReRouteContainers();

    if (isPolyphonic())
    {
        if (IDspPatchManager* manager = get_patch_manager())
        {
            // The caller owns the returned trace. It is copied to a local and deleted before the
            // throw, so the exception carries its own copy and nothing leaks.
            if (FeedbackTrace* trace = manager->InitSetDownstream(this))
            {
                FeedbackTrace thrown(*trace);
                delete trace;
                throw thrown;
            }
        }
        if (auto* fanout = dynamic_cast<IDirectPathHostControlSource*>(voiceHostControlFanout_))
        {
            if (FeedbackTrace* trace = fanout->PropagatePolyphonicDownstream())
            {
                FeedbackTrace thrown(*trace);
                delete trace;
                throw thrown;
            }
        }
        // Runs after the manager and the fanout have marked what lies downstream of them, and
        // after both had the chance to report a feedback loop.
        front()->PolyphonicSetup();
    }

    for (size_t i = plugs.size(); i-- > 0;)
    {
        UPlug* pin = plugs[i];
        UPlug* inner = pin->GetTiedTo();
        if (!inner || inner->connections.empty())
            continue;
        // Outputs are rerouted from the container's pin and inputs from the tied inner pin, so in
        // both cases it starts at the side where the signal leaves the container's boundary.
        if (pin->Direction == DR_OUT)
            pin->ReRoute();
        else
            inner->ReRoute();
    }
}

void ug_container::SetupSecondaryPatchParameterSetter()
{
    for (Voice* voice : *this)
    {
        // Handing a connection to the secondary setter may create it in this voice: index the list.
        for (size_t i = 0; i < voice->UGList.size(); ++i)
        {
            ug_base* module = voice->UGList[i];
            if (auto* nested = dynamic_cast<ug_container*>(module))
                nested->SetupSecondaryPatchParameterSetter();
            // Marks what feeds these modules. Nested containers were entered just above, so the
            // marking reaches modules at any depth.
            if (module->flags & (UgFlags::MIDI_CV_REDIRECT | UgFlags::AUTOMATOR))
                module->FlagUpStream(UgFlags::UPSTREAM_MARK);
        }
    }
}

// Second finishing pass, for the whole tree under this container. Each stage goes through the
// containers completely before the next one starts, because sorting needs the numbers, and the
// numbers must cover the cloned modules too.
void ug_container::PostBuildStuff_pass2()
{
    setupDelayCompensation();

    std::function<void(ug_container*)> cloneVoices = [](ug_container* container) { container->CloneVoices(); };
    // Going depth first means that an outer voice is cloned with its inner containers already
    // holding their full set of voices.
    IterateContainersDepthFirst(cloneVoices);

    // Watchers tidy their inputs once the voices (and so the watchers' clones) exist.
    std::function<void(ug_container*)> tidyWatchers = [](ug_container* container) {
        for (Voice* voice : *container)
            for (size_t i = 0; i < voice->UGList.size(); ++i)
                if (auto* watcher = dynamic_cast<IPatchParameterWatcher*>(voice->UGList[i]))
                    watcher->RemoveDuplicateConnections();
    };
    IterateContainersDepthFirst(tidyWatchers);

    // One counter is passed by reference through all the containers, so numbering continues from
    // one container to the next instead of starting again.
    int counter = -1;
    std::function<void(ug_container*)> numberModules = [&counter](ug_container* container) {
        container->SortOrderSetup3(counter);
    };
    IterateContainersDepthFirst(numberModules);

    std::function<void(ug_container*)> sortVoices = [](ug_container* container) { container->SortAll3(); };
    IterateContainersDepthFirst(sortVoices);

    if (MvAudioMaster* outermost = MvAudioMaster::outermostOf(AudioMaster()))
        outermost->CleanupBypassableModules();
}

// Gives a sort number to the modules that still have -1. A module may be numbered through an
// earlier call for another one, so the mark is tested again for each. A feedback loop ends the
// build with a thrown trace.
void ug_container::SortOrderSetup3(int& counter)
{
    std::vector<ug_base*> modulesInOrder;
    ExportUgs(modulesInOrder);

    auto hasConnectedOutput = [](const ug_base* module) {
        for (const UPlug* pin : module->plugs)
            if (pin->Direction == DR_OUT && !pin->connections.empty())
                return true;
        return false;
    };

    // Starts with the ends of the signal paths, the modules whose outputs feed nothing.
    for (ug_base* module : modulesInOrder)
        if (module->sortOrder == -1 && !hasConnectedOutput(module))
            if (auto trace = CalcSortOrder3(module, counter))
                throw FeedbackTrace(*trace);
    // Picks up what the first loop did not reach. Modules that feed each other in a ring all have
    // connected outputs, so none of them is a starting point above; here the ring is entered and
    // can be reported.
    for (ug_base* module : modulesInOrder)
        if (module->sortOrder == -1)
            if (auto trace = CalcSortOrder3(module, counter))
                throw FeedbackTrace(*trace);
}
