/*
 * Hands the MIDI events of its input to an output function set from outside, and registers with
 * the audio master as a MIDI output. It has no work per sample: the process function is the
 * sleeping one, and HandleEvent does everything as events arrive.
 */
#include "modules/ug_midi_out.h"

#include "engine/IMvAudioMaster.h"
#include "engine/MorvalentEvent.h"
#include "modules/oversampling_check.h"
#include "registry/InterfaceObject.h"
#include "registry/UgDatabase.h"

namespace
{
const bool registered =
    ModuleFactory_RegisterModule(L"MIDI Out", 430, 292, nullptr, &ug_midi_out::CreateObject, 0x100) != 0;
} // namespace

void mv_static_library_init_ug_midi_out()
{
    (void)registered;
}

ug_base* ug_midi_out::CreateObject()
{
    return new ug_midi_out;
}

ug_base* ug_midi_out::Create()
{
    return new ug_midi_out;
}

void ug_midi_out::ListInterface2(std::vector<InterfaceObject*>& pins)
{
    ListPin(pins, nullptr, L"MIDI In", DR_IN, DT_MIDI, L"0");
}

void ug_midi_out::Open()
{
    SetProcessFunction(&ug_base::process_sleep);
    ug_base::Open();
    if (insideOversampler(*this))
    {
        message(cantBeOversampledMessage);
        // Leaves the module open and asleep but unregistered.
        return;
    }
    if (audioMaster)
        audioMaster->RegisterIoModule(static_cast<ISpecialIoModuleMidiOut*>(this));
}

void ug_midi_out::HandleEvent(MorvalentEvent* event) noexcept
{
    if (event->eventType != MvEventType::Midi)
    {
        ug_base::HandleEvent(event);
        return;
    }
    const uint8_t* bytes = event->Data();
    // Without a function, without data or with a size of zero the event is dropped.
    if (output_ && bytes && event->parm2 > 0)
        output_(event->timeStamp, event->parm2, bytes);
}
