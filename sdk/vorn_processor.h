#pragma once
// Base class of audio-side modules written to the current module interface
// (vorn::api::IProcessor), built into the program or living in plug-in files.
// It does what MpBase2 does for the older interface: keeps the pins, splits
// each process call at event times, routes events to pins and runs the sleep
// countdown. Its pins register themselves: a pin member constructed while its
// module is being constructed is entered in the pin list in declaration order,
// so a module needs no binding calls.
//
// Threads: creation on the thread that builds the graph (constructingInstance
// is thread-local, so two threads may build modules at once); open on the
// render-host thread, or on the audio thread when a rebuilt engine is swapped
// in; setBuffer and process on the audio thread. One call at a time, nothing locked.

#include "foundation/vorn_processor_api.h"
#include "registry/UgDatabase.h"
#include "sdk/counted_ptr.h"
#include "sdk/mp_sdk_audio.h"  // mp_sdk_detail::MemberOf

#include <cstdint>
#include <cstring>
#include <new>
#include <span>
#include <type_traits>
#include <vector>

namespace vorn {

class Processor;

/// A pin's event handler: a plain function that runs a member function of the
/// processor on the event (made by Processor::handlerOf).
using ProcessorEventHandler = void (*)(Processor& processor, const api::Event* event) noexcept;

/// Root of the pins of the current SDK.
class PinBase {
public:
    /// Id -1; registers with the processor under construction on this thread, if any. [thread that builds the graph]
    PinBase() noexcept;
    PinBase(const PinBase&) = delete;
    PinBase& operator=(const PinBase&) = delete;
    virtual ~PinBase() = default;

    /// The block buffer of an audio pin; other pins ignore it. [audio thread, or the thread of open]
    virtual void setBuffer(float* buffer) noexcept;
    /// Pre-pass: stores what the event carries; nothing here. [audio thread]
    virtual void preProcessEvent(const api::Event* event) noexcept;
    /// Main pass: the pin's handler, or its default one, on the processor. [audio thread]
    virtual void processEvent(const api::Event* event) noexcept;
    /// Post-pass: clears what the pre-pass marked; nothing here. [audio thread]
    virtual void postProcessEvent(const api::Event* event) noexcept;
    /// EPlugDataType code of the pin. [any thread]
    virtual PinDatatype getDatatype() const noexcept = 0;
    /// Input or output. [any thread]
    virtual PinDirection getDirection() const noexcept = 0;
    /// The handler used when the pin was bound without one; none here. [any thread]
    virtual ProcessorEventHandler getDefaultEventHandler() const noexcept;
    /// What the pin sends at graph start; nothing here. [audio thread]
    virtual void sendFirstUpdate() noexcept;

    /// Binds the pin to its processor, index and handler. Called by Processor::init. [thread that builds the graph]
    void initialize(Processor* processor, int index, ProcessorEventHandler handler) noexcept;
    /// Sends the bytes out of this pin at `blockPosition` (-1: the processor's block position). [audio thread, or the thread of open]
    void sendPinUpdate(std::span<const std::uint8_t> bytes, int blockPosition = -1) noexcept;

    /// The pin index; -1 while unbound. [any thread]
    int getId() const noexcept { return id; }
    /// The owning processor; null while unbound. [any thread]
    Processor* getProcessor() const noexcept { return processor; }

protected:
    /// `blockPosition`, or for a negative one the processor's block position.
    int resolvePosition(int blockPosition) const noexcept;

    int id = -1;
    Processor* processor = nullptr;
    ProcessorEventHandler eventHandler = nullptr;
};

/// Root of the audio pins: the sample buffer and the streaming state.
class AudioPinBase : public PinBase {
public:
    PinDatatype getDatatype() const noexcept override { return DT_AUDIO; }
    /// Stores the block buffer. [audio thread, or the thread of open]
    void setBuffer(float* newBuffer) noexcept override { buffer = newBuffer; }

    /// The sample at `blockPosition` (-1: the processor's block position). [audio thread]
    float getValue(int blockPosition = -1) const noexcept;
    /// The buffer of the current call. [audio thread]
    float* getBuffer() const noexcept { return buffer; }
    /// Whether the signal changes from sample to sample. [audio thread]
    bool isStreaming() const noexcept { return streaming; }

protected:
    float* buffer = nullptr;
    bool streaming = false;
    bool streamingChanged = false;
};

/// An audio pin of one direction.
template <PinDirection Direction>
class AudioPinBaseB : public AudioPinBase {
public:
    PinDirection getDirection() const noexcept override { return Direction; }
};

/// Audio input: its streaming state follows the streaming events.
class AudioInPin : public AudioPinBaseB<PinDirection::In> {
public:
    AudioInPin() noexcept { streamingChanged = true; }

