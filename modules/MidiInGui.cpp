/*
 * Drains a ring of time-stamped MIDI messages once per block and turns them into MIDI 2.0 packets
 * on an output pin. subProcess gives each due message a block position, trackMpeConfiguration
 * updates the zone state from it, and convert then picks one of two converters, which both deliver
 * through sink_ to sendPacket. The zone state has to be updated before the conversion, because
 * convert reads it. The GUI class works from the activity counter alone: a new count starts a
 * timer, and the timer's countdown decides the light's colour.
 */
#include "modules/MidiInGui.h"

#include <algorithm>

#include "engine/IMvAudioMaster.h"
#include "engine/ug_base.h"
#include "modules/oversampling_check.h"
#include "sdk/mvsdk_register.h"

namespace
{
const char* const midiInXml = R"XML(<?xml version="1.0" encoding="UTF-8"?>
<PluginList>
  <Plugin id="MIDI In" name="MIDI In" category="MIDI">
    <Parameters>
      <Parameter id="0" datatype="int" persistant="false" />
    </Parameters>
    <Audio>
      <Pin name="MIDI Data" direction="out" datatype="midi" />
      <Pin name="Activity" direction="out" datatype="int" parameterId="0" />
      <Pin name="MPE Mode" datatype="bool" default="0" />
    </Audio>
    <GUI graphicsApi="VornGui">
      <Pin name="Activity" datatype="int" parameterId="0" />
    </GUI>
  </Plugin>
</PluginList>
)XML";

// The GUI part takes its pin from the same description.
const bool registered =
    mvsdk::Register<MidiIn>::withXml(midiInXml) && mvsdk::Register<MidiInGui>::withId(L"MIDI In");

// Lies outside the 14-bit range of parameter numbers, so it can never equal a real selection.
constexpr uint16_t noParameter = 0xFFFF;
constexpr uint16_t mpeConfiguration = 6; // registered parameter of the MPE configuration message
} // namespace

void mv_static_library_init_MidiInGui()
{
    (void)registered;
}

// The lambda captures this, so the sink is tied to this object's address. sink_ is declared ahead
// of mpeConverter_ and therefore exists when the converter receives it.
MidiIn::MidiIn()
    : sink_([this](const vorn::midi::message_view& packet, int32_t position) { sendPacket(packet, position); }),
      mpeConverter_(sink_)
{
    initializePin(0, pinMidiOut);
    initializePin(1, pinActivity);
    initializePin(2, pinMpeMode);
    selectedParameter_.fill(noParameter);
}

vorn::ReturnCode MidiIn::open()
{
    // Null when the host is not a ug_base; the module then skips registration and takes its clock
    // as 0.
    hostModule_ = dynamic_cast<ug_base*>(getHost());
    // Tested before registration, so a refused module is not left registered with the I/O manager.
    if (hostModule_ && insideOversampler(*hostModule_))
    {
        hostModule_->message(cantBeOversampledMessage);
        return -1;
    }
    if (hostModule_ && hostModule_->AudioMaster())
        hostModule_->AudioMaster()->RegisterIoModule(static_cast<ISpecialIoModuleMidiIn*>(this));

    setSubProcess<&MidiIn::subProcess>();
    setSleep(false); // the ring must be polled every block

    float sampleRate = 44100.0f;
    if (vorn::IMpHost* h = getHost())
        h->getSampleRate(sampleRate);
    // Both casts truncate: at 44100 Hz the spacing is 4 samples (0.1 ms is 4.41) and the lookahead
    // 4410.
    minimumSpacing_ = static_cast<int32_t>(sampleRate * 0.0001f);
    lookahead_ = static_cast<int32_t>(sampleRate * 0.1f);
    return MpBase2::open();
}

void MidiIn::subProcess(int sampleFrames) noexcept
{
    const int64_t clock = hostModule_ ? hostModule_->sampleClock : 0;
    const int32_t start = getBlockPosition();
    const int32_t end = start + std::max(sampleFrames, 0);
    // First position still open in this block. It only moves forward, so messages leave in ring
    // order at rising positions.
    int32_t free = start;
    bool passed = false;

    MidiBuffer3::Record record;
    while (free < end && midiBuffer_.Peek(record))
    {
        // Positions are taken on the low 32 bits so that a clock far from 0 still gives small numbers.
        auto position = static_cast<int32_t>(static_cast<uint32_t>(record.time) - static_cast<uint32_t>(clock));
        // A message stamped before the block, or too close behind the previous one, moves up to
        // the first open position.
        position = std::max(position, free);
        if (position >= end)
        {
            // Stopping here also holds back everything queued behind this message. With a block
            // ending at 96 and a lookahead of 4410, position 200 waits, while 5000 is sent at once
            // so that a far-off stamp cannot block the ring.
            if (position < lookahead_)
                break; // due in a later block
            position = free;
        }
        // The size test guards the reads of bytes 1 and 2. Tracking precedes conversion, so the
        // message that switches MPE on already goes through the MPE converter.
        if (record.size >= 3 && (record.bytes[0] & 0xF0) == 0xB0)
            trackMpeConfiguration(record.bytes, record.size);
        convert(record.bytes, record.size, position);
        midiBuffer_.Pop();
        // Two messages both due at 10 with a spacing of 4 go out at 10 and 14. If this reaches the
        // block end, the rest stay in the ring for the next block.
        free = position + minimumSpacing_;
        passed = true;
    }

    if (passed)
    {
        ++activity_;
        pinActivity.sendPinUpdate(sizeof activity_, &activity_, 0);
    }
}

