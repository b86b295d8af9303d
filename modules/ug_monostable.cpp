/*
 * Puts out one pulse of set length when the input rises past the upper logic threshold.
 * sub_process cuts a block at the pulse's end and sub_process2 cuts it again where the input
 * crosses a threshold; input_changed then starts the pulse and endPulse ends it. They share
 * outputValue, inputReading and pulseEndTime, an absolute sample time. An input that is not
 * streaming is judged in onSetPin instead.
 */
#include "modules/ug_monostable.h"

#include "engine/IMvAudioMaster.h"
#include "engine/UPlug.h"
#include "modules/logic_levels.h"
#include "modules/pin_access.h"
#include "modules/static_countdown.h"
#include "registry/ModuleAnchors.h"
#include "registry/UgDatabase.h"

namespace
{
const int registered =
    ModuleFactory_RegisterModule(L"Monostable", 489, 325, nullptr, &ug_monostable::CreateObject, 0x100);
} // namespace

void mv_static_library_init_ug_monostable()
{
    (void)registered;
}

ug_base* ug_monostable::CreateObject()
{
    return new ug_monostable;
}

ug_base* ug_monostable::Create()
{
    return new ug_monostable;
}

void ug_monostable::ListInterface2(std::vector<InterfaceObject*>& pins)
{
    ListPin(pins, nullptr, L"Signal in", DR_IN, DT_AUDIO, L"0", L"", 0x1, L"", &inputBuffer);
    ListPin(pins, nullptr, L"Pulse Length (ds)", DR_IN, DT_AUDIO, L"0.1", L"", 0x1, L"10 Volt = 1 Second");
    ListPin(pins, nullptr, L"Signal Out", DR_OUT, DT_AUDIO, L"", L"", 0, L"", &outputBuffer);
}

void ug_monostable::Open()
{
    SetProcessFunction(&ug_monostable::sub_process);
    RunDelayed<&ug_monostable::OnFirstSample>(sampleClock);
    ug_base::Open();
}

void ug_monostable::OnFirstSample() noexcept
{
    pin_access::transmit(*this, PN_SIGNAL_OUT, sampleClock, ST_ONE_OFF);
}

void ug_monostable::onSetPin(int64_t /*time*/, UPlug* pin, state_type state) noexcept
{
    if (pin->getPlugIndex() != PN_SIGNAL_IN)
        return;
    inputState = static_cast<int8_t>(state);
    // A streaming input is compared sample by sample in sub_process2; a steady one is judged here
    // once, as the module may be asleep.
    if (state == ST_RUN)
        SetProcessFunction(&ug_monostable::sub_process);
    else
        input_changed(pin_access::value(*this, PN_SIGNAL_IN));
}

// A length of 1.0 is one second: 0.5 at 44100 Hz gives 22050. The upper limit is tested before the
// cast, which is undefined for a float beyond the integer's range.
int64_t ug_monostable::pulseSamples(float length, float sampleRate) noexcept
{
    const float samples = length * sampleRate;
    // Also catches NaN: the pulse must still end after it starts.
    if (!(samples >= 1.0f))
        return 1;
    if (samples >= static_cast<float>(longestPulse))
        return longestPulse;
    return static_cast<int64_t>(samples);
}

void ug_monostable::input_changed(float v) noexcept
{
    // Between the two thresholds the reading stays as it was, so ripple around one of them starts
    // no further pulses.
    if (inputReading)
    {
        if (v < logic_level::lowerThreshold)
            inputReading = false; // a running pulse runs on
        return;
    }
    if (!(v > logic_level::upperThreshold))
        return;
    // Set before the test for a running pulse: a rise during a pulse is used up, and the input has
    // to fall below the lower threshold before it can trigger again.
    inputReading = true;
    if (outputValue != logic_level::low)
        return; // not retriggered
    outputValue = logic_level::high;
    SetProcessFunction(&ug_monostable::sub_process);
    ResetStaticOutput();
    pin_access::transmit(*this, PN_SIGNAL_OUT, sampleClock, ST_ONE_OFF);
    // The length is read once, here; later changes of the pin do not affect a running pulse.
    const int64_t length = pulseSamples(pin_access::value(*this, PN_PULSE_LENGTH), getSampleRate());
    pulseEndTime = sampleClock + length;
    // A module that sleeps through a long pulse is woken for its end. A pulse of exactly one block
    // uses up the static countdown at its last sample and could sleep before ending, so it is woken too.
    if (audioMaster && length >= audioMaster->BlockSize())
        RunDelayed<&ug_monostable::pulse_end>(pulseEndTime);
}

void ug_monostable::pulse_end() noexcept
{
    endPulse(sampleClock);
}

void ug_monostable::endPulse(int64_t time) noexcept
{
    // If the delayed call comes first, clearing the time keeps sub_process from ending the same
    // pulse again.
    pulseEndTime = noPulse;
    outputValue = logic_level::low;
    SetProcessFunction(&ug_monostable::sub_process);
    ResetStaticOutput();
    pin_access::transmit(*this, PN_SIGNAL_OUT, time, ST_ONE_OFF);
}

void ug_monostable::sub_process(int bufferOffset, int sampleFrames) noexcept
{
    int64_t a = sampleClock;
    int done = 0;
    while (done < sampleFrames)
    {
        // Ending the pulse before this sample is written makes it the first low one: a pulse of 10
        // started at 100 is high from 100 to 109.
        if (a == pulseEndTime)
            endPulse(a);
        int count = sampleFrames - done;
        if (pulseEndTime > a && pulseEndTime - a < count)
            count = static_cast<int>(pulseEndTime - a);
        // The result may be 0 when the first sample crosses a threshold. input_changed has flipped
        // the reading by then, so the next pass writes that sample and already respects the new
        // pulse end.
        const int written = sub_process2(bufferOffset + done, count, a);
        done += written;
        a += written;
    }
}

int ug_monostable::sub_process2(int offset, int count, int64_t startTime) noexcept
{
    const float* in = inputBuffer ? inputBuffer + offset : nullptr;
    float* out = outputBuffer ? outputBuffer + offset : nullptr;
    int written = 0;
    while (written < count && !(in && logic_level::crosses(inputReading, in[written])))
    {
        if (out)
            out[written] = outputValue;
        ++written;
    }
    if (inputState != ST_RUN && written > 0)
        static_countdown::count(*this, written);
    if (written < count)
    {
        // The crossing sample is written by the next step, with the new reading.
        const int64_t callClock = sampleClock;
        // input_changed takes its times from sampleClock, so the clock is moved to the crossing
        // for the call: a start of 1000 with 20 samples written gives 1020.
        sampleClock = startTime + written;
        input_changed(in[written]);
        sampleClock = callClock;
    }
    return written;
}
