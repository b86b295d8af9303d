/*
 * Produces its waveforms by bending the phase at which a cosine table is read. For each sample,
 * generate turns the running 32-bit phase into a fraction of a cycle, Shape maps that through the
 * current wave's points and reads the table, and a slow average is subtracted. FillSegmentTable
 * lays the curves of one or two waves end to end in points, and NextWave steps between them when
 * the phase wraps. Open has to set tableData and the curve before rendering starts. After that,
 * pitch changes switch between sounding and silent routines through the overload flag.
 */
#include "modules/ug_oscillator_pd.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <mutex>

#include "engine/UPlug.h"
#include "modules/osc_tables.h"
#include "registry/ModuleAnchors.h"
#include "registry/UgDatabase.h"

namespace
{
using osc_tables::ReadInterpolated;

const int registered = ModuleFactory_RegisterModule(L"Phase Dist Osc", 32822, 32820, nullptr,
                                                    &ug_oscillator_pd::CreateObject, 0x100);

constexpr double twoPow32 = 4294967296.0;
constexpr double incrementCeiling = 1099511627776.0; // 2^40: far into overload, still a whole number in 64 bits

struct ShapePoint
{
    float x, y, m;
};
struct ShapeRow
{
    const ShapePoint* points;
    int count;
    bool resonant;
};

// (x, y, m): phase x + m x depth maps to output phase y. Resonant rows hold (x, -, window level).
constexpr ShapePoint saw[] = {{0, 0, 0}, {0.5f, 0.5f, -0.5f}, {1, 1, 0}};
// At depth 0.5 the six x positions become 0, 0.125, 0.375, 0.625, 0.875 and 1 with output phases
// 0, 0, 0.5, 0.5, 1 and 1, so the read phase rests at each level between quick moves.
constexpr ShapePoint square[] = {{0, 0, 0},           {0, 0, 0.25f},    {0.5f, 0.5f, -0.25f},
                                 {0.5f, 0.5f, 0.25f}, {1, 1, -0.25f},   {1, 1, 0}};
constexpr ShapePoint pulse[] = {{0, 0, 0}, {0, 0, 0.5f}, {1, 1, -0.5f}, {1, 1, 0}};
constexpr ShapePoint dblSine[] = {{0, 0, 0}, {0.5f, 1, -0.5f}, {1, 2, 0}};
constexpr ShapePoint sawPulse[] = {{0, 0, 0}, {0.5f, 0.5f, 0}, {1, 1, -0.5f}, {1, 1, 0}};
constexpr ShapePoint reso1[] = {{0, 0, 1}, {1, 0, 0}};
constexpr ShapePoint reso2[] = {{0, 0, 0}, {0.5f, 0, 1}, {1, 0, 0}};
constexpr ShapePoint reso3[] = {{0, 0, 1}, {0.5f, 0, 1}, {1, 0, 0}};

// Indexed directly by the wave pin's value, so the rows must stay in the order of the Wave enum,
// and each count must match its point array.
constexpr ShapeRow shapes[] = {
    {saw, 3, false},      {square, 6, false}, {pulse, 4, false}, {dblSine, 3, false},
    {sawPulse, 4, false}, {reso1, 2, true},   {reso2, 3, true},  {reso3, 3, true},
};

/// A phase in cycles (any non-negative size) as a 32-bit phase, wrapped.
inline uint32_t cyclesToPhase(float cycles) noexcept
{
    // The 64-bit step holds phases of several cycles, and narrowing then drops the whole ones:
    // 1.25 cycles gives 0x140000000 and leaves 0x40000000, a quarter cycle.
    return static_cast<uint32_t>(static_cast<int64_t>(cycles * 4294967296.0f));
}
} // namespace

void mv_static_library_init_ug_oscillator_pd()
{
    (void)registered;
}

ug_base* ug_oscillator_pd::CreateObject()
{
    return new ug_oscillator_pd;
}

ug_base* ug_oscillator_pd::Create()
{
    return new ug_oscillator_pd;
}