void MidiIn::trackMpeConfiguration(const uint8_t* bytes, int32_t /*size*/) noexcept
{
    const int32_t channel = bytes[0] & 0x0F;
    // Only the two outer channels can be zone masters, 0 for the lower zone and 15 for the upper.
    if (channel != 0 && channel != 15)
        return;
    uint16_t& selected = selectedParameter_[static_cast<size_t>(channel)];
    const uint8_t controller = bytes[1] & 0x7F;
    const uint8_t value = bytes[2] & 0x7F;
    switch (controller)
    {
    // Controllers 101 and 100 each replace one 7-bit half and keep the other, so they may arrive
    // in either order. From the unselected state both are needed: 100 with value 6 alone gives
    // 0x3F86, not 6.
    case 101: selected = static_cast<uint16_t>((value << 7) | (selected & 0x7F)); break;
    case 100: selected = static_cast<uint16_t>((selected & 0x3F80) | value); break;
    // Selecting a non-registered parameter cancels the registered one, so a later data entry is
    // not taken for a zone size.
    case 98:
    case 99: selected = noParameter; break;
    case 6:
        if (selected != mpeConfiguration)
            break;
        if (channel == 0)
        {
            // The newest zone wins and the other shrinks, as both share 15 channels: with 10 lower
            // channels, a request for 8 upper ones leaves the lower zone 7.
            lowerZoneChannels_ = value;
            upperZoneChannels_ = std::min(upperZoneChannels_, 15 - value);
        }
        else
        {
            upperZoneChannels_ = value;
            lowerZoneChannels_ = std::min(lowerZoneChannels_, 15 - value);
        }
        // A size of 0 removes a zone; MPE ends once both are gone.
        mpeActive_ = lowerZoneChannels_ != 0 || upperZoneChannels_ != 0;
        break;
    default: break;
    }
}

void MidiIn::convert(const uint8_t* bytes, int32_t size, int32_t position) noexcept
{
    // The size is clamped at 0 first, since a negative one would become huge as an unsigned
    // length.
    const vorn::midi::message_view message(bytes, static_cast<uint64_t>(std::max(size, 0)));
    if (pinMpeMode || mpeActive_)
        mpeConverter_.processMidi(message, position);
    else
        converter_.processMidi(message, position, sink_);
}

void MidiIn::sendPacket(const vorn::midi::message_view& packet, int32_t position) noexcept
{
    pinMidiOut.send(packet.data, static_cast<int>(packet.size), position);
}

// ---------------------------------------------------------------------------
// MidiInGui

MidiInGui::MidiInGui()
{
    initializePin(0, pinActivity, static_cast<void (vorn::IMpUserInterface2::*)()>(&MidiInGui::onActivity));
}

vorn::ReturnCode MidiInGui::measure(VornDrawing_API::MP1_SIZE /*availableSize*/,
                                    VornDrawing_API::MP1_SIZE* returnDesiredSize)
{
    returnDesiredSize->width = 8.0f;
    returnDesiredSize->height = 14.0f;
    return vorn::ReturnCodes::Ok;
}

void MidiInGui::onActivity()
{
    // A count of 0 means that no MIDI has passed yet, so it must not flash the light.
    if (pinActivity.getValue() <= 0)
        return;
    // While a countdown runs the light has already been redrawn as lit, so only the change from
    // off asks for a redraw.
    if (lightCountdown < 0)
        invalidateAll();
    StartTimer(10);
    lightCountdown = 10;
}

vorn::ReturnCode MidiInGui::OnRender(VornDrawing_API::IMpDeviceContext* drawingContext)
{
    using namespace VornDrawing_API;
    const auto context = olderContext(drawingContext);
    if (!context)
        return vorn::ReturnCodes::Fail;
    const auto brush = solidBrush(*context.get(), srgbColour(128, 128, 128));
    if (!brush)
        return vorn::ReturnCodes::Fail;

    const MP1_RECT& rect = getRect();
    const MP1_ELLIPSE light{{(rect.left + rect.right) * 0.5f, (rect.top + rect.bottom) * 0.5f}, 4.5f, 4.5f};
    context->DrawEllipse(&light, brush.get(), 1.0f, nullptr);
    const MP1_COLOR fill = isLit() ? srgbColour(0, 255, 0) : srgbColour(105, 105, 105);
    // The grey outline is already drawn, so the same brush can be recoloured for the fill.
    brush->SetColor(&fill);
    context->FillEllipse(&light, brush.get());
    return vorn::ReturnCodes::Ok;
}

bool MidiInGui::OnTimer()
{
    if (--lightCountdown < 0)
    {
        invalidateAll();
        return false;
    }
    return true;
}
