/*
 * Renders a wavetable oscillator, or white or pink noise. Phase is a 32-bit counter whose wrap is
 * one cycle, so its arithmetic relies on unsigned overflow. Open gets the tables; onSetPin takes
 * in pin changes and ends in ChooseProcessFunction, which picks a table reader by waveform and
 * streaming pins. Two layers can wrap that reader: process_with_sync calls innerRoutine, which may
 * be process_wave_crossfade, which calls innermostRoutine. Both blend by rendering the same
 * samples twice, so the state must be rewound between the runs.
 */
#include "modules/ug_oscillator2.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <mutex>

#include "engine/IMvAudioMaster.h"
#include "engine/UPlug.h"
#include "registry/ModuleAnchors.h"
#include "registry/UgDatabase.h"

namespace
{
using osc_tables::ReadInterpolated;

const int registered =
    ModuleFactory_RegisterModule(L"Oscillator", 32819, 144, nullptr, &ug_oscillator2::CreateObject, 0x100);

constexpr float twoPow31f = 2147483648.0f;
constexpr double twoPow32 = 4294967296.0;
constexpr float crossfadeStep = 1.0f / 21.0f;

/// Twice the fractional part of d cycles in half-cycle units: the phase shift of d; none for NaN or infinity.
inline uint32_t phaseModOffset(float d) noexcept
{
    float fraction = d - std::trunc(d);
    // Infinity minus its own truncation is NaN, which fails this comparison, so the negated test
    // catches both before the integer cast, which is undefined for NaN.
    if (!(std::fabs(fraction) < 1.0f))
        fraction = 0.0f;
    // Scaling by 2^31 keeps the value inside int32_t; the doubling then wraps as unsigned. 0.25
    // gives 2^29 * 2 = 2^30, a quarter of a cycle, and -0.25 gives 2^32 - 2^30, three quarters.
    return 2u * static_cast<uint32_t>(static_cast<int32_t>(fraction * twoPow31f));
}

/// Pulse width held to +-0.99 so that the pulse never vanishes; NaN gives a square.
inline float clampPulseWidth(float width) noexcept
{
    if (!(width == width))
        return 0.0f;
    return std::clamp(width, -0.99f, 0.99f);
}

// Distance between the two saw reads that form a pulse: width 0 gives 2^31, half a cycle. Width
// -0.99 gives 1.99 * 2^31, more than int32_t holds, hence the cast through int64_t.
inline uint32_t staticPulseOffset(float width) noexcept
{
    return static_cast<uint32_t>(static_cast<int64_t>((1.0f - clampPulseWidth(width)) * twoPow31f));
}

// Same distance as staticPulseOffset up to the lowest bit: scaled by 2^30 even 1.99 fits int32_t,
// and the doubling restores the range without a 64-bit conversion.
inline uint32_t streamingPulseOffset(float width) noexcept
{
    return 2u * static_cast<uint32_t>(static_cast<int32_t>((1.0f - clampPulseWidth(width)) * 1073741824.0f));
}

inline bool isNoise(int waveform) noexcept
{
    return waveform == ug_oscillator2::WS_WHITE_NOISE || waveform == ug_oscillator2::WS_PINK_NOISE;
}

// The state steps through a linear congruential sequence modulo 2^32. Its low 23 bits become the
// mantissa of a float from 1 to just below 2, so the result runs from -0.5 to just below 0.5.
inline float whiteNoise(uint32_t& state) noexcept
{
    state = state * 1664525u + 1013904223u;
    return std::bit_cast<float>(0x3F800000u | (state & 0x7FFFFFu)) - 1.5f;
}
} // namespace

void mv_static_library_init_ug_oscillator2()
{
    (void)registered;
}

ug_base* ug_oscillator2::CreateObject()
{
    return new ug_oscillator2;
}

ug_base* ug_oscillator2::Create()
{
    return new ug_oscillator2;
}

