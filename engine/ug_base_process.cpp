// Module base: block processing split at events, values into pins, sending, sleep and CPU.

#include <bit>
#include <cstring>
#include <string>

#include "engine/AudioMasterBase.h"
#include "engine/IMvAudioMaster.h"
#include "engine/UgDebugInfo.h"
#include "engine/ug_base.h"
#include "engine/ug_container.h"
#include "foundation/MpBlob.h"
#include "foundation/vorn_api.h"

namespace
{
// Marks a value event whose value is already in its variable during one pass of
// due events. timeDelta is otherwise unused inside the engine.
constexpr int32_t valueDelivered = 1;
} // namespace

// Splits the block so that process_function runs between events and stops exactly where one is
// due. With the clock at 1000, 64 frames and an event at 1020, it processes 20 frames, handles the
// event, then processes 44 frames at bufferOffset + 20. An event stamped 990 gives a run of 0 and
// is handled before any audio. The loop ends because HandleDueEvents unlinks whatever is due at
// the clock.
void ug_base::DoProcess(int bufferOffset, int sampleFrames) noexcept
{
    const int64_t end = sampleClock + sampleFrames;
    while (MorvalentEvent* next = FirstEvent())
    {
        // An event before the clock (queued by a module that ran later) is handled at the clock.
        const int64_t due = next->timeStamp < sampleClock ? sampleClock : next->timeStamp;
        const int64_t run = (due >= end ? end : due) - sampleClock;
        if (run > 0)
        {
            (this->*process_function)(bufferOffset, static_cast<int>(run));
            // The clock moves after the call, so during process_function sampleClock is still the
            // time of the first frame of that run.
            sampleClock += run;
            bufferOffset += static_cast<int>(run);
        }
        if (sampleClock >= end)
            return; // an event at the block end waits for the next block
        HandleDueEvents();
    }
    if (sampleClock < end)
    {
        (this->*process_function)(bufferOffset, static_cast<int>(end - sampleClock));
        sampleClock = end;
    }
}

// Works in two passes, so a hook that reads several pins sees the new value of each, even where
// the events of the other pins come later in the queue. Relies on the queue being in time order,
// since both passes stop at the first later event.
void ug_base::HandleDueEvents() noexcept
{
    // Every new value of this moment is in its variable before the first hook runs.
    for (MorvalentEvent* e = FirstEvent(); e && e->timeStamp <= sampleClock; e = NextEvent(e))
    {
        if (e->eventType == MvEventType::PinValue)
        {
            UpdateInputVariable(e);
            e->timeDelta = valueDelivered;
        }
    }
    // Events that handlers queue for this moment are handled in the same pass; their values are
    // delivered just before their own hook.
    while (MorvalentEvent* e = FirstEvent())
    {
        if (e->timeStamp > sampleClock)
            break;
        // The event leaves the queue before its handler runs, so a handler may add events or look
        // at the queue without meeting the one in progress. From here this function owns it and
        // frees it after the hook.
        Unlink(e);
        if (e->eventType == MvEventType::PinValue && e->timeDelta != valueDelivered)
            UpdateInputVariable(e);
        // The mark is private to this pass, so the field is back at 0 before a handler can see the
        // event.
        e->timeDelta = 0;
        HandleEvent(e);
        MorvalentEvent::Free(e);
    }
}

// Turns one event into a pin hook, a call on the parent container or a delayed call. For pin
// events parm1 is the pin index; for voice events parm3 is the voice number and parm1, where used,
// the state. Pin variables must already be up to date, which HandleDueEvents sees to.
void ug_base::HandleEvent(MorvalentEvent* e) noexcept
{
    switch (e->eventType)
    {
    case MvEventType::PinValue:
    case MvEventType::PinStreamingStop:
        if (UPlug* pin = GetPlug(e->parm1))
        {
            // The pin is ST_ONE_OFF just while the hook runs and then rests at ST_STATIC. A
            // streaming start below leaves it at ST_RUN until a later event changes it.
            pin->state = ST_ONE_OFF;
            onSetPin(e->timeStamp, pin, ST_ONE_OFF);
            pin->state = ST_STATIC;
        }
        break;
    case MvEventType::PinStreamingStart:
        if (UPlug* pin = GetPlug(e->parm1))
        {
            pin->state = ST_RUN;
            onSetPin(e->timeStamp, pin, ST_RUN);
        }
        break;
    case MvEventType::VoiceSuspend:
        if (parent_container)
            parent_container->suspendVoice(e->timeStamp, e->parm3);
        break;
    case MvEventType::VoiceMonitorState:
        if (parent_container)
            parent_container->voiceMonitorState(e->timeStamp, e->parm3, e->parm1);
        break;
    case MvEventType::VoiceLevel:
        if (parent_container)
            parent_container->voiceLevel(e->timeStamp, e->parm3, e->parm1, std::bit_cast<float>(e->parm2));
        break;
    case MvEventType::VoiceDoneCheck:
        if (parent_container)
            parent_container->voiceDoneCheck(e->timeStamp, e->parm3);
        break;
    case MvEventType::DelayedCall:
        CallDelayed(*e);
        break;
    default:
        break; // MIDI and graph start belong to the module itself
    }
}

