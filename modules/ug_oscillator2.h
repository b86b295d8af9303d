#pragma once

// "Oscillator": a phase-accumulator oscillator reading band-limited wave tables
// (sine, saw, ramp, triangle, pulse) with linear interpolation, plus white and
// pink noise. Hard sync with a 4-sample anti-alias crossfade, phase modulation,
// pulse width, and a 20-sample crossfade whenever the table in use changes.
// The output always streams; the module never sleeps.
//
// One process routine per combination of streaming Pitch and Phase Mod and per
// wave kind, so static inputs cost nothing per sample. Sync and table
// crossfades wrap the chosen routine (process_with_sync renders through the
// inner routine, process_wave_crossfade through the innermost one).

#include <cstdint>
#include <vector>

#include "engine/SharedTables.h"
#include "engine/ug_base.h"
#include "modules/osc_tables.h"

class ug_oscillator2 : public ug_base
{
public:
    /// Pin indexes.
    enum Pin : int
    {
        PN_PITCH = 0,
        PN_PULSE_WIDTH,
        PN_WAVEFORM,
        PN_AUDIO_OUT,
        PN_SYNC,
        PN_PHASE_MOD,
        PN_FREQ_SCALE,
        PN_PM_DEPTH,
        PN_SMOOTH_PEAKS,
        PN_SYNC_XFADE,
    };
    /// Values of the Waveform pin.
    enum Waveform : int16_t
    {
        WS_SINE = 0,
        WS_SAW,
        WS_RAMP,
        WS_TRIANGLE,
        WS_PULSE,
        WS_WHITE_NOISE,
        WS_PINK_NOISE,
    };
    static constexpr int tableCrossfadeSamples = 20;
    static constexpr int syncCrossfadeSamples = 4;

    /// Empty: tables come at Open. // [thread that builds the graph]
    ug_oscillator2() = default;
    /// Frees the handles; the tables belong to the shared-table registry. // [thread that builds the graph]
    ~ug_oscillator2() override = default;
    /// The factory the module database holds. // [thread that builds the graph]
    static ug_base* CreateObject();
    /// A new, default-constructed oscillator. // [thread that builds the graph]
    ug_base* Create() override;
    /// Reacts to a pin's new value or streaming state. // [audio thread]
    void onSetPin(int64_t time, UPlug* pin, state_type state) noexcept override;
    /// The ten pins. // [thread that builds the graph]
    void ListInterface2(std::vector<InterfaceObject*>& pins) override;
    /// Builds or collects the shared tables under the oscillators' lock, then opens the module. // [render-host thread]
    void Open() override;

    /// Gets or creates "osc VtoHz" for the module's rate, filled. // [thread that builds the graph]
    static void InitVoltToHzTable(ug_base* module, ULookup*& table) { osc_tables::InitVoltToHzTable(module, table); }
    /// Gets or creates "osc pitch lookup" for the module's rate, filled. // [thread that builds the graph]
    static void InitPitchTable(ug_base* module, ULookup_Integer*& table) { osc_tables::InitPitchTable(module, table); }
    /// Makes `set` hold every wave table of that kind, smoothing and rate key. // [thread that builds the graph]
    static void FillWaveTable(ug_base* module, float sampleRate, std::vector<SharedOscWaveTable>& set,
                              osc_waveform2 kind, bool smoothPeaks)
    {
        osc_tables::FillWaveTable(module, sampleRate, set, kind, smoothPeaks);
    }

    /// Phase increment of a pitch value under the current frequency scale. // [audio thread]
    uint32_t IncrementFromPitch(float pitch) const noexcept;

    /// Starts the output streaming and the free-running phase at the module's first sample. // [audio thread]
    void OnFirstSample() noexcept;
    /// Installs the process routine for the inputs' current streaming states. // [audio thread]
    void ChooseProcessFunction(int blockPosition) noexcept;
    /// Takes the set of the new waveform, starting from its richest table. // [audio thread]
    void ChangeWaveform(unsigned blockPosition) noexcept;
    /// Selects the table for an increment outside the current table's range and starts a crossfade. // [audio thread]
    void switch_wavetable(unsigned increment, unsigned blockPosition) noexcept;
    /// Resets the phase for a sync (the new phase lags by the phase-modulation offset). // [audio thread]
    void DoSync(float phaseMod, float pmDepth, unsigned newPhase) noexcept;

