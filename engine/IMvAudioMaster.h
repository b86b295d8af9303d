#pragma once

// What a module sees of its audio master: clocks, block size, the run list,
// handles, shared tables, the host and the reports. The standard master and the
// oversampler (for the modules inside it) implement it.

#include <cstdint>
#include <string>

#include "engine/SharedLookupScope.h"

class EventProcessor;
class dsp_msg_target;
class IMvShellDsp;
class ISpecialIoModule;
class LookupTable;
class UgDebugInfo;
class ug_base;
class ug_container;
class IPatchAutomator;
namespace deferred_run
{
struct Walk;
}

class IMvAudioMaster
{
public:
    /// Samples per second (inside an oversampler the raised rate). // [any thread]
    virtual float SampleRate() = 0;
    /// Samples per block. // [any thread]
    virtual int BlockSize() = 0;
    /// Samples processed since Open. // [audio thread]
    virtual int64_t SampleClock() = 0;
    /// SampleClock() - BlockStartClock(). // [audio thread]
    virtual int getBlockPosition() = 0;
    /// Clock at the end of the sub-block being processed. // [audio thread]
    virtual int64_t NextGlobalStartClock() = 0;
    /// Clock at the start of the current block. // [audio thread]
    virtual int64_t BlockStartClock() = 0;
    /// Most samples of latency the build may compensate; 0 none. // [thread that builds the graph]
    virtual int latencyCompensationMax() = 0;
    /// Whether modules may sleep while silent. // [any thread]
    virtual bool SilenceOptimisation() = 0;
    /// Whether a debug snapshot is due (deterministic processing). // [any thread]
    virtual bool isInCancellationMode() = 0;
    /// Puts a module on the run list (or clears its sleep bit) and sets its clock. // [audio thread]
    virtual void InsertBlockDev(EventProcessor* module) = 0;
    /// Sets the sleep bit of the module's run-list slot. // [audio thread]
    virtual void SuspendModule(EventProcessor* module) = 0;
    /// As InsertBlockDev for a sleeping module; nothing for an awake one. // [audio thread]
    virtual void Wake(EventProcessor* module) = 0;
    /// Registers a message target under a handle; the first one registered under a handle stays. // [thread that builds the graph]
    virtual void RegisterDspMsgHandle(dsp_msg_target* target, int handle) = 0;
    /// Removes a handle's entry. // [thread that builds the graph]
    virtual void UnRegisterDspMsgHandle(int handle) = 0;
    /// Registers the target under the next temporary handle (-20, -21, ...). // [thread that builds the graph]
    virtual void AssignTemporaryHandle(dsp_msg_target* target) = 0;
    /// The target registered under the handle, or null. // [any thread]
    virtual dsp_msg_target* HandleToObject(int handle) = 0;
    /// The host of the engine. // [any thread]
    virtual IMvShellDsp* getShell() = 0;
    /// The shared table of that name, rate and scope, created when asked for and missing; see SharedTables.h. // [thread that builds the graph]
    virtual void ugCreateSharedLookup(const std::wstring& name, LookupTable** table, int sampleRate, int size,
                                      bool integer, bool create, SharedLookupScope scope) = 0;
    /// Drains the GUI-to-engine queue into the master. // [audio thread]
    virtual void ServiceGuiQue() = 0;
    /// A container's patch automator announces itself. // [thread that builds the graph]
    virtual void RegisterPatchAutomator(IPatchAutomator* automator) = 0;
    /// A time of `container` in this master's clock (an oversampler converts to its outer time). // [audio thread]
    virtual int64_t CalculateOversampledTimestamp(ug_container* container, int64_t time) = 0;
    /// A call to the plug-in host; -1 in the editor. // [audio thread]
    virtual int CallVstHost(int opcode, int index, int value, void* pointer, float option) = 0;
    /// The audio output module has faded out. // [audio thread]
    virtual void onFadeOutComplete() = 0;
    /// Registers a module's debug info for CPU reports. // [thread that builds the graph]
    virtual void RegisterModuleDebugger(UgDebugInfo* debugger) = 0;
    /// Registers a module that collects the CPU time of others (oversamplers). // [audio thread]
    virtual void AddCpuParent(ug_base* module) = 0;
    /// Records a module's new latency; a change asks for a rebuild. // [any thread]
    virtual void SetModuleLatency(int handle, int latency) = 0;
    /// A sound-card, MIDI or plug-in I/O module announces itself; the host's answer. // [audio thread]
    virtual int RegisterIoModule(ISpecialIoModule* module) = 0;
    /// The walk over this master's run list that is running now, or null. // [audio thread]
    virtual deferred_run::Walk* currentWalk() noexcept { return nullptr; }
    /// Notes that a module of this master was given CPU time to fold at the next CPU pass. // [audio thread]
    virtual void noteCpuMeasurement(EventProcessor* /*module*/) noexcept {}

    virtual ~IMvAudioMaster() = default;
};