// Copies the event's value into the variable bound to the pin, converting by the pin's own
// datatype. A pin index that finds no pin, or a pin without a variable, is ignored.
void ug_base::UpdateInputVariable(MorvalentEvent* e) noexcept
{
    UPlug* pin = GetPlug(e->parm1);
    if (!pin || !pin->valueVariable)
        return;
    const uint8_t* data = e->Data();
    const int size = e->parm2 > 0 ? e->parm2 : 0;
    try
    {
        switch (pin->DataType)
        {
        // Enums travel as 32 bits but live in 16. A value of -1 arrives as 0xFFFFFFFF, is masked
        // to 0xFFFF and becomes -1 again as int16_t.
        case DT_ENUM:
            *pin->Value<int16_t>() = static_cast<int16_t>(e->parm3 & 0xFFFF);
            break;
        case DT_TEXT:
        {
            std::wstring& text = *pin->Value<std::wstring>();
            const size_t count = static_cast<size_t>(size) / sizeof(wchar_t);
            text.resize(count);
            std::memcpy(text.data(), data, count * sizeof(wchar_t));
            break;
        }
        case DT_DOUBLE:
            std::memcpy(pin->valueVariable, data, sizeof(double));
            break;
        // Accepts a bool in two widths: one byte in the data, or a wider integer read from parm3,
        // which is the form SendPinsCurrentValue sends.
        case DT_BOOL:
            *pin->Value<bool>() = size == 1 ? data[0] != 0 : e->parm3 != 0;
            break;
        case DT_FLOAT:
        case DT_INT:
            std::memcpy(pin->valueVariable, &e->parm3, 4);
            break;
        case DT_BLOB:
            pin->Value<MpBlob>()->setValueRaw(static_cast<size_t>(size), data);
            break;
        case DT_STRING_UTF8:
            pin->Value<std::string>()->assign(reinterpret_cast<const char*>(data), static_cast<size_t>(size));
            break;
        default:
            break;
        }
    }
    catch (...)
    {
        // Out of memory: the variable keeps its last value; the hook still runs.
    }
}

void ug_base::SetPinValue(int64_t time, int pinIndex, int datatype, const void* data, int size) noexcept
{
    // MIDI is exempt because its messages do not replace one another, whereas a new pin value
    // makes the earlier one obsolete.
    if ((flags & UgFlags::SUSPENDED) && datatype != DT_MIDI)
        DiscardOldPinEvents(pinIndex, datatype);

    if (size < 0)
        size = 0;
    const int32_t type = datatype == DT_MIDI ? MvEventType::Midi : MvEventType::PinValue;
    MorvalentEvent* e = MorvalentEvent::Allocate(time, type, pinIndex, size);
    if (!e)
        return;
    if (!e->SetValue(data, size))
    {
        MorvalentEvent::Free(e); // out of memory: the value is lost rather than delivered wrong
        return;
    }
    // The queued event holds a raw object pointer, so a reference is taken to keep the object
    // alive until the event is used. A payload shorter than a pointer is not read.
    if (datatype == DT_OBJECT && size >= static_cast<int>(sizeof(void*)))
    {
        void* object = nullptr;
        std::memcpy(&object, e->Data(), sizeof object);
        if (object)
            static_cast<vorn::api::IUnknown*>(object)->addRef();
    }
    AddEvent(e, datatype);
}

