/*
 * Connects the pins of an audio module to its plugin and host. initialize ties a pin to its
 * plugin, id and handler; until then events are ignored and nothing is sent. Incoming events reach
 * the handler through processEvent, and outgoing values and streaming states go to plugin->host. A
 * negative block position stands for the plugin's current blockPosition. Streaming changes also
 * act on the plugin's shared sleep countdown, which keeps it running long enough to process a
 * final value.
 */
#include "sdk/mp_sdk_pins.h"

#include "foundation/conversion.h"
#include "registry/RawConversions.h"
#include "sdk/mp_sdk_audio.h"

#include <new>

// ---------------------------------------------------------------------------
// MpPinBase

void MpPinBase::setBuffer(float*) noexcept {}

void MpPinBase::preProcessEvent(const vorn::MpEvent*) noexcept {}

void MpPinBase::processEvent(const vorn::MpEvent* event) noexcept {
    if (eventHandler != nullptr && plugin != nullptr)
        eventHandler(*plugin, event);
}

void MpPinBase::postProcessEvent(const vorn::MpEvent*) noexcept {}

MpEventHandler MpPinBase::getDefaultEventHandler() const noexcept {
    return nullptr;
}

void MpPinBase::sendFirstUpdate() noexcept {}

void MpPinBase::initialize(MpPluginBase* module, int pinId, MpEventHandler handler) noexcept {
    plugin = module;
    id = pinId;
    eventHandler = handler;
    // A handler passed in takes precedence. Otherwise only pins whose getDirection() is 0 ask for
    // a default, such as the midiHelper forwarder of MidiInPin.
    if (eventHandler == nullptr && getDirection() == 0)
        eventHandler = getDefaultEventHandler();
}

void MpPinBase::sendPinUpdate(int rawSize, const void* rawData, int blockPosition) noexcept {
    if (plugin != nullptr && plugin->host)
        plugin->host->setPin(resolvePosition(blockPosition), id, rawSize, rawData);
}

int MpPinBase::resolvePosition(int blockPosition) const noexcept {
    // With plugin->blockPosition at 32, -1 becomes 32 while 5 stays 5. Without a plugin a negative
    // position comes back unchanged, so code that indexes a buffer must check for it.
    if (blockPosition >= 0 || plugin == nullptr)
        return blockPosition;
    return plugin->blockPosition;
}

void MpPinBase::reportStreamingChange(bool isStreaming) noexcept {
    if (plugin != nullptr)
        plugin->OnPinStreamingChange(isStreaming);
}

void MpPinBase::keepModuleAwakeOneSample() noexcept {
    // Raises the countdown to 1 but never shortens a longer one: 0 becomes 1, 40 stays 40.
    if (plugin != nullptr && plugin->sleepCountdown < 1)
        plugin->sleepCountdown = 1;
}

void MpPinBase::resetModuleSleepCounter() noexcept {
    if (plugin != nullptr)
        plugin->resetSleepCounter();
}

void MpPinBase::sendStreaming(int position, bool isStreaming) noexcept {
    // The position goes to the host as given; unlike in sendPinUpdate, the caller must resolve a
    // negative one first.
    if (plugin != nullptr && plugin->host)
        plugin->host->setPinStreaming(position, id, isStreaming ? 1 : 0);
}

// ---------------------------------------------------------------------------
// Audio pins

void MpAudioPinBase::setValueRaw(int, const void*) noexcept {}

float MpAudioPinBase::getValue(int blockPosition) const noexcept {
    const int position = resolvePosition(blockPosition);
    // Reads as silence without a buffer or a usable position. Only the lower bound is checked, so
    // the caller must keep the position inside the block.
    return buffer != nullptr && position >= 0 ? buffer[position] : 0.0f;
}

void AudioInPin::preProcessEvent(const vorn::MpEvent* event) noexcept {
    const std::int32_t type = event->eventType;
    if (type != vorn::MpEventType::PinStreamingStart && type != vorn::MpEventType::PinStreamingStop)
        return;
    // Set for a repeated start or stop as well, whereas the plugin is told only when the state
    // really flips. postProcessEvent clears the flag again.
    streamingChanged = true;
    const bool nowStreaming = type == vorn::MpEventType::PinStreamingStart;
    if (nowStreaming != streaming) {
        streaming = nowStreaming;
        reportStreamingChange(nowStreaming);
    }
    // The sample where the input settled is still processed.
    if (!streaming)
        keepModuleAwakeOneSample();
}

