/*
 * Implements modules that let a signal loop back on itself, each as a pair: an in half that takes
 * the input and an out half that drives the output, joined by a hidden MIDI link that the sort may
 * cut. BuildHelperModule makes the out half, Open derives the latency from the sort order, and
 * BypassRedundentModules takes out a pair whose link is still whole. Audio samples are copied
 * straight into the out half's buffer, with state changes queued beside them; the typed pairs
 * forward events with a shifted time stamp. The halves reach each other through partner, which
 * either destructor clears on the other side.
 */
#include "modules/ug_feedback_delays.h"

#include <algorithm>
#include <cstring>

#include "engine/CUGLookupList.h"
#include "engine/IMvAudioMaster.h"
#include "engine/MvAudioMaster.h"
#include "engine/UPlug.h"
#include "engine/ug_container.h"
#include "modules/ug_lookahead2.h"
#include "registry/InterfaceObject.h"
#include "registry/UgDatabase.h"

namespace
{
/// Module flags of every feedback delay: a built-in module that may break a loop.
constexpr int32_t feedbackFlags = 0x20100;
const wchar_t* const feedbackGroup = L"Special/Feedback";

// Pin indices, which must match the order of the ListPin calls. Outputs have the same index on
// both halves, because the out half's link input takes the place of the in half's signal input;
// makeOutHalf relies on that. The typed in half has no delay time pin, so its link is pin 2
// instead of 3.
constexpr int audioInput = 0;
constexpr int audioOutput = 1;
constexpr int delayTimeOutput = 2;
constexpr int audioLink = 3;
constexpr int typedOutput = 1;
constexpr int typedLink = 2;
constexpr int outLinkInput = 0;

const wchar_t* const delayTimeHint = L"The delay in milliseconds that this module adds to the signal (OUTPUT ONLY).";

template <EPlugDataType Datatype>
using TypedIn = ug_feedback_delay_base<Datatype, 0>;

// Registers in halves only for the feedback delays; an out half comes into being through
// makeOutHalf or through cloning.
bool registerAll()
{
    ModuleFactory_RegisterModule(L"Feedback Delay", L"Feedback - Volts", feedbackGroup, nullptr,
                                 &ug_feedback_delay::CreateObject, feedbackFlags);
    ModuleFactory_RegisterModule(L"Feedback Delay - MIDI", L"Feedback - MIDI", feedbackGroup, nullptr,
                                 &TypedIn<DT_MIDI>::CreateObject, feedbackFlags);
    ModuleFactory_RegisterModule(L"MV Feedback Delay - Float", L"Feedback - Float", feedbackGroup, nullptr,
                                 &TypedIn<DT_FLOAT>::CreateObject, feedbackFlags);
    ModuleFactory_RegisterModule(L"MV Feedback Delay - Int", L"Feedback - Int", feedbackGroup, nullptr,
                                 &TypedIn<DT_INT>::CreateObject, feedbackFlags);
    ModuleFactory_RegisterModule(L"MV Feedback Delay - Text", L"Feedback - Text", feedbackGroup, nullptr,
                                 &TypedIn<DT_TEXT>::CreateObject, feedbackFlags);
    ModuleFactory_RegisterModule(L"MV Feedback Delay - Double", L"Feedback - Double", feedbackGroup, nullptr,
                                 &TypedIn<DT_DOUBLE>::CreateObject, feedbackFlags);
    ModuleFactory_RegisterModule(L"MV Feedback Delay - Bool", L"Feedback - Bool", feedbackGroup, nullptr,
                                 &TypedIn<DT_BOOL>::CreateObject, feedbackFlags);
    ModuleFactory_RegisterModule(L"MV Feedback Delay - Int64", L"Feedback - Int64", feedbackGroup, nullptr,
                                 &TypedIn<DT_INT64>::CreateObject, feedbackFlags);
    ModuleFactory_RegisterModule(L"MV Feedback Delay - Blob", L"Feedback - Blob", feedbackGroup, nullptr,
                                 &TypedIn<DT_BLOB>::CreateObject, feedbackFlags);
    ModuleFactory_RegisterModule(L"Lookahead2", L"Lookahead2", L"Special", nullptr, &ug_lookahead2::CreateObject,
                                 0x100);
    ModuleFactory_RegisterModule(L"MV: Cancellation Helper", L"Cancellation Helper", L"Debug", nullptr,
                                 &ug_cancellation_helper::CreateObject, 0x100);
    return true;
}

// Exists for its side effect: initialising it registers the modules before anything asks for them
// by name.
const bool registered = registerAll();

/// Latency of an in half: a block when its out half runs first (the sort cut the link), else 0.
int32_t latencyOf(const ug_base& inHalf, const ug_base* outHalf)
{
    // Without an out half or a master there is nothing to compare, and the latency is 0.
    IMvAudioMaster* master = inHalf.AudioMaster();
    if (!outHalf || !master)
        return 0;
    // With sort orders 3 for the out half and 7 for the in half, the out half has already run when
    // the input arrives, so the data waits one block. The sort orders must be final before this is
    // called.
    return outHalf->sortOrder < inHalf.sortOrder ? master->BlockSize() : 0;
}

/// Sets up a new out half beside its in half: same description, container and CPU parent.
void setUpOutHalf(ug_base& inHalf, ug_base& outHalf)
{
    // registerAll has no entry for out halves, so the out half borrows the in half's module type.
    outHalf.moduleType = inHalf.getModuleType();
    inHalf.parent_container->AddUG(&outHalf);
    outHalf.SetupWithoutCug();
    outHalf.patch_control_container = inHalf.patch_control_container;
    outHalf.cpuParent = inHalf.cpuParent;
}

void registerBypassable(ug_base& inHalf)
{
    if (MvAudioMaster* master = MvAudioMaster::outermostOf(inHalf.AudioMaster()))
        master->RegisterBypassableModule(&inHalf);
}

/// The clone of `partner` made earlier in this cloning, as P; null when it has none yet.
template <class P>
P* cloneOf(CUGLookupList& list, ug_base* partner)
{
    // Tests Contains before the lookup, as the partner may not have been cloned yet or may lie
    // outside what is being cloned.
    if (!partner || !list.Contains(partner))
        return nullptr;
    return dynamic_cast<P*>(list.Lookup2(partner));
}

/// Links a half's clone with its partner's clone when this cloning has made that already; returns `clone`.
template <class Self, class Other>
ug_base* linkClones(ug_base* clone, CUGLookupList& list, ug_base* partner)
{
    // Both halves call this from Clone, so the order of cloning does not matter: the first finds
    // no partner clone and returns unlinked, the second finds the first and sets both pointers.
    auto* self = dynamic_cast<Self*>(clone);
    if (auto* other = cloneOf<Other>(list, partner); self && other)
    {
        self->partner = other;
        other->partner = self;
    }
    return clone;
}

/// Makes the out half of a new in half and links the two: the hidden link pin `linkPin` wired to the out
/// half's, the in half's `outputPin` standing for the out half's.
template <class Out, class In>
Out* makeOutHalf(In& inHalf, int linkPin, int outputPin)
{
    auto* out = new Out;
    setUpOutHalf(inHalf, *out);
    // Set on both sides, so that whichever half is destroyed first can clear the other's pointer.
    inHalf.partner = out;
    out->partner = &inHalf;
    UPlug* link = inHalf.GetPlug(linkPin);
    UPlug* linkIn = out->GetPlug(outLinkInput);
    if (link && linkIn)
        inHalf.connect(link, linkIn);
    // Uses one index for both halves, so outputPin must mean the same pin on each.
    if (UPlug* pin = inHalf.GetPlug(outputPin))
        pin->SetProxy(out->GetPlug(outputPin));
    return out;
}

/// Polyphony marking carried from an in half on to its out half: the in half ends polyphony when the
/// out half does.
FeedbackTrace* markOutHalf(ug_base& inHalf, ug_base* outHalf)
{
    if (!outHalf)
        return nullptr;
    // Carries the downstream walk across the pair, since the in half has no signal output of its
    // own for the walk to follow. A trace that comes back is handed up to the caller.
    FeedbackTrace* trace = outHalf->PPSetDownstream();
    if (outHalf->flags & UgFlags::POLYPHONY_END)
        inHalf.flags |= UgFlags::POLYPHONY_END;
    return trace;
}

void removeFromVoice(ug_base* module, int voice)
{
    ug_container* container = module->parent_container;
    if (!container)
        return;
    // Tries the given voice first. A negative or too large number, or a voice that does not hold
    // the module, falls through to removing it from every voice of the container.
    if (voice >= 0 && static_cast<size_t>(voice) < container->size())
    {
        Voice* own = (*container)[static_cast<size_t>(voice)];
        if (std::find(own->UGList.begin(), own->UGList.end(), module) != own->UGList.end())
        {
            own->RemoveUG(module);
            return;
        }
    }
    for (Voice* each : *container)
        each->RemoveUG(module);
}

void forgetHandle(ug_base* module)
{
    // Clones share their prototype's handle: only the registered owner gives it up.
    IMvAudioMaster* master = module->AudioMaster();
    if (master && master->HandleToObject(module->Handle()) == module)
        master->UnRegisterDspMsgHandle(module->Handle());
}

/// Takes out a pair whose link the sort left in place: upstream feeds downstream directly and
/// listeners of the delay time read 0. Deletes both halves; true when it did.
bool bypassPair(ug_base* inHalf, int linkPin, int voice)
{
    // An intact link is the sign that this pair breaks no loop. Wiring is moved first, then the
    // halves leave their voices, handles and pin registrations, and only then are they deleted, so
    // nothing keeps a pointer to freed memory through those lists.
    UPlug* link = inHalf->GetPlug(linkPin);
    if (!link || link->connections.empty())
        return false; // the sort cut the link: the pair breaks a loop and stays
    ug_base* outHalf = link->connections.front()->UG();

    UPlug* input = inHalf->GetPlug(static_cast<int>(0));
    // Copied, because disconnecting may change the list being walked and because the sources are
    // needed again below.
    const std::vector<UPlug*> upstream = input ? input->connections : std::vector<UPlug*>{};
    for (UPlug* source : upstream)
        source->DisConnect(input);
    if (input)
        input->connections.clear();

    // Pin 1 is the signal output of both the audio and the typed out half.
    if (UPlug* output = outHalf->GetPlug(1))
    {
        // Every source is joined to every destination: two sources and three destinations give six
        // connections. The list is a copy for the same reason as above.
        const std::vector<UPlug*> downstream = output->connections;
        for (UPlug* destination : downstream)
        {
            destination->DisConnect(output);
            for (UPlug* source : upstream)
                inHalf->connect(source, destination);
        }
        output->connections.clear();
    }
    // Pin 2 is the delay time only on the audio out half. On a typed one it is the private MIDI
    // output, to which makeOutHalf connects nothing.
    if (UPlug* delay = outHalf->GetPlug(2))
    {
        const std::vector<UPlug*> listeners = delay->connections;
        for (UPlug* listener : listeners)
        {
            listener->DisConnect(delay);
            // Falls back to 0 only when no other source is left; a listener fed from elsewhere
            // keeps that value.
            if (listener->connections.empty())
                listener->SetDefault("0");
        }
        delay->connections.clear();
    }

    removeFromVoice(inHalf, voice);
    removeFromVoice(outHalf, voice);
    forgetHandle(inHalf);
    forgetHandle(outHalf);
    // Done while the pins still exist, as deleting the halves makes these pointers invalid.
    if (MvAudioMaster* master = MvAudioMaster::outermostOf(inHalf->AudioMaster()))
    {
        for (UPlug* pin : inHalf->plugs)
            master->UnRegisterPin(pin);
        for (UPlug* pin : outHalf->plugs)
            master->UnRegisterPin(pin);
    }
    // The hidden link joins only the two halves; both go now.
    link->connections.clear();
    if (UPlug* linkIn = outHalf->GetPlug(outLinkInput))
        linkIn->connections.clear();
    // The out half's destructor clears the in half's partner, so the second delete does not touch
    // the freed object.
    delete outHalf;
    delete inHalf;
    return true;
}
} // namespace

