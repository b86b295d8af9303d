/*
 * Stands in for the MIDI hardware behind MidiPorts, so a test can run the driver with no device
 * present. The test fills a MidiWorld with devices and hands a FakeMidiPorts on it to the driver.
 * Each port the driver opens holds a reference to that same world and writes its calls there,
 * where the test reads them back. The world must therefore outlive the driver and its ports, whose
 * destructors still write to the log.
 */
#pragma once
// MIDI devices in memory for the JUCE MIDI driver: which open, what each call
// did (in one log, in order), and every message an output sent, with when.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "frontend-juce/drivers/MidiPorts.h"

namespace juce_driver_test
{
struct MidiWorld
{
    struct Device
    {
        juce::String name;
        juce::String identifier;
        // False makes the device appear in the list but fail to open, as when another program
        // holds it.
        bool opens = true;
    };
    struct Sent
    {
        double atMs; ///< JUCE's millisecond counter when it was sent
        std::vector<unsigned char> bytes;
    };

    /// What the outputs sent so far. // [any thread]
    std::vector<Sent> sentSoFar()
    {
        std::lock_guard<std::mutex> guard(sentLock);
        return sent;
    }

    std::vector<Device> inputs;
    std::vector<Device> outputs;
    // Not guarded by sentLock, so opening, starting, stopping and deleting ports must happen on
    // the thread that reads it.
    std::vector<std::string> log;
    std::mutex sentLock;
    std::vector<Sent> sent; ///< under sentLock: the driver's sender thread adds to it; reserve before playing
    // Counts every send, including those that find no room in sent.
    std::atomic<long> sentMessages{0};
    // The callback from the latest openInput, set even if that open failed; tests deliver input
    // through it.
    juce::MidiInputCallback* callback = nullptr;
};

class FakeInput final : public MidiInputPort
{
public:
    FakeInput(MidiWorld& world, juce::String identifier) : world_(world), identifier_(std::move(identifier)) {}
    ~FakeInput() override { world_.log.push_back("delete in " + identifier_.toStdString()); }
    void start() override { world_.log.push_back("start in " + identifier_.toStdString()); }
    void stop() override { world_.log.push_back("stop in " + identifier_.toStdString()); }

private:
    MidiWorld& world_;
    juce::String identifier_;
};

class FakeOutput final : public MidiOutputPort
{
public:
    FakeOutput(MidiWorld& world, juce::String identifier) : world_(world), identifier_(std::move(identifier)) {}
    ~FakeOutput() override { world_.log.push_back("delete out " + identifier_.toStdString()); }
    void sendMessageNow(const unsigned char* bytes, int length) override
    {
        world_.sentMessages.fetch_add(1);
        std::lock_guard<std::mutex> guard(world_.sentLock);
        // Staying below the capacity means push_back never reallocates sent. With nothing
        // reserved, 0 >= 0 holds and no message is stored.
        if (world_.sent.size() >= world_.sent.capacity())
            return; // kept only as far as reserved: the allocation tests reserve nothing
        world_.sent.push_back({juce::Time::getMillisecondCounterHiRes(), std::vector<unsigned char>(bytes, bytes + length)});
    }

private:
    MidiWorld& world_;
    juce::String identifier_;
};

class FakeMidiPorts final : public MidiPorts
{
public:
    explicit FakeMidiPorts(MidiWorld& world) : world_(world) {}

    juce::Array<juce::MidiDeviceInfo> inputs() override { return infos(world_.inputs); }
    juce::Array<juce::MidiDeviceInfo> outputs() override { return infos(world_.outputs); }
    std::unique_ptr<MidiInputPort> openInput(const juce::String& identifier, juce::MidiInputCallback* callback) override
    {
        // Logged before the outcome is known, so failed attempts show up too.
        world_.log.push_back("open in " + identifier.toStdString());
        world_.callback = callback;
        return opens(world_.inputs, identifier) ? std::make_unique<FakeInput>(world_, identifier) : nullptr;
    }
    std::unique_ptr<MidiOutputPort> openOutput(const juce::String& identifier) override
    {
        world_.log.push_back("open out " + identifier.toStdString());
        return opens(world_.outputs, identifier) ? std::make_unique<FakeOutput>(world_, identifier) : nullptr;
    }

private:
    static juce::Array<juce::MidiDeviceInfo> infos(const std::vector<MidiWorld::Device>& devices)
    {
        juce::Array<juce::MidiDeviceInfo> list;
        for (const auto& device : devices)
            list.add(juce::MidiDeviceInfo(device.name, device.identifier));
        return list;
    }
    // The first device with this exact identifier decides. An identifier not in the list fails
    // like a device that refuses, and both give the driver a null port.
    static bool opens(const std::vector<MidiWorld::Device>& devices, const juce::String& identifier)
    {
        for (const auto& device : devices)
            if (device.identifier == identifier)
                return device.opens;
        return false;
    }

    MidiWorld& world_;
};
} // namespace juce_driver_test
