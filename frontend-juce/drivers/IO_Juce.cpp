/*
 * Offers JUCE's output devices to the engine, opens the chosen one and renders the engine inside
 * JUCE's device callback. Prepare opens the device and settles rate, buffer size and engine
 * buffers; StartStream then registers the callback, and Stop or Cleanup takes it away again. The
 * control side and the audio thread share the atomics: a cycle reaches the engine only while
 * running_ is set and the render block is above zero, and is silent otherwise.
 */
#include "frontend-juce/drivers/IO_Juce.h"

#include <algorithm>
#include <cstring>

#include "engine/AudioCallbackScope.h"
#include "engine/AudioDriverClient.h"
#include "engine/DeviceCycle.h"
#include "engine/UIoManager.h"

namespace
{
constexpr double fallbackRate = 44100.0;

std::wstring wide(const juce::String& text)
{
    return text.toWideCharPointer();
}

juce::String juceText(const std::wstring& text)
{
    return juce::String(text.c_str());
}

// Rounds to the nearest frame: 20 ms at 48000 gives 960, 5 ms at 44100 gives 220.5 and so 221.
// With no rate known, 20 ms gives 882.
int framesFor(int latencyMs, double rate) noexcept
{
    if (latencyMs <= 0)
        return 0;
    return static_cast<int>(latencyMs * (rate > 0.0 ? rate : fallbackRate) / 1000.0 + 0.5);
}

// "JUCE:" type ":" device; the default device (both names empty) for anything else.
void splitDeviceId(const std::wstring& id, std::wstring& type, std::wstring& device)
{
    static const std::wstring prefix = L"JUCE:";
    type.clear();
    device.clear();
    if (id.compare(0, prefix.size(), prefix) != 0)
        return;
    const std::wstring rest = id.substr(prefix.size());
    if (rest == L"default")
        return;
    // Only the first colon separates, so a device name may hold colons itself: "JUCE:ALSA:hw:0"
    // gives type "ALSA" and device "hw:0". Without a second colon the rest is all type and the
    // device stays empty.
    const size_t colon = rest.find(L':');
    type = rest.substr(0, colon);
    if (colon != std::wstring::npos)
        device = rest.substr(colon + 1);
}

const wchar_t* const noDevice = L"No audio output device available";
} // namespace

IO_Juce::IO_Juce() = default;

IO_Juce::~IO_Juce()
{
    // The flag falls first, so a cycle that still comes in renders silence; the callback must be
    // gone before the manager that calls it is deleted.
    running_.exchange(false);
    if (manager_)
    {
        manager_->removeAudioCallback(this);
        manager_.reset();
    }
}

juce::AudioDeviceManager& IO_Juce::deviceManager()
{
    if (!manager_)
        manager_ = std::make_unique<juce::AudioDeviceManager>();
    return *manager_;
}

int IO_Juce::bufferSizeForLatency(double rate) const noexcept
{
    return framesFor(latencyMs_, rate);
}

void IO_Juce::MakeDriverList()
{
    if (listMade_)
        return;
    AddDriverDescription(new IO_output_info(L"Default audio output", L"JUCE:default", this));
    for (juce::AudioIODeviceType* type : deviceManager().getAvailableDeviceTypes())
    {
        // JUCE wants a scan before a type is asked for its device names.
        type->scanForDevices();
        const std::wstring typeName = wide(type->getTypeName());
        for (const juce::String& name : type->getDeviceNames(false))
        {
            const std::wstring device = wide(name);
            // The id has the form splitDeviceId takes apart again in Prepare, so the two must
            // change together.
            AddDriverDescription(
                new IO_output_info(typeName + L": " + device, L"JUCE:" + typeName + L":" + device, this));
        }
    }
    listMade_ = true;
}

