#pragma once

// How large a patch the DSP patch target builds. Building and opening a patch grows with
// its modules (each voice clones them too); past a few dozen an input costs tens of
// milliseconds under the sanitizers and a run gets through few of them. The seeds with
// every module kind are split into patches of this size.

namespace fuzz
{
/// Module elements a patch may hold, its containers included.
inline constexpr int maxPatchModules = 32;
} // namespace fuzz
