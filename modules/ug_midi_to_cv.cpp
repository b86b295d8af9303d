/*
 * Turns the note controls of a voice into gate, pitch, velocity and aftertouch signals. onSetPin
 * is the way in: it routes pin changes to NoteOn2, Retune, NoteOff, PitchBend and Aftertouch,
 * which set targets and steps and select the process routine. sub_process then moves pitch and
 * bend itself, lets three ramps write the other outputs, and goes to sleep once all of them rest.
 * Gate edges arrive gateDelay samples late through delayed calls. MIDI is not read here but by the
 * redirect that BuildHelperModule creates.
 */
#include "modules/ug_midi_to_cv.h"

#include <algorithm>
#include <cmath>

#include "engine/IMvAudioMaster.h"
#include "engine/UPlug.h"
#include "modules/ug_midi_to_cv_redirect.h"
#include "registry/InterfaceObject.h"
#include "registry/ModuleAnchors.h"
#include "registry/UgDatabase.h"

namespace
{
const int registered = ModuleFactory_RegisterModule(L"Midi to CV", 409, 144, nullptr, &ug_midi_to_cv::CreateObject, 0x160);

constexpr int voiceControlFlags = IO_FLAGS::PRIVATE | IO_FLAGS::HOST_CONTROL | IO_FLAGS::POLYPHONIC;
constexpr int sharedControlFlags = IO_FLAGS::PRIVATE | IO_FLAGS::HOST_CONTROL;
constexpr const wchar_t* channelList = L"All=-1,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16";
} // namespace

void mv_static_library_init_ug_midi_to_cv()
{
    (void)registered;
    // An object file in a static library is linked only if something refers to it; this call
    // brings in the redirect and with it its registration.
    linkMidiCvRedirect();
}

ug_midi_to_cv::ug_midi_to_cv()
{
    flags |= UgFlags::POLYPHONIC_SOURCE | UgFlags::POLYPHONIC | UgFlags::LEGACY_NOTE_SOURCE |
             UgFlags::CLONED_NOTE_SOURCE | UgFlags::CLONED_NOTE_SOURCE_2;
    gateRamp.length = 4;
    gateRamp.curve = OutputRamp::Jump;
    velocityRamp.length = 8;
    velocityRamp.curve = OutputRamp::Smooth;
    aftertouchRamp.length = 4;
    aftertouchRamp.curve = OutputRamp::Linear;
    polyphonyMode = -1;
}

ug_base* ug_midi_to_cv::CreateObject()
{
    return new ug_midi_to_cv;
}

ug_base* ug_midi_to_cv::Create()
{
    return new ug_midi_to_cv;
}

