// The MIDI ring between a writer thread and a reader thread, and the I/O
// manager's MIDI input while rebuilds replace the MIDI-In module.

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/AudioDriverClient.h"
#include "engine/IO_None.h"
#include "engine/ISpecialIoModuleMidi.h"
#include "engine/MidiBuffer3.h"
#include "engine/UIoManager.h"

namespace
{
// Record n: time n, (n % 23) bytes, each byte (n + i) & 0xFF.
int32_t sizeOf(int64_t n)
{
    return static_cast<int32_t>(n % 23);
}
} // namespace

TEST(MidiRingThreads, EveryRecordArrivesWholeAndInOrder)
{
    constexpr int64_t total = 200000;
    MidiBuffer3 ring;
    std::thread writer([&] {
        std::vector<unsigned char> bytes(32);
        for (int64_t n = 0; n < total; ++n)
        {
            for (int32_t i = 0; i < sizeOf(n); ++i)
                bytes[static_cast<size_t>(i)] = static_cast<unsigned char>((n + i) & 0xFF);
            while (!ring.Add(n, bytes.data(), sizeOf(n)))
                std::this_thread::yield(); // full: the reader makes room
        }
    });

    int64_t expected = 0;
    bool intact = true;
    while (expected < total)
    {
        MidiBuffer3::Record record;
        if (!ring.Peek(record))
        {
            std::this_thread::yield();
            continue;
        }
        intact = intact && record.time == expected && record.size == sizeOf(expected);
        for (int32_t i = 0; intact && i < record.size; ++i)
            intact = record.bytes[i] == static_cast<unsigned char>((expected + i) & 0xFF);
        ring.Pop();
        ++expected;
    }
    writer.join();
    EXPECT_TRUE(intact);
    EXPECT_EQ(ring.readIndex(), ring.writeIndex());
}

namespace
{
struct MidiInModule : ISpecialIoModuleMidiIn
{
    MidiBuffer3* midiInputBuffer() noexcept override { return &ring; }
    MidiBuffer3 ring;
};

struct IdleClient : AudioDriverClient
{
    void process(int, const float**, float**, int, int) noexcept override {}
    bool isProcessingComplete() override { return true; }
    void DoAsyncRestart() override {}
    void DoImmediateRestart() override {}
};
} // namespace

TEST(MidiRingThreads, ARebuildNeverLeavesMidiInputWritingIntoAFreedModule)
{
    IO_None driver;
    driver.setSampleRate(48000);
    IdleClient client;
    UIoManager manager;
    ASSERT_TRUE(manager.Initialise(&client, &driver, L"<none>", false, false));

    std::atomic<bool> stop{false};
    std::thread midiInput([&] {
        unsigned char note[3] = {0x90, 60, 100};
        long time = 0;
        while (!stop.load())
            manager.OnMidiData(time++ % 1000, 3, note);
    });

    // The audio thread's side of many rebuilds: the old module goes away right after OnRebuildDsp.
    for (int rebuild = 0; rebuild < 2000; ++rebuild)
    {
        auto module = std::make_unique<MidiInModule>();
        manager.RegisterIoModule(module.get());
        std::this_thread::yield();
        manager.OnRebuildDsp();
        module.reset();
    }
    stop.store(true);
    midiInput.join();
    EXPECT_EQ(manager.midiInModule(), nullptr);
}
