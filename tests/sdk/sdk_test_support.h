#pragma once
// Driving an older-SDK module the way the engine's wrapper does: through the
// IMpPlugin2 face, with a host of our own that notes every call it gets.

#include "foundation/vorn_ids.h"
#include "foundation/vorn_module_api.h"
#include "sdk/mp_sdk_audio.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace sdk_test {

/// A value the module sent with setPin.
struct SentValue {
    int time;
    int pin;
    std::vector<std::uint8_t> bytes;
};

/// The host object of one module: offers IMpHost, IVornHost and (unless
/// switched off) IEmbeddedFileSupport, and notes what the module asks of it.
class FakeHost final : public vorn::IMpHost, public vorn::IVornHost, public vorn::IEmbeddedFileSupport {
public:
    int blockSize = 96;
    float sampleRate = 48000.0f;
    bool offerFileSupport = true;
    bool record = true;             ///< false: count only, allocate nothing
    std::vector<std::string> log;   ///< every call, in order (also what the test module notes)
    std::vector<SentValue> values;  ///< every setPin
    int sleeps = 0;
    int references = 0;             ///< addRef minus release, across all faces
    std::string resolvedUtf8Prefix = "/bundle/";
    std::wstring resolvedWidePrefix = L"/wide/";
    std::string lastOpenedUri;
    vorn::IMpUnknown* fileToOpen = nullptr;  ///< what openUri hands out

    vorn::IMpUnknown* face() { return static_cast<vorn::IVornHost*>(this); }

    /// The log so far, emptied.
    std::vector<std::string> take() {
        std::vector<std::string> taken;
        taken.swap(log);
        return taken;
    }
    void note(std::string line) { log.push_back(std::move(line)); }

    vorn::ReturnCode queryInterface(const vorn::MpGuid& iid, void** out) override {
        *out = nullptr;
        if (iid == vorn::MP_IID_HOST || iid == vorn::api::IUnknown::guid)
            *out = static_cast<vorn::IMpHost*>(this);
        else if (iid == vorn::MP_IID_PROCESSOR_HOST)
            *out = static_cast<vorn::IVornHost*>(this);
        else if (iid == vorn::MP_IID_HOST_EMBEDDED_FILE_SUPPORT && offerFileSupport)
            *out = static_cast<vorn::IEmbeddedFileSupport*>(this);
        else
            return vorn::ReturnCodes::NoSupport;
        addRef();
        return vorn::ReturnCodes::Ok;
    }
    std::int32_t addRef() override {
        ++references;
        return 1;
    }
    std::int32_t release() override {
        --references;
        return 1;
    }

    // Shared by IMpHost and IVornHost.
    vorn::ReturnCode setPin(std::int32_t time, std::int32_t pinId, std::int32_t size, const void* data) override {
        if (record) {
            const auto* bytes = static_cast<const std::uint8_t*>(data);
            values.push_back({time, pinId, std::vector<std::uint8_t>(bytes, bytes + (size > 0 ? size : 0))});
        }
        if (record)
            note("setPin " + std::to_string(pinId) + " @" + std::to_string(time) + " size " + std::to_string(size));
        return 0;
    }
    vorn::ReturnCode setPinStreaming(std::int32_t time, std::int32_t pinId, std::int32_t streaming) override {
        if (record)
            note("streaming " + std::to_string(pinId) + " @" + std::to_string(time) + (streaming ? " on" : " off"));
        return 0;
    }
    vorn::ReturnCode setPinStreaming(std::int32_t time, std::int32_t pinId, bool streaming) override {
        return setPinStreaming(time, pinId, std::int32_t{streaming ? 1 : 0});
    }
    vorn::ReturnCode sleep() override {
        ++sleeps;
        if (record)
            note("sleep");
        return 0;
    }
    vorn::ReturnCode sendMessageToGui(std::int32_t, std::int32_t, const void*) override { return 0; }
    vorn::ReturnCode getBlockSize(std::int32_t& out) override {
        out = blockSize;
        return 0;
    }
    vorn::ReturnCode getSampleRate(float& out) override {
        out = sampleRate;
        return 0;
    }
    vorn::ReturnCode getHandle(std::int32_t& out) override {
        out = 7;
        return 0;
    }
    vorn::ReturnCode getHostId(std::int32_t, wchar_t*) override { return 0; }
    vorn::ReturnCode getHostVersion(std::int32_t& out) override {
        out = 160000;
        return 0;
    }
    vorn::ReturnCode reserved(std::int32_t, wchar_t*) override { return 0; }
    vorn::ReturnCode createPinIterator(vorn::IMpPinIterator** out) override {
        *out = nullptr;
        return vorn::ReturnCodes::Fail;
    }
    vorn::ReturnCode isCloned(std::int32_t* out) override {
        *out = 0;
        return 0;
    }
    vorn::ReturnCode createCloneIterator(void** out) override {
        *out = nullptr;
        return vorn::ReturnCodes::Fail;
    }
    vorn::ReturnCode allocateSharedMemory(const wchar_t*, void** out, float, std::int32_t, std::int32_t& mustInit) override {
        *out = nullptr;
        mustInit = 0;
        return vorn::ReturnCodes::Fail;
    }
    vorn::ReturnCode resolveFilename(const wchar_t* name, std::int32_t bufferLength, wchar_t* buffer) override {
        const std::wstring path = resolvedWidePrefix + name;
        const std::size_t count = std::min<std::size_t>(path.size(), static_cast<std::size_t>(bufferLength - 1));
        std::wmemcpy(buffer, path.data(), count);
        buffer[count] = L'\0';
        return 0;
    }
    vorn::ReturnCode openProtectedFile(const wchar_t*, vorn::IProtectedFile** out) override {
        *out = nullptr;
        return vorn::ReturnCodes::Fail;
    }

