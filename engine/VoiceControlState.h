#pragma once

// The tuning a MIDI-to-voice module delivers with its MIDI: a per-key tuning
// table that belongs to one container and, when a key is retuned, moves that
// key's "Voice/Pitch" parameter slot to the new pitch.

#include <cstdint>

#include "engine/hasMidiTuning.h"

class ug_container;

struct VoiceControlState : public hasMidiTuning
{
    /// The container whose parameter set follows the tuning; may be null. // [thread that builds the graph]
    explicit VoiceControlState(ug_container* owner = nullptr) : container(owner) {}

    /// Delivers the key's new pitch to the "Voice/Pitch" slot of that key. // [audio thread]
    void OnKeyTuningChangedA(int64_t time, int32_t key, int32_t tuning) override;

    ug_container* container = nullptr;
};
