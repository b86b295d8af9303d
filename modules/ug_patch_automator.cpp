/*
 * Hands the container's channel MIDI to its patch manager and turns the host's transport into
 * timed automation. UpdateTempo compares each host snapshot with the values last sent, sends the
 * differences, and installs process_timing when playback starts. process_timing then extrapolates
 * the song position between snapshots and sends an event where a whole beat or the loop end is
 * crossed. Both work on songPosition_, ppqPerSample_ and the cycle bounds, so a snapshot must have
 * set these before process_timing runs. In the outermost container of the main engine, Open also
 * starts a self-renewing event that services the GUI queue.
 */
#include "modules/ug_patch_automator.h"

#include <cfloat>
#include <cmath>

#include "engine/DspPatchManager.h"
#include "engine/IMvAudioMaster.h"
#include "engine/MorvalentEvent.h"
#include "engine/MvAudioMaster.h"
#include "engine/my_VstTimeInfo.h"
#include "engine/ug_container.h"
#include "registry/InterfaceObject.h"
#include "registry/UgDatabase.h"

namespace
{
const bool registered =
    ModuleFactory_RegisterModule(L"MV Patch Automator", 415, 292, nullptr, &ug_patch_automator::CreateObject, 0x140) !=
    0;

constexpr int32_t bpmCode = 0x08000000;
constexpr int32_t transportPlayingCode = 0x09000000;
constexpr int32_t songPositionCode = 0x0A000000;
constexpr int32_t barStartCode = 0x1C000000;
constexpr int32_t numeratorCode = 0x1D000000;
constexpr int32_t denominatorCode = 0x1E000000;

constexpr int32_t cycleActive = 0x4;
constexpr int32_t cyclePositionsValid = 0x1000;

// Whole beats in single precision, as receivers see the position.
int32_t wholeBeat(double position) noexcept
{
    // The cast to float comes before floor, so 3.99999999 rounds to 4.0f and counts as beat 4.
    return static_cast<int32_t>(std::floor(static_cast<float>(position)));
}
} // namespace

// A reference to this function makes the linker take this object file out of a static library, and
// with it the initializer of `registered` that does the registration.
void mv_static_library_init_ug_patch_automator()
{
    (void)registered;
}

ug_patch_automator::ug_patch_automator()
{
    flags |= UgFlags::AUTOMATOR;
}

ug_base* ug_patch_automator::CreateObject()
{
    return new ug_patch_automator;
}

ug_base* ug_patch_automator::Create()
{
    return new ug_patch_automator;
}

void ug_patch_automator::ListInterface2(std::vector<InterfaceObject*>& pins)
{
    // The channel comes from the container (setMidiChannel), so the pin stays unbound.
    ListPin(pins, nullptr, L"Channel", DR_IN, DT_ENUM, L"", L"All=-1,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16",
            IO_FLAGS::AUDIO_INPUT_ACTIVE | IO_FLAGS::IGNORE_PATCH_CHANGE | IO_FLAGS::PRIVATE);
    ListPin(pins, nullptr, L"MIDI In", DR_IN, DT_MIDI, L"0");
    ListPin(pins, nullptr, L"MIDI Out", DR_OUT, DT_MIDI, L"");
    ListPin(pins, nullptr, L"Hidden Output", DR_OUT, DT_MIDI, L"0", L"", IO_FLAGS::PRIVATE);
    ListPin(pins, &sendAllOnPatchChange_, L"Send All On Patch Change", DR_IN, DT_BOOL, L"0", L"",
            IO_FLAGS::PRIVATE | IO_FLAGS::MINIMISED);
}

// The block count is rounded down: 44100 Hz with 64-sample blocks gives 44100 / 3840 = 11 blocks,
// or 704 samples. With 1024-sample blocks the quotient is 0 and one block is used. A block size
// below 1 gives 0, on which Open starts no service.
int32_t ug_patch_automator::servicePeriod(float sampleRate, int32_t blockSize) noexcept
{
    if (blockSize < 1)
        return 0;
    // The comparison is false for NaN as well, so an unusable rate becomes 0 and ends up as a
    // period of one block.
    const int64_t rate = sampleRate > 0.0f ? static_cast<int64_t>(sampleRate) : 0;
    int64_t blocks = rate / (static_cast<int64_t>(blockSize) * 60);
    if (blocks < 1)
        blocks = 1;
    return static_cast<int32_t>(blocks * blockSize);
}