    // IVornHost
    vorn::ReturnCode setLatency(std::int32_t) override { return 0; }
    std::int32_t getBlockSize() override { return blockSize; }
    float getSampleRate() override { return sampleRate; }
    std::int32_t getHandle() override { return 7; }

    // IEmbeddedFileSupport
    vorn::ReturnCode resolveFilename(const char* name, vorn::IString* path) override {
        const std::string full = resolvedUtf8Prefix + name;
        return path->setData(full.data(), static_cast<std::int32_t>(full.size()));
    }
    vorn::ReturnCode openUri(const char* path, vorn::IMpUnknown** out) override {
        lastOpenedUri = path;
        *out = fileToOpen;
        if (fileToOpen == nullptr)
            return vorn::ReturnCodes::Fail;
        fileToOpen->addRef();
        return 0;
    }
};

/// A chain of events, linked in the order they are added.
class Events {
public:
    Events& value(int time, int pin, const void* data, int size) {
        vorn::MpEvent& event = add(time, vorn::MpEventType::PinValue, pin, size);
        if (size > 8) {
            auto& block = blocks_.emplace_back(static_cast<const std::uint8_t*>(data),
                                               static_cast<const std::uint8_t*>(data) + size);
            event.extraData = block.data();
        } else if (size > 0) {
            std::memcpy(&event.parm3, data, static_cast<std::size_t>(size));
        }
        return *this;
    }
    template <class T>
    Events& valueOf(int time, int pin, const T& v) {
        return value(time, pin, &v, static_cast<int>(sizeof v));
    }
    Events& streaming(int time, int pin, bool on) {
        add(time, on ? vorn::MpEventType::PinStreamingStart : vorn::MpEventType::PinStreamingStop, pin, 0);
        return *this;
    }
    Events& midi(int time, int pin, std::vector<std::uint8_t> bytes) {
        vorn::MpEvent& event = add(time, vorn::MpEventType::Midi, pin, static_cast<int>(bytes.size()));
        if (bytes.size() > 8)
            event.extraData = blocks_.emplace_back(std::move(bytes)).data();
        else
            std::memcpy(&event.parm3, bytes.data(), bytes.size());
        return *this;
    }
    Events& graphStart(int time = 0) {
        add(time, vorn::MpEventType::GraphStart, -1, 0);
        return *this;
    }
    Events& ofType(int time, int type, int pin) {
        add(time, type, pin, 0);
        return *this;
    }

    /// The first record, or null when there are none.
    const vorn::MpEvent* chain() {
        for (std::size_t i = 0; i < records_.size(); ++i)
            records_[i].next = i + 1 < records_.size() ? &records_[i + 1] : nullptr;
        return records_.empty() ? nullptr : &records_.front();
    }

private:
    vorn::MpEvent& add(int time, int type, int pin, int size) {
        vorn::MpEvent& event = records_.emplace_back();
        event = vorn::MpEvent{time, type, pin, size, 0, 0, nullptr, nullptr};
        return event;
    }

    std::deque<vorn::MpEvent> records_;
    std::deque<std::vector<std::uint8_t>> blocks_;
};

/// One module of class Module, created and driven as the engine's wrapper does:
/// created with one reference, asked for IMpPlugin2, given the host's
/// IVornHost face; released at the end.
template <class Module>
class Driven {
public:
    Driven() {
        module = new Module;
        void* face = nullptr;
        EXPECT_EQ(static_cast<vorn::IMpPlugin*>(module)->queryInterface(vorn::MP_IID_PLUGIN2, &face), 0);
        plugin = static_cast<vorn::IMpPlugin2*>(face);
        static_cast<vorn::IMpPlugin*>(module)->release();  // the face's reference remains
        module->log = &host.log;
        EXPECT_EQ(plugin->setHost(host.face()), 0);
    }
    ~Driven() {
        if (plugin != nullptr)
            plugin->release();
    }
    Driven(const Driven&) = delete;
    Driven& operator=(const Driven&) = delete;

    /// open, then a buffer for every audio pin id listed.
    void open(std::initializer_list<int> audioPins = {}) {
        EXPECT_EQ(plugin->open(), 0);
        for (int pinId : audioPins) {
            buffers.emplace_back(static_cast<std::size_t>(host.blockSize), 0.0f);
            EXPECT_EQ(plugin->setBuffer(pinId, buffers.back().data()), 0);
        }
    }
    /// One process call of a whole block.
    void block(Events& events) { plugin->process(host.blockSize, events.chain()); }
    void block() { plugin->process(host.blockSize, nullptr); }

    FakeHost host;
    Module* module = nullptr;
    vorn::IMpPlugin2* plugin = nullptr;
    std::deque<std::vector<float>> buffers;
};

}  // namespace sdk_test
