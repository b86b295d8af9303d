// What a polyphonic container does with MIDI: the tuning standard's dumps and
// single-note changes retune keys; notes, controllers and bend become voice
// allocations and voice host-control values.

#include <cstdint>

#include "engine/VoiceControlState.h"
#include "engine/ug_container.h"
#include "modules/midi_2_0/Midi2Packet.h"
#include "registry/HostControls.h"

namespace
{
// Sub-id 2 of the tuning messages.
constexpr uint8_t bulkDump = 1;
constexpr uint8_t singleNoteChange = 2;
constexpr uint8_t keyBasedDump = 4;
constexpr uint8_t singleNoteChangeWithBank = 7;

// Matches a universal SysEx header whose first sub-id is 8, for any device id since byte 2 is not
// tested. The size test also lets applyTuningDump read byte 4 without a check of its own.
bool isTuningMessage(const uint8_t* data, int32_t size) noexcept
{
    return size > 4 && data[0] == 0xF0 && (data[1] == 0x7E || data[1] == 0x7F) && data[3] == 8;
}

// Packs a semitone byte and 14 fraction bits into units of 1/16384 semitone. Bytes 60, 64, 0 give
// 60 * 16384 + 64 * 128 = 991232, which is 60.5 semitones.
uint32_t tuningOf(const uint8_t* bytes) noexcept
{
    return (static_cast<uint32_t>(bytes[0] & 0x7F) << 14) | (static_cast<uint32_t>(bytes[1] & 0x7F) << 7) |
           (bytes[2] & 0x7Fu);
}

// The data word's top 24 bits as a fraction, 0 to just under 1.
float d24(const uint8_t* p) noexcept
{
    // 24 bits fit a float exactly, so a centred word 0x80000000 gives exactly 0.5.
    return static_cast<float>(vorn::midi_2_0::dataWord(p) >> 8) * (1.0f / 16777216.0f);
}

// Unlike d24 this divides by the largest value, so full velocity gives exactly 1.
float v16(const uint8_t* p) noexcept
{
    return static_cast<float>(vorn::midi_2_0::velocityOf(p)) / 65535.0f;
}
} // namespace

void ug_container::OnMidi(VoiceControlState* state, int64_t time, const uint8_t* data, int32_t size)
{
    if (!isPolyphonic() || !data || size <= 0)
        return;
    if (isTuningMessage(data, size))
    {
        applyTuningDump(state, time, data, size);
        return;
    }
    // dispatchMidi2 drops packets while this pointer is null, so it must be set before the
    // converter runs the sink and is valid for this call only.
    currentVoiceControlState_ = state;
    midiTime_ = time;
    midiConverter_.processMidi({data, static_cast<uint64_t>(size)}, 0, midiSink_);
    currentVoiceControlState_ = nullptr;
}

void ug_container::applyTuningDump(VoiceControlState* state, int64_t time, const uint8_t* data, int32_t size)
{
    const uint8_t form = data[4];
    switch (form)
    {
    case bulkDump:
    case keyBasedDump:
    {
        // The 16-character name ends at byte 22 after a five-byte header and a program byte; the
        // key-based form has a bank byte more. A short dump retunes just the keys whose three
        // bytes fit.
        const int32_t first = form == bulkDump ? 22 : 23;
        for (int32_t key = 0; key < keyCount && first + key * 3 + 3 <= size; ++key)
            retuneKey(state, time, key, tuningOf(data + first + key * 3), true);
        break;
    }
    case singleNoteChange:
    case singleNoteChangeWithBank:
    {
        const int32_t countAt = form == singleNoteChange ? 6 : 7;
        // The header test guarantees five bytes only, so the count byte may be absent.
        if (countAt >= size)
            break;
        const int32_t count = data[countAt] & 0x7F;
        for (int32_t i = 0; i < count; ++i)
        {
            // Each entry is a key and three tuning bytes. In the form without a bank, entry 1
            // starts at 6 + 1 + 4 = 11 and needs a size of at least 15.
            const int32_t entry = countAt + 1 + i * 4;
            if (entry + 4 > size)
                break;
            const int32_t key = data[entry];
            if (key >= keyCount)
                continue; // not a key
            // The form with a bank stores the tuning but sends no change notice.
            retuneKey(state, time, key, tuningOf(data + entry + 1), form == singleNoteChange);
        }
        break;
    }
    default: break;
    }
}

// Stores the tuning twice, in the calling module's state, which may be null, and in the
// container's own table. setKeyTuning stands before notify in each condition so that the value is
// stored even when no notice is wanted.
void ug_container::retuneKey(VoiceControlState* state, int64_t time, int32_t key, uint32_t tuning, bool notify)
{
    if (tuning == noChange)
        return;
    if (state && state->setKeyTuning(key, tuning) && notify)
        state->OnKeyTuningChangedA(time, key, static_cast<int32_t>(tuning));
    if (setKeyTuning(key, tuning) && notify)
        OnKeyTuningChangedA(time, key, static_cast<int32_t>(tuning));
}

