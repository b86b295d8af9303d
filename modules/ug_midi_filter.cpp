/*
 * Sorts each incoming MIDI message to one of two outputs. OnMidiData converts complete messages to
 * MIDI 2.0, the converter's sink calls onMidi2Message, and passes decides which pin gets the
 * packet. Both outputs therefore carry MIDI 2.0, whatever form came in.
 */
#include "modules/ug_midi_filter.h"

#include "engine/UPlug.h"
#include "modules/midi_message_size.h"
#include "modules/pin_access.h"
#include "registry/InterfaceObject.h"
#include "registry/ModuleAnchors.h"
#include "registry/UgDatabase.h"

namespace
{
const int registered = ModuleFactory_RegisterModule(L"MIDI Filter", 492, 292, nullptr, &ug_midi_filter::CreateObject, 0x100);
constexpr float fromSixteenBits = 1.0f / 65535.0f;
} // namespace

void mv_static_library_init_ug_midi_filter()
{
    (void)registered;
}

ug_midi_filter::ug_midi_filter()
    : sink([this](const vorn::midi::message_view& packet, int32_t) { onMidi2Message(packet); })
{
}

ug_base* ug_midi_filter::CreateObject()
{
    return new ug_midi_filter;
}

ug_base* ug_midi_filter::Create()
{
    return new ug_midi_filter;
}

// The base's pins are not listed, so no pin sets channel_; at its default of -1 the base filter
// lets every channel through to this module's own range. The order has to match the Pin enum,
// because outputs are looked up by index.
void ug_midi_filter::ListInterface2(std::vector<InterfaceObject*>& pins)
{
    using IO_FLAGS::AUDIO_INPUT_ACTIVE;
    ListPin(pins, nullptr, L"MIDI In", DR_IN, DT_MIDI, L"", L"", 0, L"MIDI Input Plug");
    ListPin(pins, nullptr, L"MIDI Out", DR_OUT, DT_MIDI, L"", L"", 0, L"MIDI Output Plug");
    ListPin(pins, &channelLo, L"Channel Lo", DR_IN, DT_ENUM, L"1", L"range 1,16", AUDIO_INPUT_ACTIVE, L"MIDI Channel Low");
    ListPin(pins, &channelHi, L"Channel Hi", DR_IN, DT_ENUM, L"16", L"range 1,16", AUDIO_INPUT_ACTIVE, L"MIDI Channel Hi");
    ListPin(pins, &noteLo, L"Note Lo", DR_IN, DT_ENUM, L"0", L"range 0,127", AUDIO_INPUT_ACTIVE, L"Note Low");
    ListPin(pins, &noteHi, L"Note Hi", DR_IN, DT_ENUM, L"127", L"range 0,127", AUDIO_INPUT_ACTIVE, L"Note Hi");
    ListPin(pins, &velocityLo, L"Velocity Lo", DR_IN, DT_ENUM, L"0", L"range 0,127", AUDIO_INPUT_ACTIVE, L"Velocity Low");
    ListPin(pins, &velocityHi, L"Velocity Hi", DR_IN, DT_ENUM, L"127", L"range 0,127", AUDIO_INPUT_ACTIVE, L"Velocity Hi");
    ListPin(pins, &programChange, L"Program Change", DR_IN, DT_ENUM, L"1", L"Off,On", 0, L"Program Change");
    ListPin(pins, nullptr, L"MIDI Excluded", DR_OUT, DT_MIDI, L"", L"", 0, L"MIDI Output Plug");
}

void ug_midi_filter::OnMidiData(int32_t size, const uint8_t* data) noexcept
{
    if (!midi_message_size::complete(data, size))
        return; // its missing bytes would be read as a note or a velocity
    converter.processMidi(vorn::midi::message_view(data, static_cast<uint64_t>(size)), 0, sink);
}

bool ug_midi_filter::passes(const vorn::midi::message_view& packet) noexcept
{
    // Packets that are not MIDI 2.0 channel voice messages have no channel or note to test here
    // and go to the excluded output.
    if (packet.size != 8 || (packet[0] >> 4) != 4)
        return false;
    const int ch = packet[1] & 0x0F;
    // The settings count from 1 and the packet from 0: Lo 2 and Hi 3 keep packet channels 1 and 2.
    // A Lo above Hi lets nothing pass.
    if (ch < channelLo - 1 || ch >= channelHi)
        return false;
    const int note = packet[2] & 0x7F;
    const bool noteInRange = note >= noteLo && note <= noteHi;
    switch (packet[1] >> 4)
    {
    // A note-off is judged by its note alone, so the velocity range never holds one back.
    case 0x8: return noteInRange;
    case 0x9:
    {
        const auto raw = static_cast<float>((packet[4] << 8) | packet[5]);
        // Rounds the 16-bit velocity to the 7-bit scale of the settings: 32768 gives 64.
        int v = static_cast<int>(raw * fromSixteenBits * 127.0f + 0.5f);
        // A MIDI 2.0 note-on may be so soft that it rounds to 0, which in MIDI 1.0 would mean
        // note-off; it counts as 1, so a Velocity Lo of 1 still lets it pass.
        if (v == 0)
            v = 1;
        noteVelocities[ch][note] = static_cast<uint8_t>(v);
        return noteInRange && v >= velocityLo && v <= velocityHi;
    }
    case 0xA: return noteInRange && programChange != 0;
    case 0xC: return programChange != 0;
    // Other channel voice messages, such as control changes and pitch bend, need only the channel
    // range.
    default: return true;
    }
}

void ug_midi_filter::onMidi2Message(const vorn::midi::message_view& packet) noexcept
{
    const int out = passes(packet) ? PN_MIDI_OUT : PN_MIDI_EXCLUDED;
    pin_access::sendMidi(GetPlug(out), sampleClock, packet.data, static_cast<int>(packet.size));
}
