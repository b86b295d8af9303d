/*
 * Computes a voice's gate, trigger, pitch, velocity and aftertouch signals from the host controls
 * of that voice. onSetPins runs on control changes and only sets targets, rates and flags;
 * subProcess then renders them sample by sample. Pitch is the sum of two independent motions, a
 * glide held in a ramp generator and a bend stepped by hand. open must have run first, since it
 * derives the bend rates and transition times from the sample rate. The steps of onSetPins depend
 * on their order, as later ones read the activation flag and gate state left by earlier ones.
 */
#include "modules/MidiToCv2.h"

#include <algorithm>
#include <cmath>

#include "sdk/mvsdk_register.h"

namespace
{
const char* const midiToCv2Xml = R"XML(<?xml version="1.0" encoding="UTF-8"?>
<PluginList>
  <Plugin id="MV MIDI to CV 2" name="MIDI-CV 2" category="MIDI" polyphonicSource="true" cloned="true">
    <Audio>
      <Pin name="MIDI In" datatype="midi" />
      <Pin name="Channel" datatype="enum" default="-1" ignorePatchChange="true" metadata="All=-1,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16" />
      <Pin name="Trigger" direction="out" datatype="float" rate="audio" />
      <Pin name="Gate" direction="out" datatype="float" rate="audio" />
      <Pin name="Pitch" direction="out" datatype="float" rate="audio" />
      <Pin name="Velocity" direction="out" datatype="float" rate="audio" />
      <Pin name="Aftertouch" direction="out" datatype="float" rate="audio" />
      <Pin name="Voice/Active" datatype="float" private="true" isPolyphonic="true" hostConnect="Voice/Active" />
      <Pin name="Voice/Gate" datatype="float" private="true" isPolyphonic="true" hostConnect="Voice/Gate" />
      <Pin name="Voice/Trigger" datatype="float" private="true" isPolyphonic="true" hostConnect="Voice/Trigger" />
      <Pin name="Voice/VelocityKeyOn" datatype="float" private="true" isPolyphonic="true" hostConnect="Voice/VelocityKeyOn" />
      <Pin name="Voice/Pitch" datatype="float" private="true" isPolyphonic="true" hostConnect="Voice/Pitch" />
      <Pin name="Voice/VirtualVoiceId" datatype="int" private="true" isPolyphonic="true" hostConnect="Voice/VirtualVoiceId" />
      <Pin name="Bender" datatype="float" private="true" hostConnect="Bender" />
      <Pin name="HoldPedal" datatype="float" private="true" hostConnect="HoldPedal" />
      <Pin name="SostenutoPedal" datatype="float" private="true" isPolyphonic="true" hostConnect="SostenutoPedal" />
      <Pin name="GlideStartPitch" datatype="float" private="true" isPolyphonic="true" hostConnect="Voice/GlideStartPitch" />
      <Pin name="VoiceAllocationMode" datatype="int" private="true" hostConnect="VoiceAllocationMode" />
      <Pin name="Portamento" datatype="float" private="true" hostConnect="Portamento" />
      <Pin name="BenderRange" datatype="float" private="true" hostConnect="BenderRange" />
      <Pin name="Voice/Aftertouch" datatype="float" private="true" isPolyphonic="true" hostConnect="Voice/Aftertouch" />
      <Pin name="ChannelPressure" datatype="float" private="true" isPolyphonic="true" hostConnect="Channel Pressure" />
      <Pin name="Voice/Bender" datatype="float" private="true" isPolyphonic="true" hostConnect="Voice/Bender" />
    </Audio>
  </Plugin>
</PluginList>
)XML";

const bool registered = mvsdk::Register<MidiToCv2>::withXml(midiToCv2Xml);

// A single bit of the voice allocation mode; the other bits are masked off where it is tested.
constexpr int32_t constantGlideTime = 0x40000;
} // namespace

void mv_static_library_init_MidiToCv2()
{
    (void)registered;
}

// The ids follow the order of the pins in the XML, so a pin added or moved there needs the same
// change here.
MidiToCv2::MidiToCv2()
{
    initializePin(0, pinMidiIn);
    initializePin(1, pinChannel);
    initializePin(2, pinTrigger);
    initializePin(3, pinGate);
    initializePin(4, pinPitch);
    initializePin(5, pinVelocity);
    initializePin(6, pinAftertouch);
    initializePin(7, pinVoiceActive);
    initializePin(8, pinVoiceGate);
    initializePin(9, pinVoiceTrigger);
    initializePin(10, pinVelocityKeyOn);
    initializePin(11, pinVoicePitch);
    initializePin(12, pinVirtualVoiceId);
    initializePin(13, pinBender);
    initializePin(14, pinHoldPedal);
    initializePin(15, pinSostenutoPedal);
    initializePin(16, pinGlideStartPitch);
    initializePin(17, pinVoiceAllocationMode);
    initializePin(18, pinPortamento);
    initializePin(19, pinBenderRange);
    initializePin(20, pinVoiceAftertouch);
    initializePin(21, pinChannelPressure);
    initializePin(22, pinVoiceBender);
}

