#pragma once

// "VCA": multiplies a signal by a gain taken from the Volume input through one
// of four response curves. Static inputs cost nothing per sample, a gain of
// exactly 1 copies the signal, and a static output sleeps after one block. Its
// decibel curve "db Curve" is also the volume law of the Pan.

#include <cstdint>
#include <vector>

#include "engine/SharedTables.h"
#include "engine/ug_base.h"

class ug_vca : public ug_base
{
public:
    enum Pin : int
    {
        PN_SIGNAL = 0,
        PN_VOLUME,
        PN_OUTPUT,
        PN_RESPONSE_CURVE,
    };
    /// Values of "Response Curve".
    enum Curve : int16_t
    {
        CURVE_DECIBEL_OLD = 0,
        CURVE_EXPONENTIAL = 1,
        CURVE_LINEAR = 2,
        CURVE_DECIBEL = 3,
    };
    /// Entries of each curve table; entry j is Volume j / 400.
    static constexpr int curveSize = 1202;
    /// Last static output once the output streams (also the class of a non-zero static output).
    static constexpr float streamingMark = 888888896.0f;

    /// Sets module flag 0x800. // [thread that builds the graph]
    ug_vca();
    ~ug_vca() override = default;
    /// The factory the module database holds. // [thread that builds the graph]
    static ug_base* CreateObject();
    ug_base* Create() override;
    /// The gain and the routine for the inputs' values and states. // [audio thread]
    void onSetPin(int64_t time, UPlug* pin, state_type state) noexcept override;
    void ListInterface2(std::vector<InterfaceObject*>& pins) override;
    /// Makes or finds the three curve tables, then opens. // [render-host thread]
    void Open() override;
    /// True only when both Signal and Volume carry per-voice signals. // [thread that builds the graph]
    bool PPGetActiveFlag() override;

    /// The gain of a static Volume value under the current curve. // [audio thread]
    float CalcGain(float volume) const noexcept;
    /// Points the gain table at the current curve's (Linear keeps the last). // [audio thread]
    void OnCurveChange() noexcept;
    /// Gets or creates "db Curve", filled. // [thread that builds the graph]
    static void InitVolTable(ug_base* module, ULookup*& table);
    /// Gets or creates "db Curve - old", filled. // [thread that builds the graph]
    static void InitVolTable_old(ug_base* module, ULookup*& table);
    /// The decibel curve: 10 V to 2 V is 0 to -70 dB, faded to silence over the bottom volt. // [any thread]
    static float calcDecibelGainCurve(float volume) noexcept;
    /// Interpolated read of a curve table at a streaming Volume value; NaN and negatives read entry 0. // [audio thread]
    static float TableGain(const float* table, float volume) noexcept
    {
        const float c = volume * 400.0f;
        if (!(c > 0.0f)) // negative, zero or NaN
            return table[0];
        if (!(c < 1200.0f))
            return table[1200];
        const auto i = static_cast<int>(c);
        return table[i] + (c - static_cast<float>(i)) * (table[i + 1] - table[i]);
    }

    void process_both_run(int position, int count) noexcept;
    void process_both_run_linear(int position, int count) noexcept;
    void process_vol_fixed(int position, int count) noexcept;
    void process_bypass(int position, int count) noexcept;
    void process_both_stop(int position, int count) noexcept;

    float gain = 0.0f;
    int16_t responseCurve = CURVE_EXPONENTIAL;
    float lastStaticOutput = 99999.0f;

private:
    ULookup* expTable = nullptr;
    ULookup* dbOldTable = nullptr;
    ULookup* dbTable = nullptr;
    const float* gainTable = nullptr;
    float* signalBuffer = nullptr;
    float* volumeBuffer = nullptr;
    float* outputBuffer = nullptr;
};
