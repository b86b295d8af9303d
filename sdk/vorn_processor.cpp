/*
 * Runs a module's block as stretches of samples split at event times, and puts the module to sleep
 * once its signals have settled. process hands each group of events with one time to
 * handleEventsAt, which takes it through the pins in three passes; the samples between go to
 * currentSubProcess. That pointer holds either the module's own function, also kept in
 * savedSubProcess, or subProcessPreSleep, which counts down while calling it. Streaming changes on
 * audio pins move streamingPinCount and so choose between the two. Pins and module share
 * blockPosition, which stands at the event time while handlers run.
 */
#include "sdk/vorn_processor.h"

#include <algorithm>

namespace vorn {

namespace {

// Both tests here compare ranges, so they depend on the numeric order of the event types: a type
// given a value between PinValue and Midi would be routed to a pin.
bool isPinEvent(std::int32_t type) noexcept {
    return type >= api::EventType::PinValue && type <= api::EventType::Midi;
}

// Value and streaming events tell the module that its inputs changed; MIDI does not.
bool changesPins(std::int32_t type) noexcept {
    return type >= api::EventType::PinValue && type <= api::EventType::PinStreamingStop;
}

}  // namespace

thread_local Processor* Processor::constructingInstance = nullptr;

// ---------------------------------------------------------------------------
// Pins

PinBase::PinBase() noexcept {
    // The current size of the list is the next free index, so pins number themselves 0, 1, 2 in
    // the order they are constructed. With no processor under construction the pin keeps id -1 and
    // a null processor.
    if (Processor* owner = Processor::constructingInstance) {
        try {
            owner->init(static_cast<int>(owner->pins.size()), *this);
        } catch (...) {
            // No room in the pin list: the pin stays unbound and its events are ignored.
        }
    }
}

void PinBase::setBuffer(float*) noexcept {}

void PinBase::preProcessEvent(const api::Event*) noexcept {}

void PinBase::processEvent(const api::Event* event) noexcept {
    // Resolved here, not when bound: a pin registers from the base constructor,
    // before its own class can answer getDefaultEventHandler.
    const ProcessorEventHandler handler = eventHandler ? eventHandler : getDefaultEventHandler();
    // An unbound pin, or one with neither a bound nor a default handler, drops the event here; its
    // pre-pass has already stored what it carried.
    if (handler && processor)
        handler(*processor, event);
}

void PinBase::postProcessEvent(const api::Event*) noexcept {}

ProcessorEventHandler PinBase::getDefaultEventHandler() const noexcept {
    return nullptr;
}

void PinBase::sendFirstUpdate() noexcept {}

void PinBase::initialize(Processor* owner, int index, ProcessorEventHandler handler) noexcept {
    processor = owner;
    id = index;
    eventHandler = handler;
}

void PinBase::sendPinUpdate(std::span<const std::uint8_t> bytes, int blockPosition) noexcept {
    // Before a successful open there is no host, and the update is dropped without a trace.
    if (processor && processor->host)
        processor->host->setPin(resolvePosition(blockPosition), id, static_cast<std::int32_t>(bytes.size()), bytes.data());
}

int PinBase::resolvePosition(int blockPosition) const noexcept {
    // An unbound pin has no block position to fall back on, so a negative argument comes back
    // negative and callers must cope with it, as getValue does by returning 0.
    if (blockPosition >= 0 || !processor)
        return blockPosition;
    return processor->blockPosition;
}

float AudioPinBase::getValue(int blockPosition) const noexcept {
    const int position = resolvePosition(blockPosition);
    return buffer && position >= 0 ? buffer[position] : 0.0f;
}

void AudioInPin::preProcessEvent(const api::Event* event) noexcept {
    const std::int32_t type = event->eventType;
    if (type != api::EventType::PinStreamingStart && type != api::EventType::PinStreamingStop)
        return;
    streamingChanged = true;
    const bool nowStreaming = type == api::EventType::PinStreamingStart;
    // Only a real change reaches the processor. A repeated start must not be counted twice, or
    // streamingPinCount would never return to 0 and automatic sleep would stay off.
    if (nowStreaming != streaming) {
        streaming = nowStreaming;
        if (processor)
            processor->onPinStreamingChange(nowStreaming);
    }
    // The sample where the input settled is still processed.
    if (!streaming && processor && processor->sleepCountdown < 1)
        processor->sleepCountdown = 1;
}

void AudioInPin::postProcessEvent(const api::Event* event) noexcept {
    const std::int32_t type = event->eventType;
    if (type == api::EventType::PinStreamingStart || type == api::EventType::PinStreamingStop)
        streamingChanged = false;
}

void AudioOutPin::setStreaming(bool isStreaming, int blockPosition) noexcept {
    const int position = resolvePosition(blockPosition);
    // The processor counts changes only, while the host call below is made every time: a module
    // may pass false again to announce a new constant.
    if (isStreaming != streaming) {
        streaming = isStreaming;
        if (processor)
            processor->onPinStreamingChange(isStreaming);
    }
    // Receivers read the new constant from the buffer: keep writing it for one more block.
    if (!streaming && processor)
        processor->resetSleepCounter();
    if (processor && processor->getHost())
        processor->getHost()->setPinStreaming(position, id, isStreaming);
}

ProcessorEventHandler MidiInPin::getDefaultEventHandler() const noexcept {
    return [](Processor& owner, const api::Event* event) noexcept { owner.midiHelper(event); };
}

void MidiOutPin::send(const unsigned char* data, int size, int blockPosition) noexcept {
    if (size < 0 || (size > 0 && !data))
        return;
    sendPinUpdate(std::span<const std::uint8_t>(data, static_cast<std::size_t>(size)), blockPosition);
}

// ---------------------------------------------------------------------------
// Processor

Processor::Processor() noexcept {
    // The base constructor runs before the module's members are constructed, so the pointer is set
    // in time for every pin member of the module.
    constructingInstance = this;
}

Processor::~Processor() {
    // A module made without the factory must not leave later pins registering with it.
    if (constructingInstance == this)
        constructingInstance = nullptr;
}

ReturnCode Processor::queryInterface(const api::Guid* iid, void** returnInterface) {
    if (!returnInterface)
        return ReturnCodes::NoSupport;
    *returnInterface = nullptr;
    if (!iid || (*iid != api::IProcessor::guid && *iid != api::IUnknown::guid))
        return ReturnCodes::NoSupport;
    *returnInterface = static_cast<api::IProcessor*>(this);
    addRef();
    return ReturnCodes::Ok;
}

std::int32_t Processor::addRef() {
    return ++refCount;
}

std::int32_t Processor::release() {
    // The count is kept in a local because refCount no longer exists after the delete.
    const std::int32_t count = --refCount;
    if (count == 0)
        delete this;
    return count;
}

ReturnCode Processor::open(api::IUnknown* hostObject) {
    // The old host goes first, so a failed open leaves the processor without one instead of with a
    // stale one.
    host.reset();
    void* face = nullptr;
    if (!hostObject || hostObject->queryInterface(&api::IProcessorHost::guid, &face) != ReturnCodes::Ok || !face)
        return ReturnCodes::Fail;
    // queryInterface handed over a reference with the pointer; adopting it means no addRef is made
    // here.
    host = vorn_sdk::CountedPtr<api::IProcessorHost>::adopt(static_cast<api::IProcessorHost*>(face));
    return ReturnCodes::Ok;
}

ReturnCode Processor::setBuffer(std::int32_t pinIndex, float* buffer) {
    PinBase* pin = pinAt(pinIndex);
    if (!pin)
        return ReturnCodes::Fail;
    pin->setBuffer(buffer);
    return ReturnCodes::Ok;
}

void Processor::process(std::int32_t sampleFrames, const api::Event* events) noexcept {
    blockPosition = 0;
    int remaining = std::max(sampleFrames, 0);
    if (!events) {
        currentSubProcess(*this, remaining);
        return;
    }
    for (const api::Event* event = events; event;) {
        // An event stamped past the block is handled at its end.
        const int delta = std::min(event->timeDelta - blockPosition, remaining);
        // For 100 samples with events at 30 and 150, the first stretch is 30 samples and the
        // second min(150 - 30, 70) = 70, so the late event is handled at position 100. An event
        // earlier than blockPosition gives a negative delta and is handled at once, without
        // running samples.
        if (delta > 0) {
            // Sleeping inside this stretch would skip samples that come before an event still to
            // be handled, so subProcessPreSleep is told to keep going.
            sleepAllowedNow = false;
            remaining -= delta;
            currentSubProcess(*this, delta);
            blockPosition += delta;
            sleepAllowedNow = true;
        }
        event = handleEventsAt(event);
    }
    // After events at the block end this is a call of 0 samples: the module sees the block out.
    currentSubProcess(*this, remaining);
}

const api::Event* Processor::handleEventsAt(const api::Event* first) noexcept {
    const std::int32_t time = first->timeDelta;
    const api::Event* end = first;
    bool pinsChanged = false;

    // Every pin of this time takes its value before any handler runs.
    for (; end && end->timeDelta == time; end = end->next) {
        // Graph start is not addressed to a pin, so it is left for the second pass and its
        // pinIndex is never looked up.
        if (!isPinEvent(end->eventType))
            continue;
        if (PinBase* pin = pinAt(end->pinIndex)) {
            pin->preProcessEvent(end);
            pinsChanged = pinsChanged || changesPins(end->eventType);
        }
    }
    for (const api::Event* event = first; event != end; event = event->next) {
        if (event->eventType == api::EventType::GraphStart) {
            onGraphStart();
        } else if (isPinEvent(event->eventType)) {
            if (PinBase* pin = pinAt(event->pinIndex))
                pin->processEvent(event);
        }
    }
    // Called after all handlers of this time and before the post-pass, so the module can still ask
    // a pin whether its streaming state changed.
    if (pinsChanged)
        onSetPins();
    for (const api::Event* event = first; event != end; event = event->next) {
        if (!isPinEvent(event->eventType))
            continue;
        if (PinBase* pin = pinAt(event->pinIndex))
            pin->postProcessEvent(event);
    }
    return end;
}

void Processor::onGraphStart() noexcept {
    // An override that does not call this one leaves the outputs without their first update; for
    // audio outputs that is also what counts them as streaming.
    for (PinBase* pin : pins) {
        if (pin && pin->getDirection() == PinDirection::Out)
            pin->sendFirstUpdate();
    }
}

void Processor::onSetPins() noexcept {}

void Processor::onMidiMessage(int, std::span<const std::uint8_t>) noexcept {}

void Processor::init(int pinIndex, PinBase& pin, ProcessorEventHandler handler) {
    if (pinIndex < 0)
        return;
    pins.resize(static_cast<std::size_t>(pinIndex) + 1, nullptr);
    pins[static_cast<std::size_t>(pinIndex)] = &pin;
    pin.initialize(this, pinIndex, handler);
}

void Processor::setSubProcess(SubProcess function) noexcept {
    // Equal pointers mean the module is awake and its function is called directly, so both must
    // change. Otherwise subProcessPreSleep is installed and stays, picking up the new function
    // from savedSubProcess.
    if (currentSubProcess == savedSubProcess)
        currentSubProcess = function;
    savedSubProcess = function;
}

void Processor::setSleep(bool sleepWhenCountedDown) noexcept {
    if (sleepWhenCountedDown) {
        currentSubProcess = &subProcessPreSleep;
        sleepMode = 1;
    } else {
        // currentSubProcess can stay as it is: if it is subProcessPreSleep, the next call finds
        // maySleep false and switches to the module's function.
        sleepMode = 0;
    }
}

void Processor::resetSleepCounter() noexcept {
    sleepCountdown = host ? host->getBlockSize() : 0;
}

void Processor::onPinStreamingChange(bool isStreaming) noexcept {
    streamingPinCount += isStreaming ? 1 : -1;
    // A streaming pin keeps the module awake unless sleepMode is 1. With sleepMode 0 and no pin
    // streaming, the pre-sleep function is installed too, but hands back to the saved one on its
    // next call.
    if (streamingPinCount != 0 && sleepMode != 1)
        currentSubProcess = savedSubProcess;
    else
        currentSubProcess = &subProcessPreSleep;
}

void Processor::midiHelper(const api::Event* event) noexcept {
    if (event->size < 0)
        return;
    onMidiMessage(event->pinIndex, std::span<const std::uint8_t>(event->payload(), static_cast<std::size_t>(event->size)));
}

void Processor::subProcessPreSleep(Processor& processor, int sampleFrames) noexcept {
    // The loop moves blockPosition so that the module sees the right start for each part. Every
    // way out restores it, because process adds the length of the stretch itself.
    const int entryPosition = processor.blockPosition;
    // Tested again after each part, since the module's function may start an output streaming and
    // so end the countdown in the middle of a stretch.
    while (processor.maySleep()) {
        if (processor.sleepCountdown <= 0) {
            if (processor.sleepAllowedNow) {
                if (processor.host)
                    processor.host->sleep();
                processor.blockPosition = entryPosition;
                return;
            }
            // A stretch before pending events is always processed.
            processor.sleepCountdown = sampleFrames;
        }
        if (sampleFrames == 0) {
            processor.blockPosition = entryPosition;
            return;
        }
        // With a countdown of 64 and 100 samples, 64 are run first. In the last stretch of the
        // block the module then sleeps and the other 36 are not run; before a pending event the
        // countdown is refilled with 36 and they are.
        const int count = std::min(processor.sleepCountdown, sampleFrames);
        processor.sleepCountdown -= count;
        sampleFrames -= count;
        processor.savedSubProcess(processor, count);
        processor.blockPosition += count;
    }
    // Sleep is no longer permitted, so later calls go straight to the module's function, and
    // whatever is left of this stretch is run now.
    processor.currentSubProcess = processor.savedSubProcess;
    if (sampleFrames > 0)
        processor.savedSubProcess(processor, sampleFrames);
    processor.blockPosition = entryPosition;
}

PinBase* Processor::pinAt(int index) const noexcept {
    if (index < 0 || static_cast<std::size_t>(index) >= pins.size())
        return nullptr;
    return pins[static_cast<std::size_t>(index)];
}

}  // namespace vorn
