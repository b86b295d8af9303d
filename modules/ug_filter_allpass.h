#pragma once

// "All Pass": a second-order all-pass section, unity gain at every frequency,
// turning the phase by 360 degrees around a pitch-controlled frequency with a
// width set by "Resonance". Every process call first clears a state that is not
// finite; a once-a-second check lets a settled filter sleep.

#include <cstdint>
#include <vector>

#include "engine/SharedTables.h"
#include "engine/ug_base.h"
#include "modules/finite_state.h"

class ug_filter_allpass : public ug_base
{
public:
    enum Pin : int
    {
        PN_SIGNAL = 0,
        PN_PITCH,
        PN_RESONANCE,
        PN_OUTPUT,
        PN_FREQ_SCALE,
    };

    ug_filter_allpass() = default;
    ~ug_filter_allpass() override = default;
    /// The factory the module database holds. // [thread that builds the graph]
    static ug_base* CreateObject();
    ug_base* Create() override;
    /// New coefficients, the output's state and the routine; starts the periodic check. // [audio thread]
    void onSetPin(int64_t time, UPlug* pin, state_type state) noexcept override;
    void ListInterface2(std::vector<InterfaceObject*>& pins) override;
    /// Makes or finds both tables under the filters' lock and opens. // [render-host thread]
    void Open() override;

    /// Width factor 1.5 r + 0.5 held to [0.5, 4]. // [any thread]
    static float WidthOf(float resonance) noexcept;
    /// Sets c1 and c2 for a pitch and a resonance value. // [audio thread]
    void Coefficients(float pitch, float resonance) noexcept;
    /// Clears a non-finite state; settles on a static input, else runs again a second later. // [audio thread]
    void OverflowCheck() noexcept;
    /// Puts a state that is not finite back to rest, and counts it. // [audio thread]
    void KeepStateFinite() noexcept
    {
        if (!finite_state::all(z1, z2))
            PutStateToRest();
    }

    void process_all(int position, int count) noexcept;
    void process_fixed_freq(int position, int count) noexcept;
    void process_static(int position, int count) noexcept;

    float z1 = 0.0f;
    float z2 = 0.0f;
    float c1 = 0.0f;
    float c2 = 0.0f;
    bool settled = true;
    int16_t freqScale = 0;

private:
    template <bool controlsStream>
    void filter(int position, int count) noexcept;
    void PutStateToRest() noexcept;

    ULookup* expTable = nullptr;
    ULookup* cosTable = nullptr;
    const float* expData = nullptr;
    const float* cosData = nullptr;
    float sampleRate = 44100.0f;
    float* signalBuffer = nullptr;
    float* pitchBuffer = nullptr;
    float* resonanceBuffer = nullptr;
    float* outputBuffer = nullptr;
};