void ug_midi_to_cv::ListInterface2(std::vector<InterfaceObject*>& pins)
{
    using namespace IO_FLAGS;
    // The order of these calls has to match enum Pin, because GetPlug and onSetPin address the
    // pins by those indexes.
    ListPin(pins, nullptr, L"MIDI In", DR_IN, DT_MIDI, L"0");
    ListPin(pins, &channel, L"Channel", DR_IN, DT_ENUM, L"-1", channelList, IGNORE_PATCH_CHANGE | AUDIO_INPUT_ACTIVE,
            L"MIDI Channel");
    ListPin(pins, &bendRange, L"Bend Range", DR_IN, DT_ENUM, L"2", L"range 0,12", 0,
            L"Maximum MIDI bender range in semitones");
    ListPin(pins, nullptr, L"Gate", DR_OUT, DT_AUDIO, L"0", L"", 0, L"Use this to control an envelope (ADSR)");
    ListPin(pins, nullptr, L"Pitch", DR_OUT, DT_AUDIO, L"0", L"", 0, L"Use this to control an Oscillator or Filter Pitch");
    ListPin(pins, nullptr, L"Velocity", DR_OUT, DT_AUDIO, L"0", L"", 0,
            L"Provides MIDI velocity level (How fast you hit the key)");
    ListPin(pins, nullptr, L"Aftertouch", DR_OUT, DT_AUDIO, L"0", L"", 0, L"Provides MIDI Aftertouch level");
    ListPin(pins, &monoMode, L"Mono Mode", DR_IN, DT_ENUM, L"0", L"On=1,Off=0", IGNORE_PATCH_CHANGE,
            L"Limit sound to one voice. Enables the Retrigger option");
    ListPin(pins, &retrigger, L"Retrigger", DR_IN, DT_ENUM, L"1", L"On=1,Off=0", IGNORE_PATCH_CHANGE,
            L"Retrigger Envelopes when playing legato (you hit a note before releasing previous). Used with Mono Mode.");
    ListPin(pins, nullptr, L"Portamento Time", DR_IN, DT_AUDIO, L"0", L"", LINEAR_INPUT | IGNORE_PATCH_CHANGE,
            L"Time for pitch to slide to a new note (When you play legato)");
    ListPin(pins, &monoNotePriority, L"Mono Note Priority", DR_IN, DT_ENUM, L"3", L"Off,Low,High,Last",
            IGNORE_PATCH_CHANGE);
    ListPin(pins, &polyphonyCount, L"Polyphony", DR_IN, DT_INT, L"6", L"", NO_AUTOMATION | PRIVATE);
    ListPin(pins, &polyphonyReserve, L"Polyphony Reserve", DR_IN, DT_INT, L"3", L"", NO_AUTOMATION | PRIVATE);
    ListPin(pins, &polyphonyMode, L"Polyphony Mode", DR_IN, DT_ENUM, L"-1",
            L"Overriden =-1,Soft Steal, Hard Steal, Overlap", NO_AUTOMATION);
    ListPin(pins, &voiceActive, L"Voice/Active", DR_IN, DT_FLOAT, L"", L"", voiceControlFlags);
    ListPin(pins, &portamentoRate, L"Portamento Rate", DR_IN, DT_ENUM, L"0", L"Constant Time,Constant Rate", 0);
    ListPin(pins, &autoGlide, L"Auto Glide", DR_IN, DT_ENUM, L"0", L"Off,On", 0);
    ListPin(pins, nullptr, L"MIDI Out", DR_OUT, DT_MIDI, L"0", L"", PRIVATE);
    ListPin(pins, &voiceGate, L"Voice/Gate", DR_IN, DT_FLOAT, L"", L"", voiceControlFlags);
    ListPin(pins, &voiceTrigger, L"Voice/Trigger", DR_IN, DT_FLOAT, L"", L"", voiceControlFlags);
    ListPin(pins, &voiceVelocity, L"Voice/VelocityKeyOn", DR_IN, DT_FLOAT, L"", L"", voiceControlFlags);
    ListPin(pins, &voicePitch, L"Voice/Pitch", DR_IN, DT_FLOAT, L"", L"", voiceControlFlags);
    ListPin(pins, &voiceAftertouch, L"Voice/Aftertouch", DR_IN, DT_FLOAT, L"", L"", voiceControlFlags);
    ListPin(pins, &voiceId, L"Voice/VirtualVoiceId", DR_IN, DT_INT, L"", L"", voiceControlFlags);
    ListPin(pins, &bender, L"Bender", DR_IN, DT_FLOAT, L"", L"", sharedControlFlags);
    ListPin(pins, &portamentoEnable, L"Voice/PortamentoEnable", DR_IN, DT_FLOAT, L"", L"", voiceControlFlags);
    ListPin(pins, &holdPedal, L"HoldPedal", DR_IN, DT_FLOAT, L"", L"", sharedControlFlags);
    ListPin(pins, &sostenutoPedal, L"SostenutoPedal", DR_IN, DT_FLOAT, L"", L"", voiceControlFlags);
}

void ug_midi_to_cv::BuildHelperModule()
{
    CreateMidiRedirector(this);
}

int32_t ug_midi_to_cv::blockSize() const noexcept
{
    // Without a master the result is 0, which leaves the pitch countdown at zero and the pitch
    // buffer unwritten.
    return audioMaster ? audioMaster->BlockSize() : 0;
}

