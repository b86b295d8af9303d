/*
 * Runs two activities over shared state: a per-sample routine that updates the envelope s, and
 * monitor, a delayed call that turns s into the output value and re-queues itself. mode_change
 * picks the routine and its coefficients, and measure remembers the choice so that it can be
 * resumed after sleep. Once the input stops running, monitor carries on until a report finds
 * nothing changed, then sleeps; an event on the input starts both again. monitorScheduled keeps a
 * single chain of monitor calls alive.
 */
#include "modules/ug_volts_to_float.h"

#include <cmath>
#include <iterator>

#include "engine/IMvAudioMaster.h"
#include "engine/UPlug.h"
#include "registry/UgDatabase.h"

namespace
{
// These are positions in the table `pins` below as well as the numbers that assignPlugVariable and
// onSetPin switch on, so table and constants must change together.
constexpr int inputPin = 0;
constexpr int responsePin = 1;
constexpr int updateRatePin = 2;
constexpr int outputPin = 3;

/// The rate the interval follows until "Update Rate" delivers its first value.
constexpr float initialUpdateRate = 10.0f;
/// A measurement this large (or not a number) has run away.
constexpr float runawayLimit = 1000000.0f;
/// Changes smaller than this are not reported; levels below it read as -160 dB.
constexpr float smallest = 1e-8f;

// One table for both kinds. The smoothing list on "Volts In" has no effect on an audio pin.
constexpr pin_description pins[] = {
    {L"Volts In", DR_IN, DT_AUDIO, L"", L"None,Fast (4 samp),Smooth (30ms)", 0x200, L""},
    {L"Response", DR_IN, DT_ENUM, L"4",
     L"dB VU,dB PPM,dB Peak,dB HeadRoom, Volts DC (Fast), Volts DC Average, Volts RMS, Clip Detect", 0, L""},
    {L"Update Rate", DR_IN, DT_ENUM, L"10", L"1 Hz=1,5 Hz=5,10 Hz=10,20 Hz=20,40 Hz=40,60 Hz=60", 0, L""},
    {L"Float Out", DR_OUT, DT_FLOAT, L"", L"", 0, L""},
};

bool registerKind(const char* id, int32_t name, int32_t group, DspFactory factory)
{
    module_description_dsp record;
    record.id = id;
    record.name = name;
    record.category = group;
    record.ug_create = factory;
    record.flags = 0x100;
    record.pins = pins;
    record.pin_count = static_cast<int32_t>(std::size(pins));
    return CModuleFactory::Instance()->RegisterModule(record) != 0;
}

bool registerConverters()
{
    registerKind("VoltsToFloat", 142, 144, &ug_volts_to_float::CreateObject);
    registerKind("VoltsToFloat2", 156, 299, &ug_volts_to_float2::CreateObject);
    return true;
}

const bool registered = registerConverters();
} // namespace

void mv_static_library_init_ug_volts_to_float()
{
    (void)registered;
}

ug_volts_to_float::ug_volts_to_float()
{
    flags |= UgFlags::VOICE_MONITOR_IGNORE | UgFlags::POLYPHONIC_AGGREGATOR;
}

ug_base* ug_volts_to_float::CreateObject()
{
    return new ug_volts_to_float;
}

ug_base* ug_volts_to_float::Create()
{
    return new ug_volts_to_float;
}

void ug_volts_to_float::assignPlugVariable(int pinId, UPlug* pin)
{
    switch (pinId)
    {
    case inputPin: pin->bufferVariable = &inputBuffer; break;
    case responsePin: pin->valueVariable = &response; break;
    case updateRatePin: pin->valueVariable = &updateRate; break;
    case outputPin: pin->valueVariable = &outputValue; break;
    default: break;
    }
}

void ug_volts_to_float::Open()
{
    ug_base::Open();
    // Comes before monitor is queued, because monitor installs whatever routine measure holds.
    mode_change();
    lastValue = -1000.0f; // the first report always goes out
    setInterval(initialUpdateRate);
    RunDelayed<&ug_volts_to_float::monitor>(0);
    monitorScheduled = true;
    // At 44100 Hz this is about 0.986. It depends only on the sample rate, so mode_change leaves
    // it alone.
    r = static_cast<float>(std::exp(-628.3185307179587 / static_cast<double>(getSampleRate())));
}

