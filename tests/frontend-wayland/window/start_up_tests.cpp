/*
 * Exercises what the program does before its window shows: it picks a text format, makes the
 * window and turns the command line into a document path. No compositor is needed, because the
 * windows here sit on a Connection that was never connected. Font and window failures end in one
 * line on stderr, which the tests capture and compare word for word, so a changed message has to
 * be changed here too.
 */
#include "cpugfx/Factory.h"
#include "frontend-wayland/window/Connection.h"
#include "frontend-wayland/window/Main.h"
#include "frontend-wayland/window/WaylandToplevel.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vorn::wayland {
namespace {

TEST(WaylandStartUp, WithoutAUsableFontItWarnsAndGoesOnWithoutText)
{
    cpugfx::Factory bare; // no text engine
    testing::internal::CaptureStderr();
    EXPECT_TRUE(createDefaultTextFormat(bare).isNull());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Morvalent: no usable font; text will not draw.\n");

    Connection offline;
    WaylandToplevel window(offline);
    // Gives the window's factory its text engine. The same call that warned for the bare factory
    // then returns a format and prints nothing.
    wireTextStack(window);
    EXPECT_NE(window.factory.textEngine, nullptr);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(createDefaultTextFormat(window.factory).isNull()) << "Selawik, or Arial in its place";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(WaylandStartUp, AWindowThatCannotBeMadeIsReported)
{
    Connection offline; // no compositor to make a surface with
    WaylandToplevel window(offline);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(createProgramWindow(window));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Morvalent: could not create a window.\n");
    EXPECT_EQ(window.surface, nullptr);
    // The failed attempt leaves the window with a size of 1280 by 800 although it has no surface.
    EXPECT_EQ(window.width, 1280);
    EXPECT_EQ(window.height, 800);
}

TEST(WaylandStartUp, TheFirstArgumentOpensWhenSomethingIsThereElseANewDocument)
{
    namespace fs = std::filesystem;
    // The process id keeps test processes that run at the same time out of each other's folder.
    const fs::path folder = fs::temp_directory_path() / ("morvalent-argument-" + std::to_string(getpid()));
    fs::create_directories(folder / "locked");
    std::ofstream(folder / "s\u00f6ng.morvalent") << "<Document/>";
    std::ofstream(folder / "locked" / "hidden.morvalent") << "<Document/>";
    ::chmod((folder / "locked").c_str(), 0);
    // Mode 0 doesn't stop a privileged user such as root, so this probes whether the file is
    // really out of reach. The locked case below runs only if it is.
    const bool lockHolds = ::access((folder / "locked" / "hidden.morvalent").c_str(), F_OK) != 0;

    // The argument lists below hold bare pointers into these strings, so the strings must stay
    // alive and unchanged until the last call.
    const std::string song = (folder / "s\u00f6ng.morvalent").string();
    const std::string missing = (folder / "missing.morvalent").string();
    const std::string locked = (folder / "locked" / "hidden.morvalent").string();
    struct Case
    {
        const char* what;
        std::vector<const char*> argv;
        std::wstring expected;
    };
    // An argument that names something existing comes back as a wide path, and everything else as
    // an empty string. A missing first path isn't made up for by a good second one.
    const std::vector<Case> cases = {
        {"no argument", {"morvalent-wayland"}, L""},
        {"an existing file, its name decoded", {"morvalent-wayland", song.c_str()},
         folder.wstring() + L"/s\u00f6ng.morvalent"},
        {"an existing folder", {"morvalent-wayland", folder.c_str()}, folder.wstring()},
        {"a path that does not exist", {"morvalent-wayland", missing.c_str()}, L""},
        {"an empty argument", {"morvalent-wayland", ""}, L""},
        {"only the first argument counts", {"morvalent-wayland", missing.c_str(), song.c_str()}, L""},
    };
    // These lists have no closing null pointer as a real argv has, so documentArgument must go by
    // the count alone.
    for (const Case& c : cases)
        EXPECT_EQ(documentArgument(static_cast<int>(c.argv.size()), c.argv.data()), c.expected) << c.what;
    if (lockHolds) {
        const std::vector<const char*> argv = {"morvalent-wayland", locked.c_str()};
        EXPECT_EQ(documentArgument(2, argv.data()), L"") << "a path whose status can't be read";
    }
    ::chmod((folder / "locked").c_str(), 0700);
    // Deleting the tree means entering the locked folder, which is why its permissions are
    // restored first.
    fs::remove_all(folder);
}

} // namespace
} // namespace vorn::wayland