// A call from outside gives the linker a reason to keep this object file when it comes from a
// static library; otherwise the initialiser of registered might never run.
void mv_static_library_init_ug_feedback_delays()
{
    (void)registered;
}

// ---------------------------------------------------------------------------
// Audio in half

ug_feedback_delay::~ug_feedback_delay()
{
    // Keeps the out half from calling into a destroyed in half; from then on it acts as if it had
    // no partner.
    if (partner)
        partner->partner = nullptr;
}

ug_base* ug_feedback_delay::CreateObject()
{
    return new ug_feedback_delay;
}

ug_base* ug_feedback_delay::Create()
{
    return new ug_feedback_delay;
}

ug_base* ug_feedback_delay::Clone(CUGLookupList& list)
{
    return linkClones<ug_feedback_delay, ug_feedback_delay_out>(ug_base::Clone(list), list, partner);
}

// The order of these calls fixes the pin indices named at the top, so a new pin in between would
// shift them.
void ug_feedback_delay::ListInterface2(std::vector<InterfaceObject*>& pins)
{
    ListPin(pins, nullptr, L"Audio In", DR_IN, DT_AUDIO, L"0", L"", IO_FLAGS::LINEAR_INPUT, L"", &inputBuffer);
    // Has a buffer of its own, but sub_process writes to the partner's buffer; connections made to
    // this pin go to the out half through the proxy.
    ListPin(pins, nullptr, L"Audio Out", DR_OUT, DT_AUDIO, L"5", L"", 0, L"", &ownOutputBuffer);
    ListPin(pins, &delayTime, L"Delay Time Out", DR_OUT, DT_FLOAT, L"", L"", 0, delayTimeHint);
    // The hidden link. It carries no data here; its connection gives the sort an edge between the
    // halves, and whether that edge survives tells if the pair is needed.
    ListPin(pins, nullptr, L"", DR_OUT, DT_MIDI, L"", L"", IO_FLAGS::PRIVATE);
}

