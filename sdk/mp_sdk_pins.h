#pragma once
// Pin objects of modules written to the older module SDK. A module declares
// one per pin of its description and binds it to its pin id with
// MpPluginBase::initializePin; the base routes the pin's events to it, and the
// pin sends the module's output values and streaming states to the host.
//
// Event passes, per event time: the pre-pass stores what the event carries
// (value, streaming state), the main pass calls the pin's handler, the
// post-pass clears the "just updated" marks. A handler or onSetPins therefore
// sees every input of that time already updated.
//
// Everything here runs inside the module's own calls, one at a time: on the
// audio thread, or on the thread of open.

#include "foundation/EPlugDataType.h"
#include "foundation/mp_events.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

class MpPluginBase;

/// A pin's event handler: a plain function that runs a member function of the
/// module on the event (made by MpPluginBase::handlerOf).
using MpEventHandler = void (*)(MpPluginBase& module, const vorn::MpEvent* event) noexcept;

/// Root of all pins of the older SDK.
class MpPinBase {
public:
    MpPinBase() noexcept = default;
    MpPinBase(const MpPinBase&) = delete;
    MpPinBase& operator=(const MpPinBase&) = delete;
    virtual ~MpPinBase() = default;

    /// The block buffer the host assigns to an audio pin; other pins ignore it. [audio thread, or the thread of open]
    virtual void setBuffer(float* buffer) noexcept;
    /// Pre-pass: stores what the event carries; nothing here. [audio thread]
    virtual void preProcessEvent(const vorn::MpEvent* event) noexcept;
    /// Main pass: calls the pin's handler on the module, when one is bound. [audio thread]
    virtual void processEvent(const vorn::MpEvent* event) noexcept;
    /// Post-pass: clears the marks the pre-pass set; nothing here. [audio thread]
    virtual void postProcessEvent(const vorn::MpEvent* event) noexcept;
    /// EPlugDataType code of the pin. [any thread]
    virtual EPlugDataType getDatatype() const noexcept = 0;
    /// 0 input, 1 output. [any thread]
    virtual int getDirection() const noexcept = 0;
    /// The handler an input bound without one gets; none here. [any thread]
    virtual MpEventHandler getDefaultEventHandler() const noexcept;
    /// What the pin sends at graph start; nothing here. [audio thread]
    virtual void sendFirstUpdate() noexcept;

    /// Binds the pin to its module and id; an input bound without a handler
    /// gets the default one. Called by MpPluginBase::initializePin. [engine-build thread, or the thread of open]
    void initialize(MpPluginBase* module, int pinId, MpEventHandler handler) noexcept;
    /// Sends `rawSize` bytes out of this pin at `blockPosition` (-1: the
    /// module's block position). [audio thread, or the thread of open]
    void sendPinUpdate(int rawSize, const void* rawData, int blockPosition = -1) noexcept;

    /// The pin id; -1 before initialize. [any thread]
    int getId() const noexcept { return id; }
    /// The owning module; null before initialize. [any thread]
    MpPluginBase* getModule() const noexcept { return plugin; }

protected:
    /// The position `blockPosition`, or for -1 (any negative) the module's block position.
    int resolvePosition(int blockPosition) const noexcept;
    /// The module counts a streaming change of this pin.
    void reportStreamingChange(bool isStreaming) noexcept;
    /// The module processes at least one more sample before it may sleep.
    void keepModuleAwakeOneSample() noexcept;
    /// The module processes one more block before it may sleep.
    void resetModuleSleepCounter() noexcept;
    /// Tells the host that output `id` streams, or holds a constant from `position`.
    void sendStreaming(int position, bool isStreaming) noexcept;

    int id = -1;
    MpPluginBase* plugin = nullptr;
    MpEventHandler eventHandler = nullptr;
};

// ---------------------------------------------------------------------------
// Audio pins

/// Root of the audio pins: the host's sample buffer and the streaming state.
class MpAudioPinBase : public MpPinBase {
public:
    /// Audio pins take no values from events. [audio thread]
    virtual void setValueRaw(int size, const void* data) noexcept;

    EPlugDataType getDatatype() const noexcept override { return DT_AUDIO; }
    /// Stores the block buffer. [audio thread, or the thread of open]
    void setBuffer(float* newBuffer) noexcept override { buffer = newBuffer; }

    /// The sample at `blockPosition` of the buffer (-1: the module's block position). [audio thread]
    float getValue(int blockPosition = -1) const noexcept;
    /// The buffer of the current segment's block. [audio thread]
    float* getBuffer() const noexcept { return buffer; }
    /// Whether the signal changes from sample to sample. [audio thread]
    bool isStreaming() const noexcept { return streaming; }

protected:
    float* buffer = nullptr;
    bool streaming = false;
    bool streamingChanged = false;
};

