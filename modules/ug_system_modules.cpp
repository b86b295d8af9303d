/*
 * Delays a signal by a set number of samples, once for audio and once for events. The audio
 * adjuster runs samples through a ring as long as the latency: open sizes it, onGraphStart fills
 * it, and subProcess reads and writes it. The event adjuster keeps no samples; it shifts time
 * stamps and passes events on to the receivers of its output pin. The audio adjuster needs
 * setLatencyAdjustment before open, where the ring gets its length.
 */
#include "modules/ug_system_modules.h"

#include <algorithm>
#include <cstring>

#include "engine/MorvalentEvent.h"
#include "engine/UPlug.h"
#include "foundation/vorn_api.h"
#include "foundation/vorn_ids.h"
#include "registry/ModuleRecords.h"
#include "registry/UgDatabase.h"

namespace
{
// Both adjusters and the DAW sample rate module (DAWSampleRate.cpp) are described here.
const char* const systemModulesXml = R"XML(<?xml version="1.0" encoding="utf-8" ?>
<PluginList>
  <Plugin id="MV LatencyAdjust" name="LA" category="Debug">
    <Audio>
      <Pin name="In" datatype="float" rate="audio" linearInput="true" />
      <Pin name="Out" datatype="float" rate="audio" direction="out" />
    </Audio>
  </Plugin>
  <Plugin id="MV LatencyAdjust-eventbased" name="LA" category="Debug">
    <Audio />
  </Plugin>
  <Plugin id="MV DAW Sample Rate" name="DAW Sample Rate" category="Diagnostic">
    <Audio>
      <Pin name="DAW Sample Rate" datatype="float" direction="out" />
    </Audio>
  </Plugin>
</PluginList>
)XML";

constexpr int32_t unnamedNotOnMenu = 474;
constexpr int32_t debugGroup = 32829;
constexpr int inputPin = 0;
constexpr int outputPin = 1;

/// An object value travels with a reference of its own in every event that carries it.
void holdObject(const MorvalentEvent& event) noexcept
{
    // parm2 is the payload size in bytes. Anything shorter than a pointer cannot hold an object,
    // and reading it as one would run past the data.
    if (event.parm2 < static_cast<int32_t>(sizeof(void*)))
        return;
    void* object = nullptr;
    // Copied bytewise, so the payload need not be aligned for a pointer.
    std::memcpy(&object, event.Data(), sizeof object);
    if (object)
        static_cast<vorn::api::IUnknown*>(object)->addRef();
}

vorn::IMpUnknown* createLatencyAdjust()
{
    return static_cast<vorn::IMpPlugin*>(new LatencyAdjust);
}

bool registerAll()
{
    RegisterPluginXml(systemModulesXml);
    RegisterPlugin_lib(0, L"MV LatencyAdjust", &createLatencyAdjust);
    module_description_dsp eventBased;
    eventBased.id = "MV LatencyAdjust-eventbased2";
    eventBased.name = unnamedNotOnMenu;
    eventBased.category = debugGroup;
    eventBased.ug_create = &LatencyAdjustEventBased2::CreateObject;
    eventBased.flags = 0x100;
    CModuleFactory::Instance()->RegisterModule(eventBased);
    return true;
}

const bool registered = registerAll();
} // namespace

void mv_static_library_init_ug_system_modules()
{
    (void)registered;
}

// ---------------------------------------------------------------------------
// Audio adjuster

LatencyAdjust::LatencyAdjust()
{
    initializePin(inputPin, pinInput);
    initializePin(outputPin, pinOutput);
    setSubProcess<&LatencyAdjust::subProcess>();
}

void LatencyAdjust::setLatencyAdjustment(EPlugDataType /*datatype*/, int32_t samples)
{
    // A negative amount becomes 0; converted to unsigned directly, it would ask for a ring of
    // billions of samples.
    latency = samples > 0 ? static_cast<uint32_t>(samples) : 0u;
}

vorn::ReturnCode LatencyAdjust::open()
{
    // The engine writes the latency of the module it inserts, not of that module's voice clones.
    if (latency == 0 && getHost())
    {
        // The first module the clone iterator yields is taken as the one the latency was written
        // to. A failed call, a null result or a module of another type leaves the latency at 0.
        void* face = nullptr;
        if (getHost()->createCloneIterator(&face) == vorn::ReturnCodes::Ok && face)
        {
            auto* clones = static_cast<vorn::IMpCloneIterator*>(face);
            vorn::IMpUnknown* first = nullptr;
            if (clones->first() == vorn::ReturnCodes::Ok && clones->next(&first) == vorn::ReturnCodes::Ok)
                if (auto* prototype = dynamic_cast<LatencyAdjust*>(first))
                    latency = prototype->latency;
            clones->release();
        }
    }
    // Without any latency the module passes its input straight through.
    delayLine.assign(latency, 0.0f);
    writePosition = 0;
    return MpPluginBase::open();
}