vorn::ReturnCode MidiToCv2::open()
{
    const vorn::ReturnCode r = MpBase2::open();
    if (vorn::IMpHost* h = getHost())
        h->getSampleRate(sampleRate);
    // Written as a negated comparison so that NaN is replaced as well as zero and negative rates.
    if (!(sampleRate > 0.0f))
        sampleRate = 44100.0f;
    pinVelocity.setCurveType(1);
    pinAftertouch.setCurveType(2);
    setSubProcess<&MidiToCv2::subProcess>();
    pinTrigger.setTransitionTime(0.0005f * sampleRate);
    // Each rate is the fraction of the remaining distance covered per sample, fixed when a bend
    // starts. The three stand for bends lasting 50, 15 and 1 ms; at 44100 Hz the slowest is 1/2205
    // per sample.
    bendMinRate = 1.0 / (0.05 * sampleRate);
    bendRate = 1.0 / (0.015 * sampleRate);
    bendMaxRate = 1.0 / (0.001 * sampleRate);
    return r;
}

float MidiToCv2::portamentoSamples() const noexcept
{
    // Exponential scale in seconds, converted to samples: a portamento of 0 gives 1 ms, 5 gives
    // 0.1 s and 10 gives 10 s.
    return std::pow(10.0f, 0.4f * pinPortamento - 3.0f) * sampleRate;
}

void MidiToCv2::setGate(float value) noexcept
{
    // Only stored here; subProcess writes it to the buffer from its next sample on.
    gateValue = value;
    pinGate.setStreaming(false);
}

float MidiToCv2::aftertouchValue() const noexcept
{
    // Key pressure is the source unless channel pressure alone has been seen. It is scaled by 0.1,
    // whereas channel pressure is used as it comes.
    return polyAftertouchSeen || !channelPressureSeen ? 0.1f * pinVoiceAftertouch : pinChannelPressure.getValue();
}

void MidiToCv2::CleanVelocityAndAftertouch() noexcept
{
    pinVelocity.setValueInstant(0.1f * pinVelocityKeyOn);
    pinAftertouch.setValueInstant(aftertouchValue());
}

