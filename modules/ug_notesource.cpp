/*
 * Packs a note source's polyphony and mono settings into one word for its container, and passes a
 * changed channel to a hook on the prototype voice only.
 */
#include "modules/ug_notesource.h"

#include "engine/UPlug.h"
#include "engine/ug_container.h"

int32_t ug_notesource::allocationWord(int16_t polyphony, int16_t mono, int16_t retrig, int16_t priority) noexcept
{
    if (polyphony == -1)
        return -1;
    // Mono mode ignores the polyphony and puts the note priority above the low byte: priority 3
    // with retrigger gives 768 + 5 = 773.
    if (mono != 0)
        return (static_cast<int32_t>(priority) << 8) + (retrig != 0 ? 5 : 4);
    return polyphony;
}

void ug_notesource::updateVoiceAllocationMode() noexcept
{
    if (parent_container)
        parent_container->setModeOverride(allocationWord(polyphonyMode, monoMode, retrigger, monoNotePriority));
}

int32_t ug_notesource::getVoiceAllocationMode() const noexcept
{
    if (polyphonyMode == -1)
        return parent_container ? parent_container->voiceAllocationMode() : 0;
    return allocationWord(polyphonyMode, monoMode, retrigger, monoNotePriority);
}

void ug_notesource::onSetPin(int64_t time, UPlug* pin, state_type state) noexcept
{
    if (isPrototype() && pin->getPlugIndex() == channelPinIndex() && channel != previousChannel)
    {
        previousChannel = channel;
        OnChangeChannel();
    }
    ug_base::onSetPin(time, pin, state);
}