void ug_feedback_delay::BuildHelperModule()
{
    // Needs a container to put the out half in, and does nothing when a partner exists already, so
    // a pair never gets a second out half.
    if (!parent_container || partner)
        return;
    ug_feedback_delay_out* out = makeOutHalf<ug_feedback_delay_out>(*this, audioLink, audioOutput);
    // Audio pairs have a second visible output, which must also stand for the out half's pin.
    if (UPlug* pin = GetPlug(delayTimeOutput))
        pin->SetProxy(out->GetPlug(delayTimeOutput));
    registerBypassable(*this);
}

void ug_feedback_delay::Open()
{
    ug_base::Open();
    SetProcessFunction(&ug_feedback_delay::sub_process);
    if (UPlug* pin = GetPlug(audioOutput))
        pin->TransmitState(0, ST_ONE_OFF);
    // Read here rather than in BuildHelperModule because it depends on the sort order of both
    // halves.
    latency = latencyOf(*this, partner);
    // Samples to milliseconds: a block of 96 at 48000 Hz gives 96 * 1000 / 48000 = 2 ms, and a
    // latency of 0 gives 0.
    delayTime = static_cast<float>(latency) * 1000.0f / getSampleRate();
    // Sending the delay time is put off to the first sample instead of being done during Open.
    RunDelayed<&ug_feedback_delay::OnFirstSample>(sampleClock);
    cancellation = audioMaster && audioMaster->isInCancellationMode();
}

