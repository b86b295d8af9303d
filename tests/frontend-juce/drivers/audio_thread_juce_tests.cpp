// The audio-thread detector over a document of many module kinds played
// through the JUCE driver on ALSA's default device (the rig's sound server
// through pipewire-alsa): JUCE's device callback allocates, locks, opens,
// prints and sleeps nothing inside the engine call.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/rig_processes.h"
#include "support/runner_output.h"

namespace
{
TEST(AudioThreadJuce, ADocumentOfManyKindsPlaysThroughJuceWithoutWaiting)
{
    std::string why;
    if (!rig::daemonAvailable(why))
        GTEST_SKIP() << why << " (without it JUCE has no output device that opens)";
    const std::string command = std::string(MORVALENT_PATCH_RUNNER) + " " + MORVALENT_RUNNER_PATCHES +
                                "/many_modules.xml --driver juce --rate 48000 --seconds 2 --watch-audio-thread 2>&1";
    const rig::Output run = rig::runForOutput(command);
    ASSERT_EQ(run.status, 0) << run.text;
    EXPECT_NE(run.text.find("done -4 0\n"), std::string::npos) << run.text;
    EXPECT_NE(run.text.find("\naudio-thread clean\n"), std::string::npos) << run.text;
}
} // namespace
