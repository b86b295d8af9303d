#include "engine/AudioMasterBase.h"

#include "engine/UgDebugInfo.h"
#include "engine/ug_container.h"

AudioMasterBase::AudioMasterBase() = default;

AudioMasterBase::~AudioMasterBase() = default;

void AudioMasterBase::RegisterModuleDebugger(UgDebugInfo* debugger)
{
    debuggers.push_back(debugger);
}

void AudioMasterBase::AddCpuParent(ug_base* module)
{
    cpuParents.push_back(module);
}

void AudioMasterBase::CpuFunc() noexcept
{
    for (uintptr_t word : runList)
        reinterpret_cast<EventProcessor*>(word & ~sleepBit)->SumCpu(static_cast<float>(blocksPerCpuReport));
    for (ug_base* module : removedModules)
        module->SumCpu(static_cast<float>(blocksPerCpuReport));
    for (ug_base* parent : cpuParents)
        parent->OnCpuMeasure(static_cast<float>(blocksPerCpuReport));
    for (UgDebugInfo* debugger : debuggers)
        debugger->CpuToGui();
}
