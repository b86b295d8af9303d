/*
 * Holds the modules of one voice and carries them through building, opening, playing and
 * suspension. Building fills UGList by adding, moving, cloning or copying; clones and copies are
 * recorded in a lookup list, because a wire can be re-made only when both its ends exist. While
 * running, state, noteNum, NoteOffTime and activeLevel steer the voice. A note starts with
 * activate, a release only stamps a time, and DoneCheck later asks the container to suspend a
 * voice that has gone quiet.
 */
#include "engine/Voice.h"

#include <algorithm>

#include "engine/CUGLookupList.h"
#include "engine/IMvAudioMaster.h"
#include "engine/MorvalentEvent.h"
#include "engine/ug_base.h"
#include "engine/ug_container.h"
#include "registry/UgDatabase.h"

Voice::Voice(ug_container* owner, int32_t number) : container(owner), voiceNumber(number) {}

Voice::~Voice()
{
    for (ug_base* module : UGList)
        delete module;
}

// ---------------------------------------------------------------------------
// Building

ug_base* Voice::AddUG(ug_base* module)
{
    UGList.push_back(module);
    if (container)
        container->onModuleAdded(module);
    return module;
}

// An unknown module is ignored. The voice no longer deletes a removed one, so its ownership passes
// to the caller.
void Voice::RemoveUG(ug_base* module)
{
    const auto it = std::find(UGList.begin(), UGList.end(), module);
    if (it != UGList.end())
        UGList.erase(it);
}

void Voice::MoveFrom(Voice* source)
{
    // The source must be another voice, since AddUG appends to this list while the source's is
    // being walked. Replacing the source list at the end keeps a module from being owned twice.
    std::vector<ug_base*> kept;
    for (ug_base* module : source->UGList)
    {
        if (module->flags & UgFlags::POLYPHONIC)
            AddUG(module);
        else
            kept.push_back(module);
    }
    source->UGList = std::move(kept);
}

void Voice::CloneFrom(Voice* prototype)
{
    // Two passes are needed: a module may be wired to one further down the list, so the clones
    // must all be recorded before the first wire is made.
    CUGLookupList list;
    CloneUGsFrom(prototype, list);
    CloneConnectorsFrom(prototype, list);
}

void Voice::CloneUGsFrom(Voice* prototype, CUGLookupList& list)
{
    for (size_t i = 0; i < prototype->UGList.size(); ++i)
    {
        ug_base* module = prototype->UGList[i];
        ug_base* clone = module->Clone(list);
        if (!clone)
            continue; // a module that is not cloned is absent from this voice
        AddUG(clone);
        clone->SetPPVoiceNumber(voiceNumber);
        list.Add(module, clone);
    }
}

void Voice::CloneConnectorsFrom(Voice* prototype, CUGLookupList& list)
{
    for (size_t i = 0; i < prototype->UGList.size(); ++i)
    {
        ug_base* module = prototype->UGList[i];
        if (ug_base* clone = list.LookupPolyphonic(module))
            clone->CloneConnectorsFrom(module, list);
    }
}

void Voice::CopyFrom(IMvAudioMaster* master, ug_container* owner, Voice* source, CUGLookupList& list)
{
    // Wiring waits until every copy is mapped, nested containers' modules included.
    for (ug_base* module : source->UGList)
    {
        ug_base* copy = module->Copy(master, list);
        if (!copy)
            continue;
        // The parent is the owner passed in, set before AddUG announces the copy to this voice's
        // container.
        copy->parent_container = owner;
        AddUG(copy);
        list.Add(module, copy);
    }
}

void Voice::PolyphonicSetup()
{
    if (UGList.empty() || !container)
        return;
    // Inside a polyphonic oversampler the outer voices do this.
    if (auto* oversampler = dynamic_cast<ug_base*>(container->AudioMaster());
        oversampler && (oversampler->flags & UgFlags::POLYPHONIC))
        return;

    for (size_t i = 0; i < UGList.size(); ++i)
        if (UGList[i]->PPGetActiveFlag())
            UGList[i]->PPSetUpstream();

    if (container->isPolyphonic())
    {
        // Adders go in before the monitor, so the monitor search sees the wiring they leave
        // behind.
        if (container->hasClonedNoteSource())
            SetUpVoiceAdders();
        SetUpNoteMonitor(false);
    }
}