void ug_oscillator_pd::ListInterface2(std::vector<InterfaceObject*>& pins)
{
    ListPin(pins, nullptr, L"Pitch", DR_IN, DT_AUDIO, L"5", L"100, 0, 10, 0", 0x1,
            L"1 Volt per Octave, 5V = Middle A", &pitchBuffer);
    ListPin(pins, nullptr, L"Modulation Depth", DR_IN, DT_AUDIO, L"5", L"", 0x1,
            L"Controls Waveshape distortion. 0 to 10 Volts = 0 to 100%", &depthBuffer);
    ListPin(pins, nullptr, L"Audio Out", DR_OUT, DT_AUDIO, L"0", L"", 0, L"", &outputBuffer);
    ListPin(pins, &wave1, L"Wave1", DR_IN, DT_ENUM, L"0", L"Saw,Square,Pulse,Dbl Sine,Saw-Pulse,Reso1,Reso2,Reso3",
            0x1, L"Selects different wave shapes");
    ListPin(pins, &wave2, L"Wave2", DR_IN, DT_ENUM, L"0",
            L"None=-1,Saw,Square,Pulse,Dbl Sine,Saw-Pulse,Reso1,Reso2,Reso3", 0x1, L"Selects different wave shapes");
    ListPin(pins, &freqScale, L"Freq Scale", DR_IN, DT_ENUM, L"0", L"1 Volt/Octave, 1 Volt/kHz ", 0x40000,
            L"Switches between 1 Volt per Octave or 1 Volt per kHz response.");
}

void ug_oscillator_pd::Open()
{
    sampleRate = getSampleRate();
    {
        // Engines may be built on two threads at once: the table's first user fills it before anyone reads it.
        std::lock_guard<std::mutex> lock(osc_tables::oscTableLock());
        osc_tables::InitPitchTable(this, pitchTable);
        if (cosineSet.empty())
        {
            osc_tables::FillWaveTable(this, -1.0f, cosineSet, OWF_COSINE, true);
            if (!cosineSet.empty() && cosineSet.front().table)
            {
                // The record is shared, so its lower bound and threshold are cleared only if not
                // yet zero; a later instance then does not write to a record that others may be
                // reading.
                float* record = cosineSet.front().table->GetData();
                if (osc_tables::LowerBound(record) != 0)
                    osc_tables::SetRecordWord(record, 0, 0);
                if (osc_tables::SelectThreshold(record) != 0)
                    osc_tables::SetRecordWord(record, 2, 0);
            }
        }
    }

    ug_base::Open();
    increment = 0;
    const float* record = cosineSet.empty() ? nullptr : osc_tables::Record(cosineSet.front());
    tableData = record ? osc_tables::Samples(record) : osc_tables::ZeroSamples();
    FillSegmentTable();
    dcCoefficient = sampleRate > 0.0f ? 2.0f * std::sin(21.991148575128552f / sampleRate) : 0.0f;
    if (UPlug* out = GetPlug(PN_AUDIO_OUT))
        out->TransmitState(sampleClock, ST_RUN);
}

// ---------------------------------------------------------------------------
// Pitch and pins

uint64_t ug_oscillator_pd::IncrementFromPitch(float pitch) const noexcept
{
    if (!(sampleRate > 0.0f))
        return 0;
    if (freqScale == 1)
    {
        const float hz = 10000.0f * pitch;
        if (!(hz > 0.0f)) // negative, NaN
            return 0;
        const double limited = std::min(0.5 * sampleRate, static_cast<double>(hz));
        return static_cast<uint64_t>(limited * twoPow32 / sampleRate + 0.5);
    }
    if (!(pitch > -11.0f && pitch < 12.0f)) // also NaN
        return 0;
    // Pitch 0.5, which is 5 V, gives 2^0 x 440 = 440 Hz, an increment of 42852281 at 44100 Hz.
    const double hz = static_cast<double>(std::pow(2.0f, 10.0f * pitch - 5.0f)) * 440.0;
    const double result = std::trunc(hz * twoPow32 / sampleRate + 0.5);
    // The cap is applied while the value is still a double, because converting one too large for
    // 64 bits is undefined.
    return static_cast<uint64_t>(std::min(result, incrementCeiling));
}

uint32_t ug_oscillator_pd::CosineUpperBound() const noexcept
{
    const float* record = cosineSet.empty() ? nullptr : osc_tables::Record(cosineSet.front());
    return record ? osc_tables::UpperBound(record) : osc_tables::sineUpperBound;
}

bool ug_oscillator_pd::PinStreams(int pinIndex) const noexcept
{
    const UPlug* pin = GetPlug(pinIndex);
    return pin && pin->state == ST_RUN;
}

