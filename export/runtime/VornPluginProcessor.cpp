/*
 * Runs a design's engine behind the host's processor interface. open() builds the engine from the
 * bundle's patch and publishes it in master_ only once it is running; setBuffer() records host
 * buffers, which routeChannels() turns into per-channel pointers. process() passes a plain block
 * straight to the engine and cuts any other call at its events, so that each change lands between
 * two engine runs. Host time values gather in time_ and reach the engine just before its next run,
 * signalled by timeChanged_.
 */
#include "export/runtime/VornPluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>

#include "engine/FeedbackTrace.h"
#include "engine/MvAudioMaster.h"
#include "engine/TinyXmlText.h"

namespace vorn_runtime
{
namespace
{
// Larger blocks than this are cut into pieces; hosts ask for far less.
constexpr int32_t largestBlock = 1 << 16;

double numberOf(const vorn::api::Event& event, bool integer) noexcept
{
    // The payload's size picks its type: one byte is a switch, eight bytes a double whatever
    // `integer` says, and only four bytes need the flag to tell an int32 from a float. memcpy
    // keeps the read free of alignment and aliasing trouble.
    const uint8_t* data = event.payload();
    switch (event.size)
    {
    case 1:
        return data[0] != 0 ? 1.0 : 0.0;
    case 4:
        if (integer)
        {
            int32_t value = 0;
            std::memcpy(&value, data, sizeof value);
            return value;
        }
        else
        {
            float value = 0.0f;
            std::memcpy(&value, data, sizeof value);
            return value;
        }
    case 8:
    {
        double value = 0.0;
        std::memcpy(&value, data, sizeof value);
        return value;
    }
    // Any other size has no numeric reading and counts as zero.
    default:
        return 0.0;
    }
}
// A host's number as a count; 0 for what no count can be.
int32_t asCount(double value) noexcept
{
    // The range is tested before the cast, because converting an out-of-range double to an integer
    // is undefined. So 4.0 gives 4 and 3.9 gives 3, while -1, NaN and 2000000 give 0.
    return std::isfinite(value) && value >= 0.0 && value <= 1.0e6 ? static_cast<int32_t>(value) : 0;
}
} // namespace

VornPluginProcessor::VornPluginProcessor(std::shared_ptr<const PluginBundle> bundle)
    : bundle_(std::move(bundle)), pinBuffers_(bundle_->descriptor.pins.size(), nullptr),
      inputs_(static_cast<size_t>(bundle_->descriptor.audioInputs), nullptr),
      outputs_(static_cast<size_t>(bundle_->descriptor.audioOutputs), nullptr), inputsAt_(inputs_.size(), nullptr),
      outputsAt_(outputs_.size(), nullptr)
{
}

VornPluginProcessor::~VornPluginProcessor()
{
    // The engine is taken down here, while the shell and the patch it points to still exist.
    if (master_ && master_->isRunning())
        master_->Close();
    master_.reset();
}

vorn::ReturnCode VornPluginProcessor::queryInterface(const vorn::api::Guid* iid, void** returnInterface)
{
    if (!returnInterface)
        return vorn::ReturnCodes::NoSupport;
    *returnInterface = nullptr;
    if (!iid || (*iid != vorn::api::IProcessor::guid && *iid != vorn::api::IUnknown::guid))
        return vorn::ReturnCodes::NoSupport;
    *returnInterface = static_cast<vorn::api::IProcessor*>(this);
    // A successful query counts as a new reference, which the caller has to release.
    addRef();
    return vorn::ReturnCodes::Ok;
}

std::int32_t VornPluginProcessor::addRef()
{
    return ++references_;
}

std::int32_t VornPluginProcessor::release()
{
    // The count is kept in a local because the object may be gone by the time it is returned.
    const int32_t left = --references_;
    if (left == 0)
        delete this;
    return left;
}

vorn::ReturnCode VornPluginProcessor::open(vorn::api::IUnknown* host)
{
    // An open processor cannot be opened again. A failed open leaves master_ null, so another
    // attempt is possible.
    if (master_ || !host)
        return vorn::ReturnCodes::Fail;
    void* face = nullptr;
    if (host->queryInterface(&vorn::api::IProcessorHost::guid, &face) != vorn::ReturnCodes::Ok || !face)
        return vorn::ReturnCodes::Fail;
    auto* processorHost = static_cast<vorn::api::IProcessorHost*>(face);
    const float sampleRate = processorHost->getSampleRate();
    const int32_t blockSize = processorHost->getBlockSize();
    // Written as a negated range so that a NaN rate, which fails every comparison, is refused too.
    if (!(sampleRate >= 1.0f && sampleRate <= 1.0e6f) || blockSize <= 0)
    {
        std::fprintf(stderr, "Vorn plug-in: the host's sample rate %g or block size %d is unusable\n",
                     static_cast<double>(sampleRate), blockSize);
        return vorn::ReturnCodes::Fail;
    }
    // A host block of 100000 frames gives a chunk of 65536; longer calls are cut up later by
    // processInPieces.
    chunk_ = std::min(blockSize, largestBlock);
    silence_.assign(static_cast<size_t>(chunk_), 0.0f);
    // Must follow the assign above, which may move the silence buffer: inputs without a host
    // buffer hold a pointer into it.
    routeChannels();

    try
    {
        if (!parseTinyXml(patch_, bundle_->dspPatch))
            return vorn::ReturnCodes::Fail;
        // The engine stays in a local until it has opened, so an error on the way leaves master_
        // null. Each failure after setMaster also clears the shell's pointer, which would
        // otherwise outlive the engine.
        auto master = std::make_unique<MvAudioMaster>(sampleRate, &shell_, LatencyNone);
        master->setBufferSize(chunk_);
        shell_.setMaster(master.get());
        master->BuildDspGraph(&patch_, {});
        master->printRefusedWires();
        if (!master->rootContainer())
        {
            shell_.setMaster(nullptr);
            return vorn::ReturnCodes::Fail;
        }
        master->Open();
        master_ = std::move(master);
    }
    catch (const FeedbackTrace&)
    {
        std::fputs("Vorn plug-in: the design holds a feedback loop\n", stderr);
        shell_.setMaster(nullptr);
        return vorn::ReturnCodes::Fail;
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "Vorn plug-in: the design does not build: %s\n", e.what());
        shell_.setMaster(nullptr);
        return vorn::ReturnCodes::Fail;
    }
    catch (...)
    {
        std::fputs("Vorn plug-in: the design does not build\n", stderr); // nothing may reach the host
        shell_.setMaster(nullptr);
        return vorn::ReturnCodes::Fail;
    }

