#pragma once

// "1 Pole LP" and "1 Pole HP": 6 dB per octave filters with a pitch-controlled
// cutoff (1 V per octave or 1 V per kHz). One class does both; the high pass
// only switches the output. The filter settles into a static output and sleeps
// once a static input has been reached.

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/SharedTables.h"
#include "engine/ug_base.h"

class ug_filter_1pole : public ug_base
{
public:
    enum Pin : int
    {
        PN_SIGNAL = 0,
        PN_PITCH,
        PN_OUTPUT,
        PN_FREQ_SCALE,
    };

    ug_filter_1pole() = default;
    ~ug_filter_1pole() override = default;
    /// The factory of "1 Pole LP". // [thread that builds the graph]
    static ug_base* CreateObject();
    ug_base* Create() override;
    /// A new pole for a static pitch, the output's state and the routine. // [audio thread]
    void onSetPin(int64_t time, UPlug* pin, state_type state) noexcept override;
    void ListInterface2(std::vector<InterfaceObject*>& pins) override;
    /// Makes or finds "1 pole l" under the filters' lock and opens. // [render-host thread]
    void Open() override;

    /// The pole coefficient of a pitch value. // [audio thread]
    float PoleOf(float pitch) const noexcept
    {
        if (freqScale != 1 && pitch >= 0.0f && pitch <= 1.0f)
            return InterpolatedPole(512.0f * pitch);
        return ComputedPole(pitch);
    }
    /// A static Signal starts the state at its value. // [audio thread]
    void OnFirstSample() noexcept;
    /// A non-finite state becomes 0 (rest), and is counted; every process call runs it first. // [audio thread]
    void StabilityCheck() noexcept
    {
        if (!std::isfinite(state))
            PutStateToRest();
    }

    void process_static(int position, int count) noexcept;
    void process_fixed_freq_lp(int position, int count) noexcept;
    void process_fixed_freq_lp_settling(int position, int count) noexcept;
    void process_fixed_freq_hp(int position, int count) noexcept;
    void process_fixed_freq_hp_settling(int position, int count) noexcept;
    void process_all_lp(int position, int count) noexcept;
    void process_all_hp(int position, int count) noexcept;

    float state = 0.0f;
    float pole = 0.0f;
    bool isLowPass = true;
    int16_t freqScale = 0;

private:
    template <bool lowPass, bool pitchStreams>
    void filter(int position, int count) noexcept;
    template <bool lowPass>
    void settle(int position, int count) noexcept;
    void PutStateToRest() noexcept;
    float InterpolatedPole(float position) const noexcept
    {
        const auto i = static_cast<int>(position);
        return poleData[i] + (poleData[i + 1] - poleData[i]) * (position - static_cast<float>(i));
    }
    /// Pitches outside the table, and NaN (entry 0).
    float ComputedPole(float pitch) const noexcept;

    ULookup* poleTable = nullptr;
    const float* poleData = nullptr;
    float* signalBuffer = nullptr;
    float* pitchBuffer = nullptr;
    float* outputBuffer = nullptr;
    float sampleRate = 44100.0f;
};

/// "1 Pole HP": the one-pole filter's high-pass output.
class ug_filter_1pole_hp : public ug_filter_1pole
{
public:
    ug_filter_1pole_hp() { isLowPass = false; }
    /// The factory of "1 Pole HP". // [thread that builds the graph]
    static ug_base* CreateObject();
    ug_base* Create() override;
};