void ug_oscillator2::ListInterface2(std::vector<InterfaceObject*>& pins)
{
    ListPin(pins, nullptr, L"Pitch", DR_IN, DT_AUDIO, L"5", L"100, 0, 10, 0", 0x1,
            L"1 Volt per Octave, 5V = Middle A", &pitchBuffer);
    ListPin(pins, nullptr, L"Pulse Width", DR_IN, DT_AUDIO, L"5", L"", 0x1,
            L"Width of rectangular pulse. -10 to 10 Volts = 0 to 100%", &pulseWidthBuffer);
    ListPin(pins, &waveform, L"Waveform", DR_IN, DT_ENUM, L"1",
            L"Sine, Saw, Ramp, Triangle, Pulse,White Noise,Pink Noise", 0x1, L"Selects different wave shapes");
    ListPin(pins, nullptr, L"Audio Out", DR_OUT, DT_AUDIO, L"0", L"", 0, L"", &outputBuffer);
    ListPin(pins, nullptr, L"Sync", DR_IN, DT_AUDIO, L"0", L"100, 0, 5, -5", 0x1,
            L"Syncs this Oscillator to an external signal, usually another oscillator to produce a gnarly sound.",
            &syncBuffer);
    ListPin(pins, nullptr, L"Phase Mod", DR_IN, DT_AUDIO, L"0", L"100, 0, 10, 0", 0x1,
            L"Varies the phase (-5 to +5 Volts), used for yamaha style frequency modulation.  Don't work on Pulse "
            L"waveform.",
            &phaseModBuffer);
    ListPin(pins, &freqScale, L"Freq Scale", DR_IN, DT_ENUM, L"0", L"1 Volt/Octave, 1 Volt/kHz ", 0x40000,
            L"Switches between 1 Volt per Octave or 1 Volt per kHz response.");
    ListPin(pins, nullptr, L"PM Depth", DR_IN, DT_AUDIO, L"5", L"100, 0, 10, 0", 0x1,
            L"Varies the phase modulation depth (0 to 10 Volts)", &pmDepthBuffer);
    ListPin(pins, &smoothPeaks, L"Smooth Peaks (Gibbs Effect)", DR_IN, DT_BOOL, L"1", L"", 0x40000,
            L"Improves the Wave Appearance by rolling off upper harmonics, reduces wave 'brightness' though.");
    ListPin(pins, &syncCrossfadeOn, L"Sync X-Fade (Anti Alias)", DR_IN, DT_BOOL, L"1", L"", 0x40000,
            L"Reduces Alias noise when Syncing at Audio rates. Can be disabled to provide precise note-on phase "
            L"sync (usefull for phase modulation patches)");
}

// A repeated Open reuses tables that are already there. The test on sawSmoothSet also stands for
// sawSet and triangleSet, so the three must be filled together.
void ug_oscillator2::Open()
{
    // Two oscillators never build or collect the same tables at once.
    std::lock_guard<std::mutex> lock(osc_tables::oscTableLock());

    sampleRate = getSampleRate();
    InitPitchTable(this, pitchTable);
    InitVoltToHzTable(this, hzTable);
    if (sineSet.empty())
    {
        FillWaveTable(this, sampleRate, sineSet, OWF_SINE, true);
        osc_tables::InitSilenceTable(this, silence, sineSet.empty() ? SharedOscWaveTable{} : sineSet.front());
    }
    if (sawSmoothSet.empty())
    {
        FillWaveTable(this, sampleRate, sawSmoothSet, OWF_SAW, true);
        FillWaveTable(this, sampleRate, sawSet, OWF_SAW, false);
        FillWaveTable(this, sampleRate, triangleSet, OWF_TRIANGLE, false);
    }

    noiseState = static_cast<uint32_t>(handle);
    // Phase step per hertz: about 89478 at 48000 Hz. A rate that is not positive gives 0, which
    // holds the phase still instead of dividing by zero.
    hzToIncrement = sampleRate > 0.0f ? static_cast<float>(twoPow32 / sampleRate) : 0.0f;

    ug_base::Open();
    RunDelayed<&ug_oscillator2::OnFirstSample>(sampleClock);
}

// ---------------------------------------------------------------------------
// Pitch and pins

