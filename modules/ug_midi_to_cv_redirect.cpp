/*
 * Filters the MIDI of a note source by channel and passes it to the OnMidi of the parent
 * container, together with a pointer to this module's voiceControlState. Open puts the container
 * into that state and reads the channel; onSetPin keeps the channel current, so OnMidiData needs
 * no pin lookup.
 */
#include "modules/ug_midi_to_cv_redirect.h"

#include "engine/IDspPatchManager.h"
#include "engine/UPlug.h"
#include "engine/ug_container.h"
#include "modules/midi_message_size.h"
#include "registry/UgDatabase.h"

namespace
{
const char* const redirectXml = R"XML(<?xml version="1.0" encoding="UTF-8"?>
<PluginList>
  <Plugin id="MV MIDICVRedirect" name="MIDI-CV Redirect" category="Debug">
    <Audio>
      <Pin name="MIDI In" datatype="midi" />
      <Pin name="Channel" datatype="enum" default="-1" ignorePatchChange="true" metadata="All=-1,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16" />
      <Pin name="MIDI Out" datatype="midi" direction="out" private="true" />
    </Audio>
  </Plugin>
</PluginList>
)XML";

const bool registered =
    internalSdk::RegisterPlugin([]() -> ug_base* { return new ug_midi_to_cv_redirect; }, redirectXml) != 0;
} // namespace

void linkMidiCvRedirect()
{
    (void)registered;
}

ug_midi_to_cv_redirect::ug_midi_to_cv_redirect() = default;

void ug_midi_to_cv_redirect::Open()
{
    if (UPlug* pin = GetPlug(redirectChannel); pin && pin->valueVariable)
        channel_ = *static_cast<const int16_t*>(pin->valueVariable);
    voiceControlState.container = parent_container;
    if (parent_container && parent_container->has_own_patch_manager())
        parent_container->get_patch_manager()->setMidiCvVoiceControl();
    ug_midi_device::Open();
}

void ug_midi_to_cv_redirect::onSetPin(int64_t time, UPlug* pin, state_type state) noexcept
{
    if (pin->getPlugIndex() == redirectChannel && pin->valueVariable)
        channel_ = *static_cast<const int16_t*>(pin->valueVariable);
    ug_midi_device::onSetPin(time, pin, state);
}

int32_t ug_midi_to_cv_redirect::messageChannel(const uint8_t* data, int32_t size) noexcept
{
    // A first byte above 0x5F, or fewer than four bytes, is read as a plain MIDI message: 0x93
    // gives 3. An eight-byte packet of type 4 has its status in the second byte, so 0x40 0x93 also
    // gives 3. data has to hold at least one byte.
    if (size < 4 || data[0] > 0x5F)
        return data[0] & 0x0F;
    if ((data[0] >> 4) == 4 && size == 8)
        return data[1] & 0x0F;
    return 0;
}

void ug_midi_to_cv_redirect::OnMidiData(int32_t size, const uint8_t* data) noexcept
{
    // A message cut short would have its missing bytes read as notes.
    if (!midi_message_size::complete(data, size))
        return;
    const int32_t ch = messageChannel(data, size);
    // A channel_ of -1 accepts everything. Packets for which no channel is read count as 0 and so
    // pass only with 0 or -1. Without a container the message is dropped.
    if ((channel_ == -1 || channel_ == ch) && parent_container)
        parent_container->OnMidi(&voiceControlState, sampleClock, data, size);
}
