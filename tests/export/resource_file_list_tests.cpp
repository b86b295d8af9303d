/*
 * Checks how recorded resource URIs become the flat names and contents that an export takes along.
 * Each test fills an in-memory resource manager, passes URIs through run and compares the returned
 * map; the manager also counts openings, which shows what was read and how often.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "export/ExportAsPlugin.h"
#include "resources/ProtectedFile.h"
#include "resources/VornResourceManager.h"

namespace
{
// Serves files from memory so that any path, a drive letter too, can be a resource.
struct MemoryResources : VornResourceManager
{
    std::map<std::string, std::string> files;
    std::map<std::string, int> opened;

    std::int32_t OpenUri(const char* uri, vorn::IProtectedFile2** out) override
    {
        // Counted before the lookup, so failed attempts count as well.
        ++opened[uri];
        *out = nullptr;
        auto file = files.find(uri);
        if (file == files.end())
            return -1;
        *out = new ProtectedMemFile2(file->second);
        return 0;
    }
};

using Names = std::map<std::string, std::string>;

class ResourceFileList : public ::testing::Test
{
protected:
    Names run(const std::multimap<int32_t, std::string>& uris)
    {
        return ExportResourceFileList(uris, resources, L"/home/u/Morvalent Projects/skins");
    }
    MemoryResources resources;
};
} // namespace

TEST_F(ResourceFileList, FlatNamesCutTheSkinFoldersAndFlattenSeparators)
{
    resources.setProjectFile("/p/song.morvalent");
    resources.files = {{"/home/u/Morvalent Projects/skins/default/knob.png", "knob"},
                       {"/p/song.skin/knob.bmp", "bitmap"},
                       {"/p/song.skin/knob_mask.bmp", "mask"},
                       {"/usr/share/x/y.png", "y"},
                       {"C:\\a\\b.png", "b"}};
    // The skins folder is cut from the front, and the project's own skin folder is replaced by
    // PSS. Then each slash or backslash becomes two underscores and a colon one, so "C:" and the
    // backslash after it give "C___". knob_mask.bmp is not among the URIs: it comes along with
    // knob.bmp.
    const Names expected = {{"__default__knob.png", "knob"},
                            {"PSS__knob.bmp", "bitmap"},
                            {"PSS__knob_mask.bmp", "mask"},
                            {"__usr__share__x__y.png", "y"},
                            {"C___a__b.png", "b"}};
    EXPECT_EQ(run({{1, "/home/u/Morvalent Projects/skins/default/knob.png"},
                   {2, "/p/song.skin/knob.bmp"},
                   {3, "/usr/share/x/y.png"},
                   {3, "C:\\a\\b.png"}}),
              expected);
}

TEST_F(ResourceFileList, SoundFilesRepeatsAndMissingFiles)
{
    resources.files = {{"/r/a.WAV", "a"},       {"/r/b.flac", "b"},   {"/r/c.midi", "c"},  {"/r/d.sfz", "d"},
                       {"/r/e.mp3", "e"},       {"/r/f.ogg", "f"},    {"/r/g.mid", "g"},   {"/r/h.sf2", "h"},
                       {"/r/knob.png", "knob"}, {"/r:x.png", "first"}, {"/r_x.png", "second"},
                       {"/r/gone_mask.bmp", "mask only"}};
    // Sound and MIDI files are left out, even with an upper-case extension. /r:x.png and /r_x.png
    // flatten to the same name, and the one with the lower key keeps it. A missing gone.bmp does
    // not stop its mask from being taken.
    const Names expected = {{"__r__knob.png", "knob"}, {"__r_x.png", "first"}, {"__r__gone_mask.bmp", "mask only"}};
    EXPECT_EQ(run({{1, "/r/a.WAV"}, {1, "/r/b.flac"}, {1, "/r/c.midi"}, {1, "/r/d.sfz"}, {1, "/r/e.mp3"},
                   {1, "/r/f.ogg"}, {1, "/r/g.mid"}, {1, "/r/h.sf2"}, {2, "/r/knob.png"}, {3, "/r/knob.png"},
                   {4, "/r:x.png"}, {4, "/r/gone.bmp"}, {5, "/r_x.png"}}),
              expected);
    EXPECT_EQ(resources.opened["/r/knob.png"], 1) << "a URI recorded twice is read once";
    // Left-out files are not even opened; indexing the map gives 0 for a URI it has not seen.
    EXPECT_EQ(resources.opened["/r/a.WAV"], 0);
}

TEST_F(ResourceFileList, WithoutAProjectFileOnlyTheSkinsFolderIsCut)
{
    resources.files = {{"/home/u/Morvalent Projects/skins/song.skin/knob.png", "knob"},
                       {"/home/u/Morvalent Projects/skins", "the folder itself"}};
    // Without a project file, song.skin is an ordinary folder and gets no PSS. The skins path with
    // nothing after it is not cut.
    EXPECT_EQ(run({{1, "/home/u/Morvalent Projects/skins/song.skin/knob.png"},
                   {2, "/home/u/Morvalent Projects/skins"}}),
              (Names{{"__song.skin__knob.png", "knob"},
                     {"__home__u__Morvalent Projects__skins", "the folder itself"}}));
}
