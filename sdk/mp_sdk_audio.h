#pragma once
// Base classes of audio-side modules written to the older module SDK, built
// into the program or living in plug-in files. MpPluginBase implements the
// older module interfaces for the module, keeps its pins by id, routes events
// to them and lets a module whose outputs have settled be put to sleep by its
// host. MpBase2 (per-block function of a sample count) and MpBase (of a buffer
// offset and a count) split each process call at event times.
//
// Sleep: while no pin streams (or always, in sleep mode 1) the base runs the
// module's function through a countdown and asks the host to sleep once it has
// run out at the end of a block. A pin that starts streaming wakes the module;
// an output that turns constant re-arms the countdown to one block, an input
// that settles to at least one sample.
//
// The per-block function and the pins' event handlers are plain functions that
// call the module's member (subProcessOf, handlerOf): swapping them is how the
// base goes between sleeping and awake without the module testing any state.
//
// Threads: creation and setHost on the engine-build thread; open on the
// render-host thread, or on the audio thread when a rebuilt engine is swapped
// in; setBuffer, process and receiveMessageFromGui on the audio thread. One
// call at a time, nothing locked.

#include "foundation/vorn_module_api.h"
#include "sdk/counted_ptr.h"
#include "sdk/mp_sdk_pins.h"

#include <cstdint>
#include <map>
#include <type_traits>

namespace mp_sdk_detail {
/// The class of a pointer to a member function.
template <class Member>
struct MemberOf;
template <class C, class R, class... A>
struct MemberOf<R (C::*)(A...)> {
    using Class = C;
};
template <class C, class R, class... A>
struct MemberOf<R (C::*)(A...) noexcept> {
    using Class = C;
};
}  // namespace mp_sdk_detail

