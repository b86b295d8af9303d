#pragma once

// "Moog Filter": a four-pole resonant ladder low pass. Four one-pole stages with
// an empirical tuning polynomial, feedback from the last stage and a cubic soft
// clip on it. Every process call first clears a ladder that is not finite; every
// 51st a check lets a filter whose output has gone flat on a static input sleep.

#include <cstdint>
#include <vector>

#include "engine/SharedTables.h"
#include "engine/ug_base.h"
#include "modules/finite_state.h"

class ug_filter_biquad : public ug_base
{
public:
    enum Pin : int
    {
        PN_SIGNAL = 0,
        PN_PITCH,
        PN_RESONANCE,
        PN_OUTPUT,
        PN_MODE,
        PN_BOOST_CUT,
        PN_FREQ_SCALE,
    };
    /// Process calls between two stability checks, less one.
    static constexpr int32_t checkInterval = 50;

    ug_filter_biquad() = default;
    ~ug_filter_biquad() override = default;
    /// The factory the module database holds. // [thread that builds the graph]
    static ug_base* CreateObject();
    ug_base* Create() override;
    /// New coefficients, the output's state and the routine. // [audio thread]
    void onSetPin(int64_t time, UPlug* pin, state_type state) noexcept override;
    void ListInterface2(std::vector<InterfaceObject*>& pins) override;
    /// Makes or finds both tables under the filters' lock, opens and clears the ladder. // [render-host thread]
    void Open() override;

    /// Sets p, k, the resonance scale and the feedback for a pitch and a resonance value. // [audio thread]
    void freq_change(float pitch, float resonance) noexcept;
    /// Clears a non-finite ladder; sleeps when a static input has left a flat output block. // [audio thread]
    void StabilityCheck() noexcept;
    /// Clears a ladder that is not finite, and counts it. // [audio thread]
    void KeepStateFinite() noexcept
    {
        if (!finite_state::all(xPrev, y1, y2, y3, y4))
            PutLadderToRest();
    }
    /// Unused; kept for the module's layout. // [audio thread]
    void freq_change_1pole() noexcept {}

    void process_all(int position, int count) noexcept;
    void process_fixed_freq(int position, int count) noexcept;
    void process_no_input(int position, int count) noexcept;

    int16_t freqScale = 0;
    float feedback = 0.0f;
    float xPrev = 0.0f;
    float p = 0.0f;
    float k = 0.0f;
    float y1 = 0.0f, y1Prev = 0.0f, y2 = 0.0f, y2Prev = 0.0f, y3 = 0.0f, y3Prev = 0.0f;
    float y4 = 0.0f;
    float resonanceScale = 0.0f;
    bool settled = true;
    int32_t checkCountdown = 0;
    /// Output samples written since the last pin update: a block the filter has not written
    /// yet (the first after Open) is no sign of a settled output.
    int32_t writtenSinceChange = 0;

private:
    template <bool controlsStream>
    void filter(int position, int count) noexcept;
    void ClearLadder() noexcept;
    void PutLadderToRest() noexcept;

    ULookup* scaleTable = nullptr;
    ULookup* kTable = nullptr;
    const float* scaleData = nullptr;
    const float* kData = nullptr;
    float sampleRate = 44100.0f;
    float* signalBuffer = nullptr;
    float* pitchBuffer = nullptr;
    float* resonanceBuffer = nullptr;
    float* outputBuffer = nullptr;
    // "Mode" and "Boost/Cut" are never read; each filter keeps its own so no two write one variable.
    int16_t mode = 0;
    float* boostCutBuffer = nullptr;
};