uint32_t ug_oscillator2::IncrementFromPitch(float pitch) const noexcept
{
    // Here 0.1 (1 V) is 1000 Hz; at 44100 Hz the step is 1000 * 2^32 / 44100, rounded to 97391549.
    // The limit of half the sample rate caps it at 2^31, which fits uint32_t.
    if (freqScale == 1)
    {
        const float hz = 10000.0f * pitch;
        if (!(hz > 0.0f) || !(sampleRate > 0.0f)) // negative, NaN
            return 0;
        const double limited = std::min(0.5 * sampleRate, static_cast<double>(hz));
        return static_cast<uint32_t>(static_cast<int64_t>(limited * twoPow32 / sampleRate + 0.5));
    }

    if (!(pitch > -1.0f) || !hzTable) // at or below -10 V, or NaN
        return 0;
    // The table has 48 entries per volt from -10 V: 5 V gives x = 15 * 48 = 720, and 5.01 V gives
    // 720.48, 48 % of the way to entry 721. At voltToHzLast the interpolation reads one entry
    // further, so the table must hold that one too.
    const float x = (std::min(pitch, 2.0f) * 10.0f + 10.0f) * 48.0f;
    const auto i = static_cast<int>(x);
    const float* hz = hzTable->GetData();
    const float y = i <= osc_tables::voltToHzLast ? hz[i] + (x - static_cast<float>(i)) * (hz[i + 1] - hz[i])
                                                 : hz[osc_tables::voltToHzLast];
    const float result = y * hzToIncrement + 0.5f;
    if (result >= twoPow31f)
        return 0x80000000u; // half a cycle per sample
    return static_cast<uint32_t>(static_cast<int32_t>(result));
}

float ug_oscillator2::PinValue(int pinIndex) const noexcept
{
    const UPlug* pin = GetPlug(pinIndex);
    return pin ? pin->getValue() : 0.0f;
}

bool ug_oscillator2::PinStreams(int pinIndex) const noexcept
{
    const UPlug* pin = GetPlug(pinIndex);
    return pin && pin->state == ST_RUN;
}

void ug_oscillator2::MovePhaseModOffset(float phaseMod, float pmDepth) noexcept
{
    // The stored phase is the free-running phase minus the modulation offset, and their sum must
    // not change here: phase 800 with offset 200 becomes phase 700 with offset 300, still 1000.
    const uint32_t next = phaseModOffset(phaseMod * pmDepth);
    phase += pmOffset - next;
    pmOffset = next;
}

void ug_oscillator2::onSetPin(int64_t /*time*/, UPlug* pin, state_type state) noexcept
{
    const int index = pin->getPlugIndex();
    const int position = getBlockPosition();

    if (index == PN_PHASE_MOD && state == ST_ONE_OFF)
        MovePhaseModOffset(PinValue(PN_PHASE_MOD), PinValue(PN_PM_DEPTH));

    // A one-off value has no slope to interpolate, so a rise above 0 restarts the cycle at phase
    // 0. syncLow remembers the side, so a step from 0.2 to 0.5 does nothing.
    if (index == PN_SYNC && state == ST_ONE_OFF)
    {
        const bool low = PinValue(PN_SYNC) <= 0.0f;
        if (low != syncLow)
        {
            syncLow = low;
            if (!low)
                DoSync(PinValue(PN_PHASE_MOD), PinValue(PN_PM_DEPTH), 0);
        }
    }

    if ((index == PN_PITCH || index == PN_FREQ_SCALE) && state == ST_ONE_OFF && !isNoise(waveform))
    {
        increment = IncrementFromPitch(PinValue(PN_PITCH));
        switch_wavetable(increment, static_cast<unsigned>(position));
    }

    if (index == PN_WAVEFORM || index == PN_SMOOTH_PEAKS)
        ChangeWaveform(static_cast<unsigned>(position));

    // This comes last because the steps above may have started a sync or table crossfade, which
    // also decides the routine.
    ChooseProcessFunction(position);
}