    // The engine starts from the descriptor's defaults, so the parameters have values before the
    // host sends its first event.
    for (const PluginParameter& parameter : bundle_->descriptor.parameters)
        master_->setParameterNormalizedDsp(0, parameter.number, parameter.defaultValue, 1);
    return vorn::ReturnCodes::Ok;
}

vorn::ReturnCode VornPluginProcessor::setBuffer(std::int32_t pinId, float* buffer)
{
    if (pinId < 0 || static_cast<size_t>(pinId) >= pinBuffers_.size())
        return vorn::ReturnCodes::Fail;
    const PinRole role = bundle_->descriptor.pins[static_cast<size_t>(pinId)].role;
    if (role != PinRole::AudioIn && role != PinRole::AudioOut)
        return vorn::ReturnCodes::Fail;
    // Null is accepted: an input then reads silence and an output has no destination.
    pinBuffers_[static_cast<size_t>(pinId)] = buffer;
    routeChannels();
    return vorn::ReturnCodes::Ok;
}

void VornPluginProcessor::routeChannels() noexcept
{
    // Once per buffer change rather than per engine call: the channels only move when an event splits a call.
    const auto& pins = bundle_->descriptor.pins;
    // Relies on each audio pin's index lying below audioInputs or audioOutputs, the counts that
    // sized these vectors.
    for (size_t pin = 0; pin < pins.size(); ++pin)
    {
        float* buffer = pinBuffers_[pin];
        const auto channel = static_cast<size_t>(pins[pin].index);
        if (pins[pin].role == PinRole::AudioIn)
            inputs_[channel] = buffer ? buffer : silence_.data();
        else if (pins[pin].role == PinRole::AudioOut)
            outputs_[channel] = buffer;
    }
}

void VornPluginProcessor::process(std::int32_t count, const vorn::api::Event* events)
{
    // The host's audio call: events and payloads come from the engine's pools, never the heap.
    const audio_callback::Scope callback(audioCall_);
    // The usual call: one block, nothing to apply, the buffers where they were.
    if (!events && count > 0 && count <= chunk_ && !timeChanged_ && master_)
    {
        // The stored pointers can be passed as they are, since the run starts at the first sample
        // of the host's buffers.
        master_->DoProcess_plugin(count, inputs_.data(), outputs_.data(), static_cast<int>(inputs_.size()),
                                  static_cast<int>(outputs_.size()));
        return;
    }
    processInPieces(count, events);
}

void VornPluginProcessor::processInPieces(int32_t count, const vorn::api::Event* events) noexcept
{
    if (count <= 0)
        return;
    if (!master_)
    {
        // Without an engine the host still gets defined output: zeros over the whole call, in
        // every output buffer it supplied.
        for (size_t pin = 0; pin < pinBuffers_.size(); ++pin)
            if (pinBuffers_[pin] && bundle_->descriptor.pins[pin].role == PinRole::AudioOut)
                std::fill_n(pinBuffers_[pin], count, 0.0f);
        return;
    }
    int32_t done = 0;
    for (const vorn::api::Event* event = events;; event = event->next)
    {
        // The clamp keeps time from running backwards or past the block. With 512 frames, a chunk
        // of 256 and one event at 100, the engine runs 0 to 100, the event is applied, then 100 to
        // 356 and 356 to 512. An event at 600 would be applied after sample 512.
        const int32_t until = event ? std::clamp(event->timeDelta, done, count) : count;
        while (done < until)
        {
            const int32_t frames = std::min(until - done, chunk_);
            runEngine(done, frames);
            done += frames;
        }
        // The null at the end of the list has just served to run the frames after the last event.
        if (!event)
            break;
        applyEvent(*event);
    }
}

