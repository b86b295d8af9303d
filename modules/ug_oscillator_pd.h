#pragma once

// "Phase Dist Osc": reads one cosine table at a phase that a piecewise-linear
// transfer curve bends once per cycle, turning the cosine into saw, square,
// pulse and similar shapes as Modulation Depth rises; the resonant shapes
// window a cosine of a higher, depth-controlled frequency instead. Wave1 and
// Wave2 alternate cycle by cycle. A slow DC blocker follows. The output always
// streams.

#include <cstdint>
#include <vector>

#include "engine/SharedTables.h"
#include "engine/ug_base.h"

class ug_oscillator_pd : public ug_base
{
public:
    /// Pin indexes.
    enum Pin : int
    {
        PN_PITCH = 0,
        PN_MOD_DEPTH,
        PN_AUDIO_OUT,
        PN_WAVE1,
        PN_WAVE2,
        PN_FREQ_SCALE,
    };
    /// Values of the wave pins.
    enum Wave : int16_t
    {
        PDW_NONE = -1,
        PDW_SAW = 0,
        PDW_SQUARE,
        PDW_PULSE,
        PDW_DBL_SINE,
        PDW_SAW_PULSE,
        PDW_RESO1,
        PDW_RESO2,
        PDW_RESO3,
    };
    static constexpr int maxPoints = 18;
    static constexpr float maxDepth = 0.97f;

    /// Empty: the table comes at Open. // [thread that builds the graph]
    ug_oscillator_pd() = default;
    ~ug_oscillator_pd() override = default;
    /// The factory the module database holds. // [thread that builds the graph]
    static ug_base* CreateObject();
    /// A new, default-constructed module. // [thread that builds the graph]
    ug_base* Create() override;
    /// Pitch, Freq Scale and the waves. // [audio thread]
    void onSetPin(int64_t time, UPlug* pin, state_type state) noexcept override;
    /// The six pins. // [thread that builds the graph]
    void ListInterface2(std::vector<InterfaceObject*>& pins) override;
    /// Collects or builds the cosine table, then opens the module. // [render-host thread]
    void Open() override;

    /// Rebuilds the curve points from Wave1 and Wave2 and restarts at wave 0, point 0. // [audio thread]
    void FillSegmentTable() noexcept;
    /// Installs the routine for the overload state and the Pitch input's streaming state. // [audio thread]
    void ChooseProcessFunction() noexcept;
    /// Phase increment of a pitch value (64 bits: 2^32 or more is overload). // [audio thread]
    uint64_t IncrementFromPitch(float pitch) const noexcept;

    void sub_process_fp(int position, int count) noexcept;
    void sub_process(int position, int count) noexcept;
    void sub_process_overload(int position, int count) noexcept;
    void sub_process_overload_pitch(int position, int count) noexcept;

    /// True while the increment is above the cosine table's range (the output is silent). // [audio thread]
    bool InOverload() const noexcept { return overload; }
    /// The fixed phase increment. // [audio thread]
    uint32_t FixedIncrement() const noexcept { return increment; }

private:
    struct Point
    {
        float x, y, m;
    };
    template <bool pitchStreams>
    void generate(int position, int count) noexcept;
    /// Sets the fixed increment and the overload flag from a pitch; true when the flag changed. // [audio thread]
    bool TakePitch(float pitch) noexcept;
    float Shape(float v, float depth) noexcept;
    void NextWave() noexcept;
    bool PinStreams(int pinIndex) const noexcept;
    uint32_t CosineUpperBound() const noexcept;

    uint32_t phase = 0;
    uint32_t increment = 0;
    ULookup_Integer* pitchTable = nullptr;
    int16_t wave1 = 0;
    int16_t wave2 = 0;
    std::vector<SharedOscWaveTable> cosineSet;
    float dcCoefficient = 0.0f;
    float dcState = 0.0f;
    bool overload = false;
    int32_t waveStarts[3] = {};
    bool resonant[2] = {};
    int32_t currentWave = 0;
    Point points[maxPoints] = {};
    int32_t pointCount = 0;
    int32_t currentPoint = 0;
    int16_t freqScale = 0;
    const float* tableData = nullptr;
    float* pitchBuffer = nullptr;
    float* depthBuffer = nullptr;
    float* outputBuffer = nullptr;
    float sampleRate = 44100.0f;
};