/// Audio input: its streaming state follows the host's streaming events.
class AudioInPin : public MpAudioPinBase {
public:
    AudioInPin() noexcept { streamingChanged = true; }

    int getDirection() const noexcept override { return 0; }
    /// Streaming start and stop: stores the state and reports a change to the
    /// module; a settled input keeps the module awake for at least one sample. [audio thread]
    void preProcessEvent(const vorn::MpEvent* event) noexcept override;
    /// Clears the streaming-changed mark. [audio thread]
    void postProcessEvent(const vorn::MpEvent* event) noexcept override;

    /// True from construction until the first streaming event has been
    /// handled, and between the pre-pass and post-pass of one. [audio thread]
    bool isStreamingChanged() const noexcept { return streamingChanged; }
};

/// Audio output: the module writes its buffer and reports its streaming state.
class AudioOutPin : public MpAudioPinBase {
public:
    int getDirection() const noexcept override { return 1; }
    /// Reports that the output streams, or (false) holds a new constant from
    /// `blockPosition` on (-1: the module's block position). Every call reaches
    /// the host; the module counts only changes, and a constant re-arms its
    /// sleep countdown to one block. [audio thread]
    void setStreaming(bool isStreaming, int blockPosition = -1) noexcept;
    /// At graph start the output streams. [audio thread]
    void sendFirstUpdate() noexcept override;
};

// ---------------------------------------------------------------------------
// MIDI pins

/// MIDI input: its events reach the module's onMidiMessage unless bound to a handler of its own.
class MidiInPin : public MpPinBase {
public:
    EPlugDataType getDatatype() const noexcept override { return DT_MIDI; }
    int getDirection() const noexcept override { return 0; }
    /// The module's midiHelper. [any thread]
    MpEventHandler getDefaultEventHandler() const noexcept override;
};

/// MIDI output.
class MidiOutPin : public MidiInPin {
public:
    /// Sends `size` bytes of MIDI at `blockPosition` (-1: the module's block position). [audio thread]
    virtual void send(const unsigned char* data, int size, int blockPosition = -1) noexcept;
    /// The same with a byte count of size_t. [audio thread]
    void send(const unsigned char* data, std::size_t size, int blockPosition = -1) noexcept;

    int getDirection() const noexcept override { return 1; }
    MpEventHandler getDefaultEventHandler() const noexcept override { return nullptr; }
};

// ---------------------------------------------------------------------------
// Value pins

/// The raw form of a value type: what a pin sends (size, data) and how it
/// reads what it is given (read). Each function may be called from any thread.
template <class T>
struct MpPinRaw;

/// int and float: their own bytes. Reading copies the bytes given, at most the
/// width of the value (fewer leave the remaining bytes as they were).
template <class T>
    requires std::is_same_v<T, std::int32_t> || std::is_same_v<T, float>
struct MpPinRaw<T> {
    static void read(T& value, std::size_t size, const void* data) noexcept {
        if (size != 0)
            std::memcpy(&value, data, size < sizeof(T) ? size : sizeof(T));
    }
    static int size(const T&) noexcept { return static_cast<int>(sizeof(T)); }
    static const void* data(const T& value) noexcept { return &value; }
};

/// bool: one byte, 0 or 1. A 4-byte value is true when the int32 is non-zero;
/// any other size takes the first byte; no bytes leave the value as it was.
template <>
struct MpPinRaw<bool> {
    static void read(bool& value, std::size_t size, const void* data) noexcept;
    static int size(const bool&) noexcept { return 1; }
    static const void* data(const bool& value) noexcept { return &value; }
};

/// Wide text: its 32-bit characters without terminator, size / 4 characters
/// when read. A text that cannot be stored (no memory) leaves the old one.
template <>
struct MpPinRaw<std::wstring> {
    static void read(std::wstring& value, std::size_t size, const void* data) noexcept;
    static int size(const std::wstring& value) noexcept { return static_cast<int>(value.size() * sizeof(wchar_t)); }
    static const void* data(const std::wstring& value) noexcept { return value.data(); }
};

/// Root of the value pins: the current value and whether it was just updated.
template <class T, EPlugDataType Datatype>
class MpControlPinBase : public MpPinBase {
public:
    /// Reads a raw value; a negative size reads nothing. [audio thread]
    virtual void setValueRaw(int size, const void* data) noexcept {
        setValueRaw(static_cast<std::size_t>(size > 0 ? size : 0), data);
    }
    /// Reads a raw value of `size` bytes. [audio thread]
    virtual void setValueRaw(std::size_t size, const void* data) noexcept {
        MpPinRaw<T>::read(value, size, data);
    }
    /// Byte count of the raw form of the value. [audio thread]
    virtual int rawSize() const noexcept { return MpPinRaw<T>::size(value); }
    /// First byte of the raw form of the value; valid while the value is unchanged. [audio thread]
    virtual const void* rawData() const noexcept { return MpPinRaw<T>::data(value); }

