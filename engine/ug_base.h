#pragma once

// The base of every module that runs in the engine. It owns the module's pins,
// sets the module up from its element of the DSP patch or from its description
// alone, clones it for voices, takes GUI messages, splits each block at the
// module's pending events and lets a module with constant outputs sleep.
//
// The module database (registry/) sees only members of this header: the
// description pointer, the reported latency, the flags word, the virtual
// destructor and ListInterface2. Keep those names.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/EventProcessor.h"
#include "engine/SharedLookupScope.h"
#include "engine/UPlug.h"
#include "foundation/EPlugDataType.h"
#include "registry/EDirection.h"

class CUGLookupList;
struct FeedbackTrace;
class IDspPatchManager;
class IMvAudioMaster;
class InterfaceObject;
class Module_Info;
class MvAudioMaster;
class TiXmlElement;
class ULookup;
class ULookup_Integer;
class ug_container;

namespace vorn::hosting
{
class my_input_stream;
}

/// Module flags (the flags word of EventProcessor); descriptions read from XML carry the same bits.
namespace UgFlags
{
inline constexpr uint32_t TIED_PINS = 0x1;               ///< patch-defined pins are tied to pins of another module
inline constexpr uint32_t VOICE_MONITOR_IGNORE = 0x2;
inline constexpr uint32_t POLYPHONIC = 0x4;              ///< cloned for every voice
inline constexpr uint32_t VOICE_SPLITTER = 0x8;
inline constexpr uint32_t POLYPHONIC_DOWNSTREAM = 0x10;
inline constexpr uint32_t POLYPHONIC_SOURCE = 0x20;
inline constexpr uint32_t POLYPHONIC_AGGREGATOR = 0x40;
inline constexpr uint32_t SUSPENDED = 0x80;              ///< its voice is silent
inline constexpr uint32_t OPEN = 0x100;
inline constexpr uint32_t EXPANDED_CONTAINER = 0x200;
inline constexpr uint32_t LEGACY_NOTE_SOURCE = 0x400;
inline constexpr uint32_t SIMD_OVERWRITES_BUFFER_END = 0x800;
inline constexpr uint32_t MIDI_CV_REDIRECT = 0x1000;
inline constexpr uint32_t AUTOMATOR = 0x2000;
inline constexpr uint32_t PARAMETER_SETTER = 0x40000;
inline constexpr uint32_t POLYPHONY_END = 0x80000;
inline constexpr uint32_t CLONED_NOTE_SOURCE = 0x100000;
inline constexpr uint32_t NO_VOICE_ADDERS = 0x200000;
inline constexpr uint32_t DEFAULT_SETTER = 0x400000;     ///< its outputs are default connections
inline constexpr uint32_t UPSTREAM_MARK = 0x800000;
inline constexpr uint32_t CLONED_NOTE_SOURCE_2 = 0x4000000;
inline constexpr uint32_t PARAMETER_WATCHER = 0x8000000;
} // namespace UgFlags

class ug_base : public EventProcessor
{
public:
    using process_func_ptr = void (ug_base::*)(int bufferOffset, int sampleFrames) noexcept;

    /// No pins, no description, process function process_nothing. // [thread that builds the graph]
    ug_base() noexcept;
    /// Deletes the pins. // [thread that builds the graph]
    ~ug_base() override;

    // Virtual operations, in slot order after those of EventProcessor.

