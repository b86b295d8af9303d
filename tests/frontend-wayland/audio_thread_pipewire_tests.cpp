// The audio-thread detector over a document of many module kinds played
// through the PipeWire driver on the rig's null sink, with a Wave Player
// and a Wave Recorder on files of their own: the server's data thread
// allocates, locks, opens, prints and sleeps nothing inside the engine call.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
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
    const rig::FilesDocument files = rig::manyModulesWithFiles(MORVALENT_RUNNER_PATCHES);
    ASSERT_FALSE(files.folder.empty());
    const std::string command = std::string(MORVALENT_PATCH_RUNNER) + " " + files.document +
                                " --driver pipewire --rate 48000 --seconds 2 --watch-audio-thread 2>&1";
    const rig::Output run = rig::runForOutput(command);
    ASSERT_EQ(run.status, 0) << run.text;
    EXPECT_NE(run.text.find("done -4 0\n"), std::string::npos) << run.text;
    EXPECT_NE(run.text.find("\naudio-thread clean\n"), std::string::npos) << run.text;
    // The player's file opened and the recorder's file was written, both by the file worker.
    EXPECT_EQ(run.text.find("Can't open"), std::string::npos) << run.text;
    EXPECT_NE(run.text.find("Wave Recorder: Writing to file: " + files.recording), std::string::npos) << run.text;
    std::ifstream recording(files.recording, std::ios::binary);
    std::string head(4, '\0');
    recording.read(head.data(), 4);
    EXPECT_EQ(head, "RIFF");
    std::filesystem::remove_all(files.folder);
}
} // namespace
