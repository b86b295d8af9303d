#pragma once

// Start-up's choice of the audio output: the settings file is shared by both front
// ends, so the stored device may be one only the other program's drivers offer.

#include <string>

class CMorvalentAppBase;

/// Stores `fallback` as the audio output when no driver of the application offers the
/// stored one (an empty one included); true when it did. // [GUI thread]
bool keepOfferedAudioOutput(CMorvalentAppBase& app, const std::wstring& fallback);
