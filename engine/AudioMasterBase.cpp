#include "engine/AudioMasterBase.h"

#include "engine/CpuClock.h"
#include "engine/DeferredRun.h"
#include "engine/UPlug.h"
#include "engine/UgDebugInfo.h"
#include "engine/ug_container.h"
#include "foundation/conversion.h"

#include <algorithm>
#include <atomic>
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

namespace
{
// Times given to a module that is not where its master's list says (none is expected): every
// master then looks at its whole list once.
std::atomic<uint32_t> strayMeasurements{0};
} // namespace

void AudioMasterBase::CpuFunc() noexcept
{
    if (const uint32_t strays = strayMeasurements.load(std::memory_order_relaxed); strays != straysSeen_)
    {
        straysSeen_ = strays;
        std::fill(measured_.begin(), measured_.end(), ~uint64_t{0});
    }
    // Only a marked slot can hold time: the walk marks the parents it charges and the debugged
    // modules it times, a fold the parent it adds to. The slots go in list order, each word read
    // again after each fold, so a parent later in the list is folded in this pass, as it always was.
    for (size_t w = 0; w < measured_.size(); ++w)
        while (const uint64_t bits = measured_[w])
        {
            measured_[w] = bits & (bits - 1);
            const size_t slot = w * 64 + static_cast<size_t>(__builtin_ctzll(bits));
            if (slot >= runList.size())
                continue;
            auto* module = reinterpret_cast<EventProcessor*>(runList[slot] & ~sleepBit);
            if (module->cpuSum != 0.0f || module->cpuPeak != 0.0f)
                module->SumCpu(static_cast<float>(blocksPerCpuReport));
        }
    for (ug_base* module : removedModules)
        module->SumCpu(static_cast<float>(blocksPerCpuReport));
    for (ug_base* parent : cpuParents)
        parent->OnCpuMeasure(static_cast<float>(blocksPerCpuReport));
    for (UgDebugInfo* debugger : debuggers)
        debugger->CpuToGui();
}

void AudioMasterBase::noteMeasured(EventProcessor* module) noexcept
{
    if (IMvAudioMaster* master = module->AudioMaster())
        master->noteCpuMeasurement(module);
    else if (module->runIndex >= 0)
        strayMeasurements.fetch_add(1, std::memory_order_relaxed);
}

void AudioMasterBase::noteCpuMeasurement(EventProcessor* module) noexcept
{
    if (module->runIndex < 0)
        return; // on no list: the CPU pass reaches it through the removed modules or the parents, if at all
    const auto slot = static_cast<size_t>(module->runIndex);
    if (slot < runList.size() && (runList[slot] & ~sleepBit) == reinterpret_cast<uintptr_t>(module))
        measured_[slot / 64] |= uint64_t{1} << (slot % 64);
    else
        strayMeasurements.fetch_add(1, std::memory_order_relaxed);
}

namespace
{
constexpr size_t prefetchDistance = 2;

EventProcessor* wordModule(uintptr_t word) noexcept
{
    return reinterpret_cast<EventProcessor*>(word & ~AudioMasterBase::sleepBit);
}
} // namespace

void AudioMasterBase::SortAll(std::vector<ug_base*>& removed)
{
    // A module's clones in the other voices take its place in the order, one after another: a wire
    // from a clone goes where the same wire from the module goes, so the order still runs every
    // module after what feeds it, and the clones can step together (see DeferredRun.h).
    for (uintptr_t word : runList)
    {
        EventProcessor* processor = wordModule(word);
        const ug_base* prototype = dynamic_cast<ug_base*>(processor);
        while (prototype && prototype->CloneOf() && prototype->CloneOf() != prototype)
            prototype = prototype->CloneOf();
        processor->runOrder = prototype ? prototype->sortOrder : processor->sortOrder;
    }
    auto keyOf = [](uintptr_t word) {
        EventProcessor* processor = wordModule(word);
        auto* module = dynamic_cast<ug_base*>(processor);
        const bool expanded = (processor->flags & UgFlags::EXPANDED_CONTAINER) != 0;
        return std::make_tuple(expanded, processor->runOrder, module ? module->pp_voice_num : -1, processor->sortOrder);
    };
    std::sort(runList.begin(), runList.end(), [&](uintptr_t a, uintptr_t b) { return keyOf(a) < keyOf(b); });
    for (size_t i = 0; i < runList.size(); ++i)
        wordModule(runList[i])->runIndex = static_cast<int32_t>(i);

    while (runList.size() > 1)
    {
        EventProcessor* last = wordModule(runList.back());
        if (!(last->flags & UgFlags::EXPANDED_CONTAINER))
            break;
        last->runIndex = -1;
        if (auto* module = dynamic_cast<ug_base*>(last))
            removed.push_back(module);
        runList.pop_back();
    }
    rebuildAwake();
}