    /// Streaming start and stop: stores the state and tells the processor of a change;
    /// a settled input keeps the processor awake for at least one sample. [audio thread]
    void preProcessEvent(const api::Event* event) noexcept override;
    /// Clears the streaming-changed mark. [audio thread]
    void postProcessEvent(const api::Event* event) noexcept override;

    /// True until the first streaming event was handled, and while one is. [audio thread]
    bool isStreamingChanged() const noexcept { return streamingChanged; }
};

/// Audio output: the processor writes its buffer and reports its streaming state.
class AudioOutPin : public AudioPinBaseB<PinDirection::Out> {
public:
    /// The output streams, or (false) holds a constant from `blockPosition` (-1: the
    /// processor's). Every call reaches the host; a constant re-arms the sleep countdown. [audio thread]
    void setStreaming(bool isStreaming, int blockPosition = -1) noexcept;
    /// At graph start the output streams. [audio thread]
    void sendFirstUpdate() noexcept override { setStreaming(true, -1); }
};

/// MIDI input: its events reach the processor's onMidiMessage unless bound to a handler.
class MidiInPin : public PinBase {
public:
    PinDatatype getDatatype() const noexcept override { return DT_MIDI; }
    PinDirection getDirection() const noexcept override { return PinDirection::In; }
    /// The processor's midiHelper. [any thread]
    ProcessorEventHandler getDefaultEventHandler() const noexcept override;
};

/// MIDI output.
class MidiOutPin : public PinBase {
public:
    PinDatatype getDatatype() const noexcept override { return DT_MIDI; }
    PinDirection getDirection() const noexcept override { return PinDirection::Out; }

    /// Sends MIDI bytes at `blockPosition` (-1: the processor's). [audio thread]
    void send(std::span<const std::uint8_t> bytes, int blockPosition = -1) noexcept { sendPinUpdate(bytes, blockPosition); }
    /// The same from a pointer and a size. [audio thread]
    void send(const unsigned char* data, int size, int blockPosition) noexcept;
};

/// Root of the audio-side modules of the current SDK. Counted from 1; release at 0 deletes it.
class Processor : public api::IProcessor {
public:
    /// A per-block function: runs `sampleFrames` samples from the block position.
    using SubProcess = void (*)(Processor& processor, int sampleFrames) noexcept;

    /// The pins constructed from here until constructingInstance is cleared register with this processor. [thread that builds the graph]
    Processor() noexcept;
    Processor(const Processor&) = delete;
    Processor& operator=(const Processor&) = delete;

    // --- Host-facing (called by the engine's wrapper)

    /// The IProcessor id and the root id: this object with a reference added; -2 and null otherwise. [any thread]
    ReturnCode queryInterface(const api::Guid* iid, void** returnInterface) override;
    /// Adds a reference; the new count. [any thread]
    std::int32_t addRef() override;
    /// Drops a reference, deleting the processor at 0; the new count. [any thread]
    std::int32_t release() override;
    /// Keeps the host's IProcessorHost face; 0, or -1 when it has none. A module overriding it sets
    /// its per-block function and sleep mode, then calls this. [render-host or audio thread]
    ReturnCode open(api::IUnknown* host) override;
    /// Gives pin `pinIndex` its buffer; -1 for an index outside the pins. [thread of open, then audio thread]
    ReturnCode setBuffer(std::int32_t pinIndex, float* buffer) override;
    /// Runs the block, split at event times. [audio thread]
    void process(std::int32_t sampleFrames, const api::Event* events) noexcept override;
    virtual ~Processor();
    /// Graph start: every output pin sends its first update, in index order. [audio thread]
    virtual void onGraphStart() noexcept;
    /// Once per event time at which value or streaming events arrived, after the pins took them. [audio thread]
    virtual void onSetPins() noexcept;
    /// MIDI from an input bound to midiHelper; nothing here. [audio thread]
    virtual void onMidiMessage(int pinIndex, std::span<const std::uint8_t> message) noexcept;

    // --- Module-facing

    /// Binds `pin` at `pinIndex`; the pin list is cut or grown to pinIndex + 1 entries. [thread that builds the graph]
    void init(int pinIndex, PinBase& pin, ProcessorEventHandler handler = nullptr);
    /// A handler that calls the module's member `Handler` (`void Module::f(const api::Event*)`). [any thread]
    template <auto Handler>
    static constexpr ProcessorEventHandler handlerOf() noexcept;

