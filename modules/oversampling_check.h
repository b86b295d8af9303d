#pragma once

// The sound-card and live MIDI modules exchange data with the driver at the
// driver's rate, so they refuse to run inside an oversampling container.

#include "engine/IMvAudioMaster.h"
#include "engine/ug_base.h"

/// The message such a module posts when it finds itself inside an oversampler.
inline constexpr const wchar_t* cantBeOversampledMessage =
    L"This module can't be oversampled. Please move it out of oversampler Container.";

/// True when the module's audio master is an oversampler: a container module that is the
/// master of its contents (the standard master is not a module).
inline bool insideOversampler(const ug_base& module) noexcept
{
    return dynamic_cast<ug_base*>(module.AudioMaster()) != nullptr;
}
