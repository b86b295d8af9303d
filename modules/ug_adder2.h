#pragma once

// The adder family. "Float Adder2" sums any number of audio inputs into one
// output; the graph build inserts it wherever several wires feed one audio input,
// and every wire into it gets an input pin of its own. Streaming inputs are kept
// as a list of buffers and all static inputs are folded into one constant.
// "Voice Combiner" is the adder marked as a polyphonic aggregator, and
// "MV Poly to Mono" passes on only the input of the most recently started voice.

#include <cstdint>
#include <vector>

#include "engine/IAdderModule.h"
#include "engine/ug_base.h"

/// Link anchor of this file (see registry/ModuleAnchors.h).
void mv_static_library_init_ug_adder2();

/// `count` samples of `first` plus `inputs[last]`, `inputs[last - 1]` … `inputs[1]`, each added in that
/// order, into `out`; each input is read from `offset` on. `first` may be `out`; an input may be
/// `out` too, read as the sum so far. // [audio thread]
void sumRunningInputs(float* out, const float* first, float* const* inputs, int32_t last, int offset,
                      int count) noexcept;

class ug_adder2 : public ug_base, public IAdderModule
{
public:
    /// Marks the module an adder (flag 0x800). // [thread that builds the graph]
    ug_adder2();

    /// A new adder (the database's factory). // [thread that builds the graph]
    static ug_base* CreateObject();
    ug_base* Create() override;
    /// "Out" and the first "In" (an adder input). // [thread that builds the graph]
    void ListInterface2(std::vector<InterfaceObject*>& pins) override;
    /// Sizes the list of streaming inputs to the input pins. // [render-host thread, or audio thread for a swapped-in engine]
    void Open() override;
    /// Re-sorts the inputs into streaming and static and re-chooses the routine. // [audio thread]
    void onSetPin(int64_t time, UPlug* pin, state_type state) noexcept override;
    /// The base's bypass, then the inputs re-sorted; true. // [thread that builds the graph]
    bool BypassPin(UPlug* source, UPlug* dest) override;
    /// Wires `from` to the last input pin, or to a new one when that is taken. // [thread that builds the graph]
    void NewConnection(UPlug* from) override;

    /// Lists the streaming inputs' buffers and sums the static inputs' current values. // [audio thread]
    void CacheRunningInputs() noexcept;
    /// Sum of the streaming inputs. // [audio thread]
    void sub_process(int bufferOffset, int sampleFrames) noexcept;
    /// Sum of the streaming inputs plus the static sum. // [audio thread]
    void sub_process_mixed(int bufferOffset, int sampleFrames) noexcept;
    /// The static sum; never sleeps. // [audio thread]
    void sub_process_static(int bufferOffset, int sampleFrames) noexcept;

    float staticSum = 123456.79f;      ///< sum of the static inputs; a marker until the first pin update
    std::vector<float*> runningInputs; ///< buffers of the streaming inputs, one slot per input pin
    float* outputBuffer = nullptr;
    int32_t lastRunning = -1;          ///< last used entry of runningInputs; -1 none
    int32_t inputCount = 0;            ///< input pins at Open

protected:
    /// The output pin (pin 0), or null.
    UPlug* outputPin() const noexcept { return GetPlug(static_cast<int>(0)); }
};

/// "Voice Combiner": an adder at which voice numbers stop.
class ug_voice_combiner : public ug_adder2
{
public:
    /// Adds the polyphonic-aggregator flag. // [thread that builds the graph]
    ug_voice_combiner();

    /// A new voice combiner (the database's factory). // [thread that builds the graph]
    static ug_base* CreateObject();
    ug_base* Create() override;
};

/// "MV Poly to Mono": follows the most recently started voice. Pins: 0 "Output", 1 "LastVoice"
/// (MIDI from the per-voice helper "MV Poly to MonoA": status, voice, start flag), 2.. "Input" per voice.
class ug_poly_to_monoB : public ug_adder2
{
public:
    /// Adds the polyphonic-aggregator and voice-monitor-ignore flags. // [thread that builds the graph]
    ug_poly_to_monoB();

    /// A new module (the database's factory). // [thread that builds the graph]
    static ug_base* CreateObject();
    ug_base* Create() override;
    /// Binds "Output" to the output buffer. // [thread that builds the graph]
    void assignPlugVariable(int pinId, UPlug* pin) override;
    /// Inserts the per-voice helper and wires its "LastVoice" to this module's. // [thread that builds the graph]
    void BuildHelperModule() override;
    /// Puts the helper on the path of the voices' signal, then marks downstream. // [thread that builds the graph]
    FeedbackTrace* PPSetDownstream() override;
    /// One start-time slot per voice; the first routine is chosen at the module's clock. // [render-host thread, or audio thread for a swapped-in engine]
    void Open() override;
    /// Voice starts and stops from "LastVoice"; everything else to the base. // [audio thread]
    void HandleEvent(MorvalentEvent* event) noexcept override;
    /// Follows the selected voice's input state. // [audio thread]
    void onSetPin(int64_t time, UPlug* pin, state_type state) noexcept override;

    /// The first routine, reported at time 0. // [audio thread]
    void OnFirstSample() noexcept;
    /// Copies the selected input. // [audio thread]
    void sub_process(int bufferOffset, int sampleFrames) noexcept;
    /// Copies the selected (static) input until the static-output countdown ends, then sleeps. // [audio thread]
    void sub_process_static(int bufferOffset, int sampleFrames) noexcept;
    /// Writes silence until the static-output countdown ends, then sleeps. // [audio thread]
    void sub_process_static_silence(int bufferOffset, int sampleFrames) noexcept;

    int32_t selectedVoice = -1;           ///< voice passed on; -1 silence
    std::vector<int64_t> voiceStartTimes; ///< per voice, the clock at which it last started; 0 not playing

private:
    /// Reports the output and chooses the routine for the selected voice's input at `time`.
    void followSelectedInput(int64_t time) noexcept;
    /// Counts the static output down; sleeps when it has run out.
    void countDownStatic(int sampleFrames) noexcept;

    ug_base* helper_ = nullptr; ///< the per-voice "MV Poly to MonoA", when the kind exists
};
