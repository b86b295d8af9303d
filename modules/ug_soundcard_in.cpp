/*
 * Copies the sound card's input channels into the output pins of a patch, one channel per pin.
 * Open counts the outputs in use, marks them streaming and registers the module with the master;
 * setIoBuffers then hands over channel pointers and sub_process reads through them. The pointers
 * move on with every pass, so fresh ones are needed before each driver callback, or reading would
 * run past the driver's data.
 */
#include "modules/ug_soundcard_in.h"

#include <algorithm>

#include "engine/IMvAudioMaster.h"
#include "engine/UPlug.h"
#include "modules/oversampling_check.h"
#include "registry/InterfaceObject.h"
#include "registry/UgDatabase.h"

namespace
{
// Typical drivers bring at most this many channels; more grow the list once.
constexpr size_t reservedChannels = 32;

const bool registered =
    ModuleFactory_RegisterModule(L"Sound In", 516, 323, nullptr, &ug_soundcard_in::CreateObject, 0x100) != 0;

float* samplesOf(UPlug* pin) noexcept
{
    return pin && pin->DataType == DT_AUDIO ? pin->GetSamplePtr() : nullptr;
}
} // namespace

// A reference to this function makes the linker keep this object file when it comes from a static
// library, and with it the initializer that registers the module.
void mv_static_library_init_ug_soundcard_in()
{
    (void)registered;
}

ug_base* ug_soundcard_in::CreateObject()
{
    return new ug_soundcard_in;
}

ug_base* ug_soundcard_in::Create()
{
    return new ug_soundcard_in;
}

void ug_soundcard_in::ListInterface2(std::vector<InterfaceObject*>& pins)
{
    ListPin(pins, nullptr, L"In", DR_OUT, DT_AUDIO, L"", L"", IO_FLAGS::AUTO_RENAME | IO_FLAGS::AUTO_DUPLICATE, L"");
}

void ug_soundcard_in::Open()
{
    ug_base::Open();
    audioInputCount = 0;
    inputBuffers.reserve(reservedChannels);

    if (insideOversampler(*this))
    {
        message(cantBeOversampledMessage);
        for (UPlug* pin : plugs)
            pin->TransmitState(sampleClock, ST_ONE_OFF);
        return;
    }

    // The count reaches up to the last wired pin: with pins 0 and 2 wired out of four it is 3, so
    // pin 1 is streamed too and only pin 3 is static.
    for (size_t i = 0; i < plugs.size(); ++i)
    {
        if (!plugs[i]->connections.empty())
            audioInputCount = static_cast<int32_t>(i + 1);
    }
    for (size_t i = plugs.size(); i-- > static_cast<size_t>(audioInputCount);)
        plugs[i]->TransmitState(sampleClock, ST_ONE_OFF);
    for (size_t i = static_cast<size_t>(audioInputCount); i-- > 0;)
        plugs[i]->TransmitState(sampleClock, ST_RUN);

    if (audioInputCount > 0)
        SetProcessFunction(&ug_soundcard_in::sub_process);
    if (audioMaster)
        audioMaster->RegisterIoModule(static_cast<ISpecialIoModuleAudioIn*>(this));
}

void ug_soundcard_in::setIoBuffers(const float* const* inputs, int count) noexcept
{
    size_t wanted = inputs && count > 0 ? static_cast<size_t>(count) : 0;
    // Growing allocates on the audio thread; the reserve in Open confines that to drivers with
    // more than 32 channels.
    if (wanted > inputBuffers.capacity())
    {
        try
        {
            inputBuffers.reserve(wanted);
        }
        catch (...)
        {
            wanted = inputBuffers.capacity(); // out of memory: the further channels stay unread
        }
    }
    inputBuffers.resize(wanted); // within capacity: no allocation
    std::copy_n(inputs, wanted, inputBuffers.begin());
}

void ug_soundcard_in::sub_process(int bufferOffset, int sampleFrames) noexcept
{
    const size_t used = std::min(static_cast<size_t>(std::max(audioInputCount, 0)), plugs.size());
    const size_t channels = std::min(inputBuffers.size(), used);
    for (size_t c = 0; c < used; ++c)
    {
        float* out = samplesOf(plugs[c]);
        const float* in = c < channels ? inputBuffers[c] : nullptr;
        if (out && in)
            std::copy_n(in, sampleFrames, out + bufferOffset);
        else if (out)
            std::fill_n(out + bufferOffset, sampleFrames, 0.0f);
        // The driver pointer is moved on instead of being indexed by bufferOffset, so a second
        // pass in the same callback goes on where this one ended.
        if (in)
            inputBuffers[c] = in + sampleFrames;
    }
}
