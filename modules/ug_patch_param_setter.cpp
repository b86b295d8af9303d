/*
 * Builds output pins on demand while the graph is wired and keeps a record of what transmits on
 * each. The connect methods create a pin, or reuse a recorded one, join it to the destination and
 * register it with its parameter or voice container, which later sends through it. Clone and
 * TransferConnectiontoSecondary depend on those records and on each pin's PlugIndex matching its
 * place in `plugs`. At run time the module processes no audio: Open sends the pending values and,
 * in a polyphonic container, starts a repeating event that drives the voice refresh.
 */
#include "modules/ug_patch_param_setter.h"

#include <algorithm>

#include "engine/IDspPatchManager.h"
#include "engine/IMvAudioMaster.h"
#include "engine/MorvalentEvent.h"
#include "engine/UPlug.h"
#include "engine/dsp_patch_parameter_base.h"
#include "engine/ug_container.h"
#include "registry/HostControls.h"
#include "registry/UgDatabase.h"

namespace
{
const bool registered = ModuleFactory_RegisterModule(L"MV Patch Parameter Setter", 146, 32829, nullptr,
                                                     &ug_patch_param_setter::CreateObject, 0x100) != 0;

constexpr int32_t refreshBlocks = 4;
// These flags are carried over from the destination, so the source pin shows the same kind of
// binding.
constexpr uint16_t copiedPinFlags = PF::PARAMETER | PF::HOST_CONTROL;
} // namespace

void mv_static_library_init_ug_patch_param_setter()
{
    (void)registered;
}

ug_patch_param_setter::ug_patch_param_setter()
{
    flags |= UgFlags::PARAMETER_SETTER;
}

ug_base* ug_patch_param_setter::CreateObject()
{
    return new ug_patch_param_setter;
}

ug_base* ug_patch_param_setter::Create()
{
    return new ug_patch_param_setter;
}

void ug_patch_param_setter::ListInterface2(std::vector<InterfaceObject*>& pins)
{
    ListPin(pins, nullptr, L"MIDI In", DR_IN, DT_MIDI, L"0");
    ListPin(pins, nullptr, L"MIDI Out", DR_OUT, DT_MIDI, L"");
}

void ug_patch_param_setter::SetupDynamicPlugs()
{
    SetupDynamicPlugs2();
}

// The pin takes its data type from the first destination; destinations that later share the pin do
// not change it.
UPlug* ug_patch_param_setter::newOutputPin(const UPlug* destination)
{
    auto* pin = new UPlug(this, DR_OUT, destination->DataType);
    pin->flags |= destination->flags & copiedPinFlags;
    AddPlug(pin);
    pin->CreateBuffer();
    return pin;
}

// Makes a new pin on each call, even for a parameter that already has one; sharing is left to
// ConnectHostParameter.
void ug_patch_param_setter::ConnectParameter(dsp_patch_parameter_base* parameter, UPlug* destination)
{
    if (!parameter || !destination)
        return; // a parameter the patch manager does not know gets no pin
    UPlug* pin = newOutputPin(destination);
    const auto hostControl = static_cast<HostControls>(parameter->HostControl());
    // Polyphonic controls differ from voice to voice, so the pin is marked as a per-voice output.
    // MIDI destinations and output pins are left out.
    if (HostControlisPolyphonic(hostControl) && destination->Direction == DR_IN && destination->DataType != DT_MIDI)
    {
        pin->flags |= PF::VALUE_UNSENT | PF::PER_VOICE_OUTPUT;
        if (hostControl == HC_VOICE_PITCH)
            pin->SetBufferValue("5"); // 440 Hz until the first note
    }
    connections_.push_back({parameter, nullptr, -1, pin});
    connect_oversampler_safe(pin, destination);
    parameter->ConnectPin2(pin);
}

void ug_patch_param_setter::ConnectParameter(int moduleHandle, int parameterId, UPlug* destination)
{
    IDspPatchManager* manager = get_patch_manager();
    ConnectParameter(manager ? manager->GetParameter(moduleHandle, parameterId) : nullptr, destination);
}

// Destinations of one parameter share a pin, found by a linear search of the records. A null
// parameter reaches ConnectParameter, which makes no pin for it.
void ug_patch_param_setter::ConnectHostParameter(dsp_patch_parameter_base* parameter, UPlug* destination)
{
    for (const Connection& connection : connections_)
    {
        // Voice host-control records hold a null parameter, so without the first test a null
        // argument would match one of them.
        if (parameter && connection.parameter == parameter)
        {
            connect_oversampler_safe(connection.pin, destination);
            return;
        }
    }
    ConnectParameter(parameter, destination);
}

