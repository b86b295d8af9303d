// fuzz-links: vorn_runtime_core
// What an exported plug-in reads from its bundle, damaged: the first byte picks the
// descriptor, the scrambled engine patch or the parameters document; the rest is
// the document. A descriptor that reads is then driven with events made from its
// own bytes, so every pin id, size and time a host could send meets the processor.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <tinyxml.h>

#include "export/runtime/PluginBundle.h"
#include "export/runtime/VornPluginProcessor.h"
#include "foundation/conversion.h"
#include "fuzz/FuzzStartup.h"

namespace
{
// A host that answers a small rate and block, so a run stays short.
struct Host final : vorn::api::IProcessorHost
{
    vorn::ReturnCode queryInterface(const vorn::api::Guid* iid, void** out) override
    {
        *out = *iid == vorn::api::IProcessorHost::guid ? static_cast<vorn::api::IProcessorHost*>(this) : nullptr;
        return *out ? 0 : -2;
    }
    std::int32_t addRef() override { return 1; }
    std::int32_t release() override { return 1; }
    vorn::ReturnCode setPin(std::int32_t, std::int32_t, std::int32_t, const std::uint8_t*) override { return 0; }
    vorn::ReturnCode setPinStreaming(std::int32_t, std::int32_t, bool) override { return 0; }
    vorn::ReturnCode setLatency(std::int32_t) override { return 0; }
    vorn::ReturnCode sleep() override { return 0; }
    std::int32_t getBlockSize() override { return 16; }
    float getSampleRate() override { return 8000.0f; }
    std::int32_t getHandle() override { return 0; }
};

void drive(const vorn_runtime::PluginDescriptor& descriptor, const uint8_t* bytes, size_t size)
{
    auto bundle = std::make_shared<vorn_runtime::PluginBundle>();
    bundle->descriptor = descriptor;
    bundle->dspPatch = "<Document><DSP><Module Type=\"Container\" Id=\"1\"/></DSP></Document>";
    auto* processor = new vorn_runtime::VornPluginProcessor(bundle);
    Host host;
    if (processor->open(&host) == 0)
    {
        std::vector<float> buffer(16);
        for (size_t pin = 0; pin < descriptor.pins.size(); ++pin)
            processor->setBuffer(static_cast<int32_t>(pin), buffer.data());
        // Each event: time, type, pin, size, then up to eight data bytes.
        std::vector<vorn::api::Event> events;
        for (size_t at = 0; at + 4 <= size && events.size() < 64; at += 12)
        {
            vorn::api::Event event{};
            event.timeDelta = static_cast<int8_t>(bytes[at]);
            event.eventType = bytes[at + 1] % 6;
            event.pinIndex = static_cast<int8_t>(bytes[at + 2]);
            event.size = bytes[at + 3] % 9;
            std::memcpy(event.data.inlineBytes, bytes + at + 4, std::min<size_t>(8, size - (at + 4)));
            events.push_back(event);
        }
        for (size_t i = 0; i + 1 < events.size(); ++i)
            events[i].next = &events[i + 1];
        processor->process(16, events.empty() ? nullptr : events.data());
    }
    processor->release();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startAsThePrograms();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string error;
    switch (data[0] % 3)
    {
    case 0:
    {
        const vorn_runtime::PluginDescriptor descriptor = vorn_runtime::readDescriptor(text, error);
        if (error.empty())
            drive(descriptor, data + 1, size - 1);
        break;
    }
    case 1:
    {
        TiXmlDocument document;
        (void)vorn_runtime::readDspPatch(text, document, error);
        break;
    }
    default:
        (void)vorn_runtime::checkParametersDocument(text, error);
        break;
    }
    return 0;
}