void LatencyAdjust::onGraphStart() noexcept
{
    MpBase2::onGraphStart();
    pinOutput.setStreaming(false, getBlockPosition());
    setSubProcess<&LatencyAdjust::subProcess>();
    // The first samples out repeat the input's starting value rather than zeros.
    const float start = pinInput.getValue(0);
    std::fill(delayLine.begin(), delayLine.end(), start);
}

void LatencyAdjust::onSetPins() noexcept
{
    if (!pinInput.isStreamingChanged())
        return;
    const bool streaming = pinInput.isStreaming();
    // The output changes state only when the delayed signal gets there: a change at block position
    // 10 with a latency of 64 is announced for position 74.
    pinOutput.setStreaming(streaming, getBlockPosition() + static_cast<int>(latency));
    if (!streaming)
    {
        // Keep running until the ring has let out its last samples.
        resetSleepCounter();
        // The addition has to follow the reset, which sets the countdown anew.
        sleepCountdown += static_cast<int>(latency);
    }
}

void LatencyAdjust::subProcess(int sampleFrames) noexcept
{
    const float* in = pinInput.getBuffer();
    float* out = pinOutput.getBuffer();
    if (!in || !out || sampleFrames <= 0)
        return;
    in += getBlockPosition();
    out += getBlockPosition();
    const auto length = static_cast<int32_t>(delayLine.size());
    if (length == 0)
    {
        std::copy_n(in, sampleFrames, out);
        return;
    }
    float* ring = delayLine.data();
    int32_t position = writePosition;
    for (int i = 0; i < sampleFrames; ++i)
    {
        // Reading before writing gives a delay of exactly `length`: with length 3 and inputs a, b,
        // c, d the output is three starting values and then a. The other order would return the
        // sample just written, with no delay at all.
        out[i] = ring[position];
        ring[position] = in[i];
        if (++position == length)
            position = 0;
    }
    writePosition = position;
}

// ---------------------------------------------------------------------------
// Event adjuster

ug_base* LatencyAdjustEventBased2::CreateObject()
{
    return new LatencyAdjustEventBased2;
}

ug_base* LatencyAdjustEventBased2::Create()
{
    return new LatencyAdjustEventBased2;
}

ug_base* LatencyAdjustEventBased2::Clone(CUGLookupList& list)
{
    ug_base* clone = ug_base::Clone(list);
    // The base class does not know these two fields, so they are carried over here; a clone of
    // another type is returned as it is.
    if (auto* adjuster = dynamic_cast<LatencyAdjustEventBased2*>(clone))
    {
        adjuster->datatype = datatype;
        adjuster->latencySamples = latencySamples;
    }
    return clone;
}

void LatencyAdjustEventBased2::setLatencyAdjustment(EPlugDataType carried, int32_t samples)
{
    datatype = carried;
    latencySamples = samples;
}

void LatencyAdjustEventBased2::DoProcess(int /*bufferOffset*/, int sampleFrames) noexcept
{
    UPlug* output = GetPlug(outputPin);
    const int32_t delay = getReportedSelfLatency();
    while (MorvalentEvent* event = FirstEvent())
    {
        // Once unlinked, the event belongs to this loop: each path below either frees it or hands
        // it to a receiver.
        Unlink(event);
        const bool carriesValue = event->eventType == MvEventType::PinValue || event->eventType == MvEventType::Midi;
        if (!carriesValue)
        {
            HandleEvent(event);
            MorvalentEvent::Free(event);
            continue;
        }
        if (!output || output->connections.empty())
        {
            MorvalentEvent::Free(event);
            continue;
        }
        // Values at time 0 are the starting values: they pass at once.
        if (event->timeStamp != 0)
            event->timeStamp += delay;
        // Receivers from the second on get copies and the first gets the original, so a single
        // receiver costs no allocation. The copies are made first because the event must not be
        // read any more once it has been handed over.
        const size_t receivers = output->connections.size();
        for (size_t r = 1; r < receivers; ++r)
        {
            UPlug* input = output->connections[r];
            MorvalentEvent* copy = MorvalentEvent::Allocate(event->timeStamp, event->eventType, input->getPlugIndex(),
                                                            event->parm2, event->parm3, event->parm4);
            // A failed allocation costs this receiver the value; the others still get theirs.
            if (!copy)
                continue;
            if (event->extraData && !copy->SetValue(event->extraData, event->parm2))
            {
                MorvalentEvent::Free(copy);
                continue;
            }
            // Taken only after the payload has arrived in the copy, so a failed SetValue leaves no
            // extra reference behind. The original passes on the reference it already carries.
            if (datatype == DT_OBJECT)
                holdObject(*copy);
            input->UG()->AddEvent(copy, datatype);
        }
        UPlug* first = output->connections.front();
        // The event is readdressed to the receiver's pin, as the copies were when they were
        // allocated.
        event->parm1 = first->getPlugIndex();
        first->UG()->AddEvent(event, datatype);
    }
    sampleClock += sampleFrames;
    SleepMode();
}
