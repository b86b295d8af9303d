#include "modules/DAWSampleRate.h"

#include "engine/IMvAudioMaster.h"
#include "engine/ug_base.h"
#include "registry/UgDatabase.h"

namespace
{
// Described in ug_system_modules.cpp with the latency adjusters.
vorn::IMpUnknown* createDawSampleRate()
{
    return static_cast<vorn::IMpPlugin*>(new DawSampleRate);
}

const bool registered = RegisterPlugin_lib(0, L"MV DAW Sample Rate", &createDawSampleRate) == 0;

constexpr int maxNesting = 64;
} // namespace

void mv_static_library_init_DAWSampleRate()
{
    (void)registered;
}

float DawSampleRateOf(IMvAudioMaster* master) noexcept
{
    // An oversampler is the module that is the master of its contents; its own master is further out.
    for (int depth = 0; depth < maxNesting; ++depth)
    {
        auto* oversampler = dynamic_cast<ug_base*>(master);
        if (!oversampler || !oversampler->AudioMaster())
            break;
        master = oversampler->AudioMaster();
    }
    return master ? master->SampleRate() : 0.0f;
}

DawSampleRate::DawSampleRate()
{
    initializePin(0, pinSampleRate);
}

void DawSampleRate::onGraphStart() noexcept
{
    MpBase2::onGraphStart();
    // The host is the engine module that wraps this one; without it the host's own rate is all there is.
    float rate = 0.0f;
    auto* wrapper = dynamic_cast<ug_base*>(getHost());
    if (!wrapper)
        wrapper = dynamic_cast<ug_base*>(getProcessorHost());
    if (wrapper)
        rate = DawSampleRateOf(wrapper->AudioMaster());
    else if (getHost())
        getHost()->getSampleRate(rate);
    if (rate != pinSampleRate.getValue())
    {
        pinSampleRate.setValueRaw(sizeof rate, &rate);
        pinSampleRate.sendPinUpdate(sizeof rate, &rate);
    }
}