void AudioMasterBase::reserveRunList(size_t count)
{
    runList.reserve(runList.size() + count);
    awake_.reserve((runList.capacity() + 63) / 64);
    measured_.reserve((runList.capacity() + 63) / 64);
}

void AudioMasterBase::suspendRunList() noexcept
{
    for (uintptr_t& word : runList)
        word |= sleepBit;
    std::fill(awake_.begin(), awake_.end(), uint64_t{0});
}

void AudioMasterBase::rebuildAwake()
{
    awake_.assign((runList.size() + 63) / 64, uint64_t{0});
    measured_.assign(awake_.size(), ~uint64_t{0});
    for (size_t i = 0; i < runList.size(); ++i)
        if (!(runList[i] & sleepBit))
            awake_[i / 64] |= uint64_t{1} << (i % 64);
}

void AudioMasterBase::markAwake(size_t slot, bool awake) noexcept
{
    const uint64_t bit = uint64_t{1} << (slot % 64);
    if (awake)
        awake_[slot / 64] |= bit;
    else
        awake_[slot / 64] &= ~bit;
}

// Only the walk calls it, once per sleeping stretch: inline, where a call would cost about as much.
[[gnu::always_inline]] inline size_t AudioMasterBase::nextAwake(size_t from, size_t end) const noexcept
{
    if (from >= end)
        return end;
    size_t word = from / 64;
    uint64_t bits = awake_[word] & (~uint64_t{0} << (from % 64));
    const size_t words = (end + 63) / 64;
    while (bits == 0)
    {
        if (++word >= words)
            return end;
        bits = awake_[word];
    }
    return std::min(end, word * 64 + static_cast<size_t>(__builtin_ctzll(bits)));
}

void AudioMasterBase::insertIntoRunList(EventProcessor* module, int64_t passedClock, int64_t clock)
{
    if (!module)
        return;
    if (module->runIndex < 0)
    {
        runList.push_back(reinterpret_cast<uintptr_t>(module));
        module->runIndex = static_cast<int32_t>(runList.size() - 1);
        module->runOrder = module->sortOrder; // at the end, apart from any clone
        if (awake_.size() * 64 < runList.size())
        {
            awake_.push_back(0);
            measured_.push_back(0);
        }
        markAwake(runList.size() - 1, true);
        const size_t slot = runList.size() - 1;
        measured_[slot / 64] |= uint64_t{1} << (slot % 64); // it may bring time from before
    }
    else if (static_cast<size_t>(module->runIndex) < runList.size())
    {
        runList[static_cast<size_t>(module->runIndex)] &= ~sleepBit;
        markAwake(static_cast<size_t>(module->runIndex), true);
    }
    const bool alreadyPassed = currentModule && module->runIndex < currentModule->runIndex;
    module->SetClockRescheduleEvents(alreadyPassed ? passedClock : clock);
    // A reader coming back may find its source's output put off while nobody read it.
    if (module->inputOwed)
        module->SettleOwedInputs();
}

void AudioMasterBase::suspendInRunList(EventProcessor* module) noexcept
{
    if (module && module->runIndex >= 0 && static_cast<size_t>(module->runIndex) < runList.size())
    {
        runList[static_cast<size_t>(module->runIndex)] |= sleepBit;
        markAwake(static_cast<size_t>(module->runIndex), false);
    }
}