void ug_midi_to_cv::transmit(int pinIndex, state_type state) noexcept
{
    if (UPlug* pin = GetPlug(pinIndex))
        pin->TransmitState(sampleClock, state);
}

void ug_midi_to_cv::Open()
{
    ug_notesource::Open();
    if (!isPrototype())
    {
        if (UPlug* midi = GetPlug(PN_MIDI_IN))
            midi->DeleteConnectors();
    }
    transmit(PN_PITCH, ST_ONE_OFF);
    if (UPlug* out = GetPlug(PN_PITCH))
        pitchBuffer = out->GetSamplePtr();
    // Counts the samples of resting pitch still to be written. Only at zero does the buffer hold a
    // full block of the final value, so sub_process may not sleep earlier.
    pitchCountdown = blockSize();
    const std::pair<OutputRamp*, int> ramps[] = {
        {&gateRamp, PN_GATE}, {&velocityRamp, PN_VELOCITY}, {&aftertouchRamp, PN_AFTERTOUCH}};
    for (const auto& [ramp, index] : ramps)
    {
        ramp->pin = GetPlug(index);
        ramp->buffer = ramp->pin ? ramp->pin->GetSamplePtr() : nullptr;
        ramp->staticCountdown = blockSize();
        ramp->settled = false;
        ramp->value = ramp->nextValue = ramp->target = 0.0f;
        ramp->step = ramp->secondDifference = ramp->thirdDifference = 0.0f;
        ramp->stepsLeft = 0;
    }
    SetProcessFunction(&ug_midi_to_cv::process);
}

void ug_midi_to_cv::Resume() noexcept
{
    ug_notesource::Resume();
    // A countdown still running starts over with a full block; a ramp already at zero is left
    // alone.
    for (OutputRamp* ramp : {&gateRamp, &velocityRamp, &aftertouchRamp})
        if (ramp->staticCountdown > 0)
            ramp->staticCountdown = blockSize();
    // A fresh voice drops its gate and takes its velocity in one step at the next note-on,
    // whatever the allocation mode says, and Retune lets it jump unless portamento is enabled.
    fresh = true;
}

// ---------------------------------------------------------------------------
// Voice host controls

void ug_midi_to_cv::onSetPin(int64_t time, UPlug* pin, state_type state) noexcept
{
    const int index = pin->getPlugIndex();
    if (index == PN_VOICE_ACTIVE)
        fresh = true;
    // A bend in progress or held is recomputed for the new range from the last bender value.
    if (index == PN_BEND_RANGE)
        PitchBend(lastBender);
    // voiceGate has to be up before the trigger arrives; with the gate at zero the trigger starts
    // no note.
    if (index == PN_VOICE_TRIGGER && voiceGate > 0.0f)
    {
        // The control pins are scaled by 0.1 to the audio scale, where 1.0 is 10 V: a velocity of
        // 8 becomes 0.8.
        NoteOn2(0.1f * voiceVelocity, 0.1f * voicePitch);
        // NoteOn2 has used the pitch already, so the next pitch notification is swallowed once. As
        // a Retune it would plan the glide anew.
        pitchTaken = true;
    }
    if (index == PN_VOICE_PITCH)
    {
        if (!pitchTaken)
            Retune(0.1f * voicePitch);
        pitchTaken = false;
    }
    // While a pedal holds the voice the release is put off; the pedal branch below makes up for
    // it.
    if (index == PN_VOICE_GATE && !(voiceGate > 0.0f) && !held)
        NoteOff();
    if (index == PN_HOLD_PEDAL || index == PN_SOSTENUTO_PEDAL || index == PN_VOICE_ACTIVE)
    {
        // A pedal counts as down from 5.0 and holds only an active voice, so a voice that turns
        // inactive also loses its hold.
        if ((holdPedal >= 5.0f || sostenutoPedal >= 5.0f) && voiceActive == 1.0f)
        {
            held = true;
        }
        else if (held)
        {
            held = false;
            // Lifting the pedal ends the note only if the key is up and the gate still open; a key
            // that is still down keeps sounding.
            if (voiceGate == 0.0f && gateRamp.value != 0.0f)
                NoteOff();
        }
    }
    if (index == PN_VOICE_AFTERTOUCH)
        Aftertouch(0.1f * voiceAftertouch);
    if (index == PN_BENDER)
        PitchBend(bender);
    if (isPrototype() && (index == PN_POLYPHONY_MODE || index == PN_MONO_MODE || index == PN_MONO_NOTE_PRIORITY))
        updateVoiceAllocationMode();
    ug_notesource::onSetPin(time, pin, state);
}

