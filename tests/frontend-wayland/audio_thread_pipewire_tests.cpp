// The audio-thread detector over a document of many module kinds played
// through the PipeWire driver on the rig's null sink: the server's data thread
// allocates, locks, opens, prints and sleeps nothing inside the engine call.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "pipewire_test_support.h"
#include "support/runner_output.h"

namespace
{
TEST(AudioThreadPipeWire, ADocumentOfManyKindsPlaysThroughTheServerWithoutWaiting)
{
    std::string why;
    if (!pipewire_test::daemonAvailable(why))
        GTEST_SKIP() << why;
    const std::string command = std::string(MORVALENT_PATCH_RUNNER) + " " + MORVALENT_RUNNER_PATCHES +
                                "/many_modules.xml --driver pipewire --rate 48000 --seconds 2 --watch-audio-thread"
                                " 2>&1";
    const rig::Output run = rig::runForOutput(command);
    ASSERT_EQ(run.status, 0) << run.text;
    EXPECT_NE(run.text.find("done -4 0\n"), std::string::npos) << run.text;
    EXPECT_NE(run.text.find("\naudio-thread clean\n"), std::string::npos) << run.text;
}
} // namespace