void ug_oscillator2::OnFirstSample() noexcept
{
    if (UPlug* out = GetPlug(PN_AUDIO_OUT))
        out->TransmitState(sampleClock, ST_RUN);
    pmOffset = phaseModOffset(PinValue(PN_PHASE_MOD) * PinValue(PN_PM_DEPTH));
    phase = 0u - pmOffset; // the free-running phase starts at 0
    // Starting from the side of the first sync value keeps an input that is already high from
    // counting as a rising edge.
    syncLow = PinValue(PN_SYNC) <= 0.0f;
}

// ---------------------------------------------------------------------------
// Tables

const std::vector<SharedOscWaveTable>* ug_oscillator2::WaveSet(int wave) const noexcept
{
    // Ramp and pulse have no tables of their own: generate negates the saw for a ramp and
    // subtracts two saw reads for a pulse. Smooth Peaks therefore acts on these three shapes only.
    switch (wave)
    {
    case WS_SAW:
    case WS_RAMP:
    case WS_PULSE:
        return smoothPeaks ? &sawSmoothSet : &sawSet;
    case WS_TRIANGLE:
        return &triangleSet;
    case WS_WHITE_NOISE:
    case WS_PINK_NOISE:
        return nullptr;
    default:
        return &sineSet; // also waveform values no list item has
    }
}

void ug_oscillator2::RefreshTableData() noexcept
{
    // The readers use tableData without a null test, so a missing table becomes zeros, which is
    // silence. Call this after changing readingTable, or the old samples go on being read.
    tableData = readingTable ? osc_tables::Samples(readingTable) : osc_tables::ZeroSamples();
}

void ug_oscillator2::ChangeWaveform(unsigned blockPosition) noexcept
{
    currentSet = nullptr;
    readingTable = nullptr;
    if (isNoise(waveform))
    {
        readingTable = sineSet.empty() ? nullptr : osc_tables::Record(sineSet.front());
        increment = 0;
        RefreshTableData();
        return;
    }
    const std::vector<SharedOscWaveTable>* set = WaveSet(waveform);
    if (set && !set->empty() && osc_tables::Record(set->front()))
    {
        currentSet = set;
        readingTable = selectedTable = osc_tables::Record(set->front());
        // If a table crossfade is still running, switch_wavetable returns at once; these bounds
        // then force the selection when process_wave_crossfade checks the pitch at its end.
        lowerBound = upperBound = 0xFFFFFFFFu; // any increment below forces a selection
        increment = IncrementFromPitch(PinValue(PN_PITCH));
        switch_wavetable(increment, blockPosition);
    }
    RefreshTableData();
}

void ug_oscillator2::switch_wavetable(unsigned newIncrement, unsigned blockPosition) noexcept
{
    // A second switch during a crossfade would replace selectedTable in mid-blend and make the
    // output jump.
    if (tableCrossfadeCount > 0)
        return;
    if (lowerBound <= newIncrement && newIncrement <= upperBound)
        return;
    if (selectedTable && currentSet)
    {
        const float* silenceRecord = osc_tables::Record(silence);
        if (const float* next = osc_tables::SelectWaveTable(*currentSet, silenceRecord, newIncrement))
        {
            // readingTable stays on the old table, so process_wave_crossfade has both to blend.
            // The count must be set before ChooseProcessFunction, which installs the crossfade
            // only if it is above 0.
            selectedTable = next;
            tableCrossfadeCount = tableCrossfadeSamples;
            ChooseProcessFunction(static_cast<int>(blockPosition));
            lowerBound = osc_tables::LowerBound(next);
            upperBound = osc_tables::UpperBound(next);
        }
    }
    RefreshTableData();
}

// ---------------------------------------------------------------------------
// Routine choice

