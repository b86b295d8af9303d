/*
 * Delays audio through ring buffers that Open makes at their longest length, so a later length
 * change on the audio thread only empties them. In the modulated delay, onSetPin picks one of
 * eight per-sample routines from the pin states, and a static input wraps that routine in a
 * countdown that ends in sleep. The compensated delay runs a plain ring without feedback, and its
 * latency is fixed in the latency pass or at the latest in Open, which sizes the ring from it. In
 * both, Open has to run before processing, since it makes the line and sets the first routine.
 */
#include "modules/ug_delay.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/IMvAudioMaster.h"
#include "engine/IMvShellDsp.h"
#include "engine/UPlug.h"
#include "modules/pin_access.h"
#include "registry/ModuleAnchors.h"
#include "registry/UgDatabase.h"

namespace
{
bool registerAll()
{
    ModuleFactory_RegisterModule(L"Delay", 417, 32829, nullptr, &ug_delay::CreateObject, 0x100);
    ModuleFactory_RegisterModule(L"Delay2", 517, 144, nullptr, &ug_delay2::CreateObject, 0x100);
    ModuleFactory_RegisterModule(L"Compensated Delay", L"Compensated Delay", L"Effects", nullptr,
                                 &ug_compensated_delay::CreateObject, 0x100);
    return true;
}

const bool registered = registerAll();

/// Marks the ring's end before anything is written; the first write overwrites it through the mirror.
constexpr float unwrittenMark = 10000000.0f;

int blockSizeOf(const ug_base& module) noexcept
{
    IMvAudioMaster* master = module.AudioMaster();
    return master ? master->BlockSize() : 0;
}
} // namespace

void mv_static_library_init_ug_delay()
{
    (void)registered;
}

// ---------------------------------------------------------------------------
// Delay and Delay2

ug_base* ug_delay::CreateObject()
{
    return new ug_delay;
}

ug_base* ug_delay::Create()
{
    return new ug_delay;
}

ug_base* ug_delay2::CreateObject()
{
    return new ug_delay2;
}

ug_base* ug_delay2::Create()
{
    return new ug_delay2;
}

// The order of these calls has to match enum Pin, because onSetPin and Routine address pins by
// that index.
void ug_delay::ListDelayPins(std::vector<InterfaceObject*>& pins, const wchar_t* modulationDefault,
                             const wchar_t* modulationRange, const wchar_t* modulationHint,
                             const wchar_t* delayDefault)
{
    ListPin(pins, nullptr, L"Signal In", DR_IN, DT_AUDIO, L"", L"", 0x200, L"", &signalInBuffer);
    ListPin(pins, nullptr, L"Modulation", DR_IN, DT_AUDIO, modulationDefault, modulationRange, 0x1, modulationHint,
            &modulationBuffer);
    ListPin(pins, nullptr, L"Signal Out", DR_OUT, DT_AUDIO, L"", L"", 0, L"", &signalOutBuffer);
    ListPin(pins, &delayTime, L"Delay Time (secs)", DR_IN, DT_FLOAT, delayDefault, L"", 0x40000,
            L"Max delay time in Seconds. Limited to maximum 10s.");
    ListPin(pins, &interpolate, L"Interpolate Output", DR_IN, DT_BOOL, L"0", L"", 0x40000,
            L"Provides smoother modulation of delay time, but increases CPU load");
    ListPin(pins, nullptr, L"Feedback", DR_IN, DT_AUDIO, L"0", L"10,0,10,0", 0x1, L"", &feedbackBuffer);
}

void ug_delay::ListInterface2(std::vector<InterfaceObject*>& pins)
{
    ListDelayPins(pins, L"5", L"5,-5,5,-5", L"Varies the delay time dynamically ( -5V to +5V )", L"0.25");
}

void ug_delay2::ListInterface2(std::vector<InterfaceObject*>& pins)
{
    ListDelayPins(pins, L"10", L"10,0,10,0", L"Varies the delay time dynamically ( 0 to 10V )", L"1.0");
}

// Truncates to whole samples: 44100 Hz and 0.25 s give 11025, while 0 s gives 1.
int32_t ug_delay::DelayLength(float sampleRate, float seconds) noexcept
{
    const float samples = sampleRate * seconds;
    if (!(samples >= 1.0f)) // also NaN
        return 1;
    // The limit is tested in floating point before the cast, so an oversized or infinite time
    // never reaches the conversion to int32_t, which would be undefined for it.
    if (samples > maxSeconds * sampleRate)
        return static_cast<int32_t>(maxSeconds) * static_cast<int32_t>(sampleRate);
    return static_cast<int32_t>(samples);
}

