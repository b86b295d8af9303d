#pragma once

// "SV Filter": a two-integrator state-variable filter with low-pass, high-pass,
// band-pass and band-reject outputs at once. The cutoff (1 V per octave or 1 V
// per kHz) is held under a resonance-dependent stability limit. Cheaper routines
// run when only one output is wired or the controls are static. Each block's
// processing ends by clearing a state that is not finite; a once-a-second check
// lets a settled filter sleep.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/SharedTables.h"
#include "engine/ug_base.h"
#include "modules/finite_state.h"

namespace sv_low_pass
{
class Backlog;
}

class ug_filter_sv : public ug_base
{
public:
    enum Pin : int
    {
        PN_SIGNAL = 0,
        PN_PITCH,
        PN_RESONANCE,
        PN_LOW_PASS,
        PN_HI_PASS,
        PN_BAND_PASS,
        PN_BAND_REJECT,
        PN_FREQ_SCALE,
    };
    /// Highest resonance value (9.992 V); the damping never falls below 0.0016.
    static constexpr float maxResonance = 0.99919999f;
    /// Whether clones put off blocks nobody reads; tests compare against filters that run every block.
    static inline bool putOffWhileUnread = true;

    ug_filter_sv();
    ~ug_filter_sv() override;
    /// The factory the module database holds. // [thread that builds the graph]
    static ug_base* CreateObject();
    ug_base* Create() override;
    /// New coefficients for static controls, then the routine for the pins' states. // [audio thread]
    void onSetPin(int64_t time, UPlug* pin, state_type state) noexcept override;
    void ListInterface2(std::vector<InterfaceObject*>& pins) override;
    /// Makes or finds both tables under the filters' lock, opens, notes which outputs are wired. // [render-host thread]
    void Open() override;
    /// A whole stretch of the static low pass without events joins the clones' in other voices
    /// (stepped together, each sample as alone), or, while nothing reads the output, is put off
    /// to be stepped later with other clones' put-off stretches; anything else runs at once. // [audio thread]
    void DoProcess(int bufferOffset, int sampleFrames) noexcept override;
    /// Steps what this filter and its clones put off, so that state and output are current. // [audio thread]
    void SettleOwedOutput() noexcept override;

    /// Damping 2 - 2r of a resonance value r held to [0, 0.9992] (NaN as 0). // [audio thread]
    static float CalcQ(float resonance) noexcept;
    /// The frequency-factor limit of a resonance value. // [audio thread]
    float CalcMSF(float resonance) const noexcept;
    /// The frequency factor of a pitch value, at least 0.00001 and at most the current limit. // [audio thread]
    float CalcFreqFactor(float pitch) const noexcept;
    /// Reports the four outputs' state. // [audio thread]
    void SetOutputState(int64_t time, state_type state) noexcept;
    /// A static Signal starts the low pass at its value, without a transient. // [audio thread]
    void OnFirstSample() noexcept;
    /// Clears a non-finite state; settles on a static input, else runs again a second later. // [audio thread]
    void OverflowCheck() noexcept;
    /// Puts a state that is not finite back to rest, and counts it. // [audio thread]
    void KeepStateFinite() noexcept
    {
        if (!finite_state::all(low, band))
            PutStateToRest();
    }

    void process_all(int position, int count) noexcept;
    void process_fixed_lp(int position, int count) noexcept;
    void process_fixed_hp(int position, int count) noexcept;
    void process_both_run(int position, int count) noexcept;
    void process_static(int position, int count) noexcept;

    float band = 0.0f;
    float low = 0.0f;
    float maxFreqFactor = 1234567.875f;
    float freqFactor = 1234567.875f;
    float damping = 1234567.875f;
    bool lowPassOnly = false;
    bool highPassOnly = false;
    bool settled = true;
    int16_t freqScale = 0;

private:
    void PutStateToRest() noexcept;
    /// Puts the whole block off when nothing reads the low pass now; false when it cannot. // [audio thread]
    bool PutOff(int bufferOffset, int sampleFrames) noexcept;
    /// A settled lane back into its filter: state, the last block's output, nothing owed. // [audio thread]
    static void writeBackLowPass(void* owner, float low, float band, const float* lastBlock, int count) noexcept;
    /// F of a pitch value for the per-sample routines (no lower floor; a negative kHz cutoff gives 0).
    float FreqFactorOf(float pitch) const noexcept;
    void ChooseRoutine() noexcept;
    /// Static coefficients, one output: "Low Pass" or "Hi Pass".
    template <bool lowPassOut>
    void fixedFilter(int position, int count) noexcept;

    ULookup* cutoffTable = nullptr;
    ULookup* resonanceLimitTable = nullptr;
    const float* cutoffData = nullptr;
    const float* limitData = nullptr;
    float sampleRate = 44100.0f;
    float* signalBuffer = nullptr;
    float* pitchBuffer = nullptr;
    float* resonanceBuffer = nullptr;
    float* lowPassBuffer = nullptr;
    float* highPassBuffer = nullptr;
    float* bandPassBuffer = nullptr;
    float* bandRejectBuffer = nullptr;
    // The put-off stretches of this filter's clones, kept by the prototype; null when not cloned.
    std::unique_ptr<sv_low_pass::Backlog> ownBacklog_;
    sv_low_pass::Backlog* backlog_ = nullptr; ///< null: this filter puts nothing off
    ug_base* reader_ = nullptr;               ///< the one module that reads the low pass
    int blockSize_ = 0;
    int backlogLane_ = -1; ///< this filter's lane there while it owes stretches; -1 none
};