bool ug_oscillator_pd::TakePitch(float pitch) noexcept
{
    const uint64_t next = IncrementFromPitch(pitch);
    // This keeps just the low 32 bits, so the overload test below must use the 64-bit value: an
    // increment of 2^32 is stored as 0 and would look like a stopped oscillator.
    increment = static_cast<uint32_t>(next);
    const bool nowOverloaded = next > CosineUpperBound();
    const bool changed = nowOverloaded != overload;
    overload = nowOverloaded;
    return changed;
}

void ug_oscillator_pd::onSetPin(int64_t /*time*/, UPlug* pin, state_type state) noexcept
{
    const int index = pin->getPlugIndex();
    if ((index == PN_PITCH || index == PN_FREQ_SCALE) && state == ST_ONE_OFF)
    {
        const UPlug* pitchPin = GetPlug(PN_PITCH);
        TakePitch(pitchPin ? pitchPin->getValue() : 0.0f);
    }
    if (index == PN_WAVE1 || index == PN_WAVE2)
        FillSegmentTable();
    ChooseProcessFunction();
}

void ug_oscillator_pd::ChooseProcessFunction() noexcept
{
    if (!outputBuffer || !pitchBuffer || !depthBuffer)
    {
        SetProcessFunction(&ug_base::process_nothing);
        return;
    }
    const bool pitchStreams = PinStreams(PN_PITCH);
    if (overload)
    {
        if (pitchStreams)
            SetProcessFunction(&ug_oscillator_pd::sub_process_overload_pitch);
        else
            SetProcessFunction(&ug_oscillator_pd::sub_process_overload);
    }
    else if (pitchStreams)
    {
        SetProcessFunction(&ug_oscillator_pd::sub_process);
    }
    else
    {
        SetProcessFunction(&ug_oscillator_pd::sub_process_fp);
    }
}

// ---------------------------------------------------------------------------
// Curves

void ug_oscillator_pd::FillSegmentTable() noexcept
{
    // Both indices restart because they may lie outside the new curves; the phase keeps running,
    // so a wave change can fall in mid-cycle.
    currentPoint = 0;
    currentWave = 0;
    pointCount = 0;
    int waves = 0;
    auto append = [this, &waves](int shape) noexcept {
        const ShapeRow& row = shapes[shape];
        waveStarts[waves] = pointCount;
        resonant[waves] = row.resonant;
        for (int i = 0; i < row.count; ++i)
        {
            const ShapePoint& point = row.points[i];
            const bool keepY = shape == PDW_DBL_SINE;
            // Dbl Sine runs to output phase 2, two cosine cycles per period; for the other bent
            // shapes the output phase equals the unbent x.
            points[pointCount++] = {point.x, keepY ? point.y : point.x, point.m};
        }
        ++waves;
    };
    for (const int16_t wave : {wave1, wave2})
    {
        if (wave >= PDW_SAW && wave <= PDW_RESO3)
            append(wave); // None, and values no list item has, add no wave
    }
    if (waves == 0)
        append(PDW_SAW); // neither pin names a wave: a plain saw rather than nothing to read
    // A start of 0 after the first entry ends the list, which NextWave and Shape rely on: Saw
    // followed by Pulse gives starts 0, 3, 0 and seven points, a single wave gives 0, 0.
    waveStarts[waves] = 0;
}

void ug_oscillator_pd::NextWave() noexcept
{
    ++currentWave;
    if (currentWave > 2 || waveStarts[currentWave] == 0)
        currentWave = 0;
    currentPoint = waveStarts[currentWave];
}

