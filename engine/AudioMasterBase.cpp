#include "engine/AudioMasterBase.h"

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
