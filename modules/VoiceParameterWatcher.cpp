/*
 * Passes three host controls on to the container that holds this module. The pins are bound by
 * index in the constructor, open() looks the container up, and onSetPins() then acts on the pins
 * that changed; until open() has found a container, pin changes have no effect.
 */
#include "modules/VoiceParameterWatcher.h"

#include "engine/IMvAudioMaster.h"
#include "engine/ug_container.h"
#include "sdk/mvsdk_register.h"

namespace
{
constexpr const char* watcherXml = R"(<?xml version="1.0" encoding="utf-8" ?>
<PluginList>
  <Plugin id="MV VoiceParameterWatcher" name="VW" category="Debug">
    <Audio>
      <Pin name="Polyphony" datatype="int" hostConnect="Polyphony" />
      <Pin name="ReserveVoices" datatype="int" hostConnect="ReserveVoices" />
      <Pin name="VoiceAllocationMode" datatype="int" hostConnect="VoiceAllocationMode" />
    </Audio>
  </Plugin>
</PluginList>
)";

const bool registered = mvsdk::Register<VoiceParameterWatcher>::withXml(watcherXml);
} // namespace

void mv_static_library_init_VoiceParameterWatcher()
{
    (void)registered;
}

VoiceParameterWatcher::VoiceParameterWatcher()
{
    // These indices follow the order of the Pin elements in watcherXml, so a pin added or moved
    // there has to be matched here.
    initializePin(0, polyphony);
    initializePin(1, reserveVoices);
    initializePin(2, voiceAllocationMode);
}

vorn::ReturnCode VoiceParameterWatcher::open()
{
    // The cast gives null when the host is not a ug_base; container_ then stays null and
    // onSetPins() returns at once.
    auto* wrapper = dynamic_cast<ug_base*>(getHost());
    container_ = wrapper ? wrapper->ParentContainer() : nullptr;
    return MpBase2::open();
}

void VoiceParameterWatcher::onSetPins() noexcept
{
    if (!container_)
        return;
    // Voice counts change the voice list's own storage: a bad allocation must not escape the audio thread.
    try
    {
        if (polyphony.isUpdated())
            container_->setVoiceCount(polyphony);
        if (reserveVoices.isUpdated())
            container_->setVoiceReserveCount(reserveVoices);
    }
    catch (...)
    {
    }
    // Only a new mode value triggers the release, so changing a voice count does not cut notes.
    if (voiceAllocationMode.isUpdated() && VoiceList::isMono(voiceAllocationMode))
    {
        IMvAudioMaster* master = container_->AudioMaster();
        container_->NoteOff(master ? master->NextGlobalStartClock() : 0, -1);
    }
}