/// Root of the audio-side modules of the older SDK: its four faces are
/// IMpPlugin (primary), IMpPlugin2, IoldSchoolInitialisation and
/// IMpLegacyInitialization. Counted from 1; release at 0 deletes it.
class MpPluginBase : public vorn::IMpPlugin,
                     public vorn::IMpPlugin2,
                     public IoldSchoolInitialisation,
                     public vorn::IMpLegacyInitialization {
public:
    MpPluginBase() = default;
    MpPluginBase(const MpPluginBase&) = delete;
    MpPluginBase& operator=(const MpPluginBase&) = delete;

    // --- Host-facing (called by the engine's wrapper)

    /// MP_IID_PLUGIN2: the IMpPlugin2 face; MP_IID_PLUGIN and the root id: the
    /// primary face; MP_IID_LEGACY_INITIALIZATION: that face; each with a
    /// reference added. -2 and null for any other id. [any thread]
    vorn::ReturnCode queryInterface(const vorn::MpGuid& iid, void** returnInterface) override;
    /// Adds a reference; the new count. [any thread]
    std::int32_t addRef() override;
    /// Drops a reference, deleting the module at 0; the new count. [any thread]
    std::int32_t release() override;
    /// 0; modules override it to read the sample rate, choose their per-block
    /// function and set sleeping. [render-host or audio thread]
    vorn::ReturnCode open() override;
    /// Gives the pin of that id its buffer; -1 for an unknown id. [thread of open, then audio thread]
    vorn::ReturnCode setBuffer(std::int32_t pinId, float* buffer) override;
    /// First-version form: the same as the second. [audio thread]
    void process(std::int32_t sampleFrames, vorn::MpEvent* events) noexcept override;
    /// First-version form: a module overrides either form; the base's forms
    /// reach the other one, and a message arriving while one is handled gets 0. [audio thread]
    vorn::ReturnCode receiveMessageFromGui(std::int32_t messageId, std::int32_t size, void* data) override;
    virtual ~MpPluginBase();
    /// Keeps the host's MP_IID_PROCESSOR_HOST face, then its MP_IID_HOST face
    /// (counted); the result of the second query. [engine-build thread, GUI thread]
    vorn::ReturnCode setHost(vorn::IMpUnknown* hostObject) override;
    /// Runs the block, split at event times. [audio thread]
    void process(std::int32_t sampleFrames, const vorn::MpEvent* events) noexcept override = 0;
    /// Second-version form of receiveMessageFromGui. [audio thread]
    vorn::ReturnCode receiveMessageFromGui(std::int32_t messageId, std::int32_t size, const void* data) override;
    /// MIDI from a MIDI input bound to midiHelper; by default the non-const form. [audio thread]
    virtual void onMidiMessage(int pin, const unsigned char* data, int size) noexcept;
    /// Does nothing. [audio thread]
    virtual void onMidiMessage(int pin, unsigned char* data, int size) noexcept;
    /// Once per event time at which value or streaming events arrived, after
    /// every pin of that time took its event. [audio thread]
    virtual void onSetPins() noexcept;
    /// A pin started or stopped streaming: counts it and installs the sleeping
    /// or the awake function. [audio thread]
    virtual void OnPinStreamingChange(bool isStreaming) noexcept = 0;
    /// Graph start: every output pin sends its first value, in id order. [audio thread]
    virtual void onGraphStart() noexcept;

    // --- Module-facing

    /// Binds `pin` to `pinId` with an optional handler of its events (handlerOf),
    /// and enters it in the pin map unless the id is there already: the first
    /// pin of an id stays. [engine-build thread, or the thread of open]
    void initializePin(int pinId, MpPinBase& pin, MpEventHandler handler = nullptr);
    /// The same with the module's member function `Handler` (taking the event). [engine-build thread, or the thread of open]
    template <auto Handler>
    void initializePin(int pinId, MpPinBase& pin) {
        initializePin(pinId, pin, handlerOf<Handler>());
    }
    /// A handler that calls the module's member function `Handler`
    /// (`void Module::f(const vorn::MpEvent*)`). [any thread]
    template <auto Handler>
    static constexpr MpEventHandler handlerOf() noexcept;

    /// The sleep countdown becomes one host block. [audio thread, or the thread of open]
    void resetSleepCounter() noexcept;
    /// The default handler of MIDI inputs: the event's bytes to onMidiMessage. [audio thread]
    void midiHelper(const vorn::MpEvent* event) noexcept;

    /// The host's MP_IID_HOST face; null before setHost. [any thread]
    vorn::IMpHost* getHost() const noexcept { return host.get(); }
    /// The host's MP_IID_PROCESSOR_HOST face; null before setHost. [any thread]
    vorn::IVornHost* getProcessorHost() const noexcept { return processorHost; }
    /// Position in the block of the events being handled; the default position of pin updates. [audio thread]
    int getBlockPosition() const noexcept { return blockPosition; }

protected:
    /// Runs the three passes over the events of the first event's time and
    /// returns the first event of a later time (null at the end). [audio thread]
    const vorn::MpEvent* handleEventsAt(const vorn::MpEvent* first) noexcept;
    /// Whether the countdown may run: automatic mode with nothing streaming, or mode 1.
    bool maySleep() const noexcept { return (sleepMode == -1 && streamingPinCount == 0) || sleepMode == 1; }
    /// Asks the host to sleep.
    void requestSleep() noexcept;

    std::int32_t refCount = 1;
    vorn_sdk::CountedPtr<vorn::IMpHost> host;
    vorn::IVornHost* processorHost = nullptr;  // not counted, like every engine host face
    std::map<int, MpPinBase*> pins;            // not owned: the pins are members of the module
    int blockPosition = 0;
    int sleepCountdown = 0;
    int streamingPinCount = 0;
    int sleepMode = -1;  // -1 automatic, 0 never sleep, 1 sleep whenever the countdown runs out
    bool sleepAllowedNow = true;
    bool inGuiMessage = false;

private:
    friend class MpPinBase;

    MpPinBase* findPin(int pinId) const noexcept;
};

namespace mp_sdk_detail {
/// What MpBase2 and MpBase share: the module's per-block function and the
/// switches between it and the base's pre-sleep function. `Base` is the base
/// deriving from this, `Samples` the sample arguments of its per-block function.
template <class Base, class... Samples>
class SubProcessSwitch : public MpPluginBase {
public:
    /// A per-block function: runs the samples from the block position or the offset given.
    using SubProcess = void (*)(Base& module, Samples... samples) noexcept;

    /// Counts the change; awake while something streams (unless in sleep mode 1). [audio thread]
    void OnPinStreamingChange(bool isStreaming) noexcept override;