// The steps reduce to two to the power of (10t - 8.667), so the time doubles with each 0.1 (1 V)
// of t: 0.5 gives about 0.079 s, 1.0 about 2.52 s.
float ug_midi_to_cv::GlideSeconds(float t) noexcept
{
    float e = t * 10.0f - 2.0f;
    e = e * 12000.0f;
    e = e / 10.0f;
    e = e - 8000.0f;
    e = e / 1200.0f;
    return std::pow(2.0f, e);
}

// Sets glideStep for a slide from the present pitch. The caller has to zero glideStep first: with
// no usable portamento time this returns early, and reportPitch takes the zero as a jump to the
// target.
void ug_midi_to_cv::planGlide(float toPitch) noexcept
{
    const UPlug* timePin = GetPlug(PN_PORTAMENTO_TIME);
    const float t = timePin && timePin->GetSamplePtr() ? timePin->getValue() : 0.0f;
    // Written as a negation so that NaN returns as well.
    if (!(t > 0.0f))
        return;
    const float seconds = GlideSeconds(t);
    if (!(seconds > 0.00001f))
        return;
    const float samples = seconds * getSampleRate();
    const float distance = toPitch - pitch;
    // At rate 0 the whole distance takes the set time, otherwise 0.1 of pitch does. With 22050
    // samples and a distance of 0.3 the first arrives after 22050 samples, the second after 66150.
    if (portamentoRate == 0)
        glideStep = distance / samples;
    else if (distance != 0.0f)
        glideStep = (distance > 0.0f ? 0.1f : -0.1f) / samples;
}

// Announces the new pitch and re-arms the countdown for a full block. It reads glideStep and
// bendStep, so both have to be final before the call. ST_ONE_OFF stands for a single jump, ST_RUN
// for a pitch that keeps moving, even if only the bend does.
void ug_midi_to_cv::reportPitch() noexcept
{
    pitchCountdown = blockSize();
    if (glideStep != 0.0f)
    {
        transmit(PN_PITCH, ST_RUN);
        return;
    }
    pitch = targetPitch;
    transmit(PN_PITCH, bendStep != 0.0f ? ST_RUN : ST_ONE_OFF);
}

