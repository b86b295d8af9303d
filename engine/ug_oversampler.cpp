/*
 * Runs a container of modules at a multiple of the outer sample rate while the outer graph sees
 * one module. Setup1 mirrors the container's pins and puts two boundary modules inside, Setup2
 * then moves the cables onto them, and Clone repeats the pairing for another voice through
 * Setup1b. At run time DoProcess passes pin events inward in inner time, then runs the inner
 * modules piece by piece. The table proxyPins, indexed by outer pin, links building and running,
 * and timeOffset links the two clocks. Requests about handles, lookups, the shell or pin buffers
 * go on to the outer master.
 */
#include "engine/ug_oversampler.h"

#include <algorithm>

#include "engine/CUGLookupList.h"
#include "engine/DspPatchManagerProxy.h"
#include "engine/IMvShellDsp.h"
#include "engine/OversamplingFilters.h"
#include "engine/UgDebugInfo.h"
#include "engine/ug_container.h"
#include "engine/ug_oversampler_io.h"

namespace
{
/// Room for inner modules that join the run list after Open, so that joining does not allocate.
constexpr size_t runListReserve = 64;

} // namespace

// Gives 0 for a request below 1. If the building master already runs at exactly the container's
// rate, the limit is worked out from that rate; with another rate or a null master the request is
// just capped at oversampling::maxFactor.
int effectiveOversamplingFactor(int requested, IMvAudioMaster* buildingMaster, float containerRate)
{
    if (requested < 1)
        return 0;
    if (buildingMaster && buildingMaster->SampleRate() == containerRate)
        return oversampling::calcOversampleFactor(requested, static_cast<int>(containerRate), true);
    return std::min(requested, oversampling::maxFactor);
}

ug_oversampler::ug_oversampler()
{
    // The work is in the DoProcess override, which does not use the process function.
    SetProcessFunction(&ug_base::process_nothing);
}

ug_oversampler::~ug_oversampler()
{
    // The inner modules reach this object as their master while they go.
    rootContainer_.reset();
}

void ug_oversampler::setContainedContainer(ug_container* container)
{
    // Takes ownership and releases a container held before, so pointers to the old one must no
    // longer be in use.
    rootContainer_.reset(container);
}

// ---------------------------------------------------------------------------
// Build

void ug_oversampler::Setup1(int oversamplingFactor, int filterSetting, bool mirrorFixedPins)
{
    // The factor is a divisor in toOuter and DoProcess, so it is kept at 1 or more.
    factor = std::max(oversamplingFactor, 1);
    filterType = filterSetting;
    ug_container* container = containedContainer();
    if (!container)
        return;
    container->audioMaster = this;

    // The container's debugger reports from here, in the outer graph.
    if (container->debugInfo)
    {
        // The raw pointer is kept because the move below empties the container's owner, while the
        // outer master still has to be given the same object.
        UgDebugInfo* moved = container->debugInfo.get();
        debuggers.erase(std::remove(debuggers.begin(), debuggers.end(), moved), debuggers.end());
        debugInfo = std::move(container->debugInfo);
        debugInfo->module = this;
        if (outer())
            outer()->RegisterModuleDebugger(moved);
    }

    downsampler = new ug_oversampler_out;
    upsampler = new ug_oversampler_in;
    for (ug_oversampler_io* boundary : {static_cast<ug_oversampler_io*>(downsampler),
                                        static_cast<ug_oversampler_io*>(upsampler)})
    {
        // Handles come from the outer master, so the boundary modules share one numbering with the
        // outer graph.
        if (outer())
            outer()->AssignTemporaryHandle(boundary);
        boundary->owner = this;
        boundary->factor = factor;
        boundary->audioMaster = this;
        boundary->patch_control_container = container->patch_control_container;
        boundary->cpuParent = container;
        container->AddUG(boundary);
    }
    // Counted in inner samples, hence the factor. It has to be set before the next line, because
    // the down-sampler's design takes it as an input.
    upsampler->latencySamples = oversampling::upsamplerDelay * factor;
    downsampler->calcLatency(filterType, factor, upsampler->latencySamples);

    // With 5 container pins and fixedPins 2, pins 2 to 4 get an outer pin and a boundary pair.
    // Pins 0 and 1 get an outer pin without a pair if mirrorFixedPins is true, and nothing if it
    // is false.
    const size_t fixed = std::min(static_cast<size_t>(std::max(fixedPins, 0)), container->plugs.size());
    const std::vector<UPlug*> pins = container->plugs;
    for (size_t i = 0; i < pins.size(); ++i)
    {
        if (i < fixed && !mirrorFixedPins)
            continue;
        mirrorPin(pins[i], i >= fixed);
    }
    SetupDynamicPlugs();
    upsampler->SetupDynamicPlugs();
    downsampler->SetupDynamicPlugs();
}

