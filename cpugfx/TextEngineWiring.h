#pragma once
// How a program hands its CPU factory the process's one text engine.

#include "cpugfx/CpuTextEngine.h"
#include "cpugfx/Factory.h"

namespace vorn::drawing {

/// The one engine of the process, made on first use with the system font
/// finder and image decoder; `factory` gets the file decoder and the engine. // [GUI thread]
CpuTextEngine& wireCpuTextEngine(cpugfx::Factory& factory);

}  // namespace vorn::drawing