    // Table readers: static pitch and phase mod ("fp"), streaming phase mod ("phase"), streaming pitch
    // ("pitch"), both streaming (plain names); for each the plain, ramp, pulse and pw-pulse kinds.
    void sub_process_fp(int position, int count) noexcept;
    void sub_process_fp_ramp(int position, int count) noexcept;
    void sub_process_fp_pulse(int position, int count) noexcept;
    void sub_process_pw_fp_pulse(int position, int count) noexcept;
    void sub_process_phase(int position, int count) noexcept;
    void sub_process_phase_ramp(int position, int count) noexcept;
    void sub_process_phase_pulse(int position, int count) noexcept;
    void sub_process_pw_phase_pulse(int position, int count) noexcept;
    void sub_process_pitch(int position, int count) noexcept;
    void sub_process_pitch_ramp(int position, int count) noexcept;
    void sub_process_pitch_pulse(int position, int count) noexcept;
    void sub_process_pw_pitch_pulse(int position, int count) noexcept;
    void sub_process(int position, int count) noexcept;
    void sub_process_ramp(int position, int count) noexcept;
    void sub_process_pulse(int position, int count) noexcept;
    void sub_process_pw_pulse(int position, int count) noexcept;
    /// Hard sync at rising crossings of the Sync input. // [audio thread]
    void process_with_sync(int position, int count) noexcept;
    /// Blends the unreset oscillator out over the samples after a sync. // [audio thread]
    void process_sync_crossfade(int position, int count) noexcept;
    /// Blends from the old table into the new one. // [audio thread]
    void process_wave_crossfade(int position, int count) noexcept;
    void process_white_noise(int position, int count) noexcept;
    void process_pink_noise(int position, int count) noexcept;

    // Read-only views for diagnostics and tests.

    /// The record being read (during a table crossfade the old one), or null. // [audio thread]
    const float* ReadingTable() const noexcept { return readingTable; }
    /// The record chosen by the last selection, or null. // [audio thread]
    const float* SelectedTable() const noexcept { return selectedTable; }
    /// The set of a table waveform with the current smoothing, or null for noise. // [any thread]
    const std::vector<SharedOscWaveTable>* WaveSet(int waveform) const noexcept;
    /// The silence table's handle. // [any thread]
    const SharedOscWaveTable& SilenceTable() const noexcept { return silence; }
    /// The fixed phase increment. // [audio thread]
    uint32_t FixedIncrement() const noexcept { return increment; }

private:
    using osc_func = void (ug_oscillator2::*)(int, int) noexcept;

    enum class Kind
    {
        plain,
        ramp,
        pulse,
        pwPulse
    };
    template <bool pitchStreams, bool phaseModStreams, Kind kind>
    void generate(int position, int count) noexcept;
    /// Moves the phase-modulation offset to Phase Mod x PM Depth; the read phase follows. // [audio thread]
    void MovePhaseModOffset(float phaseMod, float pmDepth) noexcept;
    void RenderSyncStretch(int position, int count) noexcept;
    void SetProcess(osc_func function) noexcept { SetProcessFunction(function); }
    void RefreshTableData() noexcept;
    float PinValue(int pinIndex) const noexcept;
    bool PinStreams(int pinIndex) const noexcept;

    /// What a crossfade's trial render may change, restored after it.
    struct RenderState
    {
        uint32_t phase, pmOffset, lowerBound, upperBound, pulseOffset;
        int32_t tableCrossfadeCount;
        const float* readingTable;
        const float* selectedTable;
        const float* tableData;
        osc_func inner, innermost;
        process_func_ptr process;
    };
    RenderState SaveRenderState() const noexcept;
    void RestoreRenderState(const RenderState& state) noexcept;

    uint32_t phase = 0;
    uint32_t increment = 0;
    uint32_t upperBound = 0;
    uint32_t lowerBound = 0;
    const float* readingTable = nullptr;
    ULookup_Integer* pitchTable = nullptr;
    ULookup* hzTable = nullptr;
    int16_t waveform = 0;
    uint32_t noiseState = 0;
    const float* selectedTable = nullptr;
    SharedOscWaveTable silence;
    std::vector<SharedOscWaveTable> sineSet;
    std::vector<SharedOscWaveTable> sawSmoothSet;
    std::vector<SharedOscWaveTable> sawSet;
    std::vector<SharedOscWaveTable> triangleSet;
    const std::vector<SharedOscWaveTable>* currentSet = nullptr;
    float pink[6] = {};
    float lastSyncSample = 0.0f;
    bool smoothPeaks = true;
    bool syncCrossfadeOn = true;
    uint32_t pulseOffset = 0;
    int32_t syncPhaseDifference = 0;
    int32_t syncCrossfadeCount = 0;
    int32_t tableCrossfadeCount = 0;
    osc_func innerRoutine = nullptr;
    osc_func innermostRoutine = nullptr;
    bool syncLow = true;
    uint32_t pmOffset = 0;
    int16_t freqScale = 0;
    const float* tableData = osc_tables::ZeroSamples();
    float* pitchBuffer = nullptr;
    float* pulseWidthBuffer = nullptr;
    float* syncBuffer = nullptr;
    float* phaseModBuffer = nullptr;
    float* pmDepthBuffer = nullptr;
    float* outputBuffer = nullptr;
    float hzToIncrement = 0.0f;
    float sampleRate = 44100.0f;
};