void ug_delay::CreateBuffer() noexcept
{
    CreateBuffer(delayTime);
}

void ug_delay::CreateBuffer(float seconds) noexcept
{
    // The line was made for the longest delay in Open: a new time only empties it.
    const int32_t length = std::min(DelayLength(getSampleRate(), seconds), std::max(1, capacity - 2));
    delayLength = length;
    // One slot more than the delay, so the sample from L steps ago is still there once the newest
    // is stored. L = 4 uses slots 0 to 4 and slot 5 as the mirror, L + 2 floats in all, hence the
    // capacity - 2 above.
    ringLength = length + 1;
    writePosition = 0;
    if (line)
    {
        std::fill_n(line.get(), ringLength, 0.0f);
        // Slot n repeats slot 0, so interpolation can read ring[p + 1] at p = n - 1 without
        // wrapping. Starting at write position 0 refreshes it before the first read.
        line[static_cast<size_t>(ringLength)] = unwrittenMark;
    }
    ResetCountdown();
}

void ug_delay::AllocateLine() noexcept
{
    const int32_t needed = DelayLength(getSampleRate(), maxSeconds) + 2;
    if (needed <= capacity)
        return;
    // A failed allocation leaves the old line and capacity in place; with no line at all, Open
    // sets no routine and onSetPin returns early.
    if (float* made = new (std::nothrow) float[static_cast<size_t>(needed)])
    {
        line.reset(made);
        capacity = needed;
    }
}

void ug_delay::ResetCountdown() noexcept
{
    static_output_count = delayLength + blockSizeOf(*this);
}

void ug_delay::Open()
{
    ug_base::Open();
    pin_access::transmit(*this, PN_SIGNAL_OUT, sampleClock, ST_RUN);
    // Sized for the longest delay, so that no later delay time allocates on the audio thread.
    AllocateLine();
    // Has to follow AllocateLine, because the length is limited by capacity.
    CreateBuffer(pin_access::knownFloat(*this, PN_DELAY_TIME, delayTime));
    if (line)
        SetProcessFunction(Routine());
}

// The template arguments stand for modulation streaming, interpolation and feedback streaming, in
// that order. A pin that does not stream is read once per call, so the choice has to be made again
// when a pin's state changes.
ug_base::process_func_ptr ug_delay::Routine() const noexcept
{
    const bool modulationChanging = pin_access::streams(*this, PN_MODULATION);
    const bool feedbackModulated = pin_access::streams(*this, PN_FEEDBACK);
    using R = process_func_ptr;
    if (interpolate)
    {
        if (modulationChanging)
            return feedbackModulated ? R(&ug_delay::subProcess<true, true, true>)
                                     : R(&ug_delay::subProcess<true, true, false>);
        return feedbackModulated ? R(&ug_delay::subProcess<false, true, true>)
                                 : R(&ug_delay::subProcess<false, true, false>);
    }
    if (modulationChanging)
        return feedbackModulated ? R(&ug_delay::subProcess<true, false, true>)
                                 : R(&ug_delay::subProcess<true, false, false>);
    return feedbackModulated ? R(&ug_delay::subProcess<false, false, true>)
                             : R(&ug_delay::subProcess<false, false, false>);
}

void ug_delay::onSetPin(int64_t time, UPlug* pin, state_type /*state*/) noexcept
{
    if (!line)
        return;
    const int index = pin->getPlugIndex();
    if (index == PN_DELAY_TIME)
    {
        CreateBuffer();
        return;
    }
    process_function = Routine();
    if (index == PN_SIGNAL_IN)
    {
        ResetCountdown();
        pin_access::transmit(*this, PN_SIGNAL_OUT, time, ST_RUN);
    }
    if (!pin_access::streams(*this, PN_SIGNAL_IN))
    {
        savedRoutine = process_function;
        SetProcessFunction(&ug_delay::sub_process_static);
    }
}

