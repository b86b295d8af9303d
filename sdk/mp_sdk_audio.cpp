/*
 * Cuts each process call into stretches between event times, runs the module's per-block function
 * over each stretch and hands the events of each time to the pins they name. While the module may
 * sleep, the current function is a pre-sleep wrapper that calls the saved one and counts samples
 * down; once it is awake, the saved function is called directly. The two module bases follow the
 * same scheme and differ in how a stretch's position reaches the function: through the block
 * position or as a buffer offset. Events must come sorted by time, since a group is found by
 * walking neighbours with equal times.
 */
#include "sdk/mp_sdk_audio.h"

#include "foundation/vorn_ids.h"

#include <algorithm>

namespace {

// Relies on the pin event types being numbered without foreign types between PinValue and Midi.
bool isPinEvent(std::int32_t type) noexcept {
    return type >= vorn::MpEventType::PinValue && type <= vorn::MpEventType::Midi;
}

// Value and streaming events tell the module that its inputs changed; MIDI does not.
bool changesPins(std::int32_t type) noexcept {
    return type >= vorn::MpEventType::PinValue && type <= vorn::MpEventType::PinStreamingStop;
}

// Clears the GUI-message guard however the handler leaves.
class GuiMessageGuard {
public:
    explicit GuiMessageGuard(bool& flag) noexcept : flag_(flag) { flag_ = true; }
    // Clears the flag instead of restoring an earlier state, so a guard may only be made while the
    // flag is false; both message forms test it first.
    ~GuiMessageGuard() { flag_ = false; }
    GuiMessageGuard(const GuiMessageGuard&) = delete;
    GuiMessageGuard& operator=(const GuiMessageGuard&) = delete;

private:
    bool& flag_;
};

}  // namespace

// ---------------------------------------------------------------------------
// MpPluginBase

MpPluginBase::~MpPluginBase() = default;

// Each cast selects a different base subobject, and the address must be adjusted before it becomes
// a void pointer. The root id gets the same address as the primary face.
vorn::ReturnCode MpPluginBase::queryInterface(const vorn::MpGuid& iid, void** returnInterface) {
    *returnInterface = nullptr;
    if (iid == vorn::MP_IID_PLUGIN2)
        *returnInterface = static_cast<vorn::IMpPlugin2*>(this);
    else if (iid == vorn::MP_IID_PLUGIN || iid == vorn::api::IUnknown::guid)
        *returnInterface = static_cast<vorn::IMpPlugin*>(this);
    else if (iid == vorn::MP_IID_LEGACY_INITIALIZATION)
        *returnInterface = static_cast<vorn::IMpLegacyInitialization*>(this);
    else
        return vorn::ReturnCodes::NoSupport;
    addRef();
    return vorn::ReturnCodes::Ok;
}

std::int32_t MpPluginBase::addRef() {
    return ++refCount;
}

std::int32_t MpPluginBase::release() {
    const std::int32_t count = --refCount;
    if (count == 0)
        delete this;
    return count;
}

vorn::ReturnCode MpPluginBase::open() {
    return vorn::ReturnCodes::Ok;
}

vorn::ReturnCode MpPluginBase::setBuffer(std::int32_t pinId, float* buffer) {
    MpPinBase* pin = findPin(pinId);
    if (pin == nullptr)
        return vorn::ReturnCodes::Fail;
    pin->setBuffer(buffer);
    return vorn::ReturnCodes::Ok;
}

void MpPluginBase::process(std::int32_t sampleFrames, vorn::MpEvent* events) noexcept {
    // The cast picks the const overload, which the derived bases implement; without it this form
    // would call itself.
    process(sampleFrames, static_cast<const vorn::MpEvent*>(events));
}

vorn::ReturnCode MpPluginBase::receiveMessageFromGui(std::int32_t messageId, std::int32_t size, void* data) {
    if (inGuiMessage)
        return vorn::ReturnCodes::Ok;
    GuiMessageGuard guard(inGuiMessage);
    // A virtual call to the other form: a module that overrides only that one is reached from
    // here, and its result is passed back.
    return receiveMessageFromGui(messageId, size, static_cast<const void*>(data));
}

vorn::ReturnCode MpPluginBase::receiveMessageFromGui(std::int32_t messageId, std::int32_t size, const void* data) {
    // With neither form overridden the two base forms meet here again and the
    // guard ends it with 0.
    if (inGuiMessage)
        return vorn::ReturnCodes::Ok;
    GuiMessageGuard guard(inGuiMessage);
    return receiveMessageFromGui(messageId, size, const_cast<void*>(data));
}

