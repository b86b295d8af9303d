/*
 * Tells MIDI 1.0 from MIDI 2.0 by a message's size and first byte and converts what is not of the
 * chosen kind. onMidiMessage sends a matching message straight to the output pin; any other goes
 * to a converter along with sink_, which sends the results from the same pin.
 */
#include "modules/MIDI2Converter.h"

#include "modules/midi_message_size.h"
#include "sdk/mvsdk_register.h"

namespace
{
const char* const midi2ConverterXml = R"XML(<?xml version="1.0" encoding="UTF-8"?>
<PluginList>
  <Plugin id="MV MIDI2 Converter" name="MIDI2 Converter" category="MIDI">
    <Audio>
      <Pin name="MIDI In" datatype="midi" />
      <Pin name="MIDI Out" direction="out" datatype="midi" />
      <Pin name="Output Mode" datatype="enum" metadata="MIDI 1.0, MIDI 2.0" />
    </Audio>
  </Plugin>
</PluginList>
)XML";

const bool registered = mvsdk::Register<MIDI2Converter>::withXml(midi2ConverterXml);
} // namespace

void mv_static_library_init_MIDI2Converter()
{
    (void)registered;
}

// The sink captures this, so it is tied to the address of this module object.
MIDI2Converter::MIDI2Converter()
    : sink_([this](const vorn::midi::message_view& message, int32_t position) {
          pinMidiOut.send(message.data, static_cast<int>(message.size), position);
      })
{
    initializePin(0, pinMidiIn);
    initializePin(1, pinMidiOut);
    initializePin(2, pinOutputMode);
}

void MIDI2Converter::onMidiMessage(int, const unsigned char* bytes, int size) noexcept
{
    // A message too short for its status would be read past its end by the converters.
    if (!midi_message_size::complete(bytes, size))
        return;
    const vorn::midi::message_view message(bytes, static_cast<uint64_t>(size));
    // The top four bits of a MIDI 2.0 packet's first byte are its message type, here 0 to 5, while
    // a MIDI 1.0 status byte is at least 0x80.
    const bool isMidi2 = size >= 4 && bytes[0] <= 0x5F;
    if (pinOutputMode == 0)
    {
        if (isMidi2)
            converter1.processMidi(message, -1, sink_);
        else
            pinMidiOut.send(bytes, size);
    }
    else
    {
        if (isMidi2)
            pinMidiOut.send(bytes, size);
        else
            converter.processMidi(message, -1, sink_);
    }
}