void Voice::SetUpVoiceAdders()
{
    // Inserting adders and voice mutes appends to this voice: index the list.
    for (size_t i = 0; i < UGList.size(); ++i)
        UGList[i]->InsertVoiceAdders();
}

namespace
{
constexpr int monitorInput = 1;

bool hasConnectedAudioOutput(const ug_base* module)
{
    for (const UPlug* pin : module->plugs)
        if (pin->Direction == DR_OUT && pin->DataType == DT_AUDIO && !pin->connections.empty())
            return true;
    return false;
}

// One matching destination is enough. In the ordinary mode a module flagged as the end of
// polyphony must feed a receiver that is neither polyphonic nor marked to be ignored. In
// end-of-chain mode the receiver must be polyphonic and either be a voice splitter or have no
// connected audio output.
bool needsMonitor(const ug_base* module, const UPlug* output, bool endOfChain)
{
    for (const UPlug* destination : output->connections)
    {
        const ug_base* receiver = destination->UG();
        if (endOfChain)
        {
            if ((receiver->flags & UgFlags::POLYPHONIC) &&
                ((receiver->flags & UgFlags::VOICE_SPLITTER) || !hasConnectedAudioOutput(receiver)))
                return true;
        }
        else if ((module->flags & UgFlags::POLYPHONY_END) &&
                 (receiver->flags & (UgFlags::POLYPHONIC | UgFlags::VOICE_MONITOR_IGNORE)) == 0)
        {
            return true;
        }
    }
    return false;
}
} // namespace

// Builds at most one monitor, at the first output that qualifies, and joins further qualifying
// outputs to the same input. If the ordinary pass finds none, a second pass runs in end-of-chain
// mode, and the flag keeps that from recursing again.
void Voice::SetUpNoteMonitor(bool endOfChain)
{
    ug_base* monitor = nullptr;
    const size_t count = UGList.size(); // the monitor joins the list; it watches nothing itself
    for (size_t i = 0; i < count; ++i)
    {
        ug_base* module = UGList[i];
        if ((module->flags & UgFlags::POLYPHONIC) == 0)
            continue;
        for (size_t p = 0; p < module->plugs.size(); ++p)
        {
            UPlug* output = module->plugs[p];
            if (output->Direction != DR_OUT || output->DataType != DT_AUDIO || output->connections.empty())
                continue;
            if (!needsMonitor(module, output, endOfChain))
                continue;
            if (!monitor)
            {
                Module_Info* description = CModuleFactory::Instance()->GetById(L"VoiceMonitor");
                monitor = description ? description->BuildSynthOb() : nullptr;
                if (!monitor)
                    return;
                if (IMvAudioMaster* master = module->AudioMaster())
                    master->AssignTemporaryHandle(monitor);
                monitor->audioMaster = module->AudioMaster();
                monitor->parent_container = container;
                monitor->patch_control_container = container->patch_control_container;
                monitor->cpuParent = container;
                // The pins have to be made before GetPlug can find the monitor's input.
                monitor->AddFixedPlugs();
                monitor->SetupDynamicPlugs();
                AddUG(monitor);
                monitor->SetPolyphonic(true);
                // The monitor reports to the parameter setter; make it now, not when the monitor opens.
                container->GetParameterSetter();
            }
            UPlug* input = monitor->GetPlug(monitorInput);
            if (!input)
                return;
            // The proxy is lifted only for this connect, so the wire to the monitor is made while
            // the output has none.
            UPlug* forwarding = output->GetProxy();
            output->SetProxy(nullptr);
            monitor->connect(output, input);
            output->SetProxy(forwarding);
        }
    }
    if (!monitor && !endOfChain)
        SetUpNoteMonitor(true);
}

void Voice::Open(IMvAudioMaster* master, bool assignVoiceNumbers)
{
    audioMaster = master;
    const bool keepAwake = master && !master->SilenceOptimisation();
    // A module's Open must not invalidate the walk: index rather than iterate.
    for (size_t i = 0; i < UGList.size(); ++i)
    {
        ug_base* module = UGList[i];
        if (assignVoiceNumbers && (module->flags & UgFlags::POLYPHONIC))
            module->SetPPVoiceNumber(voiceNumber);
        module->Open();
        // Never due, so the module never finds its list empty and never sleeps.
        if (keepAwake)
            module->AddEvent(MorvalentEvent::Allocate(INT64_MAX, MvEventType::KeepAwake));
    }
    opened = true;
}