void ug_base::SendPinsCurrentValue(int64_t time, UPlug* pin) noexcept
{
    if (!pin->valueVariable)
    {
        pin->Transmit(time, 0, nullptr);
        return;
    }
    switch (pin->DataType)
    {
    case DT_ENUM:
    {
        // Widened to four bytes to match what UpdateInputVariable expects. Bool is widened the
        // same way, and text is sent as a byte count without a terminator.
        const int32_t value = *pin->Value<int16_t>();
        pin->Transmit(time, sizeof value, &value);
        break;
    }
    case DT_BOOL:
    {
        const int32_t value = *pin->Value<bool>() ? 1 : 0;
        pin->Transmit(time, sizeof value, &value);
        break;
    }
    case DT_FLOAT:
    case DT_INT:
        pin->Transmit(time, 4, pin->valueVariable);
        break;
    case DT_DOUBLE:
    case DT_OBJECT:
        pin->Transmit(time, 8, pin->valueVariable);
        break;
    case DT_TEXT:
    {
        const std::wstring& text = *pin->Value<std::wstring>();
        pin->Transmit(time, static_cast<int>(text.size() * sizeof(wchar_t)), text.data());
        break;
    }
    case DT_STRING_UTF8:
    {
        const std::string& text = *pin->Value<std::string>();
        pin->Transmit(time, static_cast<int>(text.size()), text.data());
        break;
    }
    case DT_BLOB:
    {
        const MpBlob& blob = *pin->Value<MpBlob>();
        pin->Transmit(time, blob.getSize(), blob.getData());
        break;
    }
    default:
        pin->Transmit(time, 0, nullptr);
        break;
    }
}

// Sends the outputs marked VALUE_UNSENT, stamped with the current clock. Audio pins send a state
// instead of a value, and clearing the flag keeps a change from going out twice.
void ug_base::SendPendingOutputChanges() noexcept
{
    for (UPlug* pin : plugs)
    {
        if (pin->Direction != DR_OUT || (pin->flags & PF::VALUE_UNSENT) == 0)
            continue;
        if (pin->DataType == DT_AUDIO)
            pin->TransmitState(sampleClock, ST_ONE_OFF);
        else
            SendPinsCurrentValue(sampleClock, pin);
        pin->flags &= static_cast<uint16_t>(~PF::VALUE_UNSENT);
    }
}

// ---------------------------------------------------------------------------
// Sleep

void ug_base::SleepMode() noexcept
{
    // Pending events keep the module awake, and a second call while asleep does nothing, so
    // SuspendModule is called once per sleep.
    if (HasEvents() || sleeping)
        return;
    if (audioMaster)
        audioMaster->SuspendModule(this);
    sleeping = true;
}

void ug_base::ResetStaticOutput() noexcept
{
    static_output_count = audioMaster ? audioMaster->BlockSize() : 0;
}

void ug_base::process_sleep(int /*bufferOffset*/, int /*sampleFrames*/) noexcept
{
    SleepMode();
}

void ug_base::process_nothing(int /*bufferOffset*/, int /*sampleFrames*/) noexcept {}

void ug_base::SettleOwedInputs() noexcept
{
    // Cleared before the walk over the sources, so the mark is already gone if settling an output
    // leads back to this module.
    inputOwed = false;
    for (const UPlug* pin : plugs)
    {
        if (pin->Direction != DR_IN)
            continue;
        for (const UPlug* from : pin->connections)
            if (ug_base* source = from->UG(); source && source->outputOwed)
                source->SettleOwedOutput();
    }
}

// Clears SUSPENDED, then puts the module back to work. A sleeping module without events stays
// asleep; one with events is woken. A static output count that was still running starts again at a
// full block.
void ug_base::Resume() noexcept
{
    if ((flags & UgFlags::SUSPENDED) == 0)
        return;
    flags &= ~UgFlags::SUSPENDED;
    if (sleeping)
    {
        if (!HasEvents())
            return;
        Wake();
    }
    else if (audioMaster)
    {
        audioMaster->InsertBlockDev(this);
    }
    if (static_output_count > 0)
        ResetStaticOutput();
}

// Adds this module's time to its CPU parent and to the debug totals of the module it was cloned
// from, so the voices' clones report as one. Both figures restart at zero; a module that measured
// nothing returns early.
void ug_base::SumCpu(float /*blocks*/) noexcept
{
    if (cpuSum == 0.0f && cpuPeak == 0.0f)
        return;
    if (cpuParent)
    {
        cpuParent->cpuSum += cpuSum;
        AudioMasterBase::noteMeasured(cpuParent);
    }
    if (debugInfo)
    {
        if (UgDebugInfo* prototypeInfo = CloneOf()->debugInfo.get())
        {
            prototypeInfo->cpuTotal += cpuSum;
            if (cpuPeak > prototypeInfo->cpuPeak)
                prototypeInfo->cpuPeak = cpuPeak;
        }
    }
    cpuSum = 0.0f;
    cpuPeak = 0.0f;
}

void ug_base::CountStateReset() noexcept
{
    if (UgDebugInfo* info = CloneOf()->debugInfo.get())
        ++info->stateResets;
}
