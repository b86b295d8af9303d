#pragma once

// The main window's title and the application's deferred message boxes.
//
// Message thread only.

#include <juce_core/juce_core.h>

#include <string>

namespace morvalent::juce_frontend
{

/// "Morvalent" for an untitled document (or none), else "<title> - Morvalent". // [GUI thread]
juce::String mainWindowTitle(const std::wstring& documentTitle);

/// Posts an information box captioned "Morvalent" with `text` and one "OK";
/// returns before it shows, so it is safe inside another modal loop. // [GUI thread]
void postMessageBox(const wchar_t* text);

}  // namespace morvalent::juce_frontend
