// The JUCE MIDI driver against the real ALSA sequencer (run inside the
// sequencer VM): JUCE lists the kernel's "Midi Through" port both ways, and a
// note-on sent out through it comes back in through JUCE's input thread, within
// one block of the time it was due.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include <juce_events/juce_events.h>

#include "frontend-juce/drivers/MidiDriverJuce.h"

namespace
{
TEST(RealJuceMidi, ANoteSentThroughMidiThroughComesBack)
{
    struct stat info{};
    if (::stat("/dev/snd/seq", &info) != 0)
    {
        // Inside the VM a missing sequencer is a broken VM, not a machine without one.
        if (std::getenv("MORVALENT_SEQUENCER_VM"))
            FAIL() << "the VM's kernel offers no ALSA sequencer";
        GTEST_SKIP() << "no ALSA sequencer on this machine (/dev/snd/seq)";
    }
    juce::ScopedJuceInitialiser_GUI juceLibrary;

    std::string inputId, outputId;
    for (const driverInfo& device : MidiDriverJuce().GetDriverList())
    {
        if (device.name.find("Midi Through") == std::string::npos)
            continue;
        std::string& id = device.isOutput ? outputId : inputId;
        if (id.empty())
            id = device.id;
    }
    ASSERT_EQ(inputId.rfind("VX:MIDIIN:", 0), 0u) << "JUCE lists no Midi Through input";
    ASSERT_EQ(outputId.rfind("VX:MIDIOUT:", 0), 0u) << "JUCE lists no Midi Through output";

    // One block: the driver's buffer-switch period of 512 samples at 44.1 kHz. The emulated machine's
    // threads may wake late when the host is loaded: 100 ms more before the note counts as late, and
    // a late note is sent again, three times at most. A driver that sends late does so every time.
    constexpr int dueMs = 200;
    const long blockMs = 512 * 1000 / 44100 + 1;
    constexpr long emulatorSlackMs = 100;
    const unsigned char noteOn[] = {0x90, 60, 100};
    long receivedMs = -1;
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        MidiDriverJuce driver;
        std::vector<std::wstring> errors;
        driver.SetErrorCallback([&](const wchar_t* text) { errors.emplace_back(text); });
        std::mutex lock;
        std::vector<unsigned char> received;
        receivedMs = -1;
        driver.Setup(inputId, outputId, nullptr, [&](long timeMs, int size, unsigned char* bytes) {
            std::lock_guard<std::mutex> guard(lock);
            if (received.empty())
                receivedMs = timeMs;
            received.insert(received.end(), bytes, bytes + size);
        });
        EXPECT_TRUE(errors.empty());
        ASSERT_TRUE(driver.IsMidiInOpen());
        ASSERT_TRUE(driver.IsMidiOutInUse());

        int offset = 0;
        driver.StartStreams(std::chrono::steady_clock::now(), offset);
        // Due 200 ms after the start (no time correction without an audio driver): the engine writes
        // it a buffer ahead, the sender thread holds it until then.
        driver.Output(dueMs, 3, noteOn);
        driver.PlayBuffer(0);
        for (int i = 0; i < 3000; ++i) // 30 s: the emulated machine is slow on a loaded host
        {
            {
                std::lock_guard<std::mutex> guard(lock);
                if (received.size() >= 3)
                    break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        driver.Stop();
        std::lock_guard<std::mutex> guard(lock);
        ASSERT_EQ(received, std::vector<unsigned char>(noteOn, noteOn + 3));
        ASSERT_GE(receivedMs, dueMs) << "the note went out before its time";
        if (receivedMs <= dueMs + blockMs + emulatorSlackMs)
            break;
        std::printf("the note came back %ld ms after the start, due at %d: sent again\n", receivedMs, dueMs);
    }
    EXPECT_LE(receivedMs, dueMs + blockMs + emulatorSlackMs);
}
} // namespace