// Makes the outer pin for one container pin and records it as that pin's proxy, which is how
// Setup2 finds the two together again. A container output is paired on the down-sampler, an input
// on the up-sampler.
void ug_oversampler::mirrorPin(UPlug* containerPin, bool pairInside)
{
    auto* outerPin = new UPlug(this, containerPin);
    AddPlug(outerPin);
    outerPin->CreateBuffer();
    containerPin->SetProxy(outerPin);
    UPlug* inner = nullptr;
    if (pairInside)
    {
        if (containerPin->Direction == DR_OUT)
        {
            inner = downsampler->AddProxyPlug(outerPin);
        }
        else
        {
            outerPin->flags |= PF::PP_ACTIVE;
            inner = upsampler->AddProxyPlug(outerPin);
        }
    }
    // Pushed even when null, so that an index into proxyPins stays the index of the outer pin.
    proxyPins.push_back(inner);
}

// Needs the pairs and proxies made by Setup1. For each paired outer pin it cuts the tie between
// the container pin and its counterpart inside, then moves the counterpart's cables to the
// boundary pin. For inputs it also moves the cables from the outer graph to the outer pin.
void ug_oversampler::Setup2(bool setUnusedPins)
{
    ug_container* container = containedContainer();
    if (!container)
        return;
    for (size_t index = 0; index < plugs.size() && index < proxyPins.size(); ++index)
    {
        UPlug* inner = proxyPins[index];
        if (!inner)
            continue;
        // The container pin this oversampler pin stands for.
        UPlug* containerPin = nullptr;
        // Found by proxy and not by index, since the two can differ: with 2 fixed pins left
        // unmirrored, outer pin 0 stands for container pin 2.
        for (UPlug* pin : container->plugs)
            if (pin->GetProxy() == plugs[index])
                containerPin = pin;
        if (!containerPin)
            continue;
        UPlug* counterpart = containerPin->GetTiedTo();
        if (counterpart)
        {
            counterpart->tiedTo = nullptr;
            containerPin->tiedTo = nullptr;
        }

        if (containerPin->Direction == DR_OUT)
        {
            // An output that nothing inside feeds has no cable to move, so the boundary pin gets a
            // default instead.
            if (!counterpart || counterpart->connections.empty())
            {
                inner->SetDefault("");
                continue;
            }
            // The loops walk a copy, so that DisConnect may change the pin's own list meanwhile.
            const std::vector<UPlug*> sources = counterpart->connections;
            for (UPlug* source : sources)
                source->DisConnect(counterpart);
            counterpart->connections.clear();
            for (UPlug* source : sources)
                connect(source, inner);
            continue;
        }

        if (counterpart)
        {
            const std::vector<UPlug*> destinations = counterpart->connections;
            for (UPlug* destination : destinations)
                destination->DisConnect(counterpart);
            counterpart->connections.clear();
            for (UPlug* destination : destinations)
                connect(inner, destination);
        }
        const std::vector<UPlug*> outerSources = containerPin->connections;
        for (UPlug* source : outerSources)
            source->DisConnect(containerPin);
        containerPin->connections.clear();
        for (UPlug* source : outerSources)
            connect(source, plugs[index]);
    }
    // Comes after the rewiring, so that the container is finished with its final cables.
    container->PostBuildStuff(setUnusedPins);
}


// Copies the contained container with a lookup list of its own, merges that list into the
// caller's, and lets Setup1b find the copied boundary modules there. The copy is finished with
// PostBuildStuff here, because Setup2, which does so for the prototype, is not run on a clone.
ug_base* ug_oversampler::Clone(CUGLookupList& list)
{
    auto* clone = new ug_oversampler;
    SetupClone(clone);
    if (ug_container* source = containedContainer())
    {
        CUGLookupList copies;
        auto* copy = dynamic_cast<ug_container*>(source->Copy(clone, copies));
        if (copy)
        {
            copy->parent_container = nullptr;
            copy->CopyContentConnectorsFrom(source, copies);
            clone->setContainedContainer(copy);
        }
        // Must precede Setup1b, which looks the copied boundary modules up in this list.
        list.AddAll(copies);
    }
    clone->Setup1b(factor, filterType, this, list);
    clone->CreatePatchManagerProxy();
    if (ug_container* copy = clone->containedContainer())
        copy->PostBuildStuff(false);
    return clone;
}