bool IO_Juce::Prepare(const std::wstring& deviceId, bool wantInput, bool wantOutput)
{
    clearError();
    juce::AudioDeviceManager& manager = deviceManager();

    std::wstring typeName;
    std::wstring deviceName;
    splitDeviceId(deviceId, typeName, deviceName);
    if (!typeName.empty())
        manager.setCurrentAudioDeviceType(juceText(typeName), true);

    const int requestedRate = sampleRateSetting();
    juce::AudioDeviceManager::AudioDeviceSetup setup;
    setup.outputDeviceName = juceText(deviceName);
    setup.inputDeviceName = {};
    // A rate or buffer size of 0 leaves the choice to JUCE and the device.
    setup.sampleRate = requestedRate > 0 ? requestedRate : 0.0;
    setup.bufferSize = bufferSizeForLatency(requestedRate);
    setup.useDefaultInputChannels = true;
    setup.useDefaultOutputChannels = true;

    int inputsWanted = wantInput ? MaxInputChannels() : 0;
    juce::String error =
        manager.initialise(inputsWanted, MaxOutputChannels(), nullptr, true, setup.outputDeviceName, &setup);
    if (error.isNotEmpty() && inputsWanted > 0)
    {
        // A device that cannot record still plays: the run goes on without inputs.
        inputsWanted = 0;
        error = manager.initialise(0, MaxOutputChannels(), nullptr, true, setup.outputDeviceName, &setup);
    }
    if (error.isNotEmpty())
    {
        setErrorText(wide(error));
        return false;
    }
    juce::AudioIODevice* device = manager.getCurrentAudioDevice();
    // JUCE can report no error and still have no device, for instance on a machine without a sound
    // card.
    if (!device)
    {
        setErrorText(noDevice);
        return false;
    }

    // The first buffer size was worked out from the requested rate, which the device may not have
    // taken. With no rate set, 20 ms asked for 882 frames; a device running at 48000 needs 960, so
    // it is set up once more. Without a latency, frames is 0 and the device keeps its own size.
    const int frames = bufferSizeForLatency(device->getCurrentSampleRate());
    if (frames > 0 && frames != device->getCurrentBufferSizeSamples())
    {
        // A size the device refuses leaves the one it has.
        juce::AudioDeviceManager::AudioDeviceSetup current = manager.getAudioDeviceSetup();
        current.bufferSize = frames;
        manager.setAudioDeviceSetup(current, true);
        // The new setup may have replaced the device object, so the old pointer must not be used
        // any further.
        device = manager.getCurrentAudioDevice();
        if (!device)
        {
            setErrorText(noDevice);
            return false;
        }
    }

    sampleRate_.store(static_cast<int>(device->getCurrentSampleRate()));
    bufferSize_.store(device->getCurrentBufferSizeSamples());
    // After the retry without inputs this is 0 whatever the device reports; a device with one
    // active input gives 1 of the 2 wanted.
    const int inputs = std::min(inputsWanted, device->getActiveInputChannels().countNumberOfSetBits());
    AllocPluginBuffers(bufferSize_.load(), inputs, wantOutput ? MaxOutputChannels() : 0);
    // Stored last and with release: a callback that acquires this value also sees the buffers
    // allocated above.
    renderBlockSize_.store(bufferSize_.load(), std::memory_order_release);
    return true;
}

int IO_Juce::getLatency_ms()
{
    const int rate = getSampleRate();
    // Rounded down: 512 frames at 44100 are 11.6 ms and give 11.
    return rate > 0 ? static_cast<int>(getBufferSize() * 1000.0 / rate) : 0;
}

bool IO_Juce::StartStream()
{
    // Set before the callback is registered, or the first cycles would be silent.
    running_.exchange(true);
    deviceManager().addAudioCallback(this);
    return true;
}

void IO_Juce::Stop()
{
    running_.exchange(false);
    // Tests the pointer instead of calling deviceManager(), which would create a manager just to
    // stop it.
    if (manager_)
        manager_->removeAudioCallback(this);
}

void IO_Juce::Cleanup()
{
    Stop();
    if (manager_)
    {
        manager_->closeAudioDevice();
        manager_.reset();
    }
}

// ---------------------------------------------------------------------------
// Audio device thread

void IO_Juce::audioDeviceAboutToStart(juce::AudioIODevice* device)
{
    if (!device)
        return;
    // The render block stays as it is, because the engine buffers were allocated for it in
    // Prepare; a larger device buffer is cut into more chunks.
    sampleRate_.store(static_cast<int>(device->getCurrentSampleRate()));
    bufferSize_.store(device->getCurrentBufferSizeSamples());
}

void IO_Juce::audioDeviceError(const juce::String& message)
{
    // The text first: whoever sees the flag reads a finished text.
    setErrorText(wide(message));
    on_error();
}

void IO_Juce::silence(float* const* outputs, int outputCount, int samples) noexcept
{
    if (!outputs || samples <= 0)
        return;
    // JUCE may pass null for a channel that is not in use.
    for (int c = 0; c < outputCount; ++c)
        if (outputs[c])
            std::memset(outputs[c], 0, static_cast<size_t>(samples) * sizeof(float));
}

void IO_Juce::audioDeviceIOCallbackWithContext(const float* const* inputs, int inputCount, float* const* outputs,
                                               int outputCount, int samples,
                                               const juce::AudioIODeviceCallbackContext& /*context*/) noexcept
{
    const audio_callback::Scope callback;
    UIoManager* manager = ioManager();
    // The outputs must be written even when nothing is rendered, as the device plays whatever they
    // hold.
    if (!client() || !manager || !running_.load(std::memory_order_acquire) ||
        renderBlockSize_.load(std::memory_order_acquire) <= 0)
    {
        silence(outputs, outputCount, samples);
        return;
    }
    const EngineChannels engine = engineChannels();
    // The block size is passed as a function so that a change by setRenderBlockSize can take
    // effect within a cycle. Both copy steps move n frames at offset done of the device's buffers,
    // and share the one set of engine channels fetched for this cycle.
    device_cycle::render(
        *manager, samples, [this] { return renderBlockSize_.load(std::memory_order_relaxed); }, engine,
        [&](int done, int n) {
            if (engine.inputCount > 0)
                device_cycle::copyFromChannels(engine, inputs, inputCount, done, n);
        },
        [&](int done, int n) { device_cycle::copyToChannels(engine, outputs, outputCount, done, n); });
    // Reached only by rendered cycles; a silent one has returned before.
    afterDeviceCycle();
}