// Starts a note. On a retrigger the gate falls now and rises gateDelay samples later, which gives
// an envelope a new edge even if the gate was up. On a legato note the gate is left as it is, and
// the delayed call finds nothing to move if it is settled at 1.
void ug_midi_to_cv::NoteOn2(float velocity, float newPitch) noexcept
{
    const int64_t now = sampleClock;
    SetProcessFunction(&ug_midi_to_cv::process);
    // The bend is taken over without a slide. One semitone is 1/120 of the pitch scale: range 2
    // with a bender of 1 gives 2/120, about 0.0167.
    bend = bendTarget = static_cast<float>(bendRange) * lastBender / 120.0f;
    bendStep = 0.0f;

    const int32_t word = getVoiceAllocationMode();
    bool retriggers;
    bool mono;
    // The mode word has two layouts. If a bit of 0x3800 is set, 0x2000 means retrigger and 0x1000
    // mono. Otherwise the low bits decide: 4 is mono without retrigger, 5 is mono with it (5 & 3
    // is 1), and 1 retriggers without being mono.
    if (word & 0x3800)
    {
        retriggers = (word & 0x2000) != 0;
        mono = (word & 0x1000) != 0;
    }
    else
    {
        retriggers = (word & 3) == 1;
        mono = (word & 7) == 4 || (word & 7) == 5;
    }
    // With Auto Glide on, a note glides only if the gate has not yet fallen, so the gate's value
    // has to be read before the retrigger below moves it.
    const bool glides = mono && (autoGlide == 0 || gateRamp.value > 0.0f);

    if (retriggers || fresh)
    {
        if (!(gateRamp.settled && gateRamp.target == 0.0f))
            gateRamp.moveTo(0.0f, now);
        velocityRamp.moveTo(velocity, now, 1);
    }
    else
    {
        // A legato note slides to its velocity, longer for a larger change: from 0.25 to 0.75
        // takes 0.5 * 60 + 60 = 90 steps.
        const auto steps = static_cast<int32_t>(std::fabs(velocity - velocityRamp.value) * 60.0f + 60.0f);
        velocityRamp.moveTo(velocity, now, steps);
    }
    fresh = false;
    noteOn = true;
    RunDelayed<&ug_midi_to_cv::delay_gate_on>(now + gateDelay);

    targetPitch = newPitch;
    glideStep = 0.0f;
    if (glides)
        planGlide(newPitch);
    reportPitch();
}

void ug_midi_to_cv::Retune(float newPitch) noexcept
{
    targetPitch = newPitch;
    glideStep = 0.0f;
    // A fresh voice with portamentoEnable below 0.5 jumps and stays fresh; any other glides from
    // where its pitch stands. Above 7.0 the control also drops and raises the gate of a note that
    // is on.
    if (portamentoEnable >= 0.5f || !fresh)
    {
        planGlide(newPitch);
        if (portamentoEnable > 7.0f && noteOn)
        {
            gateRamp.moveTo(0.0f, sampleClock);
            RunDelayed<&ug_midi_to_cv::delay_gate_on>(sampleClock + gateDelay);
        }
        fresh = false;
    }
    reportPitch();
    SetProcessFunction(&ug_midi_to_cv::process);
}

// The release is delayed by the same gateDelay as the attack, so the gate stays up as long as the
// note was held.
void ug_midi_to_cv::NoteOff() noexcept
{
    SetProcessFunction(&ug_midi_to_cv::process);
    RunDelayed<&ug_midi_to_cv::delay_gate_off>(sampleClock + gateDelay);
    noteOn = false;
}

void ug_midi_to_cv::delay_gate_on() noexcept
{
    // The module may have slept since the note-on: writing the edge needs the process routine.
    SetProcessFunction(&ug_midi_to_cv::process);
    if (!(gateRamp.settled && gateRamp.target == 1.0f))
        gateRamp.moveTo(1.0f, sampleClock);
    lastGateOn = sampleClock;
}

void ug_midi_to_cv::delay_gate_off() noexcept
{
    // A note released in the sample it began has both edges due at one clock. Moving the fall one
    // sample on keeps the gate up for at least that sample.
    if (sampleClock == lastGateOn)
    {
        RunDelayed<&ug_midi_to_cv::delay_gate_off>(sampleClock + 1);
        return;
    }
    SetProcessFunction(&ug_midi_to_cv::process);
    if (!(gateRamp.settled && gateRamp.target == 0.0f))
        gateRamp.moveTo(0.0f, sampleClock);
}

// Slides the bend linearly to its new value in 1/60 s, 735 samples at 44100 Hz, starting from
// wherever an unfinished slide has got to.
void ug_midi_to_cv::PitchBend(float newBender) noexcept
{
    lastBender = newBender;
    bendTarget = static_cast<float>(bendRange) * newBender / 120.0f;
    const float previous = bendStep;
    bendStep = (bendTarget - bend) / (getSampleRate() / 60.0f);
    // Only the start of a movement is announced. During a slide ST_RUN already stands and the
    // countdown does not fall, so the module cannot have gone to sleep.
    if (previous == 0.0f && bendStep != 0.0f)
    {
        SetProcessFunction(&ug_midi_to_cv::process);
        pitchCountdown = blockSize();
        transmit(PN_PITCH, ST_RUN);
    }
}