void ug_feedback_delay::OnFirstSample() noexcept
{
    if (UPlug* pin = GetPlug(delayTimeOutput))
        SendPinsCurrentValue(sampleClock, pin);
}

void ug_feedback_delay::DoProcess(int bufferOffset, int sampleFrames) noexcept
{
    // Both clocks must be stored before the base class runs the call, because onSetPin measures
    // its offsets from them.
    callStartClock_ = sampleClock;
    blockEndClock = sampleClock + sampleFrames;
    ug_base::DoProcess(bufferOffset, sampleFrames);
}

void ug_feedback_delay::sub_process(int bufferOffset, int sampleFrames) noexcept
{
    // Writes directly into the out half's buffer at the same offset. Modules that ran earlier in
    // the block read these samples in the next one, which is where the block of delay comes from;
    // with the out half behind this one they are read in the same block.
    float* destination = partner ? partner->outputBuffer : nullptr;
    if (destination && inputBuffer)
        std::memcpy(destination + bufferOffset, inputBuffer + bufferOffset, sizeof(float) * static_cast<size_t>(sampleFrames));
}

void ug_feedback_delay::sub_process_static(int bufferOffset, int sampleFrames) noexcept
{
    // Keeps copying a constant input until the static count is used up, so that the partner's
    // whole buffer holds the value before this half goes to sleep.
    sub_process(bufferOffset, sampleFrames);
    static_output_count -= sampleFrames;
    if (static_output_count <= 0)
        SetProcessFunction(&ug_base::process_sleep);
}

