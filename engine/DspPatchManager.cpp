/*
 * Holds a container's parameters and routes host values, presets and host-control connections to
 * them. Parameters are added first; InitializeAllParameters() then registers them with the master
 * and fills the host-index table, without which setParameterNormalized() reaches nothing.
 * SendInitialUpdates() sends the opening values, or leaves that to automatorOutputOpened() while
 * the output is still closed. Lookups scan the owned list in creation order and return the first
 * match.
 */
#include "engine/DspPatchManager.h"

#include <algorithm>

#include "engine/DawPreset.h"
#include "engine/HostControlRouting.h"
#include "engine/IMvAudioMaster.h"
#include "engine/IPatchAutomator.h"
#include "engine/UPlug.h"
#include "engine/ParameterHookup.h"
#include "engine/dsp_patch_parameter_base.h"
#include "engine/ug_container.h"
#include "foundation/message_queues.h"
#include "registry/HostControls.h"

namespace
{
constexpr int32_t ignoreProgramChangeMessage = id_to_long("EIPC");
constexpr int32_t midiChannelMessage = id_to_long("setc");

// Tempo, transport playing and song position: what the automator must transmit.
bool isTiming(int32_t controllerId)
{
    return controllerId >= 0x08000000 && controllerId <= 0x0A000000;
}
} // namespace

DspPatchManager::DspPatchManager(ug_container* container) : container_(container) {}

// Defined here because deleting the owned parameters needs their complete type, which this file
// includes.
DspPatchManager::~DspPatchManager() = default;

void DspPatchManager::InitializeAllParameters()
{
    IMvAudioMaster* master = container_ ? container_->AudioMaster() : nullptr;
    if (!master)
        return;
    // Starts with one empty slot per parameter and grows when a host index lies beyond the end: 3
    // parameters, one with index 7, end up with 8 slots. A negative index gets no slot.
    hostIndexTable_.assign(parameters_.size(), nullptr);
    for (const auto& parameter : parameters_)
    {
        master->RegisterDspMsgHandle(parameter.get(), parameter->handle);
        parameter->setShell(master->getShell());
        const int32_t index = parameter->HostIndex();
        if (index < 0)
            continue;
        if (static_cast<size_t>(index) >= hostIndexTable_.size())
            hostIndexTable_.resize(static_cast<size_t>(index) + 1, nullptr);
        hostIndexTable_[static_cast<size_t>(index)] = parameter.get(); // the later one owns a shared index
    }

    const float zero = 0.0f;
    // A second pass, so that every parameter is registered and has its shell before the first
    // value goes out.
    for (const auto& parameter : parameters_)
    {
        if (!parameter->isPolyphonic())
        {
            // The request to the automator comes before the timing value is sent; with no
            // automator of that type the cast gives null and the request is skipped.
            if (isTiming(parameter->controllerId()))
                if (auto* automator = dynamic_cast<IPatchAutomator*>(container_->patchAutomator()))
                    automator->setTempoTransmit();
            parameter->SendValuePt2(0, 0, -1, true);
        }
        else if (parameter->isPolyphonicGate())
            for (int32_t slot = 0; slot < parameter->slotCount(); ++slot)
                parameter->vst_automate2(0, slot, RawView(&zero, sizeof zero), 0); // held notes from the preset let go
    }
}

void DspPatchManager::SendInitialUpdates()
{
    ug_base* outputModule = container_ ? container_->automatorOutput() : nullptr;
    // The output drops controller changes until it has opened, and the automator and the output
    // open in either order: the opening values wait for the later of the two.
    if (outputModule && (outputModule->flags & UgFlags::OPEN) == 0)
    {
        // Remembered so that automatorOutputOpened() can repeat this call; nothing has been sent
        // yet.
        initialUpdatesWaiting_ = true;
        return;
    }
    // Cleared before sending, so a later automatorOutputOpened() does not send the values a second
    // time.
    initialUpdatesWaiting_ = false;
    if (auto* output = dynamic_cast<IAutomationMidiOutput*>(outputModule))
        output->sendProgramChange(0);
    for (const auto& parameter : parameters_)
        if (!parameter->isPolyphonic())
            parameter->OnValueChangedFromGUI(0, true);
}