    /// Wakes a sleeping, unsuspended module, then OnUiNotify2. // [audio thread]
    void OnUiMsg(int32_t msgId, vorn::hosting::my_input_stream& payload) override;
    /// Processes a block split at the pending events. // [audio thread]
    void DoProcess(int bufferOffset, int sampleFrames) noexcept override;
    /// Pin states and hooks, voice events and delayed calls. // [audio thread]
    void HandleEvent(MorvalentEvent* event) noexcept override;
    /// A new, empty instance of the module's own class. // [thread that builds the graph]
    virtual ug_base* Create() = 0;
    /// A clone for another voice: Create, then SetupClone. // [thread that builds the graph]
    virtual ug_base* Clone(CUGLookupList& list);
    /// A copy for another master, recorded in the list. // [thread that builds the graph]
    virtual ug_base* Copy(IMvAudioMaster* master, CUGLookupList& list);
    /// Modules add their helper modules here; the base adds none. // [thread that builds the graph]
    virtual void BuildHelperModule() {}
    /// Set-up from the module's element of the DSP patch. // [thread that builds the graph]
    virtual void Setup(IMvAudioMaster* master, TiXmlElement* element);
    /// Leaves the suspended state (the voice plays again). // [audio thread]
    virtual void Resume() noexcept;
    /// Containers collect CPU here; the base does nothing. // [audio thread]
    virtual void OnCpuMeasure(float /*blocks*/) noexcept {}
    /// The module's reaction to a pin update; the base does nothing. // [audio thread]
    virtual void onSetPin(int64_t /*time*/, UPlug* /*pin*/, state_type /*state*/) noexcept {}
    /// Makes `dest` use the buffer of `source`; true. // [thread that builds the graph]
    virtual bool BypassPin(UPlug* source, UPlug* dest);
    /// Latency arriving at the inputs (cached); the base reports 0. // [thread that builds the graph]
    virtual int calcDelayCompensation();
    /// Latency reported downstream (cached): the own latency plus what arrives. // [thread that builds the graph]
    virtual int calcReportedLatency();
    /// Latency in samples that the module itself adds. // [thread that builds the graph]
    virtual int32_t getReportedSelfLatency() { return latencySamples; }
    /// Appends one new description per pin the module declares in code; the caller owns them. The base declares none. // [thread that builds the graph]
    virtual void ListInterface2(std::vector<InterfaceObject*>& /*pins*/) {}
    /// Joins the run list, binds buffer variables, queues graph start at time 0. // [render-host thread, or audio thread for a swapped-in engine]
    virtual void Open();
    /// Clears the open flag. // [audio thread]
    virtual void Close();
    /// GUI messages: "setd" (a new pin default). // [audio thread]
    virtual void OnUiNotify2(int32_t msgId, vorn::hosting::my_input_stream& payload);
    // Polyphony passes
    /// True when an input is polyphony-active (pin flag 0x2) and carries a voice signal (0x4). // [thread that builds the graph]
    virtual bool PPGetActiveFlag();
    /// Marks this module and everything downstream as reached by a voice signal; a trace (reason 3,
    /// the caller owns it) when the signal loops back into a polyphonic source, else null. // [thread that builds the graph]
    virtual FeedbackTrace* PPSetDownstream();
    /// A marked module becomes polyphonic, and so does everything marked upstream of it. // [thread that builds the graph]
    virtual void PPSetUpstream();
    /// Polyphonic, with that voice number. // [thread that builds the graph]
    virtual void SetPPVoiceNumber(int voice);
    /// Takes a voice number (0 when another one is already set) and passes it downstream within the container. // [thread that builds the graph]
    virtual void PPPropogateVoiceNum(int voice);
    /// The same towards the non-MIDI sources, in any container. // [thread that builds the graph]
    virtual void PPPropogateVoiceNumUp(int voice);
    /// Containers clone their voices here. // [thread that builds the graph]
    virtual void CloneContainerVoices() {}
    /// Storage of the audio pins only. // [thread that builds the graph]
    virtual void SetupDynamicPlugs();
    /// Description-built modules bind pin variables here; the base binds none. // [thread that builds the graph]
    virtual void assignPlugVariable(int /*pinId*/, UPlug* /*pin*/) {}
    /// Wires this clone like its prototype. // [thread that builds the graph]
    virtual void CloneConnectorsFrom(ug_base* prototype, CUGLookupList& list);
    /// The parent container's patch manager. // [any thread]
    virtual IDspPatchManager* get_patch_manager();
    /// Containers visit themselves and their children; the base does nothing. // [thread that builds the graph]
    virtual void IterateContainersDepthFirst(std::function<void(ug_container*)>& /*function*/) {}
    /// Bypassable modules take themselves out of the path; the base does nothing. // [thread that builds the graph]
    virtual void BypassRedundentModules(int /*voice*/) {}
    /// A default gave an input a new buffer; the base does nothing. // [audio thread]
    virtual void OnBufferReassigned() noexcept {}
    /// Containers and oversamplers re-route their boundary pins; the base does nothing. // [thread that builds the graph]
    virtual void ReRoutePlugs() {}
    /// Settles each module that feeds an input directly and owes its output. // [audio thread]
    void SettleOwedInputs() noexcept override;

    // Set-up

