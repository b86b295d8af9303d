#include "frontend-juce/StartUpRules.h"

#include "app/MorvalentAppBase.h"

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

bool keepOfferedAudioOutput(CMorvalentAppBase& app)
{
    // The settings file is shared with the other front end, whose device ids
    // this program's drivers never offer; keeping one would play silence.
    if (app.GetAudioDriver() != nullptr)
        return false;
    app.SetAudioOutput(L"JUCE:default");
    return true;
}

}  // namespace morvalent::juce_frontend