void ug_feedback_delay::sub_process_silence(int bufferOffset, int sampleFrames) noexcept
{
    if (float* destination = partner ? partner->outputBuffer : nullptr)
        std::fill_n(destination + bufferOffset, sampleFrames, 0.0f);
}

// Cancellation mode wins over any input state, so the output is then filled with zeros whatever
// arrives.
void ug_feedback_delay::chooseRoutine(state_type state) noexcept
{
    if (cancellation)
    {
        SetProcessFunction(&ug_feedback_delay::sub_process_silence);
    }
    else if (state == ST_RUN)
    {
        SetProcessFunction(&ug_feedback_delay::sub_process);
    }
    else
    {
        // Must come before the static routine starts: a count left at 0 or below by an earlier run
        // would send the module to sleep after a single call.
        ResetStaticOutput();
        SetProcessFunction(&ug_feedback_delay::sub_process_static);
    }
}

void ug_feedback_delay::onSetPin(int64_t time, UPlug* pin, state_type state) noexcept
{
    if (!pin || pin->getPlugIndex() != audioInput)
        return;
    if (state != ST_RUN)
    {
        // A static value equal to the last static one is not reported to the out half, though the
        // routine is still restarted to refill the buffer. After streaming, even an equal value is
        // reported, because the receivers must learn that the stream has ended.
        const float value = pin->getValue();
        const bool wasStreaming = lastInputState == ST_RUN;
        // NaN never equals anything, so a NaN always counts as a change.
        const bool unchanged = !wasStreaming && value == lastStaticValue;
        lastStaticValue = value;
        if (unchanged)
        {
            lastInputState = state;
            chooseRoutine(state);
            return;
        }
    }

    // With a latency the out half sends it in a later call, counted from where this one ends;
    // without one it runs after this half in the same call.
    const int64_t offset = latency != 0 ? time + latency - blockEndClock : time - callStartClock_;
    // Take a call over clocks 1000 to 1020, a latency of 64 and a change at 1010: the offset is
    // 1010 + 64 - 1020 = 54 samples into the out half's coming calls, which is clock 1074. With no
    // latency it is 1010 - 1000 = 10. A negative offset becomes 0, the first sample of the next
    // call.
    if (partner)
        partner->StatusChangeFromFeedbackIn(static_cast<int32_t>(std::max<int64_t>(offset, 0)), state);
    lastInputState = state;
    chooseRoutine(state);
}

FeedbackTrace* ug_feedback_delay::PPSetDownstream()
{
    // A trace found on this half's own connections ends the walk here; the out half is visited
    // only when there is none.
    if (FeedbackTrace* trace = ug_base::PPSetDownstream())
        return trace;
    return markOutHalf(*this, partner);
}

// The out half must get the same voice number explicitly, as the link that would carry it may have
// been cut.
void ug_feedback_delay::PPPropogateVoiceNum(int voice)
{
    ug_base::PPPropogateVoiceNum(voice);
    if (partner)
        partner->PPPropogateVoiceNum(voice);
}

void ug_feedback_delay::BypassRedundentModules(int voice)
{
    bypassPair(this, audioLink, voice); // may delete this module: nothing may follow
}

// ---------------------------------------------------------------------------
// Audio out half

ug_feedback_delay_out::~ug_feedback_delay_out()
{
    if (partner)
        partner->partner = nullptr;
}

ug_base* ug_feedback_delay_out::Create()
{
    return new ug_feedback_delay_out;
}

