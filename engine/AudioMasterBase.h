#pragma once

// The part of an audio master that the standard master and the oversampler
// share: the run list, the root container that owns every module, the current
// module, the debuggers and CPU parents, and the snapshot time.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/DebugSnapshot.h"
#include "engine/DeferredRun.h"
#include "engine/HoverScopeAudioCollector.h"
#include "engine/IMvAudioMaster.h"

class EventProcessor;
class UgDebugInfo;
class ug_base;
class ug_container;

class AudioMasterBase : public IMvAudioMaster
{
public:
    /// The run list: one word per module, an EventProcessor pointer whose lowest bit is the sleep bit.
    using ModuleContainer = std::vector<uintptr_t>;
    static constexpr uintptr_t sleepBit = 1;

    AudioMasterBase();
    /// Deletes the root container and with it every module. // [thread that destroys the engine]
    ~AudioMasterBase() override;

    /// True while a debug snapshot is due. // [any thread]
    bool isInCancellationMode() override { return snapshotTime >= 0; }
    /// Keeps a module's debug info for CPU reports. // [thread that builds the graph]
    void RegisterModuleDebugger(UgDebugInfo* debugger) override;
    /// Appends a module that collects the CPU time of others. // [render-host or audio thread]
    void AddCpuParent(ug_base* module) override;
    /// The walk over the run list that is running now, or null. // [audio thread]
    deferred_run::Walk* currentWalk() noexcept override { return walk_; }
    /// Marks the module's slot for the next CPU pass. // [audio thread]
    void noteCpuMeasurement(EventProcessor* module) noexcept override;
    /// Has the module's master mark it for its next CPU pass. // [audio thread]
    static void noteMeasured(EventProcessor* module) noexcept;

    /// The periodic CPU pass: every module folds its time into its figures, CPU parents
    /// collect, debuggers report. // [audio thread]
    void CpuFunc() noexcept;

    /// Writes the debug snapshot of this master's graph into the user's document folder; nothing
    /// when its files cannot be made. // [audio thread, between two blocks]
    void CancellationFreeze3();
    /// The records of every module of the run list with audio outputs, then the run lists of the
    /// oversamplers on it. // [audio thread, between two blocks]
    void WriteCancellationData(int blockSize, debug_snapshot::Files& files);

    // The run list

    /// Sorts by expanded-container flag, sort order and voice, numbers the slots, and moves the
    /// expanded containers at its end into `removed`. // [render-host thread, or audio thread for a swapped-in engine]
    void SortAll(std::vector<ug_base*>& removed);
    /// Makes room for `count` more modules on the run list. // [render-host thread, before the modules open]
    void reserveRunList(size_t count);
    /// Appends a module not on the list, else clears its sleep bit; its clock becomes `passedClock`
    /// when the walk has already passed its slot, else `clock`. // [audio thread]
    void insertIntoRunList(EventProcessor* module, int64_t passedClock, int64_t clock);
    /// Sets the sleep bit of the module's slot. // [audio thread]
    void suspendInRunList(EventProcessor* module) noexcept;
    /// Sets the sleep bit of every slot. // [render-host thread, before the modules open]
    void suspendRunList() noexcept;
    /// Every awake module of the run list, each timed (one clock read per module), then the hover scope. // [audio thread]
    void processModules_editor(int start, int sampleFrames) noexcept;
    /// Every awake module of the run list, untimed. // [audio thread]
    void processModules_plugin(int start, int sampleFrames) noexcept;

    /// The outermost container, or null before the build. // [any thread]
    ug_container* rootContainer() const { return rootContainer_.get(); }

    ModuleContainer runList;                ///< modules in processing order
    std::vector<ug_base*> removedModules;   ///< taken off the run list by the sort (expanded containers)
    EventProcessor* currentModule = nullptr; ///< the module being processed; null between sub-blocks
    std::vector<UgDebugInfo*> debuggers;
    std::vector<ug_base*> cpuParents;
    int32_t blocksPerCpuReport = 1;
    int64_t snapshotTime = -1;              ///< sample count of the debug snapshot; -1 none
    std::optional<HoverScopeAudioCollector> hoverScope; ///< held in place: "hvsc" arrives on the audio thread
    EventProcessor* hoverScopeSource = nullptr;          ///< the module whose output the hover scope reads

protected:
    /// Calls `process` with each awake module of the run list in order, as the current module. // [audio thread]
    template <class Process>
    void forEachAwakeModule(Process&& process) noexcept;

    std::unique_ptr<ug_container> rootContainer_;

private:
    /// The first awake slot from `from` on, or `end` when none is before it. // [audio thread]
    size_t nextAwake(size_t from, size_t end) const noexcept;
    void markAwake(size_t slot, bool awake) noexcept;
    void rebuildAwake();

    // One bit per run-list slot, set while its module is awake: a walk over a list that sleeps
    // mostly (every voice suspended) skips 64 sleeping slots per word.
    std::vector<uint64_t> awake_;
    // One bit per slot whose module may hold CPU time to fold: the CPU pass looks at these alone,
    // not at every module of a list that mostly sleeps. Set for every slot after a sort.
    std::vector<uint64_t> measured_;
    uint32_t straysSeen_ = 0;
    deferred_run::Walk* walk_ = nullptr; ///< the running walk, on the walking thread's stack
};