    /// The module's per-block function; while counting down to sleep only the saved one changes. [any thread of the module's calls]
    void setSubProcess(SubProcess function) noexcept;
    /// The same with the module's member `Member` (`void Module::f(int)`). [any thread of the module's calls]
    template <auto Member>
    void setSubProcess() noexcept {
        setSubProcess(subProcessOf<Member>());
    }
    /// A per-block function that calls the module's member `Member`. [any thread]
    template <auto Member>
    static constexpr SubProcess subProcessOf() noexcept;
    /// true: sleep whenever the countdown runs out; false: never sleep. [thread of open, or audio thread]
    void setSleep(bool sleepWhenCountedDown) noexcept;
    /// The sleep countdown becomes one host block. [audio thread, or the thread of open]
    void resetSleepCounter() noexcept;
    /// Counts a pin that starts or stops streaming and installs the sleeping or the awake function. [audio thread]
    void onPinStreamingChange(bool isStreaming) noexcept;
    /// The default handler of MIDI inputs: the event's bytes to onMidiMessage. [audio thread]
    void midiHelper(const api::Event* event) noexcept;

    /// The host; null before open. [any thread]
    api::IProcessorHost* getHost() const noexcept { return host.get(); }
    /// Position in the block of the events being handled. [audio thread]
    int getBlockPosition() const noexcept { return blockPosition; }
    /// The pins, by index (entries may be null). [any thread]
    const std::vector<PinBase*>& getPins() const noexcept { return pins; }

    /// The processor whose construction runs on this thread; the factory clears it afterwards.
    static thread_local Processor* constructingInstance;

protected:
    bool maySleep() const noexcept { return (sleepMode == -1 && streamingPinCount == 0) || sleepMode == 1; }

    vorn_sdk::CountedPtr<api::IProcessorHost> host;
    std::int32_t refCount = 1;
    SubProcess currentSubProcess = &subProcessPreSleep;
    SubProcess savedSubProcess = &subProcessNothing;
    std::vector<PinBase*> pins;  // not owned: the pins are members of the module
    int blockPosition = 0;
    int sleepCountdown = 0;
    int streamingPinCount = 0;
    int sleepMode = -1;  // -1 automatic, 0 never sleep, 1 sleep whenever the countdown runs out
    bool sleepAllowedNow = true;

private:
    friend class PinBase;
    friend class AudioInPin;

    static void subProcessPreSleep(Processor& processor, int sampleFrames) noexcept;
    static void subProcessNothing(Processor&, int) noexcept {}
    /// The three passes over the events of the first one's time; the first event of a later time.
    const api::Event* handleEventsAt(const api::Event* first) noexcept;
    PinBase* pinAt(int index) const noexcept;
};

/// Static registrar of a built-in processor:
///     const bool registered = vorn::Register<MyProcessor>::withXml(R"XML(<PluginList>...)XML");
/// Editors register through the specialisation in sdk/EditorRegister.h.
template <class Module, bool = std::is_base_of_v<Processor, Module>>
struct Register {
    static_assert(std::is_base_of_v<Processor, Module>);

    /// A new zero-filled, constructed `Module` with one reference; null when it cannot be made. [thread that builds the graph]
    static api::IUnknown* create() noexcept {
        void* memory = ::operator new(sizeof(Module), std::nothrow);
        if (!memory)
            return nullptr;
        std::memset(memory, 0, sizeof(Module));
        Module* module = nullptr;
        try {
            module = new (memory) Module;
        } catch (...) {
            ::operator delete(memory);
        }
        Processor::constructingInstance = nullptr;
        return module ? static_cast<api::IProcessor*>(module) : nullptr;
    }
    /// Enters the kind from its UTF-8 description XML with create(); true when registered. [before main]
    static bool withXml(const char* xml) { return RegisterPluginWithXml(0, xml, &create) == 0; }
};

// ---------------------------------------------------------------------------

template <auto Handler>
constexpr ProcessorEventHandler Processor::handlerOf() noexcept {
    using Module = typename mp_sdk_detail::MemberOf<decltype(Handler)>::Class;
    static_assert(std::is_base_of_v<Processor, Module>, "a handler is a member function of the processor");
    return [](Processor& processor, const api::Event* event) noexcept {
        (static_cast<Module&>(processor).*Handler)(event);
    };
}

template <auto Member>
constexpr Processor::SubProcess Processor::subProcessOf() noexcept {
    using Module = typename mp_sdk_detail::MemberOf<decltype(Member)>::Class;
    static_assert(std::is_base_of_v<Processor, Module>, "a per-block function is a member function of the processor");
    return [](Processor& processor, int sampleFrames) noexcept { (static_cast<Module&>(processor).*Member)(sampleFrames); };
}

}  // namespace vorn
