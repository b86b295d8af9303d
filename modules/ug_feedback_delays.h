#pragma once

// Feedback delays make a loop in a patch legal. Each is a pair of engine
// modules: the in half receives the signal, the out half is what downstream
// modules see. A hidden MIDI wire from the in half's last pin to the out half's
// first pin is the only link between them; when the sort finds a loop through
// the pair it cuts that wire, the out half runs early in each block and hands on
// what the in half stored in the block before: a delay of exactly one block. A
// pair through which no loop passes takes itself out after the build and its
// ends are wired directly.
//
// "Feedback Delay" carries audio; the typed pairs ("MV Feedback Delay - Float",
// ... and "Feedback Delay - MIDI") carry values and MIDI as events.

#include <array>
#include <cstdint>
#include <vector>

#include "engine/ug_base.h"

/// Link anchor of this file (see registry/ModuleAnchors.h).
void mv_static_library_init_ug_feedback_delays();

class ug_feedback_delay_out;

/// The audio in half ("Feedback Delay"). Pins: 0 "Audio In", 1 "Audio Out" (stands for the out
/// half's), 2 "Delay Time Out" (likewise), 3 the hidden link.
class ug_feedback_delay : public ug_base
{
public:
    ug_feedback_delay() = default;
    /// Unlinks the partner. // [thread that builds the graph]
    ~ug_feedback_delay() override;

    /// A new in half (the database's factory). // [thread that builds the graph]
    static ug_base* CreateObject();

    /// Notes where the block ends, then processes it split at events. // [audio thread]
    void DoProcess(int bufferOffset, int sampleFrames) noexcept override;
    ug_base* Create() override;
    /// The base's clone, linked to the partner's clone when that exists already. // [thread that builds the graph]
    ug_base* Clone(CUGLookupList& list) override;
    /// Makes the out half, links the two and registers the pair as bypassable. // [thread that builds the graph]
    void BuildHelperModule() override;
    /// A new input state: passed to the out half unless a static value did not change. // [audio thread]
    void onSetPin(int64_t time, UPlug* pin, state_type state) noexcept override;
    void ListInterface2(std::vector<InterfaceObject*>& pins) override;
    /// Latency from the sort (a block when the out half runs first) and the copy routine. // [render-host thread, or audio thread for a swapped-in engine]
    void Open() override;
    /// The base's marking, carried across the pair. // [thread that builds the graph]
    FeedbackTrace* PPSetDownstream() override;
    /// The base's numbering, carried across the pair. // [thread that builds the graph]
    void PPPropogateVoiceNum(int voice) override;
    /// A pair the sort did not cut closes no loop: wires its ends directly and deletes both halves. // [thread that builds the graph]
    void BypassRedundentModules(int voice) override;

    /// Sends the delay time of pin 2. // [audio thread]
    void OnFirstSample() noexcept;
    /// Copies the input into the out half's output. // [audio thread]
    void sub_process(int bufferOffset, int sampleFrames) noexcept;
    /// Copies until the static-output countdown ends, then sleeps. // [audio thread]
    void sub_process_static(int bufferOffset, int sampleFrames) noexcept;
    /// Zeros into the out half's output (cancellation mode). // [audio thread]
    void sub_process_silence(int bufferOffset, int sampleFrames) noexcept;

    /// The out half, or null. // [any thread]
    ug_feedback_delay_out* partnerModule() const noexcept { return partner; }

    int64_t blockEndClock = 0;
    bool cancellation = false;
    ug_feedback_delay_out* partner = nullptr;
    float* inputBuffer = nullptr;
    float* ownOutputBuffer = nullptr;
    float lastStaticValue = -123456.0f;
    state_type lastInputState = ST_STATIC;
    int32_t latency = 0;
    float delayTime = 0.0f;

private:
    void chooseRoutine(state_type state) noexcept;
    int64_t callStartClock_ = 0;

    friend class ug_feedback_delay_out;
};