void ug_oscillator2::ChooseProcessFunction(int blockPosition) noexcept
{
    if (!outputBuffer || !pitchBuffer || !pulseWidthBuffer || !syncBuffer || !phaseModBuffer || !pmDepthBuffer)
    {
        SetProcessFunction(&ug_base::process_nothing); // a pin without storage: nothing to read or write
        return;
    }
    if (waveform == WS_WHITE_NOISE)
    {
        SetProcess(&ug_oscillator2::process_white_noise);
        return;
    }
    if (waveform == WS_PINK_NOISE)
    {
        SetProcess(&ug_oscillator2::process_pink_noise);
        return;
    }

    const int blockSize = audioMaster ? audioMaster->BlockSize() : 1;
    const int position = std::clamp(blockPosition, 0, std::max(blockSize, 1) - 1);
    const bool pulseWidthStreams = PinStreams(PN_PULSE_WIDTH);
    if (waveform == WS_PULSE && !pulseWidthStreams)
        pulseOffset = staticPulseOffset(pulseWidthBuffer[position]);

    static constexpr osc_func routines[4][4] = {
        {&ug_oscillator2::sub_process_fp, &ug_oscillator2::sub_process_fp_ramp,
         &ug_oscillator2::sub_process_fp_pulse, &ug_oscillator2::sub_process_pw_fp_pulse},
        {&ug_oscillator2::sub_process_phase, &ug_oscillator2::sub_process_phase_ramp,
         &ug_oscillator2::sub_process_phase_pulse, &ug_oscillator2::sub_process_pw_phase_pulse},
        {&ug_oscillator2::sub_process_pitch, &ug_oscillator2::sub_process_pitch_ramp,
         &ug_oscillator2::sub_process_pitch_pulse, &ug_oscillator2::sub_process_pw_pitch_pulse},
        {&ug_oscillator2::sub_process, &ug_oscillator2::sub_process_ramp, &ug_oscillator2::sub_process_pulse,
         &ug_oscillator2::sub_process_pw_pulse},
    };
    // Streaming pitch adds 2 and streaming phase modulation adds 1, so pitch alone picks row 2,
    // the sub_process_pitch group. The column is the shape, with separate pulse columns for a held
    // and a streaming width.
    const int family = (PinStreams(PN_PITCH) ? 2 : 0) + (PinStreams(PN_PHASE_MOD) ? 1 : 0);
    int kind = 0;
    if (waveform == WS_RAMP)
        kind = 1;
    else if (waveform == WS_PULSE)
        kind = pulseWidthStreams ? 3 : 2;
    const osc_func chosen = routines[family][kind];

    innerRoutine = innermostRoutine = chosen;
    // The sync layer stays after the pin stops streaming until a sync crossfade has run out, and
    // it also serves the crossfade of a one-off sync. A table crossfade goes beneath it as
    // innerRoutine; innermostRoutine remains the bare reader.
    if (PinStreams(PN_SYNC) || syncCrossfadeCount > 0)
    {
        SetProcess(&ug_oscillator2::process_with_sync);
        if (tableCrossfadeCount > 0)
            innerRoutine = &ug_oscillator2::process_wave_crossfade;
    }
    else if (tableCrossfadeCount > 0)
    {
        SetProcess(&ug_oscillator2::process_wave_crossfade);
    }
    else
    {
        SetProcess(chosen);
    }
}

// ---------------------------------------------------------------------------
// Table readers

