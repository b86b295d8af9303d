/*
 * Loads an exported bundle's shared library, takes a processor from its factory, drives it in
 * blocks and measures what came out. A Library has to outlive the Instances made from it, because
 * their processor's code lives in the loaded file. Callers check created(), then call open, then
 * run; open and run use the processor without testing for null. Events queued by setFloat and
 * sendMidi wait for the next run, whose first block takes them all, and run appends the samples to
 * outputs for frequency and rms to read.
 */
#include "export/runtime/vorn_host.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/AudioCallbackScope.h"

namespace vorn_host
{

Library::Library(const std::filesystem::path& bundle)
{
    // The program file bears the bundle folder's own name, extension included, so a renamed copy
    // needs its inner file renamed as well.
    const std::filesystem::path file = bundle / "Contents" / "x86_64-linux" / bundle.filename();
    // RTLD_NOW makes an unresolved function fail here instead of in the middle of a process call;
    // RTLD_LOCAL keeps one bundle's symbols from serving libraries loaded later.
    handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_)
        error_ = dlerror();
}

Library::~Library()
{
    unload();
}

vorn::api::IPluginFactory* Library::factory()
{
    auto entry = handle_ ? reinterpret_cast<MP_GetFactoryFunc>(dlsym(handle_, "MP_GetFactory")) : nullptr;
    if (!entry)
        return nullptr;
    void* object = nullptr;
    entry(&object);
    auto* unknown = static_cast<vorn::api::IUnknown*>(object);
    if (!unknown)
        return nullptr;
    void* face = nullptr;
    unknown->queryInterface(&vorn::api::IPluginFactory::guid, &face);
    // The entry point's reference is given back once the wanted interface has been asked for.
    unknown->release();
    auto* factory = static_cast<vorn::api::IPluginFactory*>(face);
    if (factory)
        factory->release();
    return factory;
}

bool Library::unload()
{
    // Nothing loaded counts as success, so the destructor can follow an explicit unload.
    if (!handle_)
        return true;
    const bool closed = dlclose(handle_) == 0;
    handle_ = nullptr;
    return closed;
}

Instance::Instance(vorn::api::IPluginFactory* factory, const char* id, float sampleRate, int32_t blockSize)
    : sampleRate_(sampleRate), blockSize_(blockSize)
{
    void* object = nullptr;
    if (!factory || factory->createInstance(id, 0, &object) != 0 || !object)
        return;
    auto* unknown = static_cast<vorn::api::IUnknown*>(object);
    void* face = nullptr;
    unknown->queryInterface(&vorn::api::IProcessor::guid, &face);
    // The reference from createInstance goes; the one from queryInterface stays in processor_
    // until the destructor.
    unknown->release();
    processor_ = static_cast<vorn::api::IProcessor*>(face);
}

Instance::~Instance()
{
    if (processor_)
        processor_->release();
}

int32_t Instance::open()
{
    return processor_->open(this);
}

vorn::ReturnCode Instance::queryInterface(const vorn::api::Guid* iid, void** returnInterface)
{
    *returnInterface = nullptr;
    if (*iid == vorn::api::IProcessorHost::guid || *iid == vorn::api::IUnknown::guid)
    {
        *returnInterface = static_cast<vorn::api::IProcessorHost*>(this);
        return 0;
    }
    // Any other interface gets null and -2. Nothing is counted for the host object: its owner
    // alone decides how long it lives.
    return -2;
}

void Instance::setFloat(int32_t pin, int32_t time, float value)
{
    QueuedEvent event{time, vorn::api::EventType::PinValue, pin, std::vector<uint8_t>(sizeof value)};
    std::memcpy(event.data.data(), &value, sizeof value);
    queued_.push_back(std::move(event));
}

void Instance::sendMidi(int32_t pin, int32_t time, std::vector<uint8_t> bytes)
{
    queued_.push_back({time, vorn::api::EventType::Midi, pin, std::move(bytes)});
}

