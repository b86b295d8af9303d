#pragma once

// A host for an audio master in tests: real queues in both directions, the
// module latency and pin-default maps, and counters of what the engine asked.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/IMvShellDsp.h"
#include "foundation/message_queues.h"

class MvAudioMaster;

namespace engine_test
{

/// One record the engine sent to the GUI.
struct CapturedRecord
{
    int32_t handle = 0;
    int32_t id = 0;
    std::vector<uint8_t> payload;
};

class StandInShell : public IMvShellDsp
{
public:
    /// Queues of `queueBytes` each; the times of up to `serviceRecords` ring services are kept. [test thread]
    explicit StandInShell(int32_t queueBytes = 1 << 16, size_t serviceRecords = 1 << 16);

    /// The master that ServiceDspRingBuffers delivers to. [test thread]
    void setMaster(MvAudioMaster* master) { master_ = master; }
    /// Editor (default) or plug-in form. [test thread]
    void setEditor(bool editor) { editor_ = editor; }
    /// As under a real-time driver: modules do their file work on the file worker. [test thread]
    void setRealTime(bool realTime) { realTime_ = realTime; }
    /// Writes one GUI-to-engine record; false when the queue lacks room. [test thread]
    bool sendToEngine(int32_t handle, int32_t id, const std::vector<uint8_t>& payload);
    /// Takes every record the engine has sent so far. [test thread]
    std::vector<CapturedRecord> takeGuiRecords();

    // IMvShellDsp
    vorn::hosting::IWriteableQue* MessageQueToGui() override { return &toGui_; }
    void ServiceDspRingBuffers() override;
    void ServiceDspWaiters2(int budget) override;
    void RequestQue(vorn::hosting::QueClient* client, bool immediate) override;
    void NeedTempo() override { ++needTempoCalls; }
    std::wstring ResolveFilename(const std::wstring& name, const std::wstring& extension) override;
    std::wstring getDefaultPath(const std::wstring& extension) override;
    void DoAsyncRestart() override { ++restartRequests; }
    void OnSaveStateDspStalled() override {}
    void OnFadeOutComplete() override { ++fadeOutsCompleted; }
    void MvMessageBox(const std::wstring& text, const std::wstring& title, int flags) override;
    std::unordered_map<int, int>& GetModuleLatencies() override { return latencies; }
    PinDefaultChanges* getExtraPinDefaultChanges() override { return &pinDefaultChanges; }
    int RegisterIoModule(ISpecialIoModule* module) override;
    void onSetParameter(int handle, int field, RawView value, int voice) override;
    void EnableIgnoreProgramChange() override { ++ignoreProgramChangeCalls; }
    bool isEditor() override { return editor_; }
    bool isRealTime() override { return realTime_; }
    void SetCancellationMode() override { cancellationMode = true; }
    void Clear() override { latencies.clear(); }
    void DoImmediateRestart() override { ++restartRequests; }
    bool isProcessingComplete() override { return false; }

    std::unordered_map<int, int> latencies;
    PinDefaultChanges pinDefaultChanges;
    std::vector<ISpecialIoModule*> ioModules;
    std::vector<std::wstring> messageBoxes;
    std::vector<int64_t> serviceTimes; ///< the master's sample clock at each ring service
    int needTempoCalls = 0;
    int restartRequests = 0;
    int fadeOutsCompleted = 0;
    int ignoreProgramChangeCalls = 0;
    bool cancellationMode = false;

private:
    vorn::hosting::interThreadQue toGui_;
    vorn::hosting::interThreadQue toEngine_;
    vorn::hosting::QueuedUsers waiters_;
    MvAudioMaster* master_ = nullptr;
    bool editor_ = true;
    bool realTime_ = false;
};

} // namespace engine_test