template <bool pitchStreams, bool phaseModStreams, ug_oscillator2::Kind kind>
void ug_oscillator2::generate(int position, int count) noexcept
{
    // The table is chosen once per call, from the pitch at the first sample, while the step
    // follows every sample. A switch made here takes effect as a crossfade in the next render
    // call; this one goes on with the old table.
    if constexpr (pitchStreams)
        switch_wavetable(IncrementFromPitch(pitchBuffer[position]), static_cast<unsigned>(position));

    const float* table = tableData;
    float* out = outputBuffer + position;
    const float* pitch = pitchBuffer + position;
    const float* width = pulseWidthBuffer + position;
    const float* phaseMod = phaseModBuffer + position;
    const float* depth = pmDepthBuffer + position;
    const uint32_t fixedStep = increment;
    const uint32_t staticPulse = pulseOffset;
    uint32_t p = phase;
    uint32_t offset = pmOffset;

    // A fixed pitch without modulation: the table read runs several samples at a time.
    if constexpr (!pitchStreams && !phaseModStreams && (kind == Kind::plain || kind == Kind::ramp))
    {
        phase = osc_tables::ReadInterpolatedRun(table, p, fixedStep, out, count);
        if constexpr (kind == Kind::ramp)
            for (int j = 0; j < count; ++j)
                out[j] = -out[j];
        return;
    }

    for (int j = 0; j < count; ++j)
    {
        // In the pulse kinds, two reads of one saw a fixed distance apart differ by a nearly
        // constant level that jumps where either read wraps; the distance sets the width.
        if constexpr (kind == Kind::plain)
            out[j] = ReadInterpolated(table, p);
        else if constexpr (kind == Kind::ramp)
            out[j] = -ReadInterpolated(table, p);
        else if constexpr (kind == Kind::pulse)
            out[j] = ReadInterpolated(table, p - staticPulse) - ReadInterpolated(table, p);
        else
            out[j] = ReadInterpolated(table, p - streamingPulseOffset(width[j])) - ReadInterpolated(table, p);

        if constexpr (pitchStreams)
            p += IncrementFromPitch(pitch[j]);
        else
            p += fixedStep;

        // The offset moves after the sample is read, so the modulation at j is first heard at j +
        // 1. Phase plus offset keeps its free-running value, as in MovePhaseModOffset.
        if constexpr (phaseModStreams)
        {
            const uint32_t next = phaseModOffset(phaseMod[j] * depth[j]);
            p += offset - next;
            offset = next;
        }
    }
    phase = p;
    pmOffset = offset;
}

// These wrappers give the template instances member addresses for the routines table. The first
// flag means streaming pitch (rows 2 and 3), the second streaming phase modulation (rows 1 and 3);
// a false flag in the wrong row would hold that pin's value through the call.
void ug_oscillator2::sub_process_fp(int position, int count) noexcept { generate<false, false, Kind::plain>(position, count); }
void ug_oscillator2::sub_process_fp_ramp(int position, int count) noexcept { generate<false, false, Kind::ramp>(position, count); }
void ug_oscillator2::sub_process_fp_pulse(int position, int count) noexcept { generate<false, false, Kind::pulse>(position, count); }
void ug_oscillator2::sub_process_pw_fp_pulse(int position, int count) noexcept { generate<false, false, Kind::pwPulse>(position, count); }
void ug_oscillator2::sub_process_phase(int position, int count) noexcept { generate<false, true, Kind::plain>(position, count); }
void ug_oscillator2::sub_process_phase_ramp(int position, int count) noexcept { generate<false, true, Kind::ramp>(position, count); }
void ug_oscillator2::sub_process_phase_pulse(int position, int count) noexcept { generate<false, true, Kind::pulse>(position, count); }
void ug_oscillator2::sub_process_pw_phase_pulse(int position, int count) noexcept { generate<false, true, Kind::pwPulse>(position, count); }
void ug_oscillator2::sub_process_pitch(int position, int count) noexcept { generate<true, false, Kind::plain>(position, count); }
void ug_oscillator2::sub_process_pitch_ramp(int position, int count) noexcept { generate<true, false, Kind::ramp>(position, count); }
void ug_oscillator2::sub_process_pitch_pulse(int position, int count) noexcept { generate<true, false, Kind::pulse>(position, count); }
void ug_oscillator2::sub_process_pw_pitch_pulse(int position, int count) noexcept { generate<true, false, Kind::pwPulse>(position, count); }
void ug_oscillator2::sub_process(int position, int count) noexcept { generate<true, true, Kind::plain>(position, count); }
void ug_oscillator2::sub_process_ramp(int position, int count) noexcept { generate<true, true, Kind::ramp>(position, count); }
void ug_oscillator2::sub_process_pulse(int position, int count) noexcept { generate<true, true, Kind::pulse>(position, count); }
void ug_oscillator2::sub_process_pw_pulse(int position, int count) noexcept { generate<true, true, Kind::pwPulse>(position, count); }

// ---------------------------------------------------------------------------
// Crossfades and sync

