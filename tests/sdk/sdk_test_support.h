#pragma once
// Driving an older-SDK module the way the engine's wrapper does: through the
// IMpPlugin2 face, with a host of our own that notes every call it gets
// (FakeHost, fake_host.h).

#include "foundation/vorn_ids.h"
#include "sdk/fake_host.h"
#include "sdk/mp_sdk_audio.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace sdk_test {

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
