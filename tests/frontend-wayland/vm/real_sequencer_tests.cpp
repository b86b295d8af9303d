// The ALSA MIDI driver against the real sequencer (run inside the sequencer VM):
// the kernel's "Midi Through" port is listed both ways, and a note-on sent out
// through it comes back in through the reader thread.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "frontend-wayland/MidiDriverAlsa.h"

namespace
{
TEST(RealSequencer, ANoteSentThroughMidiThroughComesBack)
{
    if (!openAlsaSequencer())
    {
        // Inside the VM a missing sequencer is a broken VM, not a machine without one.
        if (std::getenv("MORVALENT_SEQUENCER_VM"))
            FAIL() << "the VM's kernel offers no ALSA sequencer";
        GTEST_SKIP() << "no ALSA sequencer on this machine";
    }

    MidiDriverAlsa driver;
    bool inputListed = false, outputListed = false;
    for (const driverInfo& device : driver.GetDriverList())
    {
        if (device.name.rfind("Midi Through: ", 0) != 0)
            continue;
        inputListed |= device.id == "ALSA:MIDIIN:14:0" && !device.isOutput;
        outputListed |= device.id == "ALSA:MIDIOUT:14:0" && device.isOutput;
    }
    EXPECT_TRUE(inputListed);
    EXPECT_TRUE(outputListed);

    std::vector<std::wstring> errors;
    driver.SetErrorCallback([&](const wchar_t* text) { errors.emplace_back(text); });
    std::mutex lock;
    std::vector<unsigned char> received;
    driver.Setup("ALSA:MIDIIN:14:0", "ALSA:MIDIOUT:14:0", nullptr, [&](long, int size, unsigned char* bytes) {
        std::lock_guard<std::mutex> guard(lock);
        received.insert(received.end(), bytes, bytes + size);
    });
    EXPECT_TRUE(errors.empty());
    ASSERT_TRUE(driver.IsMidiInOpen());
    ASSERT_TRUE(driver.IsMidiOutInUse());

    testing::internal::CaptureStderr();
    int offset = 0;
    driver.StartStreams(std::chrono::steady_clock::now(), offset);
    const unsigned char noteOn[] = {0x90, 60, 100};
    driver.Output(0, 3, noteOn);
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
    const std::string lines = testing::internal::GetCapturedStderr();

    std::lock_guard<std::mutex> guard(lock);
    EXPECT_EQ(received, (std::vector<unsigned char>{0x90, 60, 100}));
    EXPECT_NE(lines.find("[midi] in #1: 3 bytes [90 3c 64] at "), std::string::npos) << lines;
}
} // namespace