ug_oscillator2::RenderState ug_oscillator2::SaveRenderState() const noexcept
{
    // These are the fields a run of innerRoutine may change. A new one must be added here and in
    // RestoreRenderState, or the trial render leaves its mark. The values go by position, in the
    // order of RenderState.
    return {phase,          pmOffset,      lowerBound,   upperBound,   pulseOffset,
            tableCrossfadeCount, readingTable, selectedTable, tableData, innerRoutine,
            innermostRoutine, process_function};
}

void ug_oscillator2::RestoreRenderState(const RenderState& state) noexcept
{
    phase = state.phase;
    pmOffset = state.pmOffset;
    lowerBound = state.lowerBound;
    upperBound = state.upperBound;
    pulseOffset = state.pulseOffset;
    tableCrossfadeCount = state.tableCrossfadeCount;
    readingTable = state.readingTable;
    selectedTable = state.selectedTable;
    tableData = state.tableData;
    innerRoutine = state.inner;
    innermostRoutine = state.innermost;
    process_function = state.process;
}

void ug_oscillator2::process_wave_crossfade(int position, int count) noexcept
{
    const int n = std::min(tableCrossfadeCount, count);
    float old[tableCrossfadeSamples];
    const float* oldTable = readingTable;
    // Both renders start from the same phase and offset, so they line up sample by sample and only
    // the table differs.
    const uint32_t savedPhase = phase;
    const uint32_t savedOffset = pmOffset;

    (this->*innermostRoutine)(position, n);
    std::copy(outputBuffer + position, outputBuffer + position + n, old);

    phase = savedPhase;
    pmOffset = savedOffset;
    readingTable = selectedTable;
    RefreshTableData();
    (this->*innermostRoutine)(position, n);

    float* out = outputBuffer + position;
    // The weight comes from the samples left, so a blend split by a block end resumes where it
    // stopped: after 5 samples it starts at 16/21, and the next sample uses 15/21.
    float w = 1.0f - static_cast<float>(tableCrossfadeSamples - tableCrossfadeCount) * crossfadeStep;
    for (int j = 0; j < n; ++j)
    {
        w -= crossfadeStep;
        out[j] = (1.0f - w) * out[j] + w * old[j];
    }
    tableCrossfadeCount -= n;

    if (tableCrossfadeCount > 0)
    {
        readingTable = oldTable; // the next call blends again
        RefreshTableData();
        return;
    }
    if (count > n)
        (this->*innermostRoutine)(position + n, count - n);

    // switch_wavetable ignored the pitch during the crossfade, so it may have left the new table's
    // range; it is checked again at the last sample. ChooseProcessFunction then drops this layer,
    // or keeps it if another crossfade began.
    const int last = position + count - 1;
    switch_wavetable(IncrementFromPitch(pitchBuffer[last]), static_cast<unsigned>(last));
    ChooseProcessFunction(last);
}

void ug_oscillator2::DoSync(float phaseMod, float pmDepth, unsigned newPhase) noexcept
{
    pmOffset = phaseModOffset(phaseMod * pmDepth);
    // Taken before phase is overwritten, this difference added to the new phase restores the
    // unreset one. With phase 5000, offset 200 and newPhase 50 it is 5150; the new phase is -150,
    // and the sum is 5000.
    syncPhaseDifference = static_cast<int32_t>(phase + pmOffset - newPhase);
    phase = newPhase - pmOffset;
    if (syncCrossfadeOn)
        syncCrossfadeCount = syncCrossfadeSamples;
}

void ug_oscillator2::process_sync_crossfade(int position, int count) noexcept
{
    const int n = std::min(syncCrossfadeCount, count);
    float unreset[syncCrossfadeSamples];

    // The unreset render is a trial: whatever it changes (a table switch or crossfade step
    // included) is undone before the real render, so it happens once.
    const RenderState saved = SaveRenderState();
    // Both renders advance by the same steps, so one stored difference stays valid when the
    // crossfade spans several calls.
    phase += static_cast<uint32_t>(syncPhaseDifference);
    (this->*innerRoutine)(position, n);
    std::copy(outputBuffer + position, outputBuffer + position + n, unreset);
    RestoreRenderState(saved);
    (this->*innerRoutine)(position, n);

    float* out = outputBuffer + position;
    float w = static_cast<float>(syncCrossfadeCount) * 0.25f;
    for (int j = 0; j < n; ++j)
    {
        w -= 0.2f;
        out[j] = (1.0f - w) * out[j] + w * unreset[j];
    }
    syncCrossfadeCount -= n;
    if (count > n)
        (this->*innerRoutine)(position + n, count - n);
}

