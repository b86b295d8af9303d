/*
 * Does the engine's side of the work for a wrapped module: takes due events out of its queue,
 * passes pin values and streaming states on to its plugs, and helps with cloning, MIDI redirection
 * and file names. The functions keep no state of their own; they work on the ug_base they are
 * given. The chain returned by takeDueEvents is meant for freeTakenEvents once the module has
 * finished with it. setPin and setPinStreaming check the pin and its direction before sending, and
 * report a wrong direction through the shell.
 */
#include "sdk/wrapper_host_calls.h"

#include <algorithm>

#include "engine/EngineMessages.h"
#include "engine/IMvAudioMaster.h"
#include "engine/IMvShellDsp.h"
#include "engine/MorvalentEvent.h"
#include "engine/UPlug.h"
#include "engine/ug_base.h"
#include "foundation/conversion.h"
#include "registry/UgDatabase.h"

namespace wrapper_host {

namespace {

// The width of a value of a fixed-size datatype as pins send it; 0 for variable sizes.
int fixedValueSize(EPlugDataType datatype) noexcept {
    switch (datatype) {
    case DT_ENUM:
    case DT_BOOL:
    case DT_AUDIO:
    case DT_FLOAT:
    case DT_INT:
        return 4;
    case DT_DOUBLE:
    case DT_INT64:
    case DT_OBJECT:
        return 8;
    default:
        return 0;
    }
}

// The view points into the module type's own strings, so it must not outlive them. An empty name
// falls back to the id, and a module without a type gives an empty view.
std::wstring_view reportName(const ug_base& module) noexcept {
    const Module_Info* type = module.moduleType;
    if (!type)
        return {};
    return type->name.empty() ? std::wstring_view(type->id) : std::wstring_view(type->name);
}

IMvShellDsp* shellOf(ug_base& module) noexcept {
    return module.audioMaster ? module.audioMaster->getShell() : nullptr;
}

}  // namespace

MorvalentEvent* takeDueEvents(ug_base& module, int sampleFrames) noexcept {
    const std::int64_t start = module.sampleClock;
    const std::int64_t end = start + (sampleFrames > 0 ? sampleFrames : 0);

    // The module sees the events through their vorn::MpEvent parts; the engine
    // frees them through its own links, which the module never sees.
    MorvalentEvent* first = nullptr;
    MorvalentEvent* last = nullptr;
    // Each event is unlinked before the next turn, so FirstEvent moves on to its successor. The
    // loop stops at the first event that is not due, which relies on the queue being in time
    // order. Without samples nothing is taken and the result is null.
    while (MorvalentEvent* event = sampleFrames > 0 ? module.FirstEvent() : nullptr) {
        if (event->timeStamp >= end)
            break;  // due at or after the end: a later call
        module.Unlink(event);
        // The engine's own handling comes in addition: the event still joins the chain and reaches
        // the module.
        if (event->eventType == MvEventType::VoiceSuspend)
            module.HandleEvent(event);
        // With start 1000 and 64 samples, an event at 1030 gets offset 30, an overdue one at 990
        // gets 0, and one at 1064 stays in the queue.
        const std::int64_t delta = std::clamp<std::int64_t>(event->timeStamp - start, 0, sampleFrames - 1);
        event->timeDelta = static_cast<std::int32_t>(delta);
        event->next = nullptr;
        event->listNext = nullptr;
        // Both links are set together, so the module's chain and the one used for freeing hold the
        // same events in the same order.
        if (last) {
            last->next = event->AsMpEvent();
            last->listNext = event;
        } else {
            first = event;
        }
        last = event;
    }
    return first;
}

void freeTakenEvents(MorvalentEvent* first) noexcept {
    for (MorvalentEvent* event = first; event;) {
        // Read before Free, after which the event can no longer be asked for its successor.
        MorvalentEvent* following = event->listNext;
        event->listNext = nullptr;
        MorvalentEvent::Free(event);
        event = following;
    }
}

void report(ug_base& module, std::wstring_view before, std::wstring_view after) noexcept {
    // A module without an audio master or shell has nowhere to report to, and the message is
    // dropped.
    if (IMvShellDsp* shell = shellOf(module))
        PostMessageBox(shell->MessageQueToGui(), {before, reportName(module), after}, 0);
}

vorn::ReturnCode setPin(ug_base& module, std::int32_t bufferOffset, std::int32_t time, std::int32_t pinId,
                        std::int32_t size, const void* data) noexcept {
    UPlug* pin = module.GetPlug(pinId);
    if (!pin)
        return vorn::ReturnCodes::Fail;
    if (pin->Direction != DR_OUT) {
        report(module, L"Error: ", L" sending data out INPUT pin.");
        return vorn::ReturnCodes::Fail;
    }
    if (time < 0) {
        report(module, L"Error: ", L" sending data with negative timestamp. Please inform module vendor.");
        return vorn::ReturnCodes::Fail;
    }
    if (size < 0 || (size > 0 && !data) || !module.audioMaster)
        return vorn::ReturnCodes::Fail;

    // A fixed-size value is never read past its own width.
    if (const int width = fixedValueSize(pin->DataType); width > 0 && size > width)
        size = width;
    // The pin time counts from the module's buffer offset within the engine block: block start
    // 4800, offset 32 and time 10 give 4842. A negative offset counts as 0.
    const std::int64_t at = module.audioMaster->BlockStartClock() + std::max(bufferOffset, 0) + time;
    pin->Transmit(at, size, data);
    return vorn::ReturnCodes::Ok;
}

vorn::ReturnCode setPinStreaming(ug_base& module, std::int32_t time, std::int32_t pinId, bool streaming) noexcept {
    UPlug* pin = module.GetPlug(pinId);
    if (!pin)
        return vorn::ReturnCodes::Fail;
    if (pin->Direction != DR_OUT) {
        report(module, L"", L" Error: DSP Module setting streaming on INPUT pin");
        return vorn::ReturnCodes::Fail;
    }
    // The time is added to sampleClock, the same base from which takeDueEvents measures its
    // offsets.
    pin->TransmitState(module.sampleClock + time, streaming ? ST_RUN : ST_ONE_OFF);
    return vorn::ReturnCodes::Ok;
}

ug_base* cloneFromDescription(ug_base& module) {
    ug_base* clone = module.moduleType ? module.moduleType->BuildSynthOb() : nullptr;
    // Null when the module has no type or the type builds nothing; SetupClone runs only on a real
    // clone.
    if (clone)
        module.SetupClone(clone);
    return clone;
}

void redirectMidiWhenCloned(ug_base& module) {
    constexpr std::uint32_t cloned = UgFlags::CLONED_NOTE_SOURCE | UgFlags::CLONED_NOTE_SOURCE_2;
    // All the bits of both flags must be set; one flag alone brings no redirector.
    if ((module.flags & cloned) == cloned)
        CreateMidiRedirector(&module);
}

void markUnconnectedPatchPointOut(ug_base& module) {
    if ((module.flags & UgFlags::POLYPHONIC_DOWNSTREAM) && module.moduleType &&
        module.moduleType->id == L"MV Patch Point out") {
        // Only a pin 1 that exists and has no connections sets the flag, and nothing here clears
        // it again, so the connections should be in place before this call.
        const UPlug* pin = module.GetPlug(1);
        if (pin && pin->connections.empty())
            module.flags |= UgFlags::VOICE_MONITOR_IGNORE;
    }
}

bool resolveFilenameUtf8(ug_base& module, const char* name, std::string& path) {
    IMvShellDsp* shell = shellOf(module);
    // On failure path keeps its old content, so callers must check the result before using it.
    if (!shell)
        return false;
    const std::wstring file = Utf8ToWstring(name ? name : "");
    path = WStringToUtf8(shell->ResolveFilename(file, GetExtension(file)));
    return true;
}

}  // namespace wrapper_host