    /// Set-up of a helper module the engine inserts itself; the parent container must be set. // [thread that builds the graph]
    void SetupWithoutCug();
    /// Creates the pins the description declares (not GUI-side or auto-duplicate ones). // [thread that builds the graph]
    void AddFixedPlugs();
    /// Appends a pin and gives it its index. // [thread that builds the graph]
    void AddPlug(UPlug* pin);
    /// Copies the prototype's pins beyond the ones this module has. // [thread that builds the graph]
    void AddPlugs(ug_base* prototype);
    /// Storage for every pin, whatever its datatype. // [thread that builds the graph]
    void SetupDynamicPlugs2();
    /// Connects parameter and host-control pins. // [thread that builds the graph]
    void HookUpParameters();
    /// Appends a new pin description; built-in modules call it from ListInterface2. // [thread that builds the graph]
    static void ListPin(std::vector<InterfaceObject*>& list, void* variable, const wchar_t* name, EDirection direction,
                        EPlugDataType datatype, const wchar_t* defaultText, const wchar_t* metadata = L"",
                        int pinFlags = 0, const wchar_t* comment = L"", float** bufferVariable = nullptr);
    /// The pin of the first description named exactly `name`, or null. // [thread that builds the graph]
    UPlug* GetPlug(const std::wstring& name);
    /// The pin at `index`, or null when there is none. // [any thread]
    UPlug* GetPlug(int index) const noexcept;

    // Cloning and copying

    /// Initialises a new, empty instance as this module's clone. // [thread that builds the graph]
    void SetupClone(ug_base* clone);
    /// The prototype this module was cloned from (itself when none). // [any thread]
    ug_base* CloneOf() const noexcept { return m_clone_of; }

    // Connecting

    /// Wires output `from` to input `to` (proxies followed, converters inserted, values handed over); false,
    /// with nothing wired, when wireFault refuses the pair. // [thread that builds the graph]
    bool connect(UPlug* from, UPlug* to);
    /// Why a wire may not run from `from` to `to`, or null when it may: both pins exist, the first is an
    /// output and the second an input. // [any thread]
    static const char* wireFault(const UPlug* from, const UPlug* to) noexcept;
    /// The same across oversampler boundaries. // [thread that builds the graph]
    void connect_oversampler_safe(UPlug* from, UPlug* to);
    /// Gives every unconnected input its described default. // [thread that builds the graph]
    void SetUnusedPlugs2();
    /// Wires a copy like the module it was copied from. // [thread that builds the graph]
    void CopyConnectorsFrom(ug_base* source, CUGLookupList& list);
    /// Passes input `inIndex` straight to output `outIndex`; true when every receiver took the buffer. // [thread that builds the graph]
    bool AddBypassRoute(int inIndex, int outIndex);
    /// Undoes AddBypassRoute: the output's receivers read the output again. // [thread that builds the graph]
    void ClearBypassRoutes(int inIndex, int outIndex);
    /// Lets every receiver of `pin` (and of bypassed modules further on) read `source`'s buffer. // [thread that builds the graph]
    bool AddBypassRoutePt2(UPlug* source, UPlug* pin);

    // Graph passes

    /// Sets or clears module flag 0x4. // [thread that builds the graph]
    void SetPolyphonic(bool polyphonic) noexcept;
    /// Sets or clears module flag 0x10. // [thread that builds the graph]
    void SetPPDownstreamFlag(bool marked) noexcept;
    /// Puts a voice mute and an adder where a voice signal leaves the polyphonic part. // [thread that builds the graph]
    void InsertVoiceAdders();
    /// Sets the bits here and upstream within the patch-control container; with 0x800000 parameter
    /// setters met on the way hand their connection to the secondary setter. // [thread that builds the graph]
    void FlagUpStream(uint32_t flag);
    /// Module flag 0x4000. // [any thread]
    bool isPolyLast() const noexcept { return (flags & 0x4000) != 0; }
    /// A feedback module: its description carries the flag 0x20000. // [any thread]
    bool isFeedbackModule() const noexcept;

    // Diagnostics and messages

    /// Gives the module and each of its clones a debug info. // [thread that builds the graph]
    void AttachDebugger();
    /// The description's name (or id, or class name), with "[handle]" when asked. // [any thread]
    std::wstring DebugModuleName(bool withHandle = false) const;
    /// The debug names of the enclosing containers and the module, joined by "/". // [any thread]
    std::wstring GetFullPath() const;
    /// Posts an "mbox" record: the debug name, " : " and the text. // [audio thread]
    void message(const std::wstring& text, int flags = 0);

    // Processing