void ug_oscillator2::RenderSyncStretch(int position, int count) noexcept
{
    if (count <= 0)
        return;
    if (syncCrossfadeCount > 0)
        process_sync_crossfade(position, count);
    else
        (this->*innerRoutine)(position, count);
}

void ug_oscillator2::process_with_sync(int position, int count) noexcept
{
    const int end = position + count;
    int stretchStart = position;
    for (int j = position; j < end; ++j)
    {
        const bool low = syncBuffer[j] <= 0.0f;
        if (low == syncLow)
            continue;
        // Samples before the edge are rendered first, so DoSync finds the phase as it stands at j.
        // A falling edge also splits the stretch but leaves the phase alone.
        RenderSyncStretch(stretchStart, j - stretchStart);
        stretchStart = j;
        syncLow = low;
        if (low)
            continue;

        // A rising crossing: the new phase is the part of a sample since the crossing.
        const float previous = j == 0 ? lastSyncSample : syncBuffer[j - 1];
        const float current = syncBuffer[j];
        // Straight-line estimate of the crossing: from -0.1 to 0.3 gives 0.3 / 0.4 = 0.75 of a
        // sample since 0 was passed, so a step of 1000 restarts at phase 750.
        float fraction = current / (current - previous);
        // NaN, or a lastSyncSample from an earlier run that lies above the current sample, fails
        // this test, and the phase restarts at 0.
        if (!(fraction >= 0.0f))
            fraction = 0.0f;
        fraction = std::min(fraction, 1.0f);
        const auto stepNow = static_cast<float>(IncrementFromPitch(pitchBuffer[j]));
        const auto newPhase = static_cast<uint32_t>(static_cast<int64_t>(stepNow * fraction));
        DoSync(phaseModBuffer[j], pmDepthBuffer[j], newPhase);
    }
    RenderSyncStretch(stretchStart, end - stretchStart);

    // The pin may have turned static while the crossfade still needed this layer, so the layer is
    // taken off here once the count has run out.
    if (const UPlug* sync = GetPlug(PN_SYNC); syncCrossfadeCount <= 0 && sync && sync->state == ST_STATIC)
        ChooseProcessFunction(end - 1);
    if (count > 0)
        lastSyncSample = syncBuffer[end - 1];
}

// ---------------------------------------------------------------------------
// Noise

void ug_oscillator2::process_white_noise(int position, int count) noexcept
{
    float* out = outputBuffer + position;
    uint32_t state = noiseState;
    for (int j = 0; j < count; ++j)
        out[j] = whiteNoise(state);
    noiseState = state;
}

void ug_oscillator2::process_pink_noise(int position, int count) noexcept
{
    float* out = outputBuffer + position;
    uint32_t state = noiseState;
    // Six one-pole low-passes share each white sample. Their gain at zero frequency is gain / (1 -
    // pole), about 9.9 for the first and 0.34 for the last, so the sum favours low frequencies.
    // The states in pink must last between calls, or the output would jump at block ends.
    static constexpr float pole[6] = {0.997f, 0.985f, 0.95f, 0.85f, 0.62f, 0.25f};
    static constexpr float gain[6] = {0.029591f, 0.032534f, 0.048056f, 0.090579f, 0.10899f, 0.255784f};
    for (int j = 0; j < count; ++j)
    {
        const float white = whiteNoise(state);
        float sum = 0.0f;
        for (int k = 0; k < 6; ++k)
        {
            pink[k] = pole[k] * pink[k] + gain[k] * white;
            sum += pink[k];
        }
        out[j] = sum;
    }
    noiseState = state;
}