// The added 0.03 keeps a rate of 0 finite: at 44100 Hz it gives about 1,470,000 samples, while a
// rate of 10 gives 4396. A report already queued keeps its time; the new interval counts from the
// next one scheduled.
void ug_volts_to_float::setInterval(float ratePerSecond) noexcept
{
    // Before the first "Update Rate" value, or at a rate of -0.03 or below, the interval would be 0 or
    // negative and the next report due at once, again and again.
    const float samples = getSampleRate() / (ratePerSecond + 0.03f);
    // Negated so that NaN also ends up as 1. The upper test catches values too large for the
    // conversion to int32_t.
    if (!(samples >= 1.0f))
        interval = 1;
    else if (samples >= 2147483520.0f)
        interval = INT32_MAX;
    else
        interval = static_cast<int32_t>(samples);
}

void ug_volts_to_float::mode_change() noexcept
{
    const float rate = getSampleRate();
    // The factor by which a difference shrinks per sample, so that 1/e of it is left after the
    // given time: 0.1 s at 44100 Hz gives exp(-1/4410), about 0.99977.
    auto decay = [rate](float seconds) { return std::exp(-1.0f / (seconds * rate)); };
    switch (response)
    {
    // In the envelope routines a applies while the level rises above s and b while it falls; an a
    // of 0 makes s jump to a higher level at once.
    case VuDb:
    case Rms:
        a = b = decay(0.1f);
        measure = static_cast<process_func_ptr>(&ug_volts_to_float::sub_process_rms);
        break;
    case PpmDb:
        a = decay(0.017f);
        b = decay(0.65f);
        measure = static_cast<process_func_ptr>(&ug_volts_to_float::sub_process_rms);
        break;
    case PeakDb:
    case HeadroomDb:
        a = 0.0f;
        b = decay(0.03f);
        measure = static_cast<process_func_ptr>(&ug_volts_to_float::sub_process_peak);
        break;
    case DcFast:
        // The monitor reads the input itself.
        a = 0.0f;
        b = decay(0.03f);
        measure = &ug_base::process_nothing;
        break;
    case DcAverage:
        a = b = decay(0.1f);
        measure = static_cast<process_func_ptr>(&ug_volts_to_float::sub_process_dc);
        break;
    case ClipDetect:
        a = 0.0f;
        b = decay(0.03f);
        measure = static_cast<process_func_ptr>(&ug_volts_to_float::sub_process_clip_detect);
        break;
    default:
        a = 0.0f;
        b = decay(0.03f);
        measure = static_cast<process_func_ptr>(&ug_volts_to_float::sub_process_rms);
        break;
    }
    process_function = measure;
}

void ug_volts_to_float::onSetPin(int64_t /*time*/, UPlug* pin, state_type state) noexcept
{
    switch (pin->getPlugIndex())
    {
    case responsePin:
        mode_change();
        break;
    case updateRatePin:
        setInterval(static_cast<float>(updateRate));
        break;
    case inputPin:
        if (state == ST_STATIC)
            break;
        // No measuring is needed for a single new value in this mode, so it is sent at once,
        // without waiting for the next monitor call.
        if (response == DcFast && state == ST_ONE_OFF)
        {
            outputValue = 10.0f * pin->getValue();
            sendOutput();
            break;
        }
        // Resumes measuring after a sleep. A monitor call still queued is left in place, since a
        // second one would start a parallel chain of reports.
        process_function = measure;
        if (!monitorScheduled)
            scheduleMonitor();
        idle = false;
        break;
    default:
        break;
    }
}

void ug_volts_to_float::scheduleMonitor() noexcept
{
    RunDelayed<&ug_volts_to_float::monitor>(sampleClock + interval);
    monitorScheduled = true;
}

void ug_volts_to_float::sendOutput() noexcept
{
    if (UPlug* out = GetPlug(outputPin))
        SendPinsCurrentValue(sampleClock, out);
}