// Expects the clone to have its pins and the list to hold the copied boundary modules. It makes no
// pins or cables; it only points the existing copies at this object and at its outer pins.
void ug_oversampler::Setup1b(int oversamplingFactor, int filterSetting, ug_oversampler* prototype,
                             CUGLookupList& list)
{
    factor = std::max(oversamplingFactor, 1);
    filterType = filterSetting;
    fixedPins = prototype->fixedPins;
    upsampler = prototype->upsampler ? dynamic_cast<ug_oversampler_in*>(list.Lookup2(prototype->upsampler)) : nullptr;
    downsampler =
        prototype->downsampler ? dynamic_cast<ug_oversampler_out*>(list.Lookup2(prototype->downsampler)) : nullptr;
    // Without both copies the clone stays silent rather than share the prototype's.
    if (upsampler == prototype->upsampler || downsampler == prototype->downsampler)
    {
        upsampler = nullptr;
        downsampler = nullptr;
    }
    if (!upsampler || !downsampler)
        return;
    for (ug_oversampler_io* boundary : {static_cast<ug_oversampler_io*>(upsampler),
                                        static_cast<ug_oversampler_io*>(downsampler)})
    {
        boundary->owner = this;
        boundary->factor = factor;
        // GetProxyPlug below appends the clone's outer pins, so entries from before would shift
        // them against the boundary's own pins.
        boundary->outerPins.clear();
    }
    proxyPins.assign(plugs.size(), nullptr);
    for (size_t i = 0; i < plugs.size() && i < prototype->proxyPins.size(); ++i)
    {
        UPlug* paired = prototype->proxyPins[i];
        if (!paired)
            continue;
        // The prototype's pair tells which boundary module owns the pin; the copy's pin has the
        // same index there. Going through the outer pins in ascending order refills each outerPins
        // list in the order in which it was first built.
        ug_oversampler_io* boundary = paired->UG() == prototype->upsampler ? static_cast<ug_oversampler_io*>(upsampler)
                                                                            : downsampler;
        proxyPins[i] = boundary->GetProxyPlug(paired->getPlugIndex(), plugs[i]);
    }
}

void ug_oversampler::CreatePatchManagerProxy()
{
    ug_container* container = containedContainer();
    if (container && !container->has_own_patch_manager())
        container->setPatchManager(new DspPatchManagerProxy(parent_container, this));
}

// Carries a patch cable across the rate change: makes an outer pin of the same direction, pairs it
// on the boundary module for that direction, and connects the inner pin to the pair. Returns null
// when the boundary modules are absent, so callers must check.
UPlug* ug_oversampler::routePatchCableOut(UPlug* pin)
{
    if (!pin || !upsampler || !downsampler)
        return nullptr;
    auto* outerPin = new UPlug(this, pin->Direction, pin->DataType);
    // This flag is kept because the boundary modules choose their filter kernel by it.
    outerPin->flags = pin->flags & PF::CONTROL_VOLTAGE;
    AddPlug(outerPin);
    outerPin->CreateBuffer();
    // Pads so that the pair lands at the new pin's index: if there are now 6 pins and 4 entries,
    // the table grows to 5 and the pair becomes entry 5.
    proxyPins.resize(plugs.size() - 1, nullptr);
    if (pin->Direction == DR_OUT)
    {
        UPlug* pair = downsampler->AddProxyPlug(outerPin);
        proxyPins.push_back(pair);
        connect(pin, pair);
    }
    else
    {
        UPlug* pair = upsampler->AddProxyPlug(outerPin);
        proxyPins.push_back(pair);
        connect(pair, pin);
    }
    return outerPin;
}

int ug_oversampler::inputStageLatency()
{
    // In the inner clock: what the modules inside compare it with.
    return upsampler ? upsampler->latencySamples : 0;
}

void ug_oversampler::ReRoutePlugs()
{
    if (!(flags & UgFlags::PARAMETER_WATCHER) || !parent_container)
        return;
    auto* pin = new UPlug(this, DR_IN, DT_MIDI);
    AddPlug(pin);
    pin->CreateBuffer();
    // The null entry means that DoProcess frees events arriving on this pin instead of passing
    // them inside.
    proxyPins.resize(plugs.size(), nullptr);
    parent_container->RouteDummyPinToPatchAutomator(pin);
}

