/*
 * Turns a retuned key's new pitch into a normalised automation value for that key's own parameter
 * slot.
 */
#include "engine/VoiceControlState.h"

#include "engine/DspPatchManager.h"
#include "engine/ug_container.h"

namespace
{
constexpr int32_t voicePitchController = 0x13000000;
}

void VoiceControlState::OnKeyTuningChangedA(int64_t time, int32_t key, int32_t /*tuning*/)
{
    if (!container)
        return;
    IDspPatchManager* manager = container->get_patch_manager();
    if (!manager)
        return;
    const float semitones = static_cast<float>(keyTuning(key)) / static_cast<float>(semitone);
    // A key tuned to 69 semitones gives 69 / 12 - 0.75 = 5, hence 0.5.
    const float normalised = (semitones / 12.0f - 0.75f) * 0.1f;
    manager->vst_Automation(container, time, voicePitchController + key, normalised, true, true);
}