    /// The module's per-block function. While the module is counting down to
    /// sleep only the saved function changes, and waking installs it. [engine-build thread, thread of open, or audio thread]
    void setSubProcess(SubProcess function) noexcept;
    /// The same with the module's member function `Member`, which takes the sample arguments. [engine-build thread, thread of open, or audio thread]
    template <auto Member>
    void setSubProcess() noexcept {
        setSubProcess(subProcessOf<Member>());
    }
    /// A per-block function that calls the module's member function `Member`. [any thread]
    template <auto Member>
    static constexpr SubProcess subProcessOf() noexcept;
    /// true: sleep whenever the countdown runs out, streaming or not; false: never sleep. [thread of open, or audio thread]
    void setSleep(bool sleepWhenCountedDown) noexcept;

protected:
    SubProcess currentSubProcess = &Base::subProcessPreSleep;
    SubProcess savedSubProcess = &subProcessNothing;

private:
    static void subProcessNothing(Base&, Samples...) noexcept {}
};
}  // namespace mp_sdk_detail

/// Module base whose per-block function takes a sample count (`void Module::f(int)`);
/// the block position advances segment by segment.
class MpBase2 : public mp_sdk_detail::SubProcessSwitch<MpBase2, int> {
public:
    using MpPluginBase::process;
    /// Runs the block: the function for each stretch before an event time,
    /// then the events of that time. Events stamped at the block end are not
    /// delivered. [audio thread]
    void process(std::int32_t sampleFrames, const vorn::MpEvent* events) noexcept override;

private:
    friend SubProcessSwitch;
    static void subProcessPreSleep(MpBase2& module, int sampleFrames) noexcept;
};

/// Module base whose per-block function takes a buffer offset and a sample
/// count (`void Module::f(int, int)`); the block position is the time of the
/// events last handled.
class MpBase : public mp_sdk_detail::SubProcessSwitch<MpBase, int, int> {
public:
    using MpPluginBase::process;
    /// As MpBase2::process, the function getting each stretch's offset. [audio thread]
    void process(std::int32_t sampleFrames, const vorn::MpEvent* events) noexcept override;
    /// The module processes at least one more sample before it may sleep. [audio thread]
    void wakeSubProcessAtLeastOnce() noexcept;

private:
    friend SubProcessSwitch;
    static void subProcessPreSleep(MpBase& module, int bufferOffset, int sampleFrames) noexcept;
};

// ---------------------------------------------------------------------------

template <auto Handler>
constexpr MpEventHandler MpPluginBase::handlerOf() noexcept {
    using Module = typename mp_sdk_detail::MemberOf<decltype(Handler)>::Class;
    static_assert(std::is_base_of_v<MpPluginBase, Module>, "a handler is a member function of the module");
    return [](MpPluginBase& module, const vorn::MpEvent* event) noexcept {
        (static_cast<Module&>(module).*Handler)(event);
    };
}

namespace mp_sdk_detail {

template <class Base, class... Samples>
template <auto Member>
constexpr typename SubProcessSwitch<Base, Samples...>::SubProcess SubProcessSwitch<Base, Samples...>::subProcessOf() noexcept {
    using Module = typename MemberOf<decltype(Member)>::Class;
    static_assert(std::is_base_of_v<Base, Module>, "a per-block function is a member function of the module");
    return [](Base& module, Samples... samples) noexcept { (static_cast<Module&>(module).*Member)(samples...); };
}

template <class Base, class... Samples>
void SubProcessSwitch<Base, Samples...>::OnPinStreamingChange(bool isStreaming) noexcept {
    streamingPinCount += isStreaming ? 1 : -1;
    if (streamingPinCount != 0 && sleepMode != 1)
        currentSubProcess = savedSubProcess;
    else
        currentSubProcess = &Base::subProcessPreSleep;
}

template <class Base, class... Samples>
void SubProcessSwitch<Base, Samples...>::setSubProcess(SubProcess function) noexcept {
    if (currentSubProcess == savedSubProcess)
        currentSubProcess = function;
    savedSubProcess = function;
}

template <class Base, class... Samples>
void SubProcessSwitch<Base, Samples...>::setSleep(bool sleepWhenCountedDown) noexcept {
    if (sleepWhenCountedDown) {
        currentSubProcess = &Base::subProcessPreSleep;
        sleepMode = 1;
    } else {
        sleepMode = 0;
    }
}

}  // namespace mp_sdk_detail