void ug_container::sendToVoice(int32_t hostControl, int64_t time, int32_t note, float value) noexcept
{
    // The value is dropped when the key has no voice.
    if (Voice* voice = GetVoice(note))
        sendDirectPathValue(hostControl, time, voice->voiceNumber, sizeof value, &value);
}

void ug_container::sendToAll(int32_t hostControl, int64_t time, float value) noexcept
{
    sendDirectPathValue(hostControl, time, 0, sizeof value, &value);
}

void ug_container::dispatchMidi2(int64_t time, const vorn::midi::message_view& packet)
{
    using namespace vorn::midi_2_0;
    if (!currentVoiceControlState_ || !isChannelVoice64(packet) || (packet[1] >> 4) == 0xF)
        return;
    const uint8_t* p = packet.data;
    const int32_t note = p[2];
    const uint8_t op = p[1] >> 4;
    // Byte 2 is a key only for these opcodes; for others, such as control change, it is a
    // controller number and must not be range-checked as a key.
    const bool perNote = op == opcode::perNoteController || op == opcode::perNotePitchBend || op == opcode::noteOff ||
                         op == opcode::noteOn || op == opcode::polyPressure;
    if (perNote && note >= keyCount)
        return; // not a key

    switch (op)
    {
    case opcode::perNoteController:
        switch (p[3])
        {
        case perNotePitchIndex:
        {
            const uint32_t tuning = dataWord(p) >> 10; // semitones with 24 fraction bits, in 1/16384 semitone
            if (currentVoiceControlState_->setKeyTuning(note, tuning))
                currentVoiceControlState_->OnKeyTuningChangedA(time, note, static_cast<int32_t>(tuning));
            // The container's own table is updated without a notice here, unlike in retuneKey.
            setKeyTuning(note, tuning);
            break;
        }
        case 7: sendToVoice(HC_VOICE_VOLUME, time, note, d24(p)); break;
        case 10: sendToVoice(HC_VOICE_PAN, time, note, d24(p)); break;
        case perNoteTimbreIndex: sendToVoice(HC_VOICE_BRIGHTNESS, time, note, d24(p)); break;
        default: break;
        }
        break;
    case opcode::registeredController:
        // Takes the top 14 bits of the data word in 1/128 steps: bytes 4 and 0 give 256 / 128 = a
        // range of 2.
        if (p[2] == 0 && p[3] == 0)
            sendToAll(HC_BENDER_RANGE, time, static_cast<float>(p[4] * 64 + p[5] / 4) / 128.0f);
        break;
    case opcode::perNotePitchBend: sendToVoice(HC_VOICE_BENDER, time, note, d24(p)); break;
    case opcode::noteOff:
        VoiceAllocationNoteOff(time, note);
        sendToVoice(HC_VOICE_GATE, time, note, 0.0f);
        sendToVoice(HC_VOICE_VELOCITY_KEY_OFF, time, note, v16(p) * 10.0f);
        break;
    case opcode::noteOn:
    {
        if (p[3] == pitchAttribute)
        {
            // Nine fraction bits become 14 by the factor 32: 0x7900 is 30976, and times 32 is
            // 991232, or 60.5 semitones.
            const uint32_t tuning = ((static_cast<uint32_t>(p[6]) << 8) | p[7]) * 32; // semitones × 512
            if (currentVoiceControlState_->setKeyTuning(note, tuning))
                currentVoiceControlState_->OnKeyTuningChangedA(time, note, static_cast<int32_t>(tuning));
            setKeyTuning(note, tuning);
        }
        // Tuning and velocity are stored before the allocation call, so both are in place when the
        // voice is allocated.
        setVelocity(note, v16(p));
        VoiceAllocationNoteOn(time, note, -1);
        break;
    }
    case opcode::polyPressure: sendToVoice(HC_VOICE_AFTERTOUCH, time, note, d24(p) * 10.0f); break;
    case opcode::controlChange:
        switch (p[2])
        {
        case 120:
            for (int32_t key = 0; key < keyCount; ++key)
            {
                // All sound off: the gate closes first, then the voice is killed outright.
                sendToVoice(HC_VOICE_GATE, time, key, 0.0f);
                killVoice(time, key);
            }
            break;
        case 123:
            for (int32_t key = 0; key < keyCount; ++key)
            {
                sendToVoice(HC_VOICE_GATE, time, key, 0.0f);
                // All notes off carries no release velocity, so the middle of the 0 to 10 scale is
                // sent.
                sendToVoice(HC_VOICE_VELOCITY_KEY_OFF, time, key, 5.0f);
            }
            break;
        case 64:
        // Both hold pedals share one handler and pass their position on, while sostenuto below is
        // reduced to on or off at half travel.
        case 69: OnHoldPedalChange(time, d24(p)); break;
        case 66: OnSostenutoPedalChange(d24(p) >= 0.5f, time); break;
        default: break;
        }
        break;
    case opcode::channelPressure: sendToAll(HC_CHANNEL_PRESSURE, time, d24(p)); break;
    // Maps 0 to -1 and the centre 0x80000000 to exactly 0; the top stays just under 1.
    case opcode::pitchBend: sendToAll(HC_BENDER, time, d24(p) * 2.0f - 1.0f); break;
    default: break;
    }
}
