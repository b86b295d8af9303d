#include "engine/AudioMasterBase.h"

#include "engine/UPlug.h"
#include "engine/UgDebugInfo.h"
#include "engine/ug_container.h"
#include "foundation/conversion.h"

#include <algorithm>
#include <cstdio>
#include <vector>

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

void AudioMasterBase::CancellationFreeze3()
{
    debug_snapshot::Files files = debug_snapshot::openFiles();
    if (!files.data)
        return;
    const int32_t blockSize = BlockSize();
    std::fwrite(&blockSize, sizeof blockSize, 1, files.data);
    WriteCancellationData(blockSize, files);
    debug_snapshot::closeFiles(files);
}

void AudioMasterBase::WriteCancellationData(int blockSize, debug_snapshot::Files& files)
{
    const std::vector<float> silence(static_cast<size_t>(std::max(blockSize, 0)), 0.0f);
    auto put = [&](const auto& value) { std::fwrite(&value, sizeof value, 1, files.data); };

    for (uintptr_t word : runList)
    {
        auto* module = dynamic_cast<ug_base*>(reinterpret_cast<EventProcessor*>(word & ~sleepBit));
        if (!module)
            continue;
        // Inside an oversampler the master is a module: it writes what runs inside it.
        if (dynamic_cast<ug_container*>(module) && dynamic_cast<ug_base*>(module->AudioMaster()))
            continue;

        std::vector<const UPlug*> outputs;
        for (const UPlug* pin : module->plugs)
            if (pin && pin->Direction == DR_OUT && pin->DataType == DT_AUDIO)
                outputs.push_back(pin);
        if (!outputs.empty())
        {
            const uint64_t id = files.ids.of(module);
            if (files.index)
                std::fprintf(files.index, "%llu %d %d %s\n", static_cast<unsigned long long>(id), module->Handle(),
                             module->pp_voice_num, WStringToUtf8(module->DebugModuleName()).c_str());
            put(id);
            put(static_cast<int32_t>(module->Handle()));
            put(static_cast<int32_t>(module->pp_voice_num));
            put(static_cast<int32_t>(outputs.size()));
            for (const UPlug* output : outputs)
            {
                put(static_cast<int32_t>(output->connections.size()));
                for (const UPlug* destination : output->connections)
                    put(files.ids.of(destination ? destination->UG() : nullptr));
                const float* samples = output->GetSamplePtr() ? output->GetSamplePtr() : silence.data();
                std::fwrite(samples, sizeof(float), silence.size(), files.data);
            }
        }
        if (auto* inner = dynamic_cast<AudioMasterBase*>(module))
            inner->WriteCancellationData(blockSize, files);
    }
}