void ug_oversampler::IterateContainersDepthFirst(std::function<void(ug_container*)>& function)
{
    if (ug_container* container = containedContainer())
        container->IterateContainersDepthFirst(function);
}

void ug_oversampler::SetPPVoiceNumber(int voice)
{
    ug_base::SetPPVoiceNumber(voice);
    if (ug_container* container = containedContainer())
        container->SetPPVoiceNumber(voice);
}

// Computed once; a value of 0 or more is the stored result. The base gives the delay arriving in
// outer samples, the down-sampler gives the delay inside in inner samples, so the latter is
// divided by the factor, dropping the remainder: 100 inner samples at factor 8 add 12.
int ug_oversampler::calcDelayCompensation()
{
    if (delayCompensation >= 0)
        return delayCompensation;
    const int arriving = ug_base::calcDelayCompensation();
    if (ug_container* container = containedContainer())
        container->calcDelayCompensation();
    const int inside = downsampler ? downsampler->calcDelayCompensation() : 0;
    delayCompensation = arriving + inside / std::max(factor, 1);
    return delayCompensation;
}

int ug_oversampler::calcReportedLatency()
{
    if (reportedLatency >= 0)
        return reportedLatency;
    const int arriving = ug_base::calcReportedLatency();
    const int inside = downsampler ? downsampler->calcReportedLatency() : 0;
    // Rounds to the nearest outer sample, unlike the division in calcDelayCompensation: 100 inner
    // samples at factor 8 give (100 + 4) / 8 = 13.
    reportedLatency = arriving + (inside + factor / 2) / std::max(factor, 1);
    return reportedLatency;
}

// ---------------------------------------------------------------------------
// Running

void ug_oversampler::Open()
{
    IMvAudioMaster* outerMaster = outer();
    if (outerMaster)
        outerMaster->AddCpuParent(this);
    if (auto* outerBase = dynamic_cast<AudioMasterBase*>(outerMaster))
        blocksPerCpuReport = outerBase->blocksPerCpuReport;
    // The inner clocks start from zero before the container opens, since modules may read them
    // from this master while opening.
    innerClock = blockStartClock = subBlockEndClock = 0;
    currentModule = nullptr;
    if (ug_container* container = containedContainer())
    {
        std::vector<ug_base*> modules;
        container->ExportUgs(modules);
        // Reserved ahead of the container's Open, so that the inner modules joining the run list
        // find room.
        reserveRunList(modules.size() + 1 + runListReserve);
        container->Open();
        SortAll(removedModules);
        // The oversampler's own time, measured in the outer graph, already holds the container's.
        container->cpuParent = nullptr;
        SetHandle(container->Handle());
    }
    nextGlobalStartClock = BlockSize();
    ug_base::Open();
    // Chosen so that toInner(sampleClock) equals innerClock. With factor 4, sampleClock 1000 and
    // innerClock 0 the offset is -4000, and outer time 1010 becomes inner time 40.
    timeOffset = innerClock - static_cast<int64_t>(factor) * sampleClock;
}

void ug_oversampler::Close()
{
    if (ug_container* container = containedContainer())
        container->CloseAll();
    ug_base::Close();
}

void ug_oversampler::Wake() noexcept
{
    EventProcessor::Wake();
    // The inner clock advances only in DoProcess, so it stands still while this module sleeps and
    // the outer clock goes on. A new offset joins them again: innerClock 512, sampleClock 10000
    // and factor 2 give -19488. It is computed after the base call, to use the clock as that call
    // leaves it.
    timeOffset = innerClock - static_cast<int64_t>(factor) * sampleClock;
}

void ug_oversampler::Resume() noexcept
{
    ug_base::Resume();
    timeOffset = innerClock - static_cast<int64_t>(factor) * sampleClock;
    // The place within the outer block, in outer samples, from which the boundary modules index
    // the outer buffers.
    const int32_t position = outer() ? static_cast<int32_t>(sampleClock - outer()->BlockStartClock()) : 0;
    if (upsampler)
    {
        upsampler->outerPosition = position;
        upsampler->OnOversamplerResume();
    }
    if (downsampler)
        downsampler->outerPosition = position;
}

void ug_oversampler::OnCpuMeasure(float /*blocks*/) noexcept
{
    CpuFunc();
}

