// Every fuzz target starts with the module database the program has after start-up:
// the same kinds, and the same ones the engine can build; the kept seeds hold every kind.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/MorvalentApp.h"
#include "app/started_app.h"
#include "foundation/home_sandbox.h"
#include "fuzz/FuzzStartup.h"

namespace
{
using FuzzStartup = HomeSandbox;

// A file that cannot be opened reads as empty text, so a target that wrote no listing shows up
// below as a mismatch with the program's text.
std::string readText(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> fuzzTargets()
{
    std::vector<std::string> targets;
    std::ifstream list(MORVALENT_FUZZ_TARGET_LIST);
    // A list that cannot be opened gives no targets at all; the test refuses an empty result,
    // since its loop would otherwise check nothing and pass.
    for (std::string line; std::getline(list, line);)
        if (!line.empty())
            targets.push_back(line);
    return targets;
}
} // namespace

TEST_F(FuzzStartup, EveryFuzzTargetSeesTheProgramsModuleDatabase)
{
    QuietWindow window;
    auto app = std::make_unique<MorvalentApp>();
    startApplication(*app, window);
    const std::string program = fuzz::moduleDatabaseListing();
    // Were the program's own listing empty, targets that wrote nothing would match it.
    ASSERT_NE(program.find("MIDI In builds\n"), std::string::npos) << program;

    const std::vector<std::string> targets = fuzzTargets();
    ASSERT_FALSE(targets.empty());
    const std::filesystem::path listing = root / "listing.txt";
    setVariable("MORVALENT_FUZZ_MODULE_LISTING", listing.c_str());
    for (const std::string& target : targets)
    {
        SCOPED_TRACE(target);
        // Without this, a target that writes no listing would pass on the file left by the one
        // before it.
        std::filesystem::remove(listing);
        const std::string command = "'" + target + "' >/dev/null 2>&1";
        EXPECT_EQ(std::system(command.c_str()), 0);
        EXPECT_EQ(readText(listing), program);
    }
    setVariable("MORVALENT_FUZZ_MODULE_LISTING", nullptr);
    stopApplication(*app);
}

// A kind added to the program after the seeds were written is fuzzed only by chance:
// fuzz_make_seeds writes them again.
TEST_F(FuzzStartup, TheKeptSeedsHoldEveryModuleKindOfTheProgram)
{
    QuietWindow window;
    auto app = std::make_unique<MorvalentApp>();
    startApplication(*app, window);
    const std::filesystem::path corpus = MORVALENT_FUZZ_CORPUS;
    // The kinds are spread over several patch files, so the texts are joined and a kind needs to
    // be in just one of them.
    std::string patches;
    for (const auto& entry : std::filesystem::directory_iterator(corpus / "fuzz_dsp_patch"))
        patches += readText(entry.path());
    const std::string project = readText(corpus / "fuzz_project_file" / "every_module_kind.morvalent");
    for (const std::string& kind : fuzz::moduleKindIds())
    {
        // The seed writer leaves kinds that write files out of the DSP patches but not out of the
        // project, so those are looked for only there.
        if (!fuzz::kindWritesFiles(kind)) {
            // The closing quote is part of the search, so a kind whose name merely begins another
            // kind's name is not taken as found.
            EXPECT_NE(patches.find("Type=\"" + kind + "\""), std::string::npos) << kind << " in no DSP patch seed";
        }
        EXPECT_NE(project.find("type=\"" + kind + "\""), std::string::npos) << kind << " not in the project seed";
    }
    stopApplication(*app);
}