    /// Copies the event's value into its pin's bound variable. // [audio thread]
    void UpdateInputVariable(MorvalentEvent* event) noexcept;
    /// Queues a value for one of this module's inputs. // [audio thread]
    void SetPinValue(int64_t time, int pinIndex, int datatype, const void* data, int size) noexcept;
    /// Sends an output's current value. // [audio thread]
    void SendPinsCurrentValue(int64_t time, UPlug* pin) noexcept;
    /// Sends every output flagged as set-but-unsent at the module's clock. // [audio thread]
    void SendPendingOutputChanges() noexcept;
    /// Goes to sleep when no event is pending. // [audio thread]
    void SleepMode() noexcept;
    /// Runs at least one more whole block before a static output may sleep. // [audio thread]
    void ResetStaticOutput() noexcept;
    /// Process function that sleeps. // [audio thread]
    void process_sleep(int bufferOffset, int sampleFrames) noexcept;
    /// Process function that does nothing. // [audio thread]
    void process_nothing(int bufferOffset, int sampleFrames) noexcept;
    /// Selects the process function (any member of a derived class of the right form). // [any thread]
    template <class T>
    void SetProcessFunction(void (T::*function)(int, int) noexcept) noexcept
    {
        process_function = static_cast<process_func_ptr>(function);
    }
    /// Folds the CPU counters into the CPU parent and the prototype's debug info, then clears them. // [audio thread]
    void SumCpu(float blocks) noexcept override;
    /// Counts, in the prototype's debug info when it has one, a state the module put back to rest
    /// because it had left its range (not finite, say). // [audio thread]
    void CountStateReset() noexcept;

    // Shared tables

    /// The master's shared float table of that name, rate, size and scope. // [thread that builds the graph]
    void CreateSharedLookup2(const std::wstring& name, ULookup*& table, int sampleRate, int size, bool create,
                             SharedLookupScope scope);
    /// The same for an integer table. // [thread that builds the graph]
    void CreateSharedLookup2(const std::wstring& name, ULookup_Integer*& table, int sampleRate, int size,
                             bool create, SharedLookupScope scope);
    /// Shared memory of at least `sizeBytes` bytes; 0 with `memory` set, or -1 without (also when the
    /// existing block is smaller than asked). `needsInitialise` is 1 for the first requester only. // [thread that builds the graph]
    int allocateSharedMemory(const wchar_t* name, void** memory, float sampleRate, int sizeBytes,
                             int& needsInitialise, int scope);
    /// The 8-point windowed-sinc interpolation table (33 rows of 8 weights), filled on first use. // [thread that builds the graph]
    float* GetInterpolationtable();

    // Access

    /// The module's description, or null. // [any thread]
    Module_Info* getModuleType() const noexcept { return moduleType; }
    /// The parent container, or null. // [any thread]
    ug_container* ParentContainer() const noexcept { return parent_container; }
    /// The outermost standard audio master, reached through enclosing oversamplers; null when there is none. // [any thread]
    MvAudioMaster* AudioMaster2() const noexcept;

    // Fields

    /// First, beside the event list and clock: the run-list walk prefetches the head of the object,
    /// and DoProcess reads nothing of ug_base past this.
    process_func_ptr process_function = &ug_base::process_nothing;
    int32_t pp_voice_num = -1;           ///< voice in a polyphonic container; -1 none, 0 shared
    int32_t latencySamples = 0;          ///< reported self latency
    int32_t static_output_count = 0;     ///< samples still to run before a static output may sleep
    int32_t delayCompensation = -1;      ///< cached latency arriving at the inputs; -1 not computed
    int32_t reportedLatency = -1;        ///< cached latency reported downstream; -1 not computed
    std::vector<UPlug*> plugs;           ///< owned; the index is the pin index
    ug_container* parent_container = nullptr;
    ug_container* patch_control_container = nullptr;
    ug_base* m_clone_of = this;
    ug_base* m_next_clone = nullptr;
    Module_Info* moduleType = nullptr;   ///< the module's description in the module database

    /// The shared interpolation table once made.
    static std::atomic<ULookup*> m_shared_interpolation_table;
    /// Nanoseconds of processing to a fraction of real time, for one report of CPU sums: sampleRate /
    /// (blockSize × 1e9 × blocks per CPU report). Set by the runtime before each first build.
    static inline double cpu_conversion_const = 0.0;
    /// The same for one block: sampleRate / (blockSize × 1e9).
    static inline double cpu_conversion_const2 = 0.0;

private:
    void SetupPlugFromElement(TiXmlElement* pinElement, std::vector<std::pair<int, std::string>>& defaults);
    void TieToPatchPin(TiXmlElement* pinElement, UPlug* pin);
    bool InsertConverter(UPlug*& from, UPlug* to);
    bool InsertAdderFor(UPlug* from, UPlug* to);
    void InsertLatencyAdjuster(UPlug* source, UPlug* input, int32_t latency);
    bool AdoptVoiceNumber(int voice) noexcept;
    int WithOwnLatency(int arriving);

protected:
    /// Handles every event due at the clock, as DoProcess does between its stretches. // [audio thread]
    void HandleDueEvents() noexcept;
};

/// Puts a "MV MIDICVRedirect" in front of the module's first MIDI input (and the input beside it). // [thread that builds the graph]
void CreateMidiRedirector(ug_base* module);