float ug_oscillator_pd::Shape(float v, float depth) noexcept
{
    const int start = waveStarts[currentWave];
    const int end = currentWave == 0 && waveStarts[1] != 0 ? waveStarts[1] : pointCount;
    // Stops the search one point before the wave's last, so points[k + 1] never belongs to the
    // other wave.
    const int lastInterval = end - 2;
    // Starts from the interval of the previous sample; the search moves forward as the phase rises
    // and back when a depth change shifts a point past v.
    int k = std::clamp(static_cast<int>(currentPoint), start, lastInterval);

    if (resonant[currentWave])
    {
        while (k < lastInterval && points[k + 1].x <= v)
            ++k;
        while (k > start && points[k].x > v)
            --k;
        currentPoint = k;
        const Point& a = points[k];
        const Point& b = points[k + 1];
        const float width = b.x - a.x;
        const float w = width > 0.0f ? a.m + (v - a.x) * (b.m - a.m) / width : a.m;
        const float r = ReadInterpolated(tableData, cyclesToPhase(v * (1.0f + 10.0f * depth)));
        // Crossfades between the constant 0.5 and the cosine by the window level w: Reso1 at v =
        // 0.25 has w = 0.75, giving 0.125 + 0.75 r.
        return 0.5f - 0.5f * w + w * r;
    }

    auto bent = [depth](const Point& point) noexcept { return point.x + point.m * depth; };
    while (k < lastInterval && bent(points[k + 1]) <= v)
        ++k;
    while (k > start && bent(points[k]) > v)
        --k;
    currentPoint = k;
    const Point& a = points[k];
    const Point& b = points[k + 1];
    const float xa = bent(a);
    const float width = bent(b) - xa;
    // Saw at depth 0.5 has its middle point at x = 0.25, so v = 0.625 gives 0.5 + 0.375 x 0.5 /
    // 0.75 = 0.75. At depth 0 some Square and Pulse points coincide, and the width test avoids
    // dividing by zero.
    const float y = width > 0.0f ? a.y + (v - xa) * (b.y - a.y) / width : a.y;
    return ReadInterpolated(tableData, cyclesToPhase(y));
}

// ---------------------------------------------------------------------------
// Processing

template <bool pitchStreams>
void ug_oscillator_pd::generate(int position, int count) noexcept
{
    float* out = outputBuffer + position;
    const float* pitch = pitchBuffer + position;
    const float* depthIn = depthBuffer + position;
    const uint32_t upper = CosineUpperBound();
    bool chooseAgain = false;

    for (int j = 0; j < count; ++j)
    {
        // Puts the top 23 phase bits into the mantissa of a float in [1, 2) and subtracts 1, so v
        // stays below 1; phase 0x80000000 gives 0.5.
        const float v = std::bit_cast<float>(0x3F800000u | (phase >> 9)) - 1.0f;
        float depth = depthIn[j];
        // A depth below 1 keeps neighbouring points in order: at 0.97 the middle point of Saw lies
        // at 0.015, while at 1 it would meet the first.
        depth = depth > 0.0f ? std::min(depth, maxDepth) : 0.0f; // NaN gives 0

        const float value = Shape(v, depth);
        out[j] = value - dcState;
        dcState += (value - dcState) * dcCoefficient;

        uint32_t step = increment;
        if constexpr (pitchStreams)
        {
            // A pitch outside -110 V to 120 V gives increment 0: out of overload, the phase holds.
            const uint64_t next = IncrementFromPitch(pitch[j]);
            const bool nowOverloaded = next > upper;
            if (nowOverloaded != overload)
            {
                overload = nowOverloaded;
                chooseAgain = true;
            }
            step = static_cast<uint32_t>(next);
        }
        const uint32_t before = phase;
        phase += step;
        // The step is below 2^32, so a sum smaller than the old phase means exactly one wrap,
        // where the next wave takes over; a step of 0 never triggers it.
        if (phase < before)
            NextWave();
    }
    if (chooseAgain)
        ChooseProcessFunction(); // from the next call on
}

void ug_oscillator_pd::sub_process_fp(int position, int count) noexcept
{
    generate<false>(position, count);
}

void ug_oscillator_pd::sub_process(int position, int count) noexcept
{
    generate<true>(position, count);
}

// Phase and dcState stand still during the silence; with a static Pitch the way out is onSetPin,
// which recomputes the flag.
void ug_oscillator_pd::sub_process_overload(int position, int count) noexcept
{
    std::fill(outputBuffer + position, outputBuffer + position + count, 0.0f);
}

void ug_oscillator_pd::sub_process_overload_pitch(int position, int count) noexcept
{
    // Tests the block's first pitch sample alone. On leaving overload this block is still silent,
    // and the sounding routine starts with the next call.
    const bool nowOverloaded = IncrementFromPitch(pitchBuffer[position]) > CosineUpperBound();
    if (nowOverloaded != overload)
    {
        overload = nowOverloaded;
        ChooseProcessFunction();
    }
    std::fill(outputBuffer + position, outputBuffer + position + count, 0.0f);
}