void AudioInPin::postProcessEvent(const vorn::MpEvent* event) noexcept {
    const std::int32_t type = event->eventType;
    if (type == vorn::MpEventType::PinStreamingStart || type == vorn::MpEventType::PinStreamingStop)
        streamingChanged = false;
}

void AudioOutPin::setStreaming(bool isStreaming, int blockPosition) noexcept {
    const int position = resolvePosition(blockPosition);
    if (isStreaming != streaming) {
        streaming = isStreaming;
        reportStreamingChange(isStreaming);
    }
    // Receivers read the new constant from the buffer: keep writing it for one more block.
    if (!streaming)
        resetModuleSleepCounter();
    // Sent even when the state is unchanged: a second setStreaming(false) at position 20 tells the
    // host about a new constant there, without another OnPinStreamingChange.
    sendStreaming(position, isStreaming);
}

void AudioOutPin::sendFirstUpdate() noexcept {
    setStreaming(true, -1);
}

// ---------------------------------------------------------------------------
// MIDI pins

MpEventHandler MidiInPin::getDefaultEventHandler() const noexcept {
    return [](MpPluginBase& module, const vorn::MpEvent* event) noexcept { module.midiHelper(event); };
}

void MidiOutPin::send(const unsigned char* data, int size, int blockPosition) noexcept {
    sendPinUpdate(size, data, blockPosition);
}

void MidiOutPin::send(const unsigned char* data, std::size_t size, int blockPosition) noexcept {
    send(data, static_cast<int>(size), blockPosition);
}

// ---------------------------------------------------------------------------
// Raw values

void MpPinRaw<bool>::read(bool& value, std::size_t size, const void* data) noexcept {
    // Four bytes are tested as one integer, so 256 is true although its lowest byte is 0. Other
    // sizes are judged by the first byte alone, and size 0 keeps the old value.
    if (size == 4) {
        std::int32_t word = 0;
        std::memcpy(&word, data, sizeof word);
        value = word != 0;
    } else if (size != 0) {
        value = *static_cast<const unsigned char*>(data) != 0;
    }
}

void MpPinRaw<std::wstring>::read(std::wstring& value, std::size_t size, const void* data) noexcept {
    try {
        value = RawToValue<std::wstring>(data, size);
    } catch (const std::bad_alloc&) {
        // Out of memory on the audio thread: the pin keeps the text it had.
    }
}

namespace mp_pin_detail {

// parm2 is the byte count, with negative counts taken as 0. Without extraData the value lies in
// the event's payload, so the size is capped at 8: a parm2 of 12 gives 8, and 4 stays 4.
const void* eventData(const vorn::MpEvent* event, std::size_t& size) noexcept {
    size = event->parm2 > 0 ? static_cast<std::size_t>(event->parm2) : 0;
    if (event->extraData != nullptr)
        return event->extraData;
    if (size > 8)
        size = 8;
    return event->payload();
}

}  // namespace mp_pin_detail

// ---------------------------------------------------------------------------
// Text pins

StringInPin::operator std::string() const {
    return WStringToUtf8(value);
}

StringOutPin::operator std::string() const {
    return WStringToUtf8(value);
}

// Returns the argument rather than the pin, as the other text assignments do, so a returned
// reference lives only as long as the caller's text.
const std::wstring& StringOutPin::operator=(const std::wstring& text) {
    setTextPin(*this, text);
    return text;
}

const wchar_t* StringOutPin::operator=(const wchar_t* text) {
    setTextPin(*this, text);
    return text;
}

const std::string& StringOutPin::operator=(const std::string& utf8) {
    setTextPin(*this, utf8);
    return utf8;
}

const char* StringOutPin::operator=(const char* utf8) {
    setTextPin(*this, utf8);
    return utf8;
}

void setTextPin(StringOutPin& pin, const std::wstring& text) {
    pin.assignAndSend(text);
}

void setTextPin(StringOutPin& pin, const wchar_t* text) {
    setTextPin(pin, text != nullptr ? std::wstring(text) : std::wstring());
}

void setTextPin(StringOutPin& pin, const std::string& utf8) {
    // The explicit length keeps zero characters inside the string as part of the input; the const
    // char* overload stops at the first one.
    setTextPin(pin, VxUnicodeConversions::Utf8ToWstring(utf8.data(), utf8.size()));
}

void setTextPin(StringOutPin& pin, const char* utf8) {
    setTextPin(pin, utf8 != nullptr ? VxUnicodeConversions::Utf8ToWstring(utf8, std::strlen(utf8)) : std::wstring());
}