/// The audio out half. Pins: 0 the hidden link, 1 "Audio Out", 2 "Delay Time Out", 3 unused.
class ug_feedback_delay_out : public ug_base
{
public:
    /// Most state changes waiting at once; beyond it the last one takes the newest state.
    static constexpr size_t maxPending = 64;

    ug_feedback_delay_out() = default;
    /// Unlinks the partner. // [thread that builds the graph]
    ~ug_feedback_delay_out() override;

    ug_base* Create() override;
    /// The base's clone, linked to the partner's clone when that exists already. // [thread that builds the graph]
    ug_base* Clone(CUGLookupList& list) override;
    void ListInterface2(std::vector<InterfaceObject*>& pins) override;
    /// One-off output at 0, the delay time at the first sample, the forwarding routine. // [render-host thread, or audio thread for a swapped-in engine]
    void Open() override;
    /// The base's, carried across the pair. // [thread that builds the graph]
    void PPSetUpstream() override;
    /// The base's, carried across the pair. // [thread that builds the graph]
    void PPPropogateVoiceNumUp(int voice) override;

    /// A state change of the in half's input, `offset` samples into this half's next processing. // [audio thread]
    void StatusChangeFromFeedbackIn(int32_t offset, state_type state) noexcept;
    /// Sends the pending state changes that fall into this stretch; sleeps when none is left. // [audio thread]
    void sub_process(int bufferOffset, int sampleFrames) noexcept;
    /// With the hidden link cut, the delay time is one block; sends it. // [audio thread]
    void OnFirstSample() noexcept;

    /// The state changes waiting, in arrival order. // [audio thread]
    size_t pendingCount() const noexcept { return pendingCount_; }

    float* outputBuffer = nullptr;
    float delayTime = 0.0f;
    ug_feedback_delay* partner = nullptr;

private:
    struct Pending
    {
        int32_t offset;
        state_type state;
    };
    std::array<Pending, maxPending> pending_{};
    size_t pendingCount_ = 0;

    friend class ug_feedback_delay;
};

/// A typed half: `Datatype` is what it carries, `Half` 0 the in half (the registered module),
/// 1 the out half. Pins: in half 0 "In", 1 "Out" (stands for the out half's), 2 the hidden link;
/// out half 0 the hidden link, 1 "Out", 2 unused.
template <EPlugDataType Datatype, int Half>
class ug_feedback_delay_base : public ug_base
{
public:
    using Partner = ug_feedback_delay_base<Datatype, 1 - Half>;

    ug_feedback_delay_base();
    /// Unlinks the partner. // [thread that builds the graph]
    ~ug_feedback_delay_base() override;

    /// A new in half (the database's factory). // [thread that builds the graph]
    static ug_base* CreateObject();

    /// In half: values and MIDI go on to the out half, a latency later. Out half: sent on "Out". // [audio thread]
    void HandleEvent(MorvalentEvent* event) noexcept override;
    ug_base* Create() override;
    /// The base's clone, linked to the partner's clone when that exists already. // [thread that builds the graph]
    ug_base* Clone(CUGLookupList& list) override;
    /// In half: makes the out half and links the two. // [thread that builds the graph]
    void BuildHelperModule() override;
    void ListInterface2(std::vector<InterfaceObject*>& pins) override;
    /// A zero value on "Out"; the in half takes its latency from the sort. // [render-host thread, or audio thread for a swapped-in engine]
    void Open() override;
    /// In half: the base's marking, carried across the pair. // [thread that builds the graph]
    FeedbackTrace* PPSetDownstream() override;
    /// In half: the base's numbering, carried across the pair. // [thread that builds the graph]
    void PPPropogateVoiceNum(int voice) override;
    /// Out half: the base's, carried across the pair. // [thread that builds the graph]
    void PPSetUpstream() override;
    /// Out half: the base's, carried across the pair. // [thread that builds the graph]
    void PPPropogateVoiceNumUp(int voice) override;
    /// In half: as the audio pair's. // [thread that builds the graph]
    void BypassRedundentModules(int voice) override;

    Partner* partner = nullptr;
    int32_t latency = 0;
    bool cancellation = false;
};