ug_base* ug_feedback_delay_out::Clone(CUGLookupList& list)
{
    return linkClones<ug_feedback_delay_out, ug_feedback_delay>(ug_base::Clone(list), list, partner);
}

// The link input comes first to keep the outputs at pins 1 and 2, as on the in half.
void ug_feedback_delay_out::ListInterface2(std::vector<InterfaceObject*>& pins)
{
    ListPin(pins, nullptr, L"", DR_IN, DT_MIDI, L"0");
    ListPin(pins, nullptr, L"Audio Out", DR_OUT, DT_AUDIO, L"5", L"", 0, L"", &outputBuffer);
    ListPin(pins, &delayTime, L"Delay Time Out", DR_OUT, DT_FLOAT, L"", L"", 0, delayTimeHint);
    ListPin(pins, nullptr, L"", DR_OUT, DT_MIDI, L"", L"", IO_FLAGS::PRIVATE);
}

void ug_feedback_delay_out::Open()
{
    ug_base::Open();
    if (UPlug* pin = GetPlug(audioOutput))
        pin->TransmitState(0, ST_ONE_OFF);
    RunDelayed<&ug_feedback_delay_out::OnFirstSample>(sampleClock);
    SetProcessFunction(&ug_feedback_delay_out::sub_process);
}

void ug_feedback_delay_out::OnFirstSample() noexcept
{
    // An empty link means that the sort cut it, the same test bypassPair uses, so the delay is one
    // block. Otherwise delayTime keeps the value it has.
    const UPlug* link = GetPlug(outLinkInput);
    if (link && link->connections.empty() && audioMaster)
        delayTime = static_cast<float>(audioMaster->BlockSize()) * 1000.0f / getSampleRate();
    if (UPlug* pin = GetPlug(delayTimeOutput))
        SendPinsCurrentValue(sampleClock, pin);
}

void ug_feedback_delay_out::StatusChangeFromFeedbackIn(int32_t offset, state_type state) noexcept
{
    // The out half sleeps whenever its queue is empty, so it must be woken or the queued state
    // would never be sent.
    if (sleeping)
        Wake();
    // Offsets count from the start of the out half's next call, not from a clock value.
    if (pendingCount_ < maxPending)
        pending_[pendingCount_++] = {offset, state};
    else
        pending_[maxPending - 1].state = state; // full: the newest state still arrives, a little early
}

// Sends the queued states that fall within this call and carries the others over. With an offset
// of 54 and a call of 44 frames, 54 - 44 = 10 remains, and the next call sends the state at its
// sample 10. Samples need no work here, as the in half writes them into outputBuffer.
void ug_feedback_delay_out::sub_process(int bufferOffset, int sampleFrames) noexcept
{
    const int64_t blockStart = audioMaster ? audioMaster->BlockStartClock() : 0;
    size_t sent = 0;
    for (size_t i = 0; i < pendingCount_; ++i)
    {
        Pending& record = pending_[i];
        if (record.offset < sampleFrames)
        {
            if (UPlug* pin = GetPlug(audioOutput))
                pin->TransmitState(blockStart + bufferOffset + record.offset, record.state);
            ++sent;
        }
        else
        {
            record.offset -= sampleFrames;
        }
    }
    // Offsets never decrease in arrival order: what was sent is a prefix.
    std::copy(pending_.begin() + static_cast<std::ptrdiff_t>(sent),
              pending_.begin() + static_cast<std::ptrdiff_t>(pendingCount_), pending_.begin());
    pendingCount_ -= sent;
    // Only queued states need this routine, so it rests until StatusChangeFromFeedbackIn wakes it.
    if (pendingCount_ == 0)
        SleepMode();
}

// Mirrors PPSetDownstream on the in half: a walk going upstream enters at the out half and is
// passed back across the pair.
void ug_feedback_delay_out::PPSetUpstream()
{
    ug_base::PPSetUpstream();
    if (partner)
        partner->PPSetUpstream();
}

void ug_feedback_delay_out::PPPropogateVoiceNumUp(int voice)
{
    ug_base::PPPropogateVoiceNumUp(voice);
    if (partner)
        partner->PPPropogateVoiceNumUp(voice);
}

// ---------------------------------------------------------------------------
// Typed halves