// Does nothing unless SendInitialUpdates() was held back. The output must already carry the OPEN
// flag at this call, or the values are postponed again.
void DspPatchManager::automatorOutputOpened()
{
    if (initialUpdatesWaiting_)
        SendInitialUpdates();
}

void DspPatchManager::setParameterNormalized(int64_t timestamp, int32_t hostIndex, float normalised, int32_t flags)
{
    // An index outside the table is ignored, which covers every index until
    // InitializeAllParameters() has filled it.
    if (hostIndex < 0 || static_cast<size_t>(hostIndex) >= hostIndexTable_.size())
        return;
    if (dsp_patch_parameter_base* parameter = hostIndexTable_[static_cast<size_t>(hostIndex)])
        parameter->vst_automate(timestamp, 0, normalised, flags);
}

void DspPatchManager::setParameterNormalizedDaw(int64_t timestamp, int32_t handle, float normalised, int32_t flags)
{
    // Found by handle in the owned list, so this path does not depend on the host-index table.
    if (dsp_patch_parameter_base* parameter = GetParameter(handle))
        parameter->vst_automate(timestamp, 0, normalised, flags);
}

void DspPatchManager::setPreset(const DawPreset* preset)
{
    if (!preset)
        return;
    for (const auto& [handle, voices] : preset->params)
    {
        dsp_patch_parameter_base* parameter = GetParameter(handle);
        if (!parameter)
            continue;
        // Skipped only when all three hold: the parameter ignores program changes, the preset is
        // in ignore mode and the override is off.
        if (parameter->ignoresProgramChange() && preset->ignoreProgramChange && !preset->overrideIgnoreProgramChange)
            continue;
        // Surplus voices in the preset are dropped and missing ones leave their slots alone: 128
        // values for a parameter with 1 slot write slot 0 only.
        const auto count = static_cast<int32_t>(std::min<size_t>(voices.size(), static_cast<size_t>(parameter->slotCount())));
        // A voice is announced only when SetValueRaw2() returns true for it.
        for (int32_t voice = 0; voice < count; ++voice)
            if (parameter->SetValueRaw2(RawView(voices[static_cast<size_t>(voice)]), 0, voice))
                parameter->OnValueChangedFromGUI(voice, false);
    }
}

void DspPatchManager::OnUiMsg(int32_t messageId, vorn::hosting::my_input_stream& payload)
{
    if (messageId == ignoreProgramChangeMessage)
    {
        // The message itself is the switch: its payload is not read, and no message handled here
        // turns the mode off again.
        ignoreProgramChange_ = true;
        return;
    }
    if (messageId == midiChannelMessage)
    {
        int32_t channel = 0;
        payload >> channel;
        // A failed read leaves the previous channel in place.
        if (!payload.failed())
            midiChannel_ = channel;
    }
}

// Both values must match exactly. Unlike the lookup by container, a parameter with module handle
// -1 is found only when -1 is asked for.
dsp_patch_parameter_base* DspPatchManager::GetHostControl(int32_t hostControl, int32_t moduleHandle)
{
    for (const auto& parameter : parameters_)
        if (parameter->HostControl() == hostControl && parameter->ModuleHandle() == moduleHandle)
            return parameter.get();
    return nullptr;
}

dsp_patch_parameter_base* DspPatchManager::createPatchParameter(int32_t classId)
{
    std::unique_ptr<dsp_patch_parameter_base> parameter = dsp_patch_parameter_base::create(classId);
    if (!parameter)
        return nullptr;
    parameter->setPatchMgr(this);
    AddParam(parameter.get());
    // AddParam() has made the list the owner, so the local pointer must let go here or the
    // parameter would be deleted twice. Until then it keeps the parameter from leaking if the
    // append throws.
    return parameter.release();
}

void DspPatchManager::AddParam(dsp_patch_parameter_base* parameter)
{
    parameters_.emplace_back(parameter);
}