void ug_oversampler::HandleEvent(MorvalentEvent* event) noexcept
{
    if (event->eventType != MvEventType::GraphStart)
    {
        ug_base::HandleEvent(event);
        return;
    }
    // At the start of the graph, each audio output is announced as streaming; other outputs are
    // left to the boundary modules.
    for (UPlug* pin : plugs)
        if (pin->Direction == DR_OUT && pin->DataType == DT_AUDIO)
            pin->TransmitState(0, ST_RUN);
}

// Handles one piece of the outer block in two steps. First the events due before its end are taken
// off the queue and, for paired pins, forwarded; then the inner modules run for factor ×
// sampleFrames samples. Events go first because forwarding needs the clocks as they stand at the
// start of the piece.
void ug_oversampler::DoProcess(int bufferOffset, int sampleFrames) noexcept
{
    if (sampleFrames <= 0 || !upsampler || !downsampler)
        return;
    innerPosition = bufferOffset * factor;
    upsampler->outerPosition = downsampler->outerPosition = bufferOffset;

    const int64_t end = sampleClock + sampleFrames;
    while (MorvalentEvent* event = FirstEvent())
    {
        if (event->timeStamp >= end)
            break;
        Unlink(event);
        const int32_t type = event->eventType;
        if (type == MvEventType::DelayedCall)
        {
            // Only the start of a piece can run a delayed call.
            if (event->timeStamp == sampleClock)
                CallDelayed(*event);
        }
        else if (type == MvEventType::GraphStart)
        {
            HandleEvent(event);
        }
        else if (type >= MvEventType::PinValue && type <= MvEventType::Midi && event->parm1 >= 0 &&
                 static_cast<size_t>(event->parm1) < proxyPins.size() && proxyPins[static_cast<size_t>(event->parm1)])
        {
            // The event is rewritten for the boundary pin and handed over whole, so the continue
            // has to skip the Free below.
            UPlug* inner = proxyPins[static_cast<size_t>(event->parm1)];
            event->parm1 = inner->getPlugIndex();
            event->timeStamp = toInner(event->timeStamp);
            inner->UG()->AddEvent(event, inner->DataType);
            continue;
        }
        MorvalentEvent::Free(event);
    }

    const bool editor = getShell() && getShell()->isEditor();
    const int blockSize = std::max(BlockSize(), 1);
    int remaining = factor * sampleFrames;
    int position = static_cast<int>(innerClock % blockSize);
    while (remaining > 0)
    {
        // Pieces stop at inner block borders. With factor 4, 10 outer samples, a block of 64 and
        // position 40, the 40 inner samples are run as 24 and then 16.
        const int n = std::min(remaining, blockSize - position);
        // Set before the modules run, because InsertBlockDev uses it for a module that joins
        // during the piece.
        subBlockEndClock = innerClock + n;
        if (editor)
            processModules_editor(position, n);
        else
            processModules_plugin(position, n);
        currentModule = nullptr;
        innerClock += n;
        remaining -= n;
        position += n;
        if (position == blockSize)
        {
            blockStartClock += blockSize;
            nextGlobalStartClock += blockSize;
            position = 0;
        }
        innerPosition += n;
        // Derived from the running inner count, so the position holds even if a boundary module
        // did not run in this piece.
        upsampler->outerPosition = downsampler->outerPosition = innerPosition / factor;
    }
    sampleClock = end;
}

// Maps the event to a send on the outer pin at outer time; with timeOffset 0 and factor 4, inner
// time 43 becomes 10. Other event types are dropped. The event is not freed here and remains the
// caller's concern.
void ug_oversampler::RelayOutGoingEvent(UPlug* pin, MorvalentEvent* event) noexcept
{
    if (!pin || !event)
        return;
    const int64_t time = toOuter(event->timeStamp);
    switch (event->eventType)
    {
    case MvEventType::PinValue:
    case MvEventType::Midi:
        pin->Transmit(time, event->parm2, event->Data());
        break;
    case MvEventType::PinStreamingStart: pin->TransmitState(time, ST_RUN); break;
    case MvEventType::PinStreamingStop: pin->TransmitState(time, ST_ONE_OFF); break;
    default: break;
    }
}

void ug_oversampler::RelayOutGoingState(int64_t innerTime, UPlug* pin, state_type state) noexcept
{
    if (pin)
        pin->TransmitState(toOuter(innerTime), state);
}

