#pragma once

// Display hints a plug-in export gives a host about a parameter.

class PatchParameter_base;

/// True for a parameter of a "Slider" module whose "Appearance" pin defaults to a style (5 or 9) that shows the
/// value as 0 to 1. // [GUI thread]
bool WavesIsParamNormalized(const PatchParameter_base& parameter);
