/*
 * Turns the note records the panel sends into MIDI on the module's output. OnUiNotify2 checks a
 * record, moves its status byte to the module's channel and packs the three bytes into one word of
 * a fixed queue. sub_process sends the queue in order, empties it and puts the module back to
 * sleep, so it runs only after a record was accepted. Both share queue and queued without a lock
 * and have to run on the same thread.
 */
#include "modules/ug_midi_keyboard.h"

#include "engine/MessageIds.h"
#include "foundation/my_streams.h"
#include "modules/midi_message_size.h"
#include "modules/pin_access.h"
#include "registry/InterfaceObject.h"
#include "registry/ModuleAnchors.h"
#include "registry/UgDatabase.h"

namespace
{
const int registered =
    ModuleFactory_RegisterModule(L"KeyBoard", 464, 144, nullptr, &ug_midi_keyboard::CreateObject, 0x180);
} // namespace

void mv_static_library_init_ug_midi_keyboard()
{
    (void)registered;
}

ug_base* ug_midi_keyboard::CreateObject()
{
    return new ug_midi_keyboard;
}

ug_base* ug_midi_keyboard::Create()
{
    return new ug_midi_keyboard;
}

void ug_midi_keyboard::ListInterface2(std::vector<InterfaceObject*>& pins)
{
    ListPin(pins, &channel, L"Channel", DR_IN, DT_ENUM, L"0", L"All=-1,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16",
            IO_FLAGS::IGNORE_PATCH_CHANGE | IO_FLAGS::AUDIO_INPUT_ACTIVE, L"MIDI Channel");
    ListPin(pins, nullptr, L"MIDI Out", DR_OUT, DT_MIDI, L"");
}

void ug_midi_keyboard::Open()
{
    SetProcessFunction(&ug_base::process_sleep);
    ug_base::Open();
}

void ug_midi_keyboard::OnUiNotify2(int32_t msgId, vorn::hosting::my_input_stream& payload)
{
    ug_base::OnUiNotify2(msgId, payload);
    if (msgId != engine_messages::sdk)
        return;
    int32_t unused = 0;
    int32_t count = 0;
    payload >> unused >> count;
    if (payload.failed() || count < 3 || count > maxRecordBytes)
        return;
    uint8_t bytes[3] = {};
    for (int32_t i = 0; i < count; ++i)
    {
        // Bytes past the third are read but not kept, so that a record shorter than its count
        // shows up as a failed stream below.
        uint8_t byte = 0;
        payload >> byte;
        if (i < 3)
            bytes[i] = byte;
    }
    // A record shorter than its count, or no complete message, is dropped whole.
    if (payload.failed() || !midi_message_size::complete(bytes, 3) || bytes[1] > 0x7F || bytes[2] > 0x7F)
        return;
    if (queued >= queueCapacity)
        return;
    // The channel is added to the one already in the status byte and wraps within the low nibble:
    // 0x91 on channel 3 becomes 0x94, 0x9F on channel 1 becomes 0x90. A channel of -1 (All) counts
    // as 0.
    const auto ch = static_cast<uint8_t>((channel < 0 ? 0 : channel) & 0x0F);
    bytes[0] = static_cast<uint8_t>((bytes[0] & 0xF0) | ((bytes[0] + ch) & 0x0F));
    // The first byte is lowest, the order in which sub_process unpacks: 0x90, 0x3C, 0x64 is stored
    // as 0x00643C90.
    queue[static_cast<size_t>(queued++)] = bytes[0] | (bytes[1] << 8) | (static_cast<uint32_t>(bytes[2]) << 16);
    SetProcessFunction(&ug_midi_keyboard::sub_process);
}

void ug_midi_keyboard::sub_process(int /*start*/, int /*count*/) noexcept
{
    const UPlug* out = GetPlug(PN_MIDI_OUT);
    for (int32_t i = 0; i < queued; ++i)
    {
        const uint32_t word = queue[static_cast<size_t>(i)];
        const uint8_t message[3] = {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8),
                                    static_cast<uint8_t>(word >> 16)};
        pin_access::sendMidi(out, sampleClock, message, 3);
    }
    queued = 0;
    SleepMode();
}