template <EPlugDataType Datatype, int Half>
ug_feedback_delay_base<Datatype, Half>::ug_feedback_delay_base()
{
    // They act only on events, which wake them.
    SetProcessFunction(&ug_base::process_sleep);
}

// Either half may go first; clearing the pointer keeps the survivor from using a dead partner.
template <EPlugDataType Datatype, int Half>
ug_feedback_delay_base<Datatype, Half>::~ug_feedback_delay_base()
{
    if (partner)
        partner->partner = nullptr;
}

template <EPlugDataType Datatype, int Half>
ug_base* ug_feedback_delay_base<Datatype, Half>::CreateObject()
{
    // The bare class name means this same instantiation, so datatype and half carry over to the
    // new object.
    return new ug_feedback_delay_base;
}

template <EPlugDataType Datatype, int Half>
ug_base* ug_feedback_delay_base<Datatype, Half>::Create()
{
    return new ug_feedback_delay_base;
}

template <EPlugDataType Datatype, int Half>
ug_base* ug_feedback_delay_base<Datatype, Half>::Clone(CUGLookupList& list)
{
    return linkClones<ug_feedback_delay_base, Partner>(ug_base::Clone(list), list, partner);
}

template <EPlugDataType Datatype, int Half>
void ug_feedback_delay_base<Datatype, Half>::ListInterface2(std::vector<InterfaceObject*>& pins)
{
    // The out half swaps the signal input for the link input, so that Out is pin 1 on both halves
    // and the same constant serves each.
    if constexpr (Half == 0)
    {
        ListPin(pins, nullptr, L"In", DR_IN, Datatype, L"");
        ListPin(pins, nullptr, L"Out", DR_OUT, Datatype, L"");
        ListPin(pins, nullptr, L"", DR_OUT, DT_MIDI, L"", L"", IO_FLAGS::PRIVATE);
    }
    else
    {
        ListPin(pins, nullptr, L"", DR_IN, DT_MIDI, L"0");
        ListPin(pins, nullptr, L"Out", DR_OUT, Datatype, L"");
        ListPin(pins, nullptr, L"", DR_OUT, DT_MIDI, L"", L"", IO_FLAGS::PRIVATE);
    }
}

template <EPlugDataType Datatype, int Half>
void ug_feedback_delay_base<Datatype, Half>::BuildHelperModule()
{
    // Only the in half builds anything; for the out half this compiles to an empty body.
    if constexpr (Half == 0)
    {
        if (!parent_container || partner)
            return;
        makeOutHalf<Partner>(*this, typedLink, typedOutput);
        registerBypassable(*this);
    }
}

template <EPlugDataType Datatype, int Half>
void ug_feedback_delay_base<Datatype, Half>::Open()
{
    ug_base::Open();
    if constexpr (Datatype != DT_MIDI)
    {
        // The receivers start from a zero of the datatype; variable-size values start empty.
        constexpr int zeroSize = (Datatype == DT_DOUBLE || Datatype == DT_INT64) ? 8
                                 : (Datatype == DT_TEXT || Datatype == DT_BLOB) ? 0
                                                                                : 4;
        // All bits zero is a valid zero for each of these datatypes, floating point included, so
        // one 64-bit buffer serves them all and zeroSize says how many bytes count. MIDI has no
        // resting value and is left out above.
        const uint64_t zero = 0;
        if (UPlug* pin = GetPlug(typedOutput))
            pin->Transmit(sampleClock, zeroSize, &zero);
    }
    cancellation = audioMaster && audioMaster->isInCancellationMode();
    // The latency matters only where events are stamped, which is the in half.
    if constexpr (Half == 0)
        latency = latencyOf(*this, partner);
}

