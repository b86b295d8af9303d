#pragma once

// An audio master for stand-ins in tests: every call answers as a master with
// nothing to report would (no clock, no run list, no handles, no latency
// compensation, the time unchanged, no plug-in host). A stand-in says its own
// rate and block size and overrides only what its tests look at.

#include <cstdint>
#include <string>

#include "engine/IMvAudioMaster.h"

namespace engine_test
{

class AudioMasterStub : public IMvAudioMaster
{
public:
    int64_t SampleClock() override { return 0; }
    int getBlockPosition() override { return 0; }
    int64_t NextGlobalStartClock() override { return 0; }
    int64_t BlockStartClock() override { return 0; }
    int latencyCompensationMax() override { return 0; }
    bool SilenceOptimisation() override { return true; }
    bool isInCancellationMode() override { return false; }
    void InsertBlockDev(EventProcessor*) override {}
    void SuspendModule(EventProcessor*) override {}
    void Wake(EventProcessor*) override {}
    void RegisterDspMsgHandle(dsp_msg_target*, int) override {}
    void UnRegisterDspMsgHandle(int) override {}
    void AssignTemporaryHandle(dsp_msg_target*) override {}
    dsp_msg_target* HandleToObject(int) override { return nullptr; }
    IMvShellDsp* getShell() override { return nullptr; }
    void ugCreateSharedLookup(const std::wstring&, LookupTable**, int, int, bool, bool, SharedLookupScope) override {}
    void ServiceGuiQue() override {}
    void RegisterPatchAutomator(IPatchAutomator*) override {}
    int64_t CalculateOversampledTimestamp(ug_container*, int64_t time) override { return time; }
    int CallVstHost(int, int, int, void*, float) override { return -1; }
    void onFadeOutComplete() override {}
    void RegisterModuleDebugger(UgDebugInfo*) override {}
    void AddCpuParent(ug_base*) override {}
    void SetModuleLatency(int, int) override {}
    int RegisterIoModule(ISpecialIoModule*) override { return 0; }
};

} // namespace engine_test
