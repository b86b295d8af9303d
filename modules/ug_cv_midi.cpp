/*
 * Turns the edges of an audio gate into note-on and note-off messages. While the gate streams,
 * sub_process scans for samples whose side of zero differs from gateState and calls gate_changed;
 * a still gate is tested once in onSetPin and the module sleeps. gate_changed samples pitch and
 * velocity at the rising edge and keeps the note in lastNote, so the note-off names the same key
 * even if the pitch has moved since.
 */
#include "modules/ug_cv_midi.h"

#include <algorithm>
#include <cmath>

#include "engine/UPlug.h"
#include "modules/pin_access.h"
#include "registry/InterfaceObject.h"
#include "registry/ModuleAnchors.h"
#include "registry/UgDatabase.h"

namespace
{
const int registered = ModuleFactory_RegisterModule(L"Trigger to MIDI", 484, 144, nullptr, &ug_cv_midi::CreateObject, 0x100);
} // namespace

void mv_static_library_init_ug_cv_midi()
{
    (void)registered;
}

ug_base* ug_cv_midi::CreateObject()
{
    return new ug_cv_midi;
}

ug_base* ug_cv_midi::Create()
{
    return new ug_cv_midi;
}

void ug_cv_midi::ListInterface2(std::vector<InterfaceObject*>& pins)
{
    using namespace IO_FLAGS;
    ListPin(pins, nullptr, L"Gate", DR_IN, DT_AUDIO, L"0", L"", AUDIO_INPUT_ACTIVE, L"Triggers the Note on message",
            &gateBuffer);
    ListPin(pins, nullptr, L"Pitch", DR_IN, DT_AUDIO, L"5", L"", AUDIO_INPUT_ACTIVE, L"Sets the note pitch");
    ListPin(pins, nullptr, L"Velocity", DR_IN, DT_AUDIO, L"5", L"", AUDIO_INPUT_ACTIVE, L"Sets the note velocity");
    ListPin(pins, &channel, L"Channel", DR_IN, DT_ENUM, L"0", L"All=-1,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16",
            IGNORE_PATCH_CHANGE | AUDIO_INPUT_ACTIVE, L"MIDI Channel");
    ListPin(pins, nullptr, L"MIDI Out", DR_OUT, DT_MIDI, L"", L"", 0);
    ListPin(pins, &freqScale, L"Freq Scale", DR_IN, DT_ENUM, L"0", L"1 Volt/Octave, 1 Volt/kHz ", MINIMISED,
            L"Switches between 1 Volt per Octave or 1 Volt per kHz response.");
}

void ug_cv_midi::Open()
{
    SetProcessFunction(&ug_base::process_sleep);
    ug_base::Open();
}

int32_t ug_cv_midi::noteOf(float pitch, int16_t scale) noexcept
{
    const float volts = pitch * 10.0f;
    float note;
    if (scale == 0)
        note = (volts - 5.0f) * 12.0f + 69.5f;
    else
        note = std::log(volts * 2.2727273f) * 1.442695f * 12.0f + 69.0f;
    if (!(note > 0.0f)) // also NaN and the log of zero or less
        return 0;
    // The upper limit is tested before the cast, because converting an infinite or oversized float
    // to an integer is undefined.
    return note >= 127.0f ? 127 : static_cast<int32_t>(note);
}

uint16_t ug_cv_midi::velocityOf(float velocity) noexcept
{
    // std::clamp would let a NaN through to the cast, so it is replaced by the floor. The floor
    // becomes 516, so a note-on never carries velocity zero.
    const float v = std::isnan(velocity) ? 0.00787401572f : std::clamp(velocity, 0.00787401572f, 1.0f);
    return static_cast<uint16_t>(v * 65535.0f);
}

void ug_cv_midi::onSetPin(int64_t /*time*/, UPlug* pin, state_type state) noexcept
{
    if (pin->getPlugIndex() != PN_GATE)
        return;
    if (state == ST_RUN)
    {
        SetProcessFunction(&ug_cv_midi::sub_process);
        return;
    }
    gate_changed();
    SetProcessFunction(&ug_base::process_sleep);
}

void ug_cv_midi::gate_changed() noexcept
{
    const bool high = pin_access::value(*this, PN_GATE) > 0.0f;
    // A gate that stays on the same side of zero sends nothing, so note-ons and note-offs
    // alternate.
    if (high == gateState)
        return;
    gateState = high;
    // "All" (-1) is sent as channel 0. The mask keeps the number within four bits, so adding it
    // cannot alter the status in the upper half of the byte.
    const auto ch = static_cast<uint8_t>((channel < 0 ? 0 : channel) & 0x0F);
    if (high)
    {
        lastNote = noteOf(pin_access::value(*this, PN_PITCH), freqScale);
        const uint16_t velocity = velocityOf(pin_access::value(*this, PN_VELOCITY));
        // A MIDI 2.0 channel voice message: 0x40 is message type 4 on group 0, and the 16-bit
        // velocity goes high byte first, so 516 is sent as 0x02, 0x04.
        const uint8_t noteOn[8] = {0x40, static_cast<uint8_t>(0x90 + ch), static_cast<uint8_t>(lastNote), 0,
                                   static_cast<uint8_t>(velocity >> 8), static_cast<uint8_t>(velocity & 0xFF), 0, 0};
        pin_access::sendMidi(GetPlug(PN_MIDI_OUT), sampleClock, noteOn, 8);
    }
    else
    {
        const uint8_t noteOff[8] = {0x40, static_cast<uint8_t>(0x80 + ch), static_cast<uint8_t>(lastNote & 0x7F), 0,
                                    0x7F, 0xFF, 0, 0};
        pin_access::sendMidi(GetPlug(PN_MIDI_OUT), sampleClock, noteOff, 8);
    }
}

void ug_cv_midi::sub_process(int start, int count) noexcept
{
    // The clock follows the scan so that each message carries its edge's sample.
    const int64_t begin = sampleClock;
    for (int j = 0; j < count; ++j)
    {
        if ((gateBuffer[start + j] > 0.0f) != gateState)
        {
            // Must precede gate_changed, which stamps its message with sampleClock: an edge at j =
            // 7 in a call beginning at 1000 is sent at 1007.
            sampleClock = begin + j;
            gate_changed();
        }
    }
    sampleClock = begin;
}