void ug_volts_to_float::monitor() noexcept
{
    // The negated comparison catches NaN too. Both variables feed back into themselves, so without
    // the reset a NaN would stay in the measurement for good.
    if (!(s < runawayLimit))
        s = 0.0f;
    if (!(m < runawayLimit))
        m = 0.0f;

    UPlug* in = GetPlug(inputPin);
    const float value = response == DcFast ? (in ? in->getValue() : 0.0f) : s;
    // The output is sent only on a change, and a change also clears idle, so an envelope still
    // decaying after the input stops keeps being reported.
    if (!(std::fabs(lastValue - value) < smallest))
    {
        idle = false;
        lastValue = value;
        if (response >= VuDb && response <= HeadroomDb)
        {
            // The floor avoids the logarithm of 0. A value of 0.5 gives -6.02 dB, shown as -3.02
            // for VU and PPM and as 6.02 for headroom.
            float db = value < smallest ? -160.0f : 20.0f * std::log10(value);
            if (response == VuDb || response == PpmDb)
                db += 3.0f;
            if (response == HeadroomDb)
                db = -db;
            outputValue = db;
        }
        else
        {
            // Full scale 1.0 stands for 10 V, so 0.5 is reported as 5 and a detected clip as 10.
            outputValue = 10.0f * value;
        }
        sendOutput();
    }
    // Cleared after each report, so the next one covers only the samples since this one.
    if (response == ClipDetect)
        s = 0.0f;

    // Still set only if an earlier call found the input stopped and this one found no change.
    // Clearing monitorScheduled lets the next input event queue monitor again.
    if (idle)
    {
        monitorScheduled = false;
        SetProcessFunction(&ug_base::process_sleep);
    }
    else
    {
        process_function = measure;
        scheduleMonitor();
    }
    // Set after the decision above, so a stopped input gets at least one more report interval
    // before sleep.
    if (!in || in->state != ST_RUN)
        idle = true;
}

void ug_volts_to_float::sub_process_peak(int bufferOffset, int sampleFrames) noexcept
{
    if (!inputBuffer)
        return;
    const float* x = inputBuffer + bufferOffset;
    float envelope = s;
    for (int j = 0; j < sampleFrames; ++j)
    {
        const float v = std::fabs(x[j]);
        const float d = envelope - v;
        // With b at 0.9, an envelope of 0.8 and a sample of 0.5 give 0.3 * 0.9 + 0.5 = 0.77; with
        // a at 0, a sample of 1.0 gives 1.0 at once.
        envelope = d < 0.0f ? d * a + v : d * b + v;
    }
    s = envelope;
}

void ug_volts_to_float::sub_process_rms(int bufferOffset, int sampleFrames) noexcept
{
    if (!inputBuffer)
        return;
    const float* x = inputBuffer + bufferOffset;
    float envelope = s;
    float meanSquare = m;
    for (int j = 0; j < sampleFrames; ++j)
    {
        const float square = x[j] * x[j];
        // Two stages: r smooths the squares into a mean, then a and b shape how its root is
        // followed. Both s and m must be stored back for the next call to continue from them.
        meanSquare = (meanSquare - square) * r + square;
        const float q = std::sqrt(meanSquare);
        const float d = envelope - q;
        envelope = d < 0.0f ? d * a + q : d * b + q;
    }
    s = envelope;
    m = meanSquare;
}

void ug_volts_to_float::sub_process_dc(int bufferOffset, int sampleFrames) noexcept
{
    if (!inputBuffer)
        return;
    const float* x = inputBuffer + bufferOffset;
    float average = s;
    // Samples keep their sign, so the positive and negative halves of a wave cancel and the offset
    // remains.
    for (int j = 0; j < sampleFrames; ++j)
        average = (average - x[j]) * b + x[j];
    s = average;
}

void ug_volts_to_float::sub_process_clip_detect(int bufferOffset, int sampleFrames) noexcept
{
    if (!inputBuffer)
        return;
    const float* x = inputBuffer + bufferOffset;
    for (int j = 0; j < sampleFrames; ++j)
    {
        // Only ever sets s; monitor clears it, so one clipped sample is held until the next
        // report.
        if (x[j] >= 1.0f || x[j] <= -1.0f)
            s = 1.0f;
    }
}

// ---------------------------------------------------------------------------

ug_volts_to_float2::ug_volts_to_float2()
{
    // The base constructor has already set both flags, so this one is taken away again.
    flags &= ~UgFlags::POLYPHONIC_AGGREGATOR;
}

ug_base* ug_volts_to_float2::CreateObject()
{
    return new ug_volts_to_float2;
}

ug_base* ug_volts_to_float2::Create()
{
    return new ug_volts_to_float2;
}