// Null when there is no container or its manager is not a DspPatchManager; callers test for it and
// then send nothing.
DspPatchManager* ug_patch_automator::patchManager() const noexcept
{
    ug_container* container = patch_control_container ? patch_control_container : parent_container;
    return container ? dynamic_cast<DspPatchManager*>(container->get_patch_manager()) : nullptr;
}

void ug_patch_automator::Open()
{
    if (audioMaster)
        audioMaster->RegisterPatchAutomator(this);
    ug_midi_device::Open();
    if (DspPatchManager* manager = patchManager())
        manager->SendInitialUpdates();

    // Only the top level of the main engine reads the GUI ring; an oversampler's inner
    // master is a module, not the engine's master.
    const bool mainMaster = dynamic_cast<MvAudioMaster*>(audioMaster) != nullptr;
    if (parent_container && !parent_container->ParentContainer() && mainMaster)
    {
        period_ = servicePeriod(audioMaster->SampleRate(), audioMaster->BlockSize());
        if (period_ > 0)
        {
            // Each tick queues the next before it is freed itself: a spare in this thread's
            // event pool keeps the steady chain from allocating.
            MorvalentEvent::Free(MorvalentEvent::Allocate(0, MvEventType::QueueServiceTick));
            AddEvent(MorvalentEvent::Allocate(sampleClock + period_, MvEventType::QueueServiceTick));
            SetProcessFunction(&ug_base::process_nothing);
        }
    }
}

// audioMaster needs no null check for a tick, because Open queues the first one only after its
// cast of audioMaster succeeded. Each tick queues its successor, so without the AddEvent the
// service would end after one run.
void ug_patch_automator::HandleEvent(MorvalentEvent* event) noexcept
{
    if (event->eventType != MvEventType::QueueServiceTick)
    {
        ug_midi_device::HandleEvent(event);
        return;
    }
    audioMaster->ServiceGuiQue();
    AddEvent(MorvalentEvent::Allocate(sampleClock + period_, MvEventType::QueueServiceTick));
}

void ug_patch_automator::OnMidiData(int32_t size, const uint8_t* data) noexcept
{
    ug_container* container = patch_control_container ? patch_control_container : parent_container;
    if (DspPatchManager* manager = patchManager())
        manager->OnMidi(container, sampleClock, data, size, false);
}

// The receiver gets the address of this function's own parameter, which is valid only until the
// call returns.
void ug_patch_automator::sendFloat(int64_t time, int32_t code, float value) noexcept
{
    if (DspPatchManager* manager = patchManager())
        manager->vst_Automation2(time, code, &value, sizeof value);
}

