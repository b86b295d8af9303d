/*
 * Strips and tests the raw command line; the absolute-path test precedes juce::File, which expects
 * absolute paths.
 */
#include "frontend-juce/StartUpRules.h"

namespace morvalent::juce_frontend
{

juce::String documentToOpen(const juce::String& commandLine)
{
    const juce::String path = commandLine.unquoted().trim();
    if (path.isEmpty() || !juce::File::isAbsolutePath(path))
        return {};
    if (!juce::File(path).existsAsFile())
        return {};
    return path;
}

}  // namespace morvalent::juce_frontend
