#include "app/AudioOutputChoice.h"

#include "app/MorvalentAppBase.h"

bool keepOfferedAudioOutput(CMorvalentAppBase& app, const std::wstring& fallback)
{
    // Keeping a device no driver here offers would play silence.
    if (app.GetAudioDriver() != nullptr)
        return false;
    app.SetAudioOutput(fallback);
    return true;
}
