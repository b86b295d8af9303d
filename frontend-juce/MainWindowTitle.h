#pragma once

// The main window's title and the application's deferred message boxes.
//
// Message thread only.

#include <juce_core/juce_core.h>

#include <string>

namespace juce
{
class Component;
}

namespace morvalent::juce_frontend
{

/// "Morvalent" for an untitled document (or none), else "<title> - Morvalent". // [GUI thread]
juce::String mainWindowTitle(const std::wstring& documentTitle);

/// Queues an information box captioned "Morvalent" with `text` and one "OK", dropped unshown
/// when `owner` has gone by its turn; returns before it shows, so it is safe inside another
/// modal loop. // [GUI thread]
void postMessageBox(const wchar_t* text, juce::Component* owner = nullptr);

}  // namespace morvalent::juce_frontend