vorn::ReturnCode MpPluginBase::setHost(vorn::IMpUnknown* hostObject) {
    // Both old faces go first, so after a failed call no stale host remains.
    processorHost = nullptr;
    host.reset();
    if (hostObject == nullptr)
        return vorn::ReturnCodes::Fail;
    void* face = nullptr;
    // This face is optional: when the query fails the pointer stays null and the result does not
    // change.
    if (hostObject->queryInterface(vorn::MP_IID_PROCESSOR_HOST, &face) == vorn::ReturnCodes::Ok)
        processorHost = static_cast<vorn::IVornHost*>(face);
    face = nullptr;
    const vorn::ReturnCode result = hostObject->queryInterface(vorn::MP_IID_HOST, &face);
    if (result == vorn::ReturnCodes::Ok)
        host = vorn_sdk::CountedPtr<vorn::IMpHost>::adopt(static_cast<vorn::IMpHost*>(face));
    return result;
}

void MpPluginBase::onMidiMessage(int pin, const unsigned char* data, int size) noexcept {
    // Lets a module that overrides only the non-const form receive its MIDI; the base's version of
    // that form ends the chain by doing nothing.
    onMidiMessage(pin, const_cast<unsigned char*>(data), size);
}

void MpPluginBase::onMidiMessage(int, unsigned char*, int) noexcept {}

void MpPluginBase::onSetPins() noexcept {}

void MpPluginBase::onGraphStart() noexcept {
    for (const auto& [pinId, pin] : pins) {
        if (pin->getDirection() == 1)
            pin->sendFirstUpdate();
    }
}

void MpPluginBase::initializePin(int pinId, MpPinBase& pin, MpEventHandler handler) {
    // The pin is bound even when its id is already taken, but findPin then keeps returning the
    // first pin, so the second gets no events or buffer through this class.
    pin.initialize(this, pinId, handler);
    pins.try_emplace(pinId, &pin);
}

void MpPluginBase::resetSleepCounter() noexcept {
    // Stays 0 without a host, which leaves the countdown already run out.
    std::int32_t blockSize = 0;
    if (host)
        host->getBlockSize(blockSize);
    sleepCountdown = blockSize;
}

void MpPluginBase::midiHelper(const vorn::MpEvent* event) noexcept {
    std::size_t size = 0;
    const void* data = mp_pin_detail::eventData(event, size);
    onMidiMessage(event->parm1, static_cast<const unsigned char*>(data), static_cast<int>(size));
}

// Needs a non-null first event. Values are taken in the first pass, handlers and graph start run
// in list order in the second, then onSetPins, and the last pass finishes the events. A handler
// can therefore read another pin changed at the same time, wherever that event stands in the list.
const vorn::MpEvent* MpPluginBase::handleEventsAt(const vorn::MpEvent* first) noexcept {
    const std::int32_t time = first->timeDelta;
    const vorn::MpEvent* end = first;
    bool pinsChanged = false;

    // Every pin of this time takes its value before any handler runs.
    for (; end != nullptr && end->timeDelta == time; end = end->next) {
        if (!isPinEvent(end->eventType))
            continue;
        if (MpPinBase* pin = findPin(end->parm1)) {
            pin->preProcessEvent(end);
            // Events for unknown pins do not count, so they alone never cause onSetPins.
            pinsChanged = pinsChanged || changesPins(end->eventType);
        }
    }
    for (const vorn::MpEvent* event = first; event != end; event = event->next) {
        if (isPinEvent(event->eventType)) {
            if (MpPinBase* pin = findPin(event->parm1))
                pin->processEvent(event);
        } else if (event->eventType == vorn::MpEventType::GraphStart) {
            onGraphStart();
        }
    }
    if (pinsChanged)
        onSetPins();
    // Kept after onSetPins, so whatever postProcessEvent changes is still untouched while the
    // handlers and onSetPins run.
    for (const vorn::MpEvent* event = first; event != end; event = event->next) {
        if (!isPinEvent(event->eventType))
            continue;
        if (MpPinBase* pin = findPin(event->parm1))
            pin->postProcessEvent(event);
    }
    return end;
}

void MpPluginBase::requestSleep() noexcept {
    if (host)
        host->sleep();
}

MpPinBase* MpPluginBase::findPin(int pinId) const noexcept {
    const auto it = pins.find(pinId);
    return it != pins.end() ? it->second : nullptr;
}

// ---------------------------------------------------------------------------
// MpBase2

