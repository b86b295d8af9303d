// What the sound-card and MIDI drivers share: the held MIDI output, the send
// time, the input selection, per-channel chunk copies and the run-end wait.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/AudioDriverClient.h"
#include "engine/DeviceCycle.h"
#include "engine/MidiDriverTiming.h"
#include "engine/PendingMidiStore.h"

namespace
{
// Copies the held messages out in the order the store visits them, with their times if a vector is
// given. The bytes are copied because the callback only receives a pointer and a length.
std::vector<std::vector<unsigned char>> contents(const PendingMidiStore& store, std::vector<int>* times = nullptr)
{
    std::vector<std::vector<unsigned char>> messages;
    store.forEach([&](int timeMs, const unsigned char* bytes, int length) {
        messages.emplace_back(bytes, bytes + length);
        if (times)
            times->push_back(timeMs);
    });
    return messages;
}

TEST(PendingMidiStore, KeepsCopiesInOrderUntilCleared)
{
    PendingMidiStore store;
    store.reserve();
    unsigned char message[] = {0x90, 60, 100};
    EXPECT_TRUE(store.add(5, message, 3));
    message[1] = 62; // the store keeps its own copy
    // Only the first two of the three bytes are taken, and a negative time is held as it is.
    EXPECT_TRUE(store.add(-3, message, 2));
    std::vector<int> times;
    EXPECT_EQ(contents(store, &times), (std::vector<std::vector<unsigned char>>{{0x90, 60, 100}, {0x90, 62}}));
    EXPECT_EQ(times, (std::vector<int>{5, -3}));
    store.clear();
    EXPECT_TRUE(store.empty());
    EXPECT_EQ(store.dropped(), 0);
}

// Each message has 5 bytes. Under the byte limit of 12 two messages take 10 and a third would need
// 15, so it is dropped whole rather than cut.
TEST(PendingMidiStore, DropsAndCountsWhatDoesNotFit)
{
    const unsigned char message[] = {0xF0, 1, 2, 3, 0xF7};
    struct Case
    {
        const char* name;
        size_t messages, bytes;
        int adds;
        size_t kept;
    };
    const Case cases[] = {
        {"message limit", 2, 1024, 3, 2},
        {"byte limit", 16, 12, 3, 2},
        {"released", 0, 0, 2, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PendingMidiStore store;
        // The store first gets ample room, so the cases show that a later reserve can lower the
        // limits and that release leaves no room.
        store.reserve(8, 64);
        if (c.messages == 0)
            store.release();
        else
            store.reserve(c.messages, c.bytes);
        for (int i = 0; i < c.adds; ++i)
            store.add(i, message, 5);
        EXPECT_EQ(store.size(), c.kept);
        // Each refused message is counted once: three adds with two kept give 1, and two adds to a
        // released store give 2.
        EXPECT_EQ(store.dropped(), c.adds - static_cast<int>(c.kept));
        store.clear();
        // Clearing frees the room but does not bring back storage that was released, so the
        // released store still refuses.
        EXPECT_EQ(store.add(0, message, 5), c.messages > 0) << "room again after clear";
    }
    PendingMidiStore store;
    store.reserve();
    // An empty message and a null pointer are refused even though there is room.
    EXPECT_FALSE(store.add(0, message, 0));
    EXPECT_FALSE(store.add(0, nullptr, 3));
    EXPECT_TRUE(store.empty());
}

TEST(MidiDriverTiming, SendTimeIsNeverBeforeTheStart)
{
    EXPECT_EQ(midi_driver::sendTimeMs(20, 1234), 1254);
    // 20 - 50 = -30 would lie before the start, so the result is held at 0.
    EXPECT_EQ(midi_driver::sendTimeMs(20, -50), 0);
    EXPECT_EQ(midi_driver::sendTimeMs(0, -1), 0);
    // The sum would overflow a 32-bit integer, so it stops at the largest value instead of
    // wrapping to a negative time.
    EXPECT_EQ(midi_driver::sendTimeMs(INT32_MAX, 10), INT32_MAX);
}

TEST(MidiDriverTiming, InputsAreSelectedByWholeLines)
{
    struct Case
    {
        const char* selection;
        const char* id;
        bool selected;
    };
    // An empty selection accepts an input, but a lone newline is not empty and names none, so it
    // selects nothing. The 20:1 and 20:10 pairs rule out matching by prefix or substring in either
    // direction, and a trailing newline does no harm.
    const Case cases[] = {
        {"", "ALSA:MIDIIN:20:0", true},
        {"ALSA:MIDIIN:20:1", "ALSA:MIDIIN:20:1", true},
        {"ALSA:MIDIIN:20:1", "ALSA:MIDIIN:20:10", false},
        {"ALSA:MIDIIN:20:10", "ALSA:MIDIIN:20:1", false},
        {"ALSA:MIDIIN:14:0\nALSA:MIDIIN:20:1", "ALSA:MIDIIN:20:1", true},
        {"ALSA:MIDIIN:14:0\nALSA:MIDIIN:20:1\n", "ALSA:MIDIIN:14:0", true},
        {"\n", "ALSA:MIDIIN:14:0", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(midi_driver::inputSelected(c.selection, c.id), c.selected) << c.selection << " / " << c.id;
}

// The engine has two inputs and one output, the device three output channels with a null one in
// the middle, so both directions meet a channel without a partner.
TEST(DeviceCycle, PerChannelCopiesZeroWhatTheOtherSideLacksAndSkipNullChannels)
{
    std::vector<float> engineOut0(4, 0.5f), engineIn0(4, 9.0f), engineIn1(4, 9.0f);
    float* outputs[] = {engineOut0.data()};
    float* inputs[] = {engineIn0.data(), engineIn1.data()};
    const EngineChannels engine{inputs, 2, outputs, 1};

    std::vector<float> device0(8, 7.0f), device1(8, 7.0f);
    float* device[] = {device0.data(), nullptr, device1.data()};
    // Four frames go to the device from its frame 2 on. Channel 0 gets the engine's output, the
    // null channel is skipped, and channel 2 is zeroed for want of an engine output. The sevens
    // around the range must survive.
    device_cycle::copyToChannels(engine, device, 3, 2, 4);
    EXPECT_EQ(device0, (std::vector<float>{7, 7, 0.5f, 0.5f, 0.5f, 0.5f, 7, 7}));
    EXPECT_EQ(device1, (std::vector<float>{7, 7, 0, 0, 0, 0, 7, 7}));

    const std::vector<float> deviceSamples{1, 2, 3, 4, 5, 6};
    const float* deviceIn[] = {deviceSamples.data()};
    // Here the offset applies to the device side: its frames 2 to 5 land at the start of the
    // engine's buffer. The engine's second input has no device channel and is zeroed instead of
    // keeping old samples.
    device_cycle::copyFromChannels(engine, deviceIn, 1, 2, 4);
    EXPECT_EQ(engineIn0, (std::vector<float>{3, 4, 5, 6}));
    EXPECT_EQ(engineIn1, (std::vector<float>{0, 0, 0, 0}));
}

class EndingClient : public AudioDriverClient
{
public:
    void process(int, const float**, float**, int, int) noexcept override {}
    bool isProcessingComplete() override { return complete.load(); }
    void DoAsyncRestart() override {}
    void DoImmediateRestart() override {}
    // Atomic because the test thread sets it while the render thread is polling it through
    // isProcessingComplete.
    std::atomic<bool> complete{false};
};

class WaitingDriver : public IO_base
{
public:
    void MakeDriverList() override {}
    int getSampleRate() override { return 48000; }
    int getBufferSize() override { return 96; }
    int getLatency_ms() override { return 0; }
    // Rendering does nothing but wait, so the thread in the test ends exactly when the wait does.
    void Render() override { waitForRunEnd(); }
};

TEST(DeviceCycle, TheRunEndWaitEndsWhenTheRunCompletesOrTheStreamFails)
{
    for (const bool byError : {false, true})
    {
        SCOPED_TRACE(byError ? "stream failed" : "processing complete");
        WaitingDriver driver;
        EndingClient client;
        // The client must be set before the thread starts, since the wait asks it whether
        // processing is complete.
        driver.SetClient(&client);
        std::thread render([&] { driver.Render(); });
        // Gives the render thread time to enter the wait, so that the end normally arrives while
        // it is waiting and not before.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        if (byError)
            driver.on_error();
        else
            client.complete.store(true);
        render.join(); // a wait that missed the end would hang here
    }
}
} // namespace
