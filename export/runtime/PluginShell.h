#pragma once

// The audio master's host inside an exported plug-in: the engine in its
// plug-in form (isEditor false), queues that nothing on a GUI side reads (the
// runtime shows no panel, so what the engine posts there is dropped each
// callback), and no restarts: the plug-in's patch never changes while it runs.

#include <string>
#include <unordered_map>

#include "engine/IMvShellDsp.h"
#include "foundation/message_queues.h"
#include "foundation/queued_users.h"

class MvAudioMaster;

namespace vorn_runtime
{

class PluginShell final : public IMvShellDsp
{
public:
    /// Queues of a size the engine's senders fit in. // [thread that creates the processor]
    PluginShell();
    ~PluginShell() = default;

    /// The master whose GUI-to-engine records are delivered (none are sent). // [thread that creates the processor]
    void setMaster(MvAudioMaster* master) { master_ = master; }

    vorn::hosting::IWriteableQue* MessageQueToGui() override { return &toGui_; }
    void ServiceDspRingBuffers() override;
    void ServiceDspWaiters2(int budget) override;
    void RequestQue(vorn::hosting::QueClient* client, bool immediate) override;
    void NeedTempo() override {}
    std::wstring ResolveFilename(const std::wstring& name, const std::wstring& extension) override;
    std::wstring getDefaultPath(const std::wstring& extension) override;
    void DoAsyncRestart() override {}
    void OnSaveStateDspStalled() override {}
    void OnFadeOutComplete() override {}
    void MvMessageBox(const std::wstring& text, const std::wstring& title, int flags) override;
    std::unordered_map<int, int>& GetModuleLatencies() override { return latencies_; }
    int RegisterIoModule(ISpecialIoModule*) override { return 0; }
    void onSetParameter(int, int, RawView, int) override {}
    void EnableIgnoreProgramChange() override {}
    bool isEditor() override { return false; }
    void SetCancellationMode() override {}
    void Clear() override { latencies_.clear(); }
    void DoImmediateRestart() override {}
    bool isProcessingComplete() override { return false; }

private:
    vorn::hosting::interThreadQue toGui_;
    vorn::hosting::interThreadQue toEngine_;
    vorn::hosting::QueuedUsers waiters_;
    std::unordered_map<int, int> latencies_;
    MvAudioMaster* master_ = nullptr;
};

} // namespace vorn_runtime
