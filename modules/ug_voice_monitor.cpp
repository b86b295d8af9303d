/*
 * Measures the peak level of its streaming inputs and reports on its voice by events to the
 * container's parameter setter. Pin start and stop events keep streaming_ up to date, and
 * DoProcess gathers the peak while it is not 0. At the end of each block DoProcess decides what to
 * post: a changed streaming state, a check whether the voice is done after two quiet blocks, and
 * the peak at a regular interval. Without a report target or an audioMaster nothing is posted.
 */
#include "modules/ug_voice_monitor.h"

#include <algorithm>
#include <bit>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/IMvAudioMaster.h"
#include "engine/MorvalentEvent.h"
#include "engine/UPlug.h"
#include "engine/ug_container.h"
#include "registry/UgDatabase.h"

namespace
{
const bool registered =
    ModuleFactory_RegisterModule(L"VoiceMonitor", 0, 32829, nullptr, &ug_voice_monitor::CreateObject, 0) != 0;
} // namespace

void mv_static_library_init_ug_voice_monitor()
{
    (void)registered;
}

// Returns the larger of the given peak and the greatest magnitude in the samples, so calls can be
// chained over pins and blocks. With count = 20 the wide loop takes 16 samples and the scalar loop
// the last 4.
float voicePeak(float peak, const float* samples, int count) noexcept
{
    // Eight running maxima instead of one: no chain from sample to sample. The maximum of numbers
    // does not depend on their order, and each step passes over a NaN sample as "a < b ? b : a"
    // does (maxps gives its second operand when either is NaN), so the result is that of one
    // running maximum.
    int s = 0;
#if defined(__SSE2__)
    // Clearing the top bit of a float removes its sign, which leaves the magnitude.
    const __m128 magnitudeMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    __m128 low = _mm_set1_ps(peak);
    __m128 high = low;
    for (; s + 8 <= count; s += 8)
    {
        // The operand order matters: swapped, a NaN sample would replace the running maximum.
        low = _mm_max_ps(_mm_and_ps(_mm_loadu_ps(samples + s), magnitudeMask), low);
        high = _mm_max_ps(_mm_and_ps(_mm_loadu_ps(samples + s + 4), magnitudeMask), high);
    }
    float lanes[8];
    _mm_storeu_ps(lanes, low);
    _mm_storeu_ps(lanes + 4, high);
#else
    float lanes[8];
    std::fill_n(lanes, 8, peak);
    for (; s + 8 <= count; s += 8)
        for (int k = 0; k < 8; ++k)
        {
            const float magnitude = std::fabs(samples[s + k]);
            lanes[k] = lanes[k] < magnitude ? magnitude : lanes[k];
        }
#endif
    for (; s < count; ++s)
        peak = std::max(peak, std::fabs(samples[s]));
    for (float lane : lanes)
        peak = std::max(peak, lane);
    return peak;
}

ug_base* ug_voice_monitor::CreateObject()
{
    return new ug_voice_monitor;
}

ug_base* ug_voice_monitor::Create()
{
    return new ug_voice_monitor;
}

void ug_voice_monitor::Open()
{
    ug_adder2::Open();
    // Counts as streaming until a pin event says otherwise, so no check for a finished voice goes
    // out before one.
    streaming_ = 2;
    SetProcessFunction(&ug_base::process_nothing);
    reportTarget_ = parent_container ? parent_container->GetParameterSetter() : nullptr;
    if (audioMaster)
    {
        // Whole blocks in 10 ms, but at least 1: 48000 Hz with blocks of 64 gives 7.5, cut to 7.
        const double blocksPer10ms = audioMaster->SampleRate() / (audioMaster->BlockSize() * 100.0);
        reportPeriod_ = std::max(1, static_cast<int32_t>(blocksPer10ms));
    }
    reportCountdown_ = reportPeriod_;
}

void ug_voice_monitor::Resume() noexcept
{
    reportCountdown_ = reportPeriod_;
    ug_base::Resume();
}

void ug_voice_monitor::HandleEvent(MorvalentEvent* event) noexcept
{
    const bool start = event->eventType == MvEventType::PinStreamingStart;
    if (!start && event->eventType != MvEventType::PinStreamingStop)
    {
        ug_base::HandleEvent(event);
        return;
    }
    UPlug* pin = GetPlug(event->parm1);
    if (!pin || pin->Direction != DR_IN)
        return;
    pin->state = start ? ST_RUN : ST_STATIC;
    // Worked out afresh from the inputs, since one pin stopping says nothing of the others. Pin 0
    // is left out, so a stream on it alone gives 0.
    streaming_ = 0;
    for (size_t i = 1; i < plugs.size(); ++i)
        if (plugs[i]->Direction == DR_IN && plugs[i]->state == ST_RUN)
            streaming_ = 2;
    // A start or stop on any input, pin 0 included, begins the count of quiet blocks again.
    quietBlocks_ = 0;
}

void ug_voice_monitor::post(int32_t type, int32_t parameter) noexcept
{
    if (!reportTarget_ || !audioMaster)
        return;
    // streaming_ and the voice number go with every message, whatever its type.
    reportTarget_->AddEvent(
        MorvalentEvent::Allocate(audioMaster->NextGlobalStartClock(), type, streaming_, parameter, pp_voice_num));
}

void ug_voice_monitor::DoProcess(int bufferOffset, int sampleFrames) noexcept
{
    ug_base::DoProcess(bufferOffset, sampleFrames);
    if (streaming_ != 0)
    {
        for (size_t i = 1; i < plugs.size(); ++i)
        {
            const UPlug* pin = plugs[i];
            const float* samples = pin->GetSamplePtr();
            if (pin->Direction != DR_IN || pin->state != ST_RUN || !samples)
                continue;
            peak_ = voicePeak(peak_, samples + bufferOffset, sampleFrames);
        }
    }
    // A block may arrive in pieces, and only the piece that reaches its end goes on to the
    // reports. With blocks of 96, a piece of 56 samples at offset 40 does, as 40 + 56 = 96.
    if (!audioMaster || bufferOffset + sampleFrames != audioMaster->BlockSize())
        return;

    if (streaming_ != lastReported_)
    {
        lastReported_ = streaming_;
        post(MvEventType::VoiceMonitorState, 0);
    }
    // The test for equality posts the check once, at the second block end without a stream; the
    // count then runs on past 2 until a pin event resets it. The first of the two blocks may have
    // been streaming in part.
    if (streaming_ != 2 && ++quietBlocks_ == 2)
        post(MvEventType::VoiceDoneCheck, 0);
    // Compared before it is decremented: from 7 the count reads 7 down to 0, so the eighth block
    // reports.
    if (reportCountdown_-- == 0)
    {
        // The parameter is an integer, so the float travels as its bit pattern: 0.5 becomes
        // 0x3F000000. The peak then starts again from 0, so each report covers only its own
        // interval.
        post(MvEventType::VoiceLevel, std::bit_cast<int32_t>(peak_));
        peak_ = 0.0f;
        reportCountdown_ = reportPeriod_;
    }
}