void Instance::run(int64_t frames, const std::vector<int32_t>& outputPins, const std::vector<int32_t>& inputPins,
                   bool keep)
{
    // Samples of earlier runs stay, so successive runs join up if they name the same pins in the
    // same order.
    outputs.resize(outputPins.size());
    // Output buffers come first, then the inputs, which start as silence. They live for this run
    // only, so each run sets them again.
    std::vector<std::vector<float>> buffers(outputPins.size() + inputPins.size(),
                                            std::vector<float>(static_cast<size_t>(blockSize_)));
    for (size_t i = 0; i < outputPins.size(); ++i)
        processor_->setBuffer(outputPins[i], buffers[i].data());
    for (size_t i = 0; i < inputPins.size(); ++i)
        processor_->setBuffer(inputPins[i], buffers[outputPins.size() + i].data());

    while (frames > 0)
    {
        // The last block may be short: 44100 frames in blocks of 64 are 689 full blocks and one of
        // 4.
        const auto count = static_cast<int32_t>(std::min<int64_t>(frames, blockSize_));
        chain_.clear();
        // Stable, so events at the same offset keep the order in which they were queued.
        std::stable_sort(queued_.begin(), queued_.end(),
                         [](const QueuedEvent& a, const QueuedEvent& b) { return a.time < b.time; });
        for (const QueuedEvent& queued : queued_)
        {
            vorn::api::Event event{};
            event.timeDelta = queued.time;
            event.eventType = queued.type;
            event.pinIndex = queued.pin;
            event.size = static_cast<int32_t>(queued.data.size());
            // An 8-byte MIDI packet still fits inline. Longer data is only pointed at, so queued_
            // must stay untouched until process returns.
            if (event.size <= 8)
                std::memcpy(event.data.inlineBytes, queued.data.data(), queued.data.size());
            else
                event.data.pointer = const_cast<uint8_t*>(queued.data.data());
            chain_.push_back(event);
        }
        // Linked only when the chain is complete, since push_back may move the elements.
        for (size_t i = 0; i + 1 < chain_.size(); ++i)
            chain_[i].next = &chain_[i + 1];
        if (watched_)
        {
            // The scope covers process alone, leaving the host's own vector growth outside it.
            const audio_callback::Scope audioCall;
            processor_->process(count, chain_.empty() ? nullptr : chain_.data());
        }
        else
        {
            processor_->process(count, chain_.empty() ? nullptr : chain_.data());
        }
        queued_.clear();
        for (size_t i = 0; keep && i < outputPins.size(); ++i)
            outputs[i].insert(outputs[i].end(), buffers[i].begin(), buffers[i].begin() + count);
        frames -= count;
    }
}

double frequency(const std::vector<float>& samples, float sampleRate)
{
    int64_t first = -1;
    int64_t last = -1;
    int crossings = 0;
    for (size_t i = 1; i < samples.size(); ++i)
    {
        // Testing below zero, then at or above it, counts a sample of exactly 0 once.
        if (samples[i - 1] < 0.0f && samples[i] >= 0.0f)
        {
            if (first < 0)
                first = static_cast<int64_t>(i);
            else
                ++crossings;
            last = static_cast<int64_t>(i);
        }
    }
    if (crossings == 0)
        return 0.0;
    // Crossings at 100, 200 and 300 make two periods over 200 samples: 2 * 48000 / 200 = 480 Hz.
    return crossings * static_cast<double>(sampleRate) / static_cast<double>(last - first);
}

double rms(const std::vector<float>& samples, size_t first)
{
    double sum = 0.0;
    for (size_t i = first; i < samples.size(); ++i)
        sum += static_cast<double>(samples[i]) * samples[i];
    return samples.size() > first ? std::sqrt(sum / static_cast<double>(samples.size() - first)) : 0.0;
}

int threadCount()
{
    int count = 0;
    // Linux keeps one directory here per thread.
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
    {
        (void)entry;
        ++count;
    }
    return count;
}

} // namespace vorn_host