void MidiToCv2::onSetPins() noexcept
{
    // 1. Trigger pulse at a note start of a voice that plays.
    if (pinVoiceTrigger.isUpdated() && pinVoiceActive == 1.0f)
        pinTrigger.pulse(1.0f);

    // 2. Voice activation; a voice being stolen loses its gate at once.
    bool activated = false;
    // A value of 1 is a playing voice, one between 0 and 1 a voice being stolen; 0 changes nothing
    // here.
    if (pinVoiceActive.isUpdated() && pinVoiceActive > 0.0f)
    {
        if (pinVoiceActive < 1.0f)
        {
            if (gateValue != 0.0f)
                setGate(0.0f);
        }
        else
        {
            CleanVelocityAndAftertouch();
            // Cleared so that the next rise of the gate counts as a note start even if the voice's
            // previous note never reported a gate of 0.
            lastVoiceGate = 0.0f;
            activated = true;
        }
    }

    // 3. Pedals released while the key is up.
    if ((pinHoldPedal.isUpdated() || pinSostenutoPedal.isUpdated()) && gateValue != 0.0f && pinVoiceGate == 0.0f)
    {
        // A pedal still held keeps the gate only for a fully active voice; with both pedals up it
        // always falls.
        if (pedalHeld() ? pinVoiceActive < 1.0f : true)
            setGate(0.0f);
    }

    // 4. Bend, smoothed faster the more it keeps moving.
    bool pitchChanged = false;
    if (pinVoiceBender.isUpdated() || pinBender.isUpdated() || pinBenderRange.isUpdated())
    {
        // The factor is 1/120: a bender of 10 with a range of 2 gives about 0.1667, or two
        // twelfths of an output unit.
        const float e = pinBender * pinBenderRange * 0.008333334f + 0.05f * pinVoiceBender;
        // The first bend ever received has nothing to move from, and a difference below a
        // millionth is not worth a ramp, so both land at once.
        if (bendCurrent == std::numeric_limits<double>::max() || std::fabs(e - bendCurrent) < 0.000001)
        {
            bendStep = 0.0;
            bendCurrent = bendTarget = e;
        }
        else if (e != bendTarget)
        {
            bendTarget = e;
            // A leap this large takes the 1 ms rate directly and leaves the adaptive rate
            // untouched.
            if (std::fabs(e - bendCurrent) > 0.45)
            {
                bendStep = (e - bendCurrent) * bendMaxRate;
            }
            else
            {
                // bendMoving must be read before bendStep is replaced. An update that arrives
                // during a move raises the rate by 5 percent, one that arrives at rest lowers it
                // by 10. From 15 ms, that gives about 14.3 ms or 16.7 ms for the next move.
                bendRate = bendMoving() ? std::min(bendRate * 1.05, bendMaxRate) : std::max(bendRate * 0.9, bendMinRate);
                bendStep = (e - bendCurrent) * bendRate;
            }
        }
        pitchChanged = true;
    }

    const bool constantTime = (pinVoiceAllocationMode & constantGlideTime) != 0;

    // 5. Glide time of constant-time mode.
    if ((pinPortamento.isUpdated() || pinVoiceAllocationMode.isUpdated()) && constantTime)
        glide.setTransitionTime(portamentoSamples());

    // 6. Pitch.
    auto setPitch = [&] {
        // Outside constant-time mode the time grows with the interval: at a portamento of 5, going
        // from 5 to 6 takes 0.1 s and from 5 to 7 takes 0.2 s.
        if (!constantTime)
            glide.setTransitionTime(portamentoSamples() * std::fabs(pinGlideStartPitch - pinVoicePitch));
        glide.setTarget(0.1f * pinVoicePitch);
        // Before the first batch there was no pitch to glide from, so the output starts on the
        // note.
        if (first)
            glide.jumpToTarget();
        pitchChanged = true;
    };
    if (activated)
    {
        // The ramp is placed on the start pitch before setPitch gives it the new target; otherwise
        // the glide would begin wherever the voice's last note ended.
        glide.setValueInstant(0.1f * pinGlideStartPitch);
        bendStep = 0.0;
        // A new note does not inherit a half-finished bend, so it jumps to its target. The unset
        // marker is kept, so the first real bend value still lands at once.
        if (bendCurrent != std::numeric_limits<double>::max())
            bendCurrent = bendTarget = static_cast<float>(bendTarget);
        setPitch();
    }
    else if (pinVoicePitch.isUpdated())
    {
        setPitch();
    }
    else if (first)
    {
        glide.jumpToTarget();
    }
    if (pitchChanged)
        pinPitch.setStreaming(glideMoving() || bendMoving());

    // 7. Gate, held by a pedal while the voice plays.
    if (pinVoiceGate.isUpdated())
    {
        // Key up with a pedal down keeps the gate at 1, but only while the voice is fully active.
        setGate(pinVoiceGate > 0.0f || (pedalHeld() && pinVoiceActive >= 1.0f) ? 1.0f : 0.0f);
    }
    // Has to be worked out before lastVoiceGate takes the new value, or the rise from 0 could no
    // longer be seen.
    const bool fast = pinVoiceGate.isUpdated() && lastVoiceGate == 0.0f && pinVoiceGate != 0.0f;
    if (pinVoiceGate.isUpdated())
        lastVoiceGate = pinVoiceGate;

    // 8. Velocity: quick at a note start, slower for a change while the note sounds.
    if (pinVelocityKeyOn.isUpdated() && !activated)
    {
        // At 44100 Hz these are about 66 samples for a note start and 353 for a later change. An
        // activated voice skips this, as its velocity was already set instantly.
        pinVelocity.setTransitionTime((fast ? 0.0015f : 0.008f) * sampleRate);
        pinVelocity.setValue(0.1f * pinVelocityKeyOn);
    }

    // 9. Aftertouch: key pressure takes over from channel pressure for good.
    if (pinVoiceAftertouch.isUpdated())
    {
        // Zero does not count as seen, so an initial value of 0 cannot shut out channel pressure.
        if (pinVoiceAftertouch > 0.0f)
            polyAftertouchSeen = true;
        if (polyAftertouchSeen || !channelPressureSeen)
            pinAftertouch.setValue(0.1f * pinVoiceAftertouch);
    }
    if (pinChannelPressure.isUpdated())
    {
        if (pinChannelPressure > 0.0f)
            channelPressureSeen = true;
        // A return to 0 still passes once channel pressure has been seen, so the output can fall
        // again.
        if (!polyAftertouchSeen && channelPressureSeen)
            pinAftertouch.setValue(pinChannelPressure);
    }

    first = false;
}

void MidiToCv2::subProcess(int sampleFrames) noexcept
{
    const int offset = getBlockPosition();
    // Checked at the start of a call, so the block in which a move ends is still marked as
    // streaming.
    if (pinPitch.isStreaming() && !glideMoving() && !bendMoving())
        pinPitch.setStreaming(false);

    float* gate = pinGate.getBuffer() + offset;
    float* pitch = pinPitch.getBuffer() + offset;
    for (int i = 0; i < sampleFrames; ++i)
    {
        gate[i] = gateValue;
        const float glided = glide.getNext();
        if (bendStep != 0.0)
        {
            bendCurrent += bendStep;
            // The test follows the direction of travel. Landing on the exact target removes
            // overshoot and rounding error, and the zero step is what marks the bend as finished.
            if (bendStep > 0.0 ? bendCurrent >= bendTarget : bendTarget >= bendCurrent)
            {
                bendCurrent = bendTarget;
                bendStep = 0.0;
            }
        }
        // An unset bend counts as none; added as it stands, the marker would swamp the pitch.
        const float bend = bendCurrent == std::numeric_limits<double>::max() ? 0.0f : static_cast<float>(bendCurrent);
        pitch[i] = bend + glided;
    }

    bool settled = true;
    pinVelocity.subProcess(offset, sampleFrames, settled);
    pinTrigger.subProcess(offset, sampleFrames, settled);
    pinAftertouch.subProcess(offset, sampleFrames, settled);
}