template <EPlugDataType Datatype, int Half>
void ug_feedback_delay_base<Datatype, Half>::HandleEvent(MorvalentEvent* event) noexcept
{
    // Other event types are meant for this module itself and go to the base class; only values and
    // MIDI cross the pair.
    const bool carriesValue = event->eventType == MvEventType::PinValue || event->eventType == MvEventType::Midi;
    if (!carriesValue)
    {
        ug_base::HandleEvent(event);
        return;
    }
    if constexpr (Half == 0)
    {
        // In cancellation mode the values are dropped, so the out half stays at the zero sent in
        // Open.
        if (cancellation || !partner)
            return;
        // Shifting the stamp keeps the event ahead of an out half that has already run this block:
        // a value at 1010 with a latency of 64 arrives at 1074. With latency 0 the stamp is
        // unchanged.
        MorvalentEvent* copy = MorvalentEvent::Allocate(event->timeStamp + latency, event->eventType, event->parm1,
                                                        event->parm2, event->parm3, event->parm4);
        if (!copy)
            return; // out of events: the value is lost rather than delivered wrong
        // The out-of-line value moves over; the incoming event is freed without it.
        copy->extraData = event->extraData;
        // The data now belongs to the copy; leaving the pointer in both events would let it be
        // freed twice.
        event->extraData = nullptr;
        partner->AddEvent(copy, Datatype);
    }
    else
    {
        // parm2 holds the size in bytes; a negative one is sent as 0. The stamp already includes
        // the latency, so it is passed on as it is.
        if (UPlug* pin = GetPlug(typedOutput))
            pin->Transmit(event->timeStamp, event->parm2 > 0 ? event->parm2 : 0, event->Data());
    }
}

template <EPlugDataType Datatype, int Half>
FeedbackTrace* ug_feedback_delay_base<Datatype, Half>::PPSetDownstream()
{
    FeedbackTrace* trace = ug_base::PPSetDownstream();
    // Only an in half goes on to its partner, and only without a trace of its own; an out half
    // returns the base result.
    if constexpr (Half == 0)
        if (!trace)
            return markOutHalf(*this, partner);
    return trace;
}

template <EPlugDataType Datatype, int Half>
void ug_feedback_delay_base<Datatype, Half>::PPPropogateVoiceNum(int voice)
{
    ug_base::PPPropogateVoiceNum(voice);
    if constexpr (Half == 0)
        if (partner)
            partner->PPPropogateVoiceNum(voice);
}

template <EPlugDataType Datatype, int Half>
void ug_feedback_delay_base<Datatype, Half>::PPSetUpstream()
{
    ug_base::PPSetUpstream();
    // Upstream walks cross only from the out half to the in half, and downstream walks only the
    // other way, so the two never call each other in circles.
    if constexpr (Half == 1)
        if (partner)
            partner->PPSetUpstream();
}

template <EPlugDataType Datatype, int Half>
void ug_feedback_delay_base<Datatype, Half>::PPPropogateVoiceNumUp(int voice)
{
    ug_base::PPPropogateVoiceNumUp(voice);
    if constexpr (Half == 1)
        if (partner)
            partner->PPPropogateVoiceNumUp(voice);
}

template <EPlugDataType Datatype, int Half>
void ug_feedback_delay_base<Datatype, Half>::BypassRedundentModules(int voice)
{
    if constexpr (Half == 0)
        bypassPair(this, typedLink, voice); // may delete this module: nothing may follow
}

// The template bodies live in this source file, so each datatype needs its instantiations here,
// with both halves because the in half creates the out half. A new datatype also needs an entry in
// registerAll.
template class ug_feedback_delay_base<DT_MIDI, 0>;
template class ug_feedback_delay_base<DT_MIDI, 1>;
template class ug_feedback_delay_base<DT_FLOAT, 0>;
template class ug_feedback_delay_base<DT_FLOAT, 1>;
template class ug_feedback_delay_base<DT_INT, 0>;
template class ug_feedback_delay_base<DT_INT, 1>;
template class ug_feedback_delay_base<DT_TEXT, 0>;
template class ug_feedback_delay_base<DT_TEXT, 1>;
template class ug_feedback_delay_base<DT_DOUBLE, 0>;
template class ug_feedback_delay_base<DT_DOUBLE, 1>;
template class ug_feedback_delay_base<DT_BOOL, 0>;
template class ug_feedback_delay_base<DT_BOOL, 1>;
template class ug_feedback_delay_base<DT_INT64, 0>;
template class ug_feedback_delay_base<DT_INT64, 1>;
template class ug_feedback_delay_base<DT_BLOB, 0>;
template class ug_feedback_delay_base<DT_BLOB, 1>;