dsp_patch_parameter_base* DspPatchManager::GetParameter(int32_t handle)
{
    for (const auto& parameter : parameters_)
        if (parameter->handle == handle)
            return parameter.get();
    return nullptr;
}

dsp_patch_parameter_base* DspPatchManager::GetParameter(int32_t moduleHandle, int32_t moduleParamId)
{
    for (const auto& parameter : parameters_)
        if (parameter->ModuleHandle() == moduleHandle && parameter->ModuleParameterId() == moduleParamId)
            return parameter.get();
    return nullptr;
}

dsp_patch_parameter_base* DspPatchManager::GetParameter(ug_container* container, int32_t hostControl)
{
    // A null container becomes handle -1, which leaves only parameters whose module handle is -1
    // to match.
    const int32_t containerHandle = container ? container->handle : -1;
    for (const auto& parameter : parameters_)
        if (parameter->HostControl() == hostControl &&
            (parameter->ModuleHandle() == -1 || parameter->ModuleHandle() == containerHandle))
            return parameter.get();
    return nullptr;
}

// Searches one of three scopes, chosen by the kind of host control: the parameter set of the voice
// container around the pin's module, this set whatever the module handle, or this set's parameters
// with module handle -1. A parameter that is found goes with the pin to a container's parameter
// setter; otherwise the request moves up to the parent container.
void DspPatchManager::ConnectHostControl2(int32_t hostControl, UPlug* pin)
{
    const auto id = static_cast<HostControls>(hostControl);
    dsp_patch_parameter_base* found = nullptr;
    ug_container* setterContainer = container_;
    if (AttachesToVoiceContainer(id))
    {
        ug_container* owner = pin ? pin->UG()->ParentContainer() : nullptr;
        ug_container* voiceContainer = owner ? owner->getVoiceControlContainer() : nullptr;
        if (voiceContainer && voiceContainer->get_patch_manager())
            if (auto* manager = dynamic_cast<DspPatchManager*>(voiceContainer->get_patch_manager()))
                found = manager->GetParameter(voiceContainer, hostControl);
        // The parameter came from the voice container's set, so that container's setter makes the
        // connection rather than this one's. Without a voice container nothing was found, and the
        // null is not used.
        setterContainer = voiceContainer;
    }
    else if (AttachesToParentContainer(id))
    {
        for (const auto& parameter : parameters_)
            if (parameter->HostControl() == hostControl)
            {
                found = parameter.get();
                break;
            }
    }
    else
    {
        found = GetParameter(static_cast<ug_container*>(nullptr), hostControl);
    }

    if (found)
    {
        if (setterContainer)
            if (auto* setter = dynamic_cast<IPatchParameterSetter*>(setterContainer->GetParameterSetter()))
                setter->ConnectHostParameter(found, pin);
        return;
    }
    // In a container without a parent the search ends here and the pin gets no connection.
    if (container_ && container_->ParentContainer())
        container_->ParentContainer()->ConnectHostControl(hostControl, pin);
}

// Calls PPSetDownstream() on every destination wired to a pin that this container's polyphonic
// parameters drive. The first feedback trace stops the walk at once and goes back to the caller;
// null means that no destination reported one.
FeedbackTrace* DspPatchManager::InitSetDownstream(ug_container* container)
{
    const int32_t containerHandle = container ? container->handle : -1;
    for (const auto& parameter : parameters_)
    {
        if (!parameter->isPolyphonic() || parameter->ModuleHandle() != containerHandle)
            continue;
        for (UPlug* pin : parameter->drivenPins())
            for (UPlug* destination : pin->connections)
                if (FeedbackTrace* trace = destination->PPSetDownstream())
                    return trace;
    }
    return nullptr;
}

// Only parameters whose module handle is exactly this container's receive it as their voice list;
// those of other modules in the set are left alone.
void DspPatchManager::setupContainerHandles(ug_container* container)
{
    const int32_t containerHandle = container ? container->handle : -1;
    for (const auto& parameter : parameters_)
        if (parameter->ModuleHandle() == containerHandle)
            parameter->setVoiceList(container);
}