void VornPluginProcessor::runEngine(int32_t offset, int32_t frames) noexcept
{
    // An event applied at the very end of a call leaves the flag set, and the change is then
    // delivered by the next call's first run.
    if (timeChanged_)
    {
        timeChanged_ = false;
        my_VstTimeInfo time = time_; // the master fills in what the host left invalid
        master_->UpdateTempo(&time);
    }
    const float* const* inputs = inputs_.data();
    float* const* outputs = outputs_.data();
    // The silence buffer is only chunk_ samples long, so moving its pointer too would read past
    // the end: with a chunk of 256, offset 300 already lies outside it.
    if (offset != 0)
    {
        // Silence and missing outputs stay as they are; host buffers move to the offset.
        for (size_t i = 0; i < inputs_.size(); ++i)
            inputsAt_[i] = inputs_[i] && inputs_[i] != silence_.data() ? inputs_[i] + offset : inputs_[i];
        for (size_t i = 0; i < outputs_.size(); ++i)
            outputsAt_[i] = outputs_[i] ? outputs_[i] + offset : nullptr;
        inputs = inputsAt_.data();
        outputs = outputsAt_.data();
    }
    master_->DoProcess_plugin(frames, inputs, outputs, static_cast<int>(inputs_.size()),
                              static_cast<int>(outputs_.size()));
}

void VornPluginProcessor::applyEvent(const vorn::api::Event& event) noexcept
{
    const auto& pins = bundle_->descriptor.pins;
    // Pin numbers come from the host and are checked before they index the list. A payload of more
    // than 8 bytes is reached through the pointer, so it needs one. Below, an event whose type
    // does not suit its pin's role is dropped.
    if (event.pinIndex < 0 || static_cast<size_t>(event.pinIndex) >= pins.size() || event.size <= 0 ||
        (event.size > 8 && !event.data.pointer))
        return;
    const PluginPin& pin = pins[static_cast<size_t>(event.pinIndex)];
    if (event.eventType == vorn::api::EventType::Midi && pin.role == PinRole::Midi)
    {
        master_->MidiIn(0, event.payload(), event.size);
    }
    else if (event.eventType == vorn::api::EventType::PinValue && pin.role == PinRole::Parameter)
    {
        const auto value = static_cast<float>(numberOf(event, false));
        // Tested before the clamp, because std::clamp lets NaN through. A finite value outside the
        // range is pulled in, so 1.5 becomes 1.0.
        if (!std::isfinite(value))
            return;
        // On the top container's clock: an oversampled one counts its own samples.
        master_->setParameterNormalizedDsp(0, pin.index, std::clamp(value, 0.0f, 1.0f), 1);
    }
    else if (event.eventType == vorn::api::EventType::PinValue && pin.role == PinRole::HostConnect)
    {
        applyHostTime(pin.index, event);
    }
}

void VornPluginProcessor::applyHostTime(int32_t which, const vorn::api::Event& event) noexcept
{
    // These three are read as int32 when they arrive in four bytes; the others are read as float.
    const bool integer = which == TimeNumerator || which == TimeDenominator || which == TimeTransportPlaying;
    const double value = numberOf(event, integer);
    switch (which)
    {
    case TimeBpm:
        time_.tempo = value;
        time_.flags |= my_VstTimeInfo::tempoValid;
        break;
    case TimeSongPosition:
        time_.ppqPos = value;
        break;
    case TimeTransportPlaying:
        // Only the transport bit changes, so the tempo and time signature bits set by earlier
        // events survive a stop.
        time_.flags = value != 0.0 ? (time_.flags | my_VstTimeInfo::transportPlaying)
                                   : (time_.flags & ~my_VstTimeInfo::transportPlaying);
        break;
    case TimeNumerator:
        time_.timeSigNumerator = asCount(value);
        time_.flags |= my_VstTimeInfo::timeSignatureValid;
        break;
    case TimeDenominator:
        time_.timeSigDenominator = asCount(value);
        time_.flags |= my_VstTimeInfo::timeSignatureValid;
        break;
    case TimeBarStartPosition:
        time_.barStartPos = value;
        break;
    // An unknown index leaves before the flag is raised, so the engine is not told of a change
    // that did not happen.
    default:
        return;
    }
    time_.sampleRate = master_->SampleRate();
    // Nothing reaches the engine yet: several time values at the same sample are delivered
    // together by one UpdateTempo in runEngine.
    timeChanged_ = true;
}

} // namespace vorn_runtime