// Shares one pin per pair of container and control. Parameter records cannot match, because their
// container is null and the argument was checked above.
void ug_patch_param_setter::ConnectVoiceHostControl(ug_container* container, int32_t hostControl, UPlug* destination)
{
    if (!container || !destination)
        return;
    for (const Connection& connection : connections_)
    {
        if (connection.container == container && connection.hostControl == hostControl)
        {
            connect_oversampler_safe(connection.pin, destination);
            return;
        }
    }
    UPlug* pin = newOutputPin(destination);
    pin->flags |= PF::VALUE_UNSENT;
    // Voice-active is the one control here whose pin is not marked as a per-voice output.
    if (hostControl != HC_VOICE_ACTIVE)
        pin->flags |= PF::PER_VOICE_OUTPUT;
    connections_.push_back({nullptr, container, hostControl, pin});
    container->ConnectVoiceHostControl(hostControl, pin);
    connect_oversampler_safe(pin, destination);
}

// Moves the pin object itself, so pointers to it held by its connections and its parameter stay
// valid. Does nothing if there is no secondary setter or this module is the secondary.
void ug_patch_param_setter::TransferConnectiontoSecondary(UPlug* pin)
{
    auto* secondary = parent_container
                          ? dynamic_cast<ug_patch_param_setter*>(parent_container->GetParameterSetterSecondary())
                          : nullptr;
    if (!secondary || secondary == this)
        return;

    const auto record = std::find_if(connections_.begin(), connections_.end(),
                                     [pin](const Connection& connection) { return connection.pin == pin; });
    const auto owned = std::find(plugs.begin(), plugs.end(), pin);
    // Both the record and the pin must be found before anything changes; otherwise the two setters
    // could disagree about who owns the pin.
    if (record != connections_.end() && owned != plugs.end())
    {
        secondary->connections_.push_back(*record);
        pin->owner = secondary;
        // The index is read before the push_back, so it equals the position the pin is about to
        // take.
        pin->PlugIndex = static_cast<int16_t>(secondary->plugs.size());
        pin->descriptionIndex = pin->PlugIndex;
        pin->flags |= PF::MOVED_TO_SECONDARY;
        secondary->plugs.push_back(pin); // keeps its connections and its parameter
        connections_.erase(record);
        plugs.erase(owned);
    }
    // Erasing from the middle shifts the later pins down by one, and Clone looks pins up by
    // PlugIndex.
    renumberPins();
}

void ug_patch_param_setter::renumberPins() noexcept
{
    for (size_t i = 0; i < plugs.size(); ++i)
    {
        plugs[i]->PlugIndex = static_cast<int16_t>(i);
        plugs[i]->descriptionIndex = static_cast<int32_t>(i);
    }
}

void ug_patch_param_setter::Open()
{
    ug_base::Open();
    SetProcessFunction(&ug_base::process_sleep);
    RunDelayed<&ug_base::SendPendingOutputChanges>(sampleClock);
    if (parent_container && parent_container->isPolyphonic() && audioMaster)
    {
        refreshInterval_ = refreshBlocks * audioMaster->BlockSize();
        // With 64-sample blocks the interval is 256 samples: the first refresh comes at 512 and
        // the following ones 256 apart.
        AddEvent(MorvalentEvent::Allocate(sampleClock + 2 * refreshInterval_, MvEventType::VoiceRefresh));
        // Awake for good, so that the refresh ticks keep coming.
        SetProcessFunction(&ug_base::process_nothing);
    }
}

// Each tick queues the next one, so the sweep continues without further calls. refreshInterval_ is
// already set, since Open stores it before queuing the first tick.
void ug_patch_param_setter::HandleEvent(MorvalentEvent* event) noexcept
{
    if (event->eventType != MvEventType::VoiceRefresh)
    {
        ug_base::HandleEvent(event);
        return;
    }
    if (parent_container)
        parent_container->DoVoiceRefresh();
    AddEvent(MorvalentEvent::Allocate(sampleClock + refreshInterval_, MvEventType::VoiceRefresh));
}

// Copied pins are not yet known to the parameters, so each is registered with the same source as
// its prototype. The lookup relies on the clone having its pins in the same order; one that is not
// found is skipped.
ug_base* ug_patch_param_setter::Clone(CUGLookupList& list)
{
    ug_base* clone = ug_base::Clone(list);
    if (!clone)
        return nullptr;
    for (const Connection& connection : connections_)
    {
        UPlug* pin = clone->GetPlug(connection.pin->PlugIndex);
        if (!pin)
            continue;
        if (connection.parameter)
            connection.parameter->ConnectPin2(pin);
        else if (connection.container)
            connection.container->ConnectVoiceHostControl(connection.hostControl, pin);
    }
    return clone;
}

void ug_patch_param_setter::ReRoutePlugs()
{
    if (parent_container)
        if (UPlug* midiIn = GetPlug(static_cast<int>(0)))
            parent_container->RouteDummyPinToPatchAutomator(midiIn);
}