// Returns before Wake unless setTempoTransmit was called, so an automator without a timing
// parameter is not woken by host snapshots.
void ug_patch_automator::UpdateTempo(const my_VstTimeInfo* timeInfo) noexcept
{
    if (!tempoTransmit_ || !timeInfo || !audioMaster)
        return;
    Wake();
    DspPatchManager* manager = patchManager();
    if (!manager)
        return;
    const int64_t now = sampleClock;

    // A tempo the host marks valid may still be 0 or less; it would be divided by below.
    double tempo = timeInfo->tempo;
    // The negated test also catches NaN, and isfinite catches infinity.
    if (!(tempo > 0.0) || !std::isfinite(tempo))
        tempo = 120.0;
    // This is the masked flag bit, not 0 or 1; lastPlaying_ holds the same form so the two can be
    // compared.
    const int32_t playing = timeInfo->flags & my_VstTimeInfo::transportPlaying;

    if (lastTempo_ != static_cast<double>(static_cast<float>(tempo)))
    {
        // lastTempo_ is 0 until a tempo has been taken. Storing the opposite transport state here
        // makes the playing test further down succeed, even if the host is stopped.
        if (lastTempo_ <= 0.0)
            lastPlaying_ = playing ? 0 : my_VstTimeInfo::transportPlaying; // the first call announces the transport
        lastTempo_ = tempo;
        sendFloat(now, bpmCode, static_cast<float>(tempo));
        // Quarter notes per sample: 120 BPM at 48000 Hz gives 120 / 2880000, about 0.0000417.
        ppqPerSample_ = lastTempo_ / (static_cast<double>(audioMaster->SampleRate()) * 60.0);
    }
    if (lastNumerator_ != timeInfo->timeSigNumerator)
    {
        lastNumerator_ = timeInfo->timeSigNumerator;
        manager->vst_Automation2(now, numeratorCode, &lastNumerator_, sizeof lastNumerator_);
    }
    if (lastDenominator_ != timeInfo->timeSigDenominator)
    {
        lastDenominator_ = timeInfo->timeSigDenominator;
        manager->vst_Automation2(now, denominatorCode, &lastDenominator_, sizeof lastDenominator_);
    }
    if (lastBarStart_ != timeInfo->barStartPos)
    {
        lastBarStart_ = timeInfo->barStartPos;
        sendFloat(now, barStartCode, static_cast<float>(lastBarStart_));
    }
    if (playing != lastPlaying_)
    {
        lastPlaying_ = playing;
        ug_container* container = patch_control_container ? patch_control_container : parent_container;
        manager->vst_Automation(container, now, transportPlayingCode, playing ? 1.0f : 0.0f, true, true);
        if (playing)
        {
            SetProcessFunction(&ug_patch_automator::process_timing);
        }
        else
        {
            // Taking the host's position here makes the comparison at the end of this method see
            // no difference, so the stop position is sent once.
            songPosition_ = timeInfo->ppqPos;
            sendFloat(now, songPositionCode, static_cast<float>(songPosition_));
            SetProcessFunction(&ug_base::process_sleep);
        }
    }
    if ((timeInfo->flags & (cycleActive | cyclePositionsValid)) == (cycleActive | cyclePositionsValid))
    {
        cycleStart_ = timeInfo->cycleStartPos;
        cycleEnd_ = timeInfo->cycleEndPos;
    }
    else
    {
        // No block end exceeds DBL_MAX, so process_timing does not wrap while the loop is off or
        // its bounds are not valid.
        cycleEnd_ = DBL_MAX;
    }
    const double previous = songPosition_;
    songPosition_ = timeInfo->ppqPos;
    // The extrapolated position drifts slightly from the host's. The host's value is adopted
    // either way, but a difference up to 0.0001 quarter notes, 2.4 samples at 120 BPM and 48000
    // Hz, is not announced.
    if (std::fabs(previous - songPosition_) > 0.0001)
        sendFloat(now, songPositionCode, static_cast<float>(songPosition_));
}

void ug_patch_automator::process_timing(int /*bufferOffset*/, int sampleFrames) noexcept
{
    const double end = songPosition_ + sampleFrames * ppqPerSample_;
    if (end > cycleEnd_)
    {
        // With a loop from 4 to 8 and a block ending at 8.01, the jump is announced as position 4
        // and the block ends at 4.01. This must run before songPosition_ is overwritten, since the
        // event's offset is measured from the block's start.
        UpdateSongPosition(cycleEnd_, cycleStart_);
        songPosition_ = end - (cycleEnd_ - cycleStart_);
        return;
    }
    const int32_t beat = wholeBeat(end);
    if (beat != lastWholeBeat_)
        UpdateSongPosition(beat, beat);
    songPosition_ = end;
}

void ug_patch_automator::UpdateSongPosition(double at, double value) noexcept
{
    // A target behind the current position would give an event in the past, and a step of 0 would
    // divide by zero. After a jump back to 3.2, for instance, beat 3 is already over and is not
    // sent.
    if (songPosition_ > at || !(ppqPerSample_ > 0.0))
        return;
    // The event falls on the first sample at or after the target, and its value includes the
    // overshoot. From 3.9901 at 120 BPM and 48000 Hz, beat 4 is 237.6 samples away, so the event
    // goes 238 samples ahead with 4 plus 0.4 of a sample's step.
    const double samples = (at - songPosition_) / ppqPerSample_;
    const double whole = std::ceil(samples);
    const float position =
        static_cast<float>((whole - samples) * ppqPerSample_) + static_cast<float>(value);
    sendFloat(sampleClock + static_cast<int64_t>(whole), songPositionCode, position);
    // Remembering the announced beat keeps process_timing from sending it again in the next block.
    lastWholeBeat_ = wholeBeat(value);
}
