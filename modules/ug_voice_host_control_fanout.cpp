/*
 * Gives each host control that is listened to in a container one output pin, and connects its
 * listeners to that pin. ConnectDirectPathHostControl adds to controls_ and to the pins together,
 * so the control at index k is on pin k + 2; the lookup of a known control and Clone both rely on
 * that order. The container learns of each new pin through ConnectVoiceHostControl. After Open the
 * process routine sleeps, and what remains is to react to events.
 */
#include "modules/ug_voice_host_control_fanout.h"

#include <algorithm>

#include "engine/FeedbackTrace.h"
#include "engine/IMvAudioMaster.h"
#include "engine/IOversamplerRouting.h"
#include "engine/MorvalentEvent.h"
#include "engine/UPlug.h"
#include "engine/ug_container.h"
#include "registry/HostControls.h"
#include "registry/UgDatabase.h"

namespace
{
const bool registered = ModuleFactory_RegisterModule(L"MV Voice Host Control Fanout", 146, 32829, nullptr,
                                                     &ug_voice_host_control_fanout::CreateObject, 0x100) != 0;

constexpr uint16_t copiedPinFlags = PF::PARAMETER | PF::HOST_CONTROL;
} // namespace

void mv_static_library_init_ug_voice_host_control_fanout()
{
    (void)registered;
}

ug_base* ug_voice_host_control_fanout::CreateObject()
{
    return new ug_voice_host_control_fanout;
}

ug_base* ug_voice_host_control_fanout::Create()
{
    return new ug_voice_host_control_fanout;
}

void ug_voice_host_control_fanout::ListInterface2(std::vector<InterfaceObject*>& pins)
{
    ListPin(pins, nullptr, L"MIDI In", DR_IN, DT_MIDI, L"0");
    ListPin(pins, nullptr, L"MIDI Out", DR_OUT, DT_MIDI, L"");
}

void ug_voice_host_control_fanout::SetupDynamicPlugs()
{
    SetupDynamicPlugs2();
}

void ug_voice_host_control_fanout::ConnectDirectPathHostControl(ug_container* container, int32_t hostControl,
                                                                UPlug* destination)
{
    if (!container || !destination)
        return;
    // A linear search gives the pin directly: the third control has index 2 and so pin 4.
    const auto existing = std::find(controls_.begin(), controls_.end(), hostControl);
    if (existing != controls_.end())
    {
        // One pin per control, any number of listeners.
        const auto index = static_cast<int>(existing - controls_.begin()) + firstControlPin;
        connect_oversampler_safe(GetPlug(index), destination);
        return;
    }

    // The pin takes its datatype and the copied flags from the first listener; later listeners of
    // the same control join the pin as it is.
    auto* pin = new UPlug(this, DR_OUT, destination->DataType);
    pin->flags |= (destination->flags & copiedPinFlags) | PF::VALUE_UNSENT;
    AddPlug(pin);
    // The buffer comes before SetBufferValue below, which puts a first value in it.
    pin->CreateBuffer();
    const auto id = static_cast<HostControls>(hostControl);
    if (HostControlisPolyphonic(id) && id != HC_VOICE_ACTIVE)
    {
        pin->flags |= PF::PER_VOICE_OUTPUT;
        if (id == HC_VOICE_PITCH)
            pin->SetBufferValue("5"); // 440 Hz until the first note
    }
    // One entry for each pin added: a pin without its entry would shift the index of every later
    // control.
    controls_.push_back(hostControl);
    connect_oversampler_safe(pin, destination);
    container->ConnectVoiceHostControl(hostControl, pin);
}

FeedbackTrace* ug_voice_host_control_fanout::PropagatePolyphonicDownstream()
{
    for (size_t p = 0; p < plugs.size(); ++p)
    {
        UPlug* pin = plugs[p];
        if (pin->Direction != DR_OUT || (pin->flags & PF::PER_VOICE_OUTPUT) == 0)
            continue;
        // The first trace found goes straight back to the caller and the remaining connections are
        // not visited; null means that none of them returned one.
        for (size_t c = 0; c < pin->connections.size(); ++c)
            if (FeedbackTrace* trace = pin->connections[c]->PPSetDownstream())
                return trace;
    }
    return nullptr;
}

void ug_voice_host_control_fanout::Open()
{
    ug_base::Open();
    SetProcessFunction(&ug_base::process_sleep);
    RunDelayed<&ug_base::SendPendingOutputChanges>(sampleClock);
}

void ug_voice_host_control_fanout::HandleEvent(MorvalentEvent* event) noexcept
{
    // This event ends here, with or without a container, and does not reach the base. The waiting
    // notes are given the event's own time.
    if (event->eventType == MvEventType::VoiceSuspended)
    {
        if (parent_container)
            parent_container->PlayWaitingNotes(event->timeStamp);
        return;
    }
    ug_base::HandleEvent(event);
}

ug_base* ug_voice_host_control_fanout::Clone(CUGLookupList& list)
{
    ug_base* clone = ug_base::Clone(list);
    auto* fanout = dynamic_cast<ug_voice_host_control_fanout*>(clone);
    if (!fanout)
        return clone;
    // The base knows nothing of controls_, so the list is copied here in the same order, which
    // keeps index k on pin k + 2 in the clone. A clone without a container still gets the list but
    // registers no pins.
    for (size_t k = 0; k < controls_.size(); ++k)
    {
        fanout->controls_.push_back(controls_[k]);
        if (fanout->parent_container)
            if (UPlug* pin = fanout->GetPlug(static_cast<int>(k) + firstControlPin))
                fanout->parent_container->ConnectVoiceHostControl(controls_[k], pin);
    }
    return clone;
}

int ug_voice_host_control_fanout::cachedLatency()
{
    // -1 stands for not yet worked out. Both latency methods come through here and so give the
    // same number; 0 is stored when audioMaster is null or does not offer the oversampler
    // interface.
    if (delayCompensation == -1)
    {
        auto* oversampler = dynamic_cast<IOversamplerInputLatency*>(audioMaster);
        delayCompensation = oversampler ? oversampler->inputStageLatency() : 0;
    }
    return delayCompensation;
}

int ug_voice_host_control_fanout::calcDelayCompensation()
{
    return cachedLatency();
}

int ug_voice_host_control_fanout::calcReportedLatency()
{
    return cachedLatency();
}