template <bool modulationChanging, bool interpolating, bool feedbackModulated>
void ug_delay::subProcess(int position, int count) noexcept
{
    const float* in = signalInBuffer + position;
    const float* modulation = modulationBuffer + position;
    const float* feedback = feedbackBuffer + position;
    float* out = signalOutBuffer + position;
    float* ring = line.get();
    const int32_t n = ringLength;
    const auto length = static_cast<float>(delayLength);
    const auto top = static_cast<float>(n);
    const float offset = modulationOffset;
    const float heldFeedback = feedback[0];
    // The read offset held to [1, n] as a float, so NaN and far modulation never index outside the ring.
    const auto readOffset = [&](float m) noexcept {
        const float c = 1.0f + (offset - m) * length;
        if (!(c > 1.0f))
            return 1.0f;
        return c < top ? c : top;
    };
    const float heldOffset = readOffset(modulation[0]);
    int32_t w = writePosition;
    float last = lastOutput;
    for (int j = 0; j < count; ++j)
    {
        const float fb = feedbackModulated ? feedback[j] : heldFeedback;
        // Feedback takes the output of the previous sample, so the loop stays computable even when
        // the delay is swept down to zero.
        const float sum = last * fb + in[j];
        // An infinite or NaN sample would come round again with every pass: the line keeps silence.
        const float x = std::isfinite(sum) ? sum : 0.0f;
        ring[w] = x;
        if (w == 0)
            ring[n] = x;
        const float c = modulationChanging ? readOffset(modulation[j]) : heldOffset;
        const auto d = static_cast<int32_t>(c);
        int32_t p = w + d;
        // w + d is at most 2n - 1, so one subtraction is enough to wrap.
        if (p >= n)
            p -= n;
        float y;
        if constexpr (interpolating)
        {
            // At d = n the read hits the newest sample and the slot after it holds the oldest, so
            // blending is switched off there.
            const float f = d < n ? c - static_cast<float>(d) : 0.0f;
            y = ring[p] + (ring[p + 1] - ring[p]) * f;
        }
        else
        {
            y = ring[p];
        }
        out[j] = y;
        last = y;
        if (++w >= n)
            w = 0;
    }
    writePosition = w;
    lastOutput = last;
}

// One non-zero output sample restarts the countdown, so a feedback tail keeps the module awake. A
// length of 100 with blocks of 64 starts at 164, and three silent blocks bring it to -28 and to
// sleep.
void ug_delay::sub_process_static(int position, int count) noexcept
{
    (this->*savedRoutine)(position, count);
    const float* out = signalOutBuffer + position;
    // A NaN is not silence: only exact zeros count towards sleep.
    const bool silent = std::all_of(out, out + count, [](float s) { return s == 0.0f; });
    if (!silent)
    {
        ResetCountdown();
        return;
    }
    static_output_count -= count;
    if (static_output_count <= 0)
    {
        SetProcessFunction(&ug_base::process_sleep);
        pin_access::transmit(*this, PN_SIGNAL_OUT, sampleClock + count, ST_ONE_OFF);
    }
}

// ---------------------------------------------------------------------------
// Compensated Delay

ug_base* ug_compensated_delay::CreateObject()
{
    return new ug_compensated_delay;
}

ug_base* ug_compensated_delay::Create()
{
    return new ug_compensated_delay;
}

// dynamic_cast passes a null clone on as null, so one test covers both cases. The copied latency
// spares the clone from working it out again.
ug_base* ug_compensated_delay::Clone(CUGLookupList& list)
{
    ug_base* clone = ug_base::Clone(list);
    if (auto* delay = dynamic_cast<ug_compensated_delay*>(clone))
        delay->latency = latency;
    return clone;
}

void ug_compensated_delay::ListInterface2(std::vector<InterfaceObject*>& pins)
{
    ListPin(pins, &latencyTime, L"Latency (ms)", DR_IN, DT_FLOAT, L"0", L"", 0x40000,
            L"Delays the signal by this amount AND reports it to the host for plugin delay-compensation. A "
            L"design-time constant.");
    ListPin(pins, nullptr, L"Signal In", DR_IN, DT_AUDIO, L"0", L"", 0x200, L"", &signalInBuffer);
    ListPin(pins, nullptr, L"Signal Out", DR_OUT, DT_AUDIO, L"0", L"", 0, L"", &signalOutBuffer);
}

// Works in double and rounds to nearest: 10 ms at 44100 Hz is 441 samples, and 0.01 ms, 0.441 of a
// sample, becomes 0. The upper limit comes before the cast, so a huge time cannot overflow
// int32_t.
int32_t ug_compensated_delay::msToSamples(float sampleRate, float ms) noexcept
{
    double r = std::round(static_cast<double>(ms) * sampleRate * 0.001);
    r = std::min(r, 10.0 * sampleRate);
    if (!(r > 0.0)) // also NaN
        return 0;
    return static_cast<int32_t>(r);
}