// ---------------------------------------------------------------------------
// The master of the modules inside

float ug_oversampler::SampleRate()
{
    return outer() ? outer()->SampleRate() * static_cast<float>(factor) : 0.0f;
}

// The block length is the same count of samples as outside, so one outer block spans as many inner
// blocks as the factor.
int ug_oversampler::BlockSize()
{
    return outer() ? outer()->BlockSize() : 1;
}

int ug_oversampler::getBlockPosition()
{
    return static_cast<int>(innerClock % std::max(BlockSize(), 1));
}

// Scaled because the modules inside count latency in inner samples.
int ug_oversampler::latencyCompensationMax()
{
    return outer() ? outer()->latencyCompensationMax() * factor : 0;
}

bool ug_oversampler::SilenceOptimisation()
{
    return outer() && outer()->SilenceOptimisation();
}

bool ug_oversampler::isInCancellationMode()
{
    return outer() && outer()->isInCancellationMode();
}

void ug_oversampler::InsertBlockDev(EventProcessor* module)
{
    insertIntoRunList(module, subBlockEndClock, innerClock);
}

void ug_oversampler::SuspendModule(EventProcessor* module)
{
    suspendInRunList(module);
}

// The test for sleeping keeps a module that is already awake from being inserted a second time.
void ug_oversampler::Wake(EventProcessor* module)
{
    if (module && module->sleeping)
        InsertBlockDev(module);
}

void ug_oversampler::RegisterDspMsgHandle(dsp_msg_target* target, int newHandle)
{
    if (outer())
        outer()->RegisterDspMsgHandle(target, newHandle);
}

void ug_oversampler::UnRegisterDspMsgHandle(int oldHandle)
{
    if (outer())
        outer()->UnRegisterDspMsgHandle(oldHandle);
}

void ug_oversampler::AssignTemporaryHandle(dsp_msg_target* target)
{
    if (outer())
        outer()->AssignTemporaryHandle(target);
}

dsp_msg_target* ug_oversampler::HandleToObject(int targetHandle)
{
    return outer() ? outer()->HandleToObject(targetHandle) : nullptr;
}

IMvShellDsp* ug_oversampler::getShell()
{
    return outer() ? outer()->getShell() : nullptr;
}

void ug_oversampler::ugCreateSharedLookup(const std::wstring& name, LookupTable** table, int sampleRate, int size,
                                          bool integer, bool create, SharedLookupScope scope)
{
    if (outer())
        outer()->ugCreateSharedLookup(name, table, sampleRate, size, integer, create, scope);
}

void ug_oversampler::RegisterPatchAutomator(IPatchAutomator* automator)
{
    if (outer())
        outer()->RegisterPatchAutomator(automator);
}

int64_t ug_oversampler::CalculateOversampledTimestamp(ug_container* container, int64_t time)
{
    const int64_t converted = time * factor + timeOffset;
    return parent_container ? parent_container->CalculateOversampledTimestamp(container, converted) : converted;
}

int ug_oversampler::CallVstHost(int opcode, int index, int value, void* pointer, float option)
{
    return outer() ? outer()->CallVstHost(opcode, index, value, pointer, option) : -1;
}

void ug_oversampler::onFadeOutComplete()
{
    if (outer())
        outer()->onFadeOutComplete();
}

void ug_oversampler::SetModuleLatency(int moduleHandle, int latency)
{
    if (outer())
        outer()->SetModuleLatency(moduleHandle, latency);
}

void ug_oversampler::RegisterPin(UPlug* pin)
{
    // The outer master need not offer a pin registry; the cast then yields null, as it does for a
    // null master, and the call does nothing.
    if (auto* buffers = dynamic_cast<IPinBufferRegistry*>(outer()))
        buffers->RegisterPin(pin);
}

void ug_oversampler::UnRegisterPin(UPlug* pin)
{
    if (auto* buffers = dynamic_cast<IPinBufferRegistry*>(outer()))
        buffers->UnRegisterPin(pin);
}

void ug_oversampler::RegisterConstantPin(UPlug* pin, float value)
{
    if (auto* buffers = dynamic_cast<IPinBufferRegistry*>(outer()))
        buffers->RegisterConstantPin(pin, value);
}

float ug_oversampler::getConstantPinVal(UPlug* pin)
{
    auto* buffers = dynamic_cast<IPinBufferRegistry*>(outer());
    return buffers ? buffers->getConstantPinVal(pin) : 0.0f;
}