void MpBase2::process(std::int32_t sampleFrames, const vorn::MpEvent* events) noexcept {
    blockPosition = 0;
    int remaining = std::max(sampleFrames, 0);
    if (events == nullptr) {
        currentSubProcess(*this, remaining);
        return;
    }
    // With 64 frames and events at 0 and 16, the first event is handled before any sample, 16
    // samples run, the second is handled at position 16, and the last 48 samples run after the
    // loop.
    for (const vorn::MpEvent* event = events; event != nullptr;) {
        // An event stamped past the block ends it like one at the block end.
        const int delta = std::min(event->timeDelta - blockPosition, remaining);
        if (delta > 0) {
            // Events are still pending after this stretch, so the pre-sleep function must not ask
            // for sleep in it.
            sleepAllowedNow = false;
            currentSubProcess(*this, delta);
            sleepAllowedNow = true;
            remaining -= delta;
            if (remaining == 0)
                return;
            blockPosition += delta;
        }
        event = handleEventsAt(event);
    }
    currentSubProcess(*this, remaining);
}

void MpBase2::subProcessPreSleep(MpBase2& module, int sampleFrames) noexcept {
    // The caller advances the position by the whole stretch itself, so the steps made in the loop
    // must be undone on each way out.
    const int entryPosition = module.blockPosition;
    // Tested again after each run because the module's function may start a pin streaming or
    // change the sleep mode.
    while (module.maySleep()) {
        if (module.sleepCountdown <= 0) {
            if (module.sleepAllowedNow) {
                module.requestSleep();
                module.blockPosition = entryPosition;
                return;
            }
            // A stretch before pending events is always processed.
            module.sleepCountdown = sampleFrames;
        }
        // Also ends the loop when the countdown was just set to an empty stretch; without it the
        // loop would go round for ever with a count of 0.
        if (sampleFrames == 0) {
            module.blockPosition = entryPosition;
            return;
        }
        const int count = std::min(module.sleepCountdown, sampleFrames);
        // Lowered before the function runs, so a countdown the function re-arms keeps its full
        // length. With 100 left and blocks of 64, the first block leaves 36; the second runs 36
        // samples, then asks for sleep and returns.
        module.sleepCountdown -= count;
        sampleFrames -= count;
        module.savedSubProcess(module, count);
        module.blockPosition += count;
    }
    // Sleep is no longer permitted: later calls go straight to the module's function, and the
    // samples left over here run at the position already reached.
    module.currentSubProcess = module.savedSubProcess;
    if (sampleFrames > 0)
        module.savedSubProcess(module, sampleFrames);
    module.blockPosition = entryPosition;
}

// ---------------------------------------------------------------------------
// MpBase

void MpBase::process(std::int32_t sampleFrames, const vorn::MpEvent* events) noexcept {
    blockPosition = 0;
    int remaining = std::max(sampleFrames, 0);
    if (events == nullptr) {
        currentSubProcess(*this, 0, remaining);
        return;
    }
    int offset = 0;
    for (const vorn::MpEvent* event = events; event != nullptr;) {
        const int delta = std::min(event->timeDelta - offset, remaining);
        if (delta > 0) {
            sleepAllowedNow = false;
            currentSubProcess(*this, offset, delta);
            sleepAllowedNow = true;
            remaining -= delta;
            if (remaining == 0)
                return;
            offset += delta;
        }
        // Set only when events are handled, so during a stretch it still holds the time of the
        // previous events; the function finds its place from the offset.
        blockPosition = offset;
        event = handleEventsAt(event);
    }
    currentSubProcess(*this, offset, remaining);
}

void MpBase::wakeSubProcessAtLeastOnce() noexcept {
    // Only raises a countdown that has run out; a longer one is kept.
    if (sleepCountdown <= 0)
        sleepCountdown = 1;
}

// Same countdown as in MpBase2, but the offset is a local copy, so there is no position to
// restore.
void MpBase::subProcessPreSleep(MpBase& module, int bufferOffset, int sampleFrames) noexcept {
    while (module.maySleep()) {
        if (module.sleepCountdown <= 0) {
            if (module.sleepAllowedNow) {
                module.requestSleep();
                return;
            }
            module.sleepCountdown = sampleFrames;
        }
        if (sampleFrames == 0)
            return;
        const int count = std::min(module.sleepCountdown, sampleFrames);
        module.sleepCountdown -= count;
        sampleFrames -= count;
        module.savedSubProcess(module, bufferOffset, count);
        bufferOffset += count;
    }
    // If a pin starts streaming while the first 40 of 64 samples run from offset 0, the other 24
    // run below from offset 40.
    module.currentSubProcess = module.savedSubProcess;
    if (sampleFrames > 0)
        module.savedSubProcess(module, bufferOffset, sampleFrames);
}