float ug_compensated_delay::readMsPinDefault() const noexcept
{
    return pin_access::knownFloat(*this, PN_LATENCY_MS, latencyTime);
}

int32_t ug_compensated_delay::getReportedSelfLatency()
{
    if (alignmentPass)
        return latencySamples; // the structure inside is not aligned to it
    return latency != -1 ? latency : msToSamples(getSampleRate(), readMsPinDefault());
}

int ug_compensated_delay::calcDelayCompensation()
{
    if (latency == -1)
        latency = msToSamples(getSampleRate(), readMsPinDefault());
    // While the base runs, getReportedSelfLatency answers with latencySamples. The flag has to be
    // cleared afterwards, or later queries would not get this module's own latency.
    alignmentPass = true;
    const int result = ug_base::calcDelayCompensation();
    alignmentPass = false;
    return result;
}

void ug_compensated_delay::prepareBuffer(int32_t k) noexcept
{
    // Without an allocated ring capacity is 0, so the length stays 0 and sub_process becomes a
    // plain copy.
    k = std::clamp(k, 0, capacity);
    // An unchanged length keeps the audio already in the ring, so setting the same latency again
    // causes no gap.
    if (k == length)
        return;
    length = k;
    position_ = 0;
    if (k > 0)
        std::fill_n(line.get(), k, 0.0f);
}

void ug_compensated_delay::Open()
{
    ug_base::Open();
    if (latency == -1)
        latency = msToSamples(getSampleRate(), readMsPinDefault());
    // Made for the longest latency, so that a new one on the audio thread only empties it.
    if (!line)
    {
        const int32_t longest = msToSamples(getSampleRate(), maxLatencyMs);
        if (float* made = new (std::nothrow) float[static_cast<size_t>(std::max(1, longest))])
        {
            line.reset(made);
            capacity = longest;
        }
    }
    prepareBuffer(latency);
    SetProcessFunction(&ug_compensated_delay::sub_process);
    pin_access::transmit(*this, PN_SIGNAL_OUT, sampleClock, ST_ONE_OFF);
}

void ug_compensated_delay::onSetPin(int64_t time, UPlug* pin, state_type /*state*/) noexcept
{
    if (pin->getPlugIndex() == PN_LATENCY_MS)
    {
        const int32_t k = msToSamples(getSampleRate(), latencyTime);
        // Has to be tested before prepareBuffer changes length. Only the step from no delay to
        // some delay asks for the restart; a change between two non-zero lengths just empties the
        // ring.
        if (length == 0 && k > 0)
        {
            // A latency that appears has to be reported to the host: that takes a new engine.
            if (IMvAudioMaster* master = AudioMaster())
                if (IMvShellDsp* shell = master->getShell())
                    shell->DoAsyncRestart();
        }
        prepareBuffer(k);
    }
    if (pin_access::streams(*this, PN_SIGNAL_IN))
    {
        SetProcessFunction(&ug_compensated_delay::sub_process);
    }
    else
    {
        // Without feedback, the ring holds only the static input after length samples, so the
        // count runs down whatever that value is; silence is not required here as it is in
        // ug_delay.
        static_output_count = length + blockSizeOf(*this);
        SetProcessFunction(&ug_compensated_delay::sub_process_static);
    }
    pin_access::transmit(*this, PN_SIGNAL_OUT, time, ST_RUN);
}

void ug_compensated_delay::sub_process(int position, int count) noexcept
{
    const float* in = signalInBuffer + position;
    float* out = signalOutBuffer + position;
    if (length == 0)
    {
        if (in != out)
            std::copy_n(in, count, out);
        return;
    }
    float* ring = line.get();
    int32_t p = position_;
    for (int j = 0; j < count; ++j)
    {
        const float x = in[j];
        // Reading the slot before overwriting it delays by exactly length samples: with length 3,
        // a sample stored in slot 0 comes out three samples later.
        out[j] = ring[p];
        ring[p] = std::isfinite(x) ? x : 0.0f; // kept as silence, as the other delays keep it
        if (++p >= length)
            p = 0;
    }
    position_ = p;
}

void ug_compensated_delay::sub_process_static(int position, int count) noexcept
{
    sub_process(position, count);
    static_output_count -= count;
    if (static_output_count <= 0)
    {
        SetProcessFunction(&ug_base::process_sleep);
        pin_access::transmit(*this, PN_SIGNAL_OUT, sampleClock + count, ST_ONE_OFF);
    }
}
