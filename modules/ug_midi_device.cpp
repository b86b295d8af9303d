/*
 * Filters incoming MIDI by channel for the modules derived from it. HandleEvent passes other
 * events to the base class, drops empty MIDI events, and gives the rest to OnMidiData if
 * passesChannel agrees. The module sleeps from Open on, so a derived class that produces a signal
 * sets its own process function.
 */
#include "modules/ug_midi_device.h"

#include "engine/MorvalentEvent.h"
#include "registry/InterfaceObject.h"

bool ug_midi_device::passesChannel(int32_t channel, const uint8_t* data, int32_t size) noexcept
{
    if (size >= 4)
        return true; // a MIDI 2.0 packet or a system-exclusive message
    if (channel == -1)
        return true;
    if (size < 1 || !data)
        return false;
    const uint8_t status = data[0];
    if (status >= 0xF0)
        return true; // system messages belong to every channel
    // Channels count from 0 here: status 0x93 passes only when the setting is 3 or -1.
    return (status & 0x0F) == channel;
}

void ug_midi_device::Open()
{
    SetProcessFunction(&ug_base::process_sleep);
    ug_base::Open();
}

void ug_midi_device::HandleEvent(MorvalentEvent* event) noexcept
{
    if (event->eventType != MvEventType::Midi)
    {
        ug_base::HandleEvent(event);
        return;
    }
    const int32_t size = event->parm2;
    const uint8_t* data = event->Data();
    if (size > 0 && data && passesChannel(channel_, data, size))
        OnMidiData(size, data);
}

void ug_midi_device::ListInterface2(std::vector<InterfaceObject*>& pins)
{
    ListPin(pins, &channel_, L"Channel", DR_IN, DT_ENUM, L"-1", L"All=-1,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16",
            IO_FLAGS::IGNORE_PATCH_CHANGE | IO_FLAGS::AUDIO_INPUT_ACTIVE, L"MIDI Channel");
    ListPin(pins, nullptr, L"MIDI In", DR_IN, DT_MIDI, L"0");
}

void ug_midi_device::OnMidiData(int32_t /*size*/, const uint8_t* /*data*/) noexcept {}