template <class Process>
void AudioMasterBase::forEachAwakeModule(Process&& process) noexcept
{
    // The walk ends where the list ended when it began: a module appended meanwhile runs from
    // the next sub-block on, one woken after the current word still runs in this one.
    const size_t end = runList.size();
    deferred_run::Walk walk;
    const deferred_run::Entered entered(walk_, walk);
    for (size_t i = 0; i < end; ++i)
    {
        // The modules lie apart on the heap, and with many voices their objects are no longer in
        // the cache: the walk asks for the first lines of the one after next while this one runs
        // (not for a sleeping one, which it will pass over).
        if (i + prefetchDistance < end)
        {
            if (const uintptr_t ahead = runList[i + prefetchDistance]; !(ahead & sleepBit))
            {
                const char* object = reinterpret_cast<const char*>(wordModule(ahead));
                __builtin_prefetch(object);
                __builtin_prefetch(object + 64);
                __builtin_prefetch(object + 128);
            }
        }
        const uintptr_t word = runList[i];
        if (word & sleepBit)
        {
            // A lone sleeper is stepped over; a sleeping stretch is passed in one step, the loop's
            // increment landing on the next awake slot.
            if (i + 1 < end && (runList[i + 1] & sleepBit)) [[unlikely]]
                i = nextAwake(i + 2, end) - 1;
            continue;
        }
        EventProcessor* module = wordModule(word);
        if (walk.pending && module->runOrder != walk.runOrder)
            deferred_run::runPending(walk);
        currentModule = module;
        process(module);
    }
    deferred_run::runPending(walk);
}

void AudioMasterBase::processModules_editor(int start, int sampleFrames) noexcept
{
    // A module nobody debugs shows its time only in its CPU parent's sum, where its own sum would
    // be folded at the next report: a stretch of such modules with one parent is charged to it in
    // one reading. A debugged module is timed alone, for its own peak. The end of one stretch's
    // time is the start of the next. Nothing is charged before the first stretch starts, which
    // reads the clock itself, so the walk starts without a reading.
    int64_t previous = 0;
    EventProcessor* charged = nullptr; // where the time since `previous` goes; null: nowhere
    const auto noteCharged = [this](EventProcessor* module) noexcept {
        // A parent on no list (an expanded container) is reached by the CPU pass without a mark.
        if (module->runIndex < 0)
            return;
        const auto slot = static_cast<size_t>(module->runIndex);
        if (module->AudioMaster() == this && slot < runList.size() &&
            (runList[slot] & ~sleepBit) == reinterpret_cast<uintptr_t>(module))
            measured_[slot / 64] |= uint64_t{1} << (slot % 64);
        else
            noteMeasured(module);
    };
    const auto chargeUntil = [&](int64_t now) noexcept {
        if (charged)
        {
            charged->cpuSum += static_cast<float>(cpu_clock::toNanoseconds(now - previous));
            noteCharged(charged);
        }
        previous = now;
    };
    forEachAwakeModule([&](EventProcessor* module) noexcept {
        if (UgDebugInfo* debugger = module->debugInfo.get())
        {
            chargeUntil(cpu_clock::now());
            charged = nullptr;
            debugger->Process(start, sampleFrames);
            const int64_t now = cpu_clock::now();
            module->UpdateCpu(cpu_clock::toNanoseconds(now - previous));
            noteCharged(module);
            previous = now;
            return;
        }
        EventProcessor* parent = module->cpuParent;
        if (parent != charged)
        {
            chargeUntil(cpu_clock::now());
            charged = parent;
        }
        module->DoProcess(start, sampleFrames);
    });
    if (charged)
        chargeUntil(cpu_clock::now());
    if (hoverScope)
    {
        if (hoverScopeSource && hoverScopeSource->outputOwed)
            hoverScopeSource->SettleOwedOutput();
        hoverScope->process(start, sampleFrames);
    }
}

void AudioMasterBase::processModules_plugin(int start, int sampleFrames) noexcept
{
    forEachAwakeModule([&](EventProcessor* module) noexcept { module->DoProcess(start, sampleFrames); });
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
        if (module->outputOwed)
            module->SettleOwedOutput();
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
