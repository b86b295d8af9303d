#pragma once

// A container that runs at a multiple of its parent's rate. In the parent's
// graph it is one module at the outer rate; to the modules inside it is their
// audio master, with its own clock, run list and sleep bits. Two boundary
// modules inside the container convert what crosses it; events change clocks
// here: inner time = time offset + outer time × F.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/AudioMasterBase.h"
#include "engine/IOversamplerRouting.h"
#include "engine/IPinBufferRegistry.h"
#include "engine/ug_base.h"

class IDspPatchManager;
class ug_oversampler_in;
class ug_oversampler_out;

class ug_oversampler : public ug_base,
                       public AudioMasterBase,
                       public IOversamplerRouting,
                       public IOversamplerInputLatency,
                       public IPinBufferRegistry
{
public:
    ug_oversampler();
    ~ug_oversampler() override;

    /// Mirrors the container's pins and makes the boundary modules; `mirrorFixedPins` gives the
    /// container's fixed pins outer pins too. // [thread that builds the graph]
    void Setup1(int oversamplingFactor, int filterSetting, bool mirrorFixedPins);
    /// The voice-clone form of Setup1: pairs this clone's pins with the copied boundary modules, found
    /// in the lookup list, as `prototype`'s are paired. // [thread that builds the graph]
    void Setup1b(int oversamplingFactor, int filterSetting, ug_oversampler* prototype, CUGLookupList& list);
    /// Rewires the container's boundary through the boundary modules, then finishes the container. // [thread that builds the graph]
    void Setup2(bool setUnusedPins);
    /// Gives the contained container a proxy of the outer parameter set when it has none (the container owns it). // [thread that builds the graph]
    void CreatePatchManagerProxy();
    /// The contained container (owned). // [thread that builds the graph]
    void setContainedContainer(ug_container* container);
    ug_container* containedContainer() const noexcept { return rootContainer_.get(); }

    /// Inner time of an outer time. // [audio thread]
    int64_t toInner(int64_t outerTime) const noexcept { return timeOffset + outerTime * factor; }
    /// Outer time of an inner time, rounding toward zero. // [audio thread]
    int64_t toOuter(int64_t innerTime) const noexcept { return (innerTime - timeOffset) / factor; }

    /// Sends an inner event on outer pin `pin` at its outer time. // [audio thread]
    void RelayOutGoingEvent(UPlug* pin, MorvalentEvent* event) noexcept;
    /// Sends a streaming state on an outer pin at the outer time of `innerTime`. // [audio thread]
    void RelayOutGoingState(int64_t innerTime, UPlug* pin, state_type state) noexcept;

    // ug_base
    ug_base* Create() override { return new ug_oversampler; }
    /// A clone for another voice with a copy of the contained container. // [thread that builds the graph]
    ug_base* Clone(CUGLookupList& list) override;
    void DoProcess(int bufferOffset, int sampleFrames) noexcept override;
    void HandleEvent(MorvalentEvent* event) noexcept override;
    void Wake() noexcept override;
    void Resume() noexcept override;
    void OnCpuMeasure(float blocks) noexcept override;
    int calcDelayCompensation() override;
    int calcReportedLatency() override;
    void Open() override;
    void Close() override;
    void SetPPVoiceNumber(int voice) override;
    void IterateContainersDepthFirst(std::function<void(ug_container*)>& function) override;
    void ReRoutePlugs() override;

    // IOversamplerRouting, IOversamplerInputLatency
    UPlug* routePatchCableOut(UPlug* pin) override;
    int inputStageLatency() override;

    // IMvAudioMaster, as the modules inside see it
    float SampleRate() override;
    int BlockSize() override;
    int64_t SampleClock() override { return innerClock; }
    int getBlockPosition() override;
    int64_t NextGlobalStartClock() override { return nextGlobalStartClock; }
    int64_t BlockStartClock() override { return blockStartClock; }
    int latencyCompensationMax() override;
    bool SilenceOptimisation() override;
    bool isInCancellationMode() override;
    void InsertBlockDev(EventProcessor* module) override;
    void SuspendModule(EventProcessor* module) override;
    void Wake(EventProcessor* module) override;
    void RegisterDspMsgHandle(dsp_msg_target* target, int handle) override;
    void UnRegisterDspMsgHandle(int handle) override;
    void AssignTemporaryHandle(dsp_msg_target* target) override;
    dsp_msg_target* HandleToObject(int handle) override;
    IMvShellDsp* getShell() override;
    void ugCreateSharedLookup(const std::wstring& name, LookupTable** table, int sampleRate, int size, bool integer,
                              bool create, SharedLookupScope scope) override;
    void ServiceGuiQue() override {}
    void RegisterPatchAutomator(IPatchAutomator* automator) override;
    int64_t CalculateOversampledTimestamp(ug_container* container, int64_t time) override;
    int CallVstHost(int opcode, int index, int value, void* pointer, float option) override;
    void onFadeOutComplete() override;
    void SetModuleLatency(int handle, int latency) override;
    /// I/O modules are not registered with the outer master; success is reported. // [audio thread]
    int RegisterIoModule(ISpecialIoModule*) override { return 1; }

    // IPinBufferRegistry: the outer master's
    void RegisterPin(UPlug* pin) override;
    void UnRegisterPin(UPlug* pin) override;
    void RegisterConstantPin(UPlug* pin, float value) override;
    float getConstantPinVal(UPlug* pin) override;

    using EventProcessor::AudioMaster;

    int32_t factor = 1;
    int32_t filterType = 7;
    int32_t fixedPins = 0;             ///< the container's own pins, before those of the patch
    int64_t innerClock = 0;            ///< inner samples since open
    int64_t blockStartClock = 0;
    int64_t nextGlobalStartClock = 0;
    int64_t subBlockEndClock = 0;
    int64_t timeOffset = 0;
    ug_oversampler_out* downsampler = nullptr;
    ug_oversampler_in* upsampler = nullptr;
    std::vector<UPlug*> proxyPins;     ///< by oversampler pin index: the boundary module's paired pin, or null
    int32_t innerPosition = 0;

private:
    IMvAudioMaster* outer() const noexcept { return audioMaster; }
    void mirrorPin(UPlug* containerPin, bool pairInside);
};

/// The container's effective oversampling factor and its filter setting, when the build must
/// make an oversampler of it; an oversampler nested in another is limited at the raised rate. // [thread that builds the graph]
int effectiveOversamplingFactor(int requested, IMvAudioMaster* buildingMaster, float containerRate);
