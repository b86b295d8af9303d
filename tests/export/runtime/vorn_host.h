#pragma once

// A host of exported plug-ins written against the binary interface alone: it
// loads a bundle's program file, asks its factory for the processor, drives it
// in blocks and gives back what came out. Nothing here knows the runtime's code.

#include <dlfcn.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/mp_events.h"
#include "foundation/vorn_factory_api.h"
#include "foundation/vorn_processor_api.h"

namespace vorn_host
{

/// The program file of a bundle, loaded for as long as this lives.
class Library
{
public:
    explicit Library(const std::filesystem::path& bundle);
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    bool loaded() const { return handle_ != nullptr; }
    const std::string& error() const { return error_; }
    /// The factory's current-interface face (its reference released at once: it is the library's), or null.
    vorn::api::IPluginFactory* factory();
    /// Unloads now; false when dlclose failed.
    bool unload();

private:
    void* handle_ = nullptr;
    std::string error_;
};

/// One event as the host queues it for the coming block.
struct QueuedEvent
{
    int32_t time = 0;
    int32_t type = vorn::api::EventType::PinValue;
    int32_t pin = 0;
    std::vector<uint8_t> data;
};

/// One processor instance with its host object.
class Instance final : public vorn::api::IProcessorHost
{
public:
    /// Creates `id` through the factory; check created() before use.
    Instance(vorn::api::IPluginFactory* factory, const char* id, float sampleRate, int32_t blockSize);
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    bool created() const { return processor_ != nullptr; }
    /// open(host); its result.
    int32_t open();
    /// A float value for a pin at a sample offset of the next block.
    void setFloat(int32_t pin, int32_t time, float value);
    /// A MIDI message (a MIDI 2.0 packet: the plug-in takes no other) for a pin at a sample offset of the next block.
    void sendMidi(int32_t pin, int32_t time, std::vector<uint8_t> bytes);
    /// Runs `frames` in blocks of at most the block size; what each output pin produced is appended unless `keep` is false.
    void run(int64_t frames, const std::vector<int32_t>& outputPins, const std::vector<int32_t>& inputPins = {},
             bool keep = true);

    /// From now on each process call is marked as the host's audio call (audio_callback::Scope): a test
    /// program with the audio-thread detector counts what the processor does in it.
    void watchAudioCalls() { watched_ = true; }

    std::vector<std::vector<float>> outputs; ///< per output pin given to run, every sample so far

    // IProcessorHost
    vorn::ReturnCode queryInterface(const vorn::api::Guid* iid, void** returnInterface) override;
    std::int32_t addRef() override { return 1; }
    std::int32_t release() override { return 1; }
    vorn::ReturnCode setPin(std::int32_t, std::int32_t, std::int32_t, const std::uint8_t*) override { return 0; }
    vorn::ReturnCode setPinStreaming(std::int32_t, std::int32_t, bool) override { return 0; }
    vorn::ReturnCode setLatency(std::int32_t) override { return 0; }
    vorn::ReturnCode sleep() override { return 0; }
    std::int32_t getBlockSize() override { return blockSize_; }
    float getSampleRate() override { return sampleRate_; }
    std::int32_t getHandle() override { return 0; }

private:
    vorn::api::IProcessor* processor_ = nullptr;
    float sampleRate_;
    int32_t blockSize_;
    std::vector<QueuedEvent> queued_;
    std::vector<vorn::api::Event> chain_;
    bool watched_ = false;
};

/// Upward zero crossings per second over the samples, from the first crossing to the last.
double frequency(const std::vector<float>& samples, float sampleRate);
/// Root mean square of the samples from `first` on.
double rms(const std::vector<float>& samples, size_t first = 0);
/// The number of threads of this process.
int threadCount();

} // namespace vorn_host
