#pragma once

// The top of the audio engine: one object per engine run. It builds the graph of
// DSP modules from the DSP patch, registers every module and parameter under its
// handle so that GUI messages reach them, owns the audio buffer memory of all
// audio output pins, runs the modules block by block, and is what every module
// sees as its audio master.

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/AudioMasterBase.h"
#include "engine/DawPreset.h"
#include "engine/DspPatchXml.h"
#include "engine/PayloadPool.h"
#include "engine/EventProcessor.h"
#include "engine/IMvShellDsp.h"
#include "engine/IPinBufferRegistry.h"
#include "foundation/message_queues.h"

class IDspPatchManager;
class ISpecialIoModuleAudioIn;
class ISpecialIoModuleAudioOut;
class TiXmlElement;
class TiXmlNode;
class UPlug;
struct my_VstTimeInfo;

/// The application's "LatencyCompensation" setting.
enum ElatencyContraintType : int32_t
{
    LatencyNone = 0,
    LatencyConstrained = 1, ///< at most 50 ms
    LatencyFull = 2,        ///< at most one second
};

class MvAudioMaster : public EventProcessor,
                      public vorn::hosting::interThreadQueUser,
                      public AudioMasterBase,
                      public IPinBufferRegistry
{
public:
    /// Master states.
    enum State : int32_t
    {
        Opening = 0,
        Running = 1,
        RestartRequested = 2,
        ShutdownRequested = 3,
        Done = 4,
    };
    /// Block size the engine prefers.
    static constexpr int optimumBlockSize = 96;

    /// A master for the driver's rate; registers itself under handle -4. // [GUI thread or rebuild thread]
    MvAudioMaster(float sampleRate, IMvShellDsp* shell, int32_t latencyConstraint);
    /// Deletes the graph and everything the master owns. // [thread that ends the run]
    ~MvAudioMaster() override;

    /// The outermost standard master above `master` (through oversamplers); null when there is none. // [any thread]
    static MvAudioMaster* outermostOf(IMvAudioMaster* master);
    /// The block size for a driver buffer: the even divider of the buffer closest to 96. // [any thread]
    static int CalcBlockSize(int bufferSize);

    // IMvAudioMaster

    float SampleRate() override { return sampleRate_; }
    int BlockSize() override { return blockSize_; }
    int64_t SampleClock() override { return masterSampleClock_; }
    int getBlockPosition() override { return static_cast<int>(masterSampleClock_ - blockStartClock_); }
    int64_t NextGlobalStartClock() override { return nextGlobalStartClock_; }
    int64_t BlockStartClock() override { return blockStartClock_; }
    int latencyCompensationMax() override { return latencyCompensationMax_; }
    bool SilenceOptimisation() override { return silenceOptimisation_; }
    /// Puts a module on the run list (or clears its sleep bit) and sets its clock. // [audio thread]
    void InsertBlockDev(EventProcessor* module) override;
    /// Sets the sleep bit of the module's run-list word. // [audio thread]
    void SuspendModule(EventProcessor* module) override;
    /// As InsertBlockDev for a sleeping module; nothing for an awake one. // [audio thread]
    void Wake(EventProcessor* module) override;
    using EventProcessor::Wake;
    /// Registers a target under a handle; the first one registered under a handle stays. // [thread that builds the graph]
    void RegisterDspMsgHandle(dsp_msg_target* target, int handle) override;
    /// Removes a handle's entry. // [thread that builds the graph]
    void UnRegisterDspMsgHandle(int handle) override;
    /// Registers the target under the next temporary handle (-20, -21, …). // [thread that builds the graph]
    void AssignTemporaryHandle(dsp_msg_target* target) override;
    /// The target registered under the handle, or null. // [any thread that owns the graph]
    dsp_msg_target* HandleToObject(int handle) override;
    IMvShellDsp* getShell() override { return shell_; }
    /// Shared lookup tables live in a process-wide list; see SharedTables. // [thread that builds the graph]
    void ugCreateSharedLookup(const std::wstring& name, LookupTable** table, int sampleRate, int size, bool integer,
                              bool create, SharedLookupScope scope) override;
    /// Drains the GUI-to-engine queue into this master. // [audio thread]
    void ServiceGuiQue() override;
    /// Appends to the patch automators and tells the shell a tempo is needed. // [thread that builds the graph]
    void RegisterPatchAutomator(IPatchAutomator* automator) override;
    /// The time unchanged: the standard master is the outermost clock. // [audio thread]
    int64_t CalculateOversampledTimestamp(ug_container* container, int64_t time) override;
    /// -1: no plug-in host in the editor. // [audio thread]
    int CallVstHost(int opcode, int index, int value, void* pointer, float option) override;
    /// The shell's OnFadeOutComplete. // [audio thread]
    void onFadeOutComplete() override;
    /// Records a latency in the shell's map (a new entry from the audio thread is held until
    /// takeNewLatencies); a change raises the latency-changed request. // [any thread]
    void SetModuleLatency(int handle, int latency) override;
    /// Moves the held latencies into the shell's map. // [thread that swaps the engine, while it is silent]
    void takeNewLatencies(std::unordered_map<int, int>& latencies);
    /// Keeps audio input and output modules, then asks the shell. // [audio thread]
    int RegisterIoModule(ISpecialIoModule* module) override;

    // IPinBufferRegistry

    /// An audio output gets a buffer slice of its own. // [thread that builds the graph]
    void RegisterPin(UPlug* pin) override;
    /// Removes every registration of the pin. // [thread that builds the graph]
    void UnRegisterPin(UPlug* pin) override;
    /// Adds the pin to the group of its value (+0 and -0 are one group, so are all NaNs). // [thread that builds the graph]
    void RegisterConstantPin(UPlug* pin, float value) override;
    /// The value of the group that holds the pin; 0 when none does. // [thread that builds the graph]
    float getConstantPinVal(UPlug* pin) override;
    /// The text is a voltage: its number / 10 as a float. // [thread that builds the graph]
    void RegisterConstantPin(UPlug* pin, const char* volts);
    /// Gives every constant group and every registered pin its buffer slice. // [render-host or audio thread, from Open]
    void AssignPinBuffers();
    /// The buffer memory (slices of the block size rounded up to 4 floats). // [any thread that owns the graph]
    const std::vector<float>& pinBufferMemory() const { return pinBuffers_; }

    // Graph build

    /// Builds the whole graph from a parsed DSP patch; a feedback loop leaves as a FeedbackTrace exception. // [thread that builds the graph]
    void BuildDspGraph(TiXmlNode* document, const dsp_patch::PresetStates& presets);
    /// The modules, then the wires of one container element. // [thread that builds the graph]
    void BuildModules(IMvAudioMaster* master, ug_container* container, ug_container* patchContainer,
                      TiXmlElement* element, ug_base* timedBy, const dsp_patch::PresetStates& presets);
    /// An oversampler around `nested`, its contents built with it as their master. // [thread that builds the graph]
    void BuildOversampler(IMvAudioMaster* master, ug_container* container, ug_container* nested, TiXmlElement* element,
                          ug_container* patchContainer, ug_container* patchContainerBelow, ug_base* timedBy,
                          bool ownParameters, int32_t factor, int32_t filterSetting,
                          const dsp_patch::PresetStates& presets);
    /// Plug-in input and output around the plug-in's top container (never in the editor). // [thread that builds the graph]
    void SetupVstIO();
    /// Re-applies pin defaults changed while the previous engine ran (key: handle << 32 | pin index). // [thread that builds the graph]
    void ApplyPinDefaultChanges(const PinDefaultChanges& changes);
    /// The patch's wires the build refused, a line each naming the wire and why (the first few); the
    /// runtimes print them. // [thread that owns the graph]
    const std::vector<std::string>& refusedWires() const { return refusedWires_; }
    /// Prints the refused wires on standard error, then a count of those not named. // [thread that owns the graph]
    void printRefusedWires() const;
    /// (container handle, preset text) of every container with a parameter set, in automator order. // [thread that owns a stopped engine]
    void getPresetsState(dsp_patch::PresetStates& states, bool engineState);
    /// Hands each text to the parameter set of the container its handle names. // [render-host or audio thread, before Open]
    void setPresetsState(const dsp_patch::PresetStates& states);
    /// A container that owns a parameter set finished its automation modules. // [thread that builds the graph]
    void notePresetContainer(ug_container* container);
    /// A module whose BypassRedundentModules runs at the end of the build. // [thread that builds the graph]
    void RegisterBypassableModule(ug_base* module);
    /// Lets every bypassable module and each of its clones take itself out; empties the list. // [thread that builds the graph]
    void CleanupBypassableModules();

    // Running

    /// Block size from the driver's buffer size, and the blocks per CPU report. // [GUI thread, before the build]
    void setBufferSize(int driverBufferSize);
    /// Prepares the built graph: buffers, modules open, run list sorted. // [render-host thread, or audio thread for a swapped-in engine]
    void Open();
    /// Closes every module. // [audio thread]
    void Close();
    /// One driver callback in the editor: the frames cut at the fixed block grid. // [audio thread]
    void DoProcess_editor(int frames, const float* const* inputs, float* const* outputs, int inputCount,
                          int outputCount) noexcept;
    /// One driver callback in the plug-in form: outputs zeroed without an output module, no timing. // [audio thread]
    void DoProcess_plugin(int frames, const float* const* inputs, float* const* outputs, int inputCount,
                          int outputCount) noexcept;
    /// Asks for a restart (only while running). // [any thread]
    void TriggerRestart();
    /// Asks for the end of the run (not when done). // [any thread]
    void TriggerShutdown();
    /// A module asks to end the run (editor only). // [audio thread]
    void end_run();
    /// Tempo and time signature from the host: a record without a valid tempo counts as 120 in 4/4;
    /// an invalid tempo or time signature is reported on standard error. // [render-host or audio thread]
    void UpdateTempo(my_VstTimeInfo* timeInfo);
    /// The run is over: state done. // [audio thread]
    void markDone() { state_ = Done; }
    /// The debug snapshot is written at the start of the next callback. // [any thread]
    void requestSnapshot() noexcept
    {
        snapshotRequest_ = true;
        interruptPending_ = true;
    }
    /// Tails are cleared at the next callback. // [any thread]
    void ClearDelaysUnsafe();
    /// A host's preset for the root parameter set, taken at the next callback (plug-in form only;
    /// the editor refuses it and false comes back). The master owns it from here. // [any thread]
    bool SetPresetUnsafe(std::unique_ptr<DawPreset> preset);
    /// Sets a host control of every automator's parameter set. // [audio thread]
    void SetHostControl(int hostControl, int32_t value);
    /// Whether Open ran and Close did not. // [any thread]
    bool isRunning() const { return running_.load(); }
    /// The master state. // [any thread]
    int32_t state() const { return state_.load(); }
    /// Switches the silence optimisation (host control "Processor/SilenceOptimisation"). // [thread that builds the graph]
    void setSilenceOptimisation(bool on) { silenceOptimisation_ = on; }

    // GUI messages

    /// Routes a GUI record to the target of its handle; false when none takes it. // [audio thread]
    bool onQueMessageReady(int32_t handle, int32_t id, vorn::hosting::my_input_stream& payload) override;
    /// The master's own messages: "EIPC", "hvsc". // [audio thread]
    void OnUiMsg(int32_t msgId, vorn::hosting::my_input_stream& payload) override;
    /// Delayed calls (event type 17) only. // [audio thread]
    void HandleEvent(MorvalentEvent* event) noexcept override;
    /// Posts "refr" to the application, which finishes the engine's thread once processing has
    /// completed; dropped when the queue is full. // [audio thread]
    void UpdateUI() noexcept;

    /// A hover-scope request: module handle, scope owner, pin index (-1 none).
    struct HoverScopeRequest
    {
        int32_t moduleHandle = -1;
        int32_t ownerHandle = -1;
        int32_t pinIndex = -1;
    };
    /// The last "hvsc" request. // [audio thread]
    const HoverScopeRequest& hoverScopeRequest() const { return hoverRequest_; }

    // Plug-in form accessors, forwarded to the I/O modules.

    /// Audio inputs of the input module; 0 without one. // [any thread]
    int getNumInputs();
    /// Whether the input module passes MIDI on. // [any thread]
    bool wantsMidi();
    /// Audio outputs of the output module; 0 without one. // [any thread]
    int getNumOutputs();
    /// Whether the output module sends MIDI. // [any thread]
    bool sendsMidi();
    /// The output module's MIDI of the last callback, or null. // [audio thread]
    void* getMidiOutputBuffer();
    /// The output module's overall plug-in latency; 0 without one. // [any thread]
    int getLatencySamples();
    /// Tells the input module an input is silent. // [audio thread]
    void setInputSilent(int input, bool silent) noexcept;
    /// The output module's silence bits; 0 without one. // [audio thread]
    uint64_t getSilenceFlags(int output, int count) noexcept;
    /// MPE mode of the input module, when there is one. // [thread that builds the graph, audio thread]
    void setMpeMode(int32_t mode);
    /// MIDI from the host at sample clock + delta, to the input module. // [audio thread]
    void MidiIn(int delta, const uint8_t* bytes, int size) noexcept;
    /// Host automation of the root parameter set's parameter at host index `parameter`, at sample
    /// clock + delta converted to the clock of that set's container (an oversampler's, when it
    /// holds the plug-in's top container). // [audio thread]
    void setParameterNormalizedDsp(int delta, int32_t parameter, float value, int32_t automationFlags) noexcept;
    /// The same for the parameter of handle `parameter`. // [audio thread]
    void setParameterNormalizedDaw(int delta, int32_t parameter, float value, int32_t automationFlags) noexcept;
    /// The shell's folder for "mid" files. // [any thread]
    std::wstring GetMidiPath();
    /// The shell's folder for "wav" files. // [any thread]
    std::wstring GetAudioPath();

    /// The parameter set of the plug-in's top container; none in the editor. // [any thread that owns the graph]
    IDspPatchManager* rootParameterSet() const { return rootParameterSet_; }
    /// The module that writes the driver's outputs, or null. // [any thread that owns the graph]
    ISpecialIoModuleAudioOut* audioOutputModule() const { return audioOut_; }
    /// The module that reads the driver's inputs, or null. // [any thread that owns the graph]
    ISpecialIoModuleAudioIn* audioInputModule() const { return audioIn_; }

private:
    void refuseWire(const dsp_patch::LineElement& line, const char* reason);
    void RunCallback(int frames, void (AudioMasterBase::*processModules)(int, int) noexcept) noexcept;
    void HandleInterrupt() noexcept;
    void PostProcess(int frames) noexcept;
    /// One callback's processing time into the "cput" history; every 16th posts it with the hovered value.
    void UpdateCpu(int64_t nanoseconds) noexcept;
    void SendHoveredValue() noexcept;
    /// Tells the GUI, once per engine, that a long value found no room in the payload pool. // [audio thread]
    void ReportRefusedPayloads() noexcept;
    void StartHoverScope(const HoverScopeRequest& request) noexcept;
    /// Sample clock + delta on the clock of the root parameter set's container. // [audio thread]
    int64_t rootParameterTime(int delta) noexcept;

    std::vector<std::string> refusedWires_;
    int32_t refusedWiresUnnamed_ = 0;
    /// The master whose run list the hover scope follows: this one or an oversampler inside it.
    AudioMasterBase* hoverScopeHolder_ = nullptr;
    int64_t masterSampleClock_ = 0;
    int64_t blockStartClock_ = 0;
    int64_t nextGlobalStartClock_ = 0;
    int64_t callbackStartClock_ = 0;
    int64_t nextCpuReportClock_ = 0;
    // Set from any thread, read once per callback; atomic so that no access is a data race.
    std::atomic<bool> interruptPending_{false};
    std::atomic<bool> fadeRequest_{false};
    std::atomic<bool> latencyChanged_{false};
    std::atomic<bool> snapshotRequest_{false};
    std::atomic<bool> clearDelaysRequest_{false};
    // Handed over by exchange: the audio thread takes the pending one and parks it in
    // appliedPreset_, which the next setter (or the destructor) frees off the audio thread.
    std::atomic<DawPreset*> pendingPreset_{nullptr};
    std::atomic<DawPreset*> appliedPreset_{nullptr};
    std::atomic<bool> running_{false};
    std::atomic<int32_t> state_{Done};
    IMvShellDsp* shell_;
    int blockSize_ = optimumBlockSize;
    float sampleRate_;
    std::map<int32_t, dsp_msg_target*> handles_;
    int32_t nextTemporaryHandle_ = -20;
    int32_t latencyCompensationMax_ = 0;
    IDspPatchManager* rootParameterSet_ = nullptr;
    std::vector<IPatchAutomator*> patchAutomators_;
    std::vector<ug_container*> presetContainers_;
    bool silenceOptimisation_ = true;
    std::vector<ug_base*> bypassableModules_;
    std::vector<float> pinBuffers_;
    std::unordered_map<uint32_t, std::vector<UPlug*>> constantGroups_; ///< key: the value's bit pattern
    std::vector<UPlug*> registeredPins_;
    ISpecialIoModuleAudioOut* audioOut_ = nullptr;
    ISpecialIoModuleAudioIn* audioIn_ = nullptr;
    uint16_t cpuHistory_[16] = {};
    int32_t cpuHistoryPosition_ = 0;
    int64_t reportedRefusals_ = payload_pool::refused();
    /// Latencies reported for modules the shell's map had no entry for. // [audio thread, then the swapping thread]
    std::array<std::pair<int, int>, 256> newLatencies_{};
    size_t newLatencyCount_ = 0;
    bool refusalReported_ = false;
    UPlug* hoveredPin_ = nullptr;
    int32_t clearTailsCounter_ = 1;
    int32_t watchdogCountdown_ = 0;
    HoverScopeRequest hoverRequest_;
};
