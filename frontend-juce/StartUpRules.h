#pragma once

// Start-up's decision from outside input: which file the command line names.
//
// GUI thread only.

#include <juce_core/juce_core.h>

namespace morvalent::juce_frontend
{

/// The project file the command line names: one pair of surrounding quotes
/// removed and blanks trimmed; empty unless that is an absolute path of an
/// existing file (not a folder). // [GUI thread]
juce::String documentToOpen(const juce::String& commandLine);

}  // namespace morvalent::juce_frontend
