/*
 * Runs a debugged module's audio processing and, on request, reports its CPU figures to the GUI as
 * one binary record. The figures gather in cpuTotal and cpuPeak between reports; CpuToGui scales
 * them, adds one state byte per clone and queues the result.
 */
#include "engine/UgDebugInfo.h"

#include <cstring>

#include "engine/IMvAudioMaster.h"
#include "engine/IMvShellDsp.h"
#include "engine/MessageIds.h"
#include "engine/ug_base.h"
#include "foundation/lock_free_fifo.h"

UgDebugInfo::UgDebugInfo(ug_base* debugged) : module(debugged)
{
    if (module->CloneOf() == module && module->AudioMaster())
        module->AudioMaster()->RegisterModuleDebugger(this);
}

void UgDebugInfo::Process(int bufferOffset, int sampleFrames) noexcept
{
    module->DoProcess(bufferOffset, sampleFrames);
}

namespace
{
// Suspension wins over sleep: a module that is both reports 1, not 2. A null master fails the
// cast, so the module's own flags decide.
uint8_t cloneState(const ug_base* clone) noexcept
{
    constexpr uint8_t suspended = 1;
    constexpr uint8_t asleep = 2;
    constexpr uint8_t awake = 3;
    if (clone->flags & EventProcessor::SuspendedFlag)
        return suspended;
    // Inside an oversampler the master is the oversampler module, which may be suspended itself.
    if (const auto* oversampler = dynamic_cast<const ug_base*>(clone->AudioMaster());
        oversampler && (oversampler->flags & EventProcessor::SuspendedFlag))
        return suspended;
    return clone->sleeping ? asleep : awake;
}
} // namespace

void UgDebugInfo::CpuToGui() noexcept
{
    IMvAudioMaster* master = module->AudioMaster();
    IMvShellDsp* shell = master ? master->getShell() : nullptr;
    vorn::hosting::IWriteableQue* queue = shell ? shell->MessageQueToGui() : nullptr;

    struct
    {
        int32_t handle;
        int32_t id;
        int32_t length;
        float total;
        float peak;
        int32_t count;
        uint8_t states[maxReportedClones];
    } record{};
    int32_t count = 0;
    for (const ug_base* clone = module; clone && count < maxReportedClones; clone = clone->m_next_clone)
        record.states[count++] = cloneState(clone);
    record.handle = module->Handle();
    record.id = engine_messages::moduleCpu;
    // Counts the bytes after this field: 12 for total, peak and count plus one per state, so a
    // chain of three gives 15 and the unused tail of states is not sent.
    record.length = count + 12;
    record.total = static_cast<float>(cpuTotal * ug_base::cpu_conversion_const);
    record.peak = static_cast<float>(cpuPeak * ug_base::cpu_conversion_const2);
    record.count = count;

    const int32_t size = engine_messages::headerLength + record.length;
    if (queue && queue->freeSpace() >= size)
    {
        queue->pushString(size, &record);
        queue->Send();
    }
    // Cleared even when the queue had no room, so a dropped record does not swell the next one.
    cpuTotal = 0.0f;
    cpuPeak = 0.0f;
}