void Voice::Close()
{
    if (!opened)
        return;
    for (ug_base* module : UGList)
        module->Close();
    opened = false;
}

void Voice::ExportUgs(std::vector<ug_base*>& list) const
{
    for (ug_base* module : UGList)
    {
        if (auto* nested = dynamic_cast<ug_container*>(module))
            nested->ExportUgs(list);
        list.push_back(module);
    }
}

void Voice::Sort3()
{
    std::stable_sort(UGList.begin(), UGList.end(),
                     [](const ug_base* a, const ug_base* b) { return a->sortOrder < b->sortOrder; });
}

void Voice::SetPPVoiceNumber(int32_t voice)
{
    for (ug_base* module : UGList)
        module->SetPPVoiceNumber(voice);
}

ug_base* Voice::findIoMod() const
{
    for (ug_base* module : UGList)
        if (module->flags & UgFlags::TIED_PINS)
            return module;
    return nullptr;
}

void Voice::SetUnusedPlugs2()
{
    for (size_t i = 0; i < UGList.size(); ++i)
        UGList[i]->SetUnusedPlugs2();
}

void Voice::ReRouteContainers()
{
    for (size_t i = 0; i < UGList.size(); ++i)
        UGList[i]->ReRoutePlugs();
}

void Voice::CloneContainerVoices()
{
    for (size_t i = 0; i < UGList.size(); ++i)
        UGList[i]->CloneContainerVoices();
}

void Voice::IterateContainersDepthFirst(std::function<void(ug_container*)>& function)
{
    for (size_t i = 0; i < UGList.size(); ++i)
        UGList[i]->IterateContainersDepthFirst(function);
}

// ---------------------------------------------------------------------------
// Running

void Voice::activate(int64_t time, int32_t noteId) noexcept
{
    NoteOffTime = held;
    noteNum = noteId;
    NoteOnTime = time;
    sostenutoHeld = false;
    // Tested before state is overwritten. Only a suspended voice had its modules put to sleep; a
    // muted or active one is still running and needs no Resume.
    if (state == Suspended)
        Resume();
    state = Active;
}

void Voice::Resume() noexcept
{
    for (ug_base* module : UGList)
        module->Resume();
}

void Voice::refresh() noexcept
{
    if (state != Suspended)
        return;
    Resume();
    state = Active;
    // With no note and the release time of 0 left by Suspend2, the voice is not held and isIdle
    // lets allocation pick it.
    noteNum = -1;
}

void Voice::Suspend2(int64_t /*time*/) noexcept
{
    if (isHeld() || state == Suspended)
        return;
    // Equals none of the levels the voice list sends, so when AttemptNoteOn next starts this voice
    // SetVoiceParameters sees a change and sends 1.0. A level left at 1.0 would suppress that.
    activeLevel = -5.0f;
    for (ug_base* module : UGList)
    {
        if (module->flags & UgFlags::PARAMETER_WATCHER)
            continue; // watchers keep forwarding values while the voice sleeps
        if (IMvAudioMaster* master = module->AudioMaster())
            master->SuspendModule(module);
        module->flags |= UgFlags::SUSPENDED;
    }
    state = Suspended;
    NoteOffTime = 0;
}

void Voice::DoneCheck(int64_t time) noexcept
{
    if (state == Suspended || !container)
        return;
    IMvAudioMaster* master = audioMaster ? audioMaster : container->AudioMaster();
    const int64_t block = master ? master->BlockSize() : 0;
    // Both silence and release must lie a block back. With a block of 64 and time 1000 the limit
    // is 936: silence since 936 passes, a release at 936 does not yet. A held note carries the
    // largest possible release time and so stops here too.
    if (silentSince > time - block || NoteOffTime >= time - block)
        return;
    // Pedals keep only a voice at level 1.0; a stolen or superseded one, at 0.5 or below, is
    // suspended even with a pedal down.
    if (activeLevel != 1.0f || (!container->holdPedal() && !sostenutoHeld))
        container->suspendVoice(time, voiceNumber);
}
