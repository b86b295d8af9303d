#include "engine/UgDebugInfo.h"

#include "engine/IMvAudioMaster.h"
#include "engine/ug_base.h"

UgDebugInfo::UgDebugInfo(ug_base* debugged) : module(debugged)
{
    if (module->CloneOf() == module && module->AudioMaster())
        module->AudioMaster()->RegisterModuleDebugger(this);
}

void UgDebugInfo::Process(int bufferOffset, int sampleFrames) noexcept
{
    module->DoProcess(bufferOffset, sampleFrames);
}