    EPlugDataType getDatatype() const noexcept override { return Datatype; }
    /// Value events: stores the value and marks the pin updated. [audio thread]
    void preProcessEvent(const vorn::MpEvent* event) noexcept override;
    /// Value events: clears the updated mark. [audio thread]
    void postProcessEvent(const vorn::MpEvent* event) noexcept override;
    /// Sends the value. [audio thread]
    void sendFirstUpdate() noexcept override { sendPinUpdate(rawSize(), rawData(), -1); }

    /// The current value. [audio thread]
    const T& getValue() const noexcept { return value; }
    /// The current value. [audio thread]
    operator const T&() const noexcept { return value; }
    /// True between the pre-pass and the post-pass of a value event of this pin. [audio thread]
    bool isUpdated() const noexcept { return updated; }

protected:
    /// Stores `newValue` and sends it at the module's block position, when it differs from the stored one.
    void assignAndSend(const T& newValue) noexcept(std::is_nothrow_copy_assignable_v<T>) {
        if (newValue == value)
            return;
        value = newValue;
        sendPinUpdate(rawSize(), rawData(), -1);
    }

    T value{};
    bool updated = false;
};

/// A value pin of one direction (0 input, 1 output).
template <class T, int Direction, EPlugDataType Datatype>
class MpControlPin : public MpControlPinBase<T, Datatype> {
    static_assert(Direction == 0 || Direction == 1);

public:
    int getDirection() const noexcept override { return Direction; }

    /// Output pins: stores the value and sends it, when it differs. [audio thread]
    MpControlPin& operator=(const T& newValue) noexcept(std::is_nothrow_copy_assignable_v<T>)
        requires(Direction == 1)
    {
        this->assignAndSend(newValue);
        return *this;
    }
};

using IntInPin = MpControlPin<std::int32_t, 0, DT_INT>;
using IntOutPin = MpControlPin<std::int32_t, 1, DT_INT>;
using FloatInPin = MpControlPin<float, 0, DT_FLOAT>;
using FloatOutPin = MpControlPin<float, 1, DT_FLOAT>;
using BoolInPin = MpControlPin<bool, 0, DT_BOOL>;
using BoolOutPin = MpControlPin<bool, 1, DT_BOOL>;

// ---------------------------------------------------------------------------
// Text pins

/// Wide-text input.
class StringInPin : public MpControlPin<std::wstring, 0, DT_TEXT> {
public:
    /// The value in UTF-8. [audio thread]
    operator std::string() const;
};

/// Wide-text output.
class StringOutPin : public MpControlPin<std::wstring, 1, DT_TEXT> {
public:
    /// Each form sets the text (setTextPin) and returns its argument. [audio thread]
    const std::wstring& operator=(const std::wstring& text);
    const wchar_t* operator=(const wchar_t* text);
    const std::string& operator=(const std::string& utf8);
    const char* operator=(const char* utf8);

    /// The value in UTF-8. [audio thread]
    operator std::string() const;

private:
    friend void setTextPin(StringOutPin& pin, const std::wstring& text);
};

/// Replaces the pin's text and sends it, unless the text is the one it holds. [audio thread]
void setTextPin(StringOutPin& pin, const std::wstring& text);
/// The same with a terminated wide text; null is the empty text. [audio thread]
void setTextPin(StringOutPin& pin, const wchar_t* text);
/// The same with UTF-8 text. [audio thread]
void setTextPin(StringOutPin& pin, const std::string& utf8);
/// The same with a terminated UTF-8 text; null is the empty text. [audio thread]
void setTextPin(StringOutPin& pin, const char* utf8);

// ---------------------------------------------------------------------------

namespace mp_pin_detail {
/// The data and byte count an event carries: out of line when it has a block,
/// else its inline bytes, of which there are 8 at most.
const void* eventData(const vorn::MpEvent* event, std::size_t& size) noexcept;
}  // namespace mp_pin_detail

template <class T, EPlugDataType Datatype>
void MpControlPinBase<T, Datatype>::preProcessEvent(const vorn::MpEvent* event) noexcept {
    if (event->eventType != vorn::MpEventType::PinValue)
        return;
    std::size_t size = 0;
    const void* data = mp_pin_detail::eventData(event, size);
    setValueRaw(size, data);
    updated = true;
}

template <class T, EPlugDataType Datatype>
void MpControlPinBase<T, Datatype>::postProcessEvent(const vorn::MpEvent* event) noexcept {
    if (event->eventType == vorn::MpEventType::PinValue)
        updated = false;
}
