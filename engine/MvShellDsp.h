#pragma once

// The part of the engine's host that any host of an audio master shares: the
// runtime state word, the current audio master, the thread that builds its
// replacement, and what survives a rebuild (the preset state and the module
// latencies).

#include <atomic>
#include <memory>
#include <thread>
#include <unordered_map>

#include "engine/DspPatchXml.h"
#include "engine/IMvShellDsp.h"

class MvAudioMaster;

/// Runtime states.
enum eRuntimeState : int
{
    RuntimeSilent = 0,        ///< no engine output: silence
    RuntimeRebuilt = 1,       ///< a rebuilt engine is ready
    RuntimeRebuildFailed = 2, ///< a rebuild failed; stays so until the next run
    RuntimeRunning = 3,
    RuntimeFadedOut = 4,      ///< the engine has faded out
    RuntimeFinished = 5,      ///< finished: silence
};

class MvShellDsp : public IMvShellDsp
{
public:
    /// Sets the runtime state to "faded out". // [audio thread]
    void OnFadeOutComplete() override;
    /// Module handle to latency in samples; kept across rebuilds. // [thread that builds the graph, audio thread]
    std::unordered_map<int, int>& GetModuleLatencies() override { return moduleLatencies_; }
    /// Forgets the module latencies. // [GUI thread, between runs]
    void Clear() override;

    /// [any thread]
    eRuntimeState runtimeState() const { return static_cast<eRuntimeState>(runtimeState_.load()); }

protected:
    /// State 0, no engine. // [GUI thread]
    MvShellDsp();
    /// Deletes the audio master; the rebuild thread has been joined before. // [GUI thread]
    ~MvShellDsp();

    /// Joins the rebuild thread when there is one. // [audio thread, render-host thread]
    void joinRebuildThread();

    std::atomic<int> runtimeState_{RuntimeSilent};
    std::unique_ptr<MvAudioMaster> audioMaster_;
    std::thread rebuildThread_;
    dsp_patch::PresetStates presetState_;
    std::unordered_map<int, int> moduleLatencies_;
};
