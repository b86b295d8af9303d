#pragma once

// The two decisions start-up makes from outside input: which file the command
// line names, and which audio output the settings keep.
//
// GUI thread only.

#include <juce_core/juce_core.h>

class CMorvalentAppBase;

namespace morvalent::juce_frontend
{

/// The project file the command line names: one pair of surrounding quotes
/// removed and blanks trimmed; empty unless that is an absolute path of an
/// existing file (not a folder). // [GUI thread]
juce::String documentToOpen(const juce::String& commandLine);

/// Stores "JUCE:default" as the audio output when no driver of the application
/// offers the stored one (an empty one included); true when it did. // [GUI thread]
bool keepOfferedAudioOutput(CMorvalentAppBase& app);

}  // namespace morvalent::juce_frontend