void ug_midi_to_cv::Aftertouch(float value) noexcept
{
    SetProcessFunction(&ug_midi_to_cv::process);
    if (!(aftertouchRamp.settled && aftertouchRamp.target == value))
        aftertouchRamp.moveTo(value, sampleClock);
}

// ---------------------------------------------------------------------------
// Processing

void ug_midi_to_cv::process(int start, int count) noexcept
{
    sub_process(start, count);
}

void ug_midi_to_cv::sub_process(int start, int count) noexcept
{
    const int32_t block = blockSize();
    if (pitchCountdown > 0 && pitchBuffer)
    {
        float* out = pitchBuffer + start;
        if (glideStep == 0.0f && bendStep == 0.0f)
        {
            std::fill_n(out, count, pitch + bend);
            // The countdown falls only while nothing moves.
            pitchCountdown -= count;
        }
        else
        {
            // Each movement stops exactly on its target.
            auto samplesLeft = [](float target, float current, float step) {
                // Rounds to the nearest sample: a distance of 0.5 at 0.125 a sample is 4.5, cut to
                // 4. A zero step, a step away from the target or a count too large for the integer
                // gives 0, which ends the movement at once.
                const float left = (target - current) / step + 0.5f;
                return step != 0.0f && left > 0.0f && left < 2147483647.0f ? static_cast<int32_t>(left) : 0;
            };
            int32_t glideLeft = samplesLeft(targetPitch, pitch, glideStep);
            int32_t bendLeft = samplesLeft(bendTarget, bend, bendStep);
            if (glideLeft == 0)
            {
                pitch = targetPitch;
                glideStep = 0.0f;
            }
            if (bendLeft == 0)
            {
                bend = bendTarget;
                bendStep = 0.0f;
            }
            for (int j = 0; j < count; ++j)
            {
                // With 5 samples left, four add the step and the fifth takes the target itself, so
                // rounding errors do not remain. The counts are worked out anew from the remaining
                // distance at each call, which carries a slide across blocks.
                if (glideStep != 0.0f && --glideLeft <= 0)
                {
                    pitch = targetPitch;
                    glideStep = 0.0f;
                }
                else
                {
                    pitch += glideStep;
                }
                if (bendStep != 0.0f && --bendLeft <= 0)
                {
                    bend = bendTarget;
                    bendStep = 0.0f;
                }
                else
                {
                    bend += bendStep;
                }
                out[j] = pitch + bend;
                if (glideStep == 0.0f && bendStep == 0.0f)
                {
                    // The state change is stamped with the sample at which the last movement
                    // ended, not with the start of the call.
                    if (UPlug* pin = GetPlug(PN_PITCH))
                        pin->TransmitState(sampleClock + j, ST_STATIC);
                    std::fill(out + j + 1, out + count, pitch + bend);
                    // The samples just filled count towards the resting block: ending at j = 9 of
                    // 64 fills 54 more, so 10 remain of a block of 64.
                    pitchCountdown = block - (count - j - 1);
                    break;
                }
            }
        }
    }
    // sampleClock belongs to the sample at start, so this is the time of the buffer's first
    // sample: clock 1032 with start 32 gives 1000.
    const int64_t blockTime = sampleClock - start;
    gateRamp.write(blockTime, start, count, block);
    velocityRamp.write(blockTime, start, count, block);
    aftertouchRamp.write(blockTime, start, count, block);
    // Sleeping earlier would leave old samples of a movement in the pitch buffer, so the pitch and
    // all three ramps have to agree.
    if (pitchCountdown <= 0 && gateRamp.mayRest() && velocityRamp.mayRest() && aftertouchRamp.mayRest())
        SetProcessFunction(&ug_base::process_sleep);
}
