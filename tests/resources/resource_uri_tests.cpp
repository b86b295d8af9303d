// Resolving module resources to files: project folders, the search order of
// skins and extensions, recording per module, and the short names documents store.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/BundleInfo.h"
#include "foundation/conversion.h"
#include "foundation/home_sandbox.h"
#include "foundation/return_string.h"
#include "resources/VornResourceManager.h"

namespace fs = std::filesystem;

namespace
{
// Checks how a module's request, made of a skin, a name and a type word, becomes the path of a
// file. The ResourceUris fixture registers an image and an audio folder in a sandbox; the tests
// then create files and learn the search order from which one is found. FindResourceU only
// searches, while RegisterResourceUri also records the result per module when the manager is the
// editor form. Other tests cover shortening paths for storage, resolving them again, and the flat
// file names that the base form looks for.
std::wstring wide(const fs::path& path)
{
    return Utf8ToWstring(path.string());
}

/// A return string that offers no string interface.
class RefusingString final : public vorn::api::IString
{
public:
    vorn::ReturnCode queryInterface(const vorn::api::Guid*, void** out) override
    {
        *out = nullptr;
        // Refuses every interface and clears the output, so the manager gets no face through which
        // it could hand over text.
        return vorn::ReturnCodes::NoSupport;
    }
    // The counts are fixed because the object lives on the test's stack and must not delete
    // itself.
    std::int32_t addRef() override { return 1; }
    std::int32_t release() override { return 1; }
    vorn::ReturnCode setData(const char*, std::int32_t) override
    {
        // Remembers a write made without the interface having been granted, which the test then
        // rules out.
        touched = true;
        return vorn::ReturnCodes::Ok;
    }
    std::int32_t getSize() override { return 0; }
    const char* getData() override { return ""; }
    bool touched = false;
};

class ResourceUris : public HomeSandbox
{
protected:
    void SetUp() override
    {
        HomeSandbox::SetUp();
        skins = root / "skins";
        fs::create_directories(skins);
        // The application registers the skins folder as it comes from the skin manager, with a trailing separator.
        manager.resourceFolders[VornResourceType::Image] = wide(skins / "");
        // Registered without a trailing separator, unlike the image folder, so joining a file name
        // has to work with both forms.
        manager.resourceFolders[VornResourceType::Audio] = wide(root / "audio");
    }

    /// Searches without recording; the URI found, or empty text.
    std::string find(const char* skin, const char* name, const char* type, VornResourceManager& from)
    {
        vorn::ReturnString uri;
        // Old text is put in first, so a failed search has to clear it and not just leave it
        // alone.
        uri.setData("stale", 5);
        const auto result = from.FindResourceU(7, skin, name, type, &uri);
        // Ties the two results together for every search made through this helper: the return is
        // -1 exactly when the text is empty.
        EXPECT_EQ(result, uri.str().empty() ? -1 : 0) << name;
        return uri.str();
    }
    std::string find(const char* skin, const char* name, const char* type) { return find(skin, name, type, manager); }

    void touch(const fs::path& file) { writeFile(file, "x"); }

    VornResourceManager_editor manager;
    fs::path skins;
};

TEST(ProjectFolders, CutAtTheFirstDotOfTheFileName)
{
    struct Case
    {
        const char* project;
        const char* skin;
        const char* resources;
    };
    // Only the file name is cut, at its first dot and not its last: My.Song.morvalent keeps My,
    // and the folder part stays whole. A name without a dot just gets the ending added.
    const Case cases[] = {
        {"/p/My.Song.morvalent", "/p/My.skin", "/p/My.resources"},
        {"/home/u/Bass.live.morvalent", "/home/u/Bass.skin", "/home/u/Bass.resources"},
        {"/p/Plain", "/p/Plain.skin", "/p/Plain.resources"},
    };
    VornResourceManager_editor manager;
    for (const auto& c : cases)
    {
        manager.setProjectFile(c.project);
        EXPECT_EQ(manager.projectSkinFolder(), fs::path(c.skin)) << c.project;
        EXPECT_EQ(manager.projectResourcesFolder(), fs::path(c.resources)) << c.project;
    }
    // An empty path means that no project is open, and both folders become empty instead of a bare
    // ".skin".
    manager.setProjectFile({});
    EXPECT_TRUE(manager.projectSkinFolder().empty());
    EXPECT_TRUE(manager.projectResourcesFolder().empty());
}

TEST_F(ResourceUris, ImageSearchGoesProjectSkinNamedSkinDefaultFallbackEachWithItsExtensions)
{
    manager.setProjectFile(root / "songs" / "Song.v2.morvalent");
    // Highest rank first. The project file Song.v2.morvalent gives the folder Song.skin because
    // the name is cut at its first dot.
    const fs::path folders[] = {root / "songs" / "Song.skin", skins / "Blue", skins / "default", skins / "_fallback"};
    std::vector<fs::path> expected;
    for (const auto& folder : folders)
    {
        // Within a folder the name without extension comes first, then png, bmp, jpg and svg. All
        // five are tried in one folder before the next folder is looked at, so Blue's knob.svg
        // beats the default skin's knob.png.
        for (const char* file : {"knob", "knob.png", "knob.bmp", "knob.jpg", "knob.svg"})
        {
            expected.push_back(folder / file);
            touch(expected.back());
        }
    }
    // Each search finds the best candidate left; removing it shows the next in line.
    for (const auto& file : expected)
    {
        // The request names knob.png each time, yet files with other extensions are found, because
        // the extension is dropped before the candidates are built.
        EXPECT_EQ(find("Blue", "knob.png", "Image"), file.string());
        fs::remove(file);
    }
    // All twenty files are gone, so the search has nothing left to offer.
    EXPECT_EQ(find("Blue", "knob.png", "Image"), "");
}

TEST_F(ResourceUris, ProjectFoldersTakePartOnlyWhileAProjectIsSet)
{
    // All four files exist before a project is set, so the first two searches show that the
    // project's folders are ignored and not merely absent.
    touch(root / "Song.skin" / "knob.png");
    touch(root / "Song.resources" / "kick.wav");
    touch(skins / "default" / "knob.png");
    touch(root / "audio" / "kick.wav");

    EXPECT_EQ(find("Blue", "knob.png", "Image"), (skins / "default" / "knob.png").string());
    EXPECT_EQ(find("Blue", "kick", "Audio"), (root / "audio" / "kick.wav").string());

    manager.setProjectFile(root / "Song.morvalent");
    EXPECT_EQ(find("Blue", "knob.png", "Image"), (root / "Song.skin" / "knob.png").string());
    // The word wav searches the same folders as Audio here, and the name kick gets its extension
    // from the type.
    EXPECT_EQ(find("Blue", "kick", "wav"), (root / "Song.resources" / "kick.wav").string());

    manager.setProjectFile({});
    // Clearing the project takes effect at once, although the file in Song.skin is still there.
    EXPECT_EQ(find("Blue", "knob.png", "Image"), (skins / "default" / "knob.png").string());
}

TEST_F(ResourceUris, TypeWordsChooseExtensionsAndFolders)
{
    // Files of several kinds are spread over two skins and the folder itself, so each search below
    // can go wrong in a recognisable way.
    touch(skins / "Blue" / "knob.bmp");
    touch(skins / "default" / "knob.png");
    touch(skins / "default" / "dial.png");
    touch(skins / "default" / "dial.svg");
    touch(skins / "default" / "knob.large");
    touch(skins / "data.xml");
    touch(skins / "Blue" / "global.txt");
    touch(skins / "default" / "global.png");

    // A named skin's bmp beats the default skin's png.
    EXPECT_EQ(find("Blue", "knob.png", "Image"), (skins / "Blue" / "knob.bmp").string());
    // png comes before svg in the same folder.
    EXPECT_EQ(find("Blue", "dial.svg", "svg"), (skins / "default" / "dial.png").string());
    // Only the last extension goes: knob.large is a candidate of its own.
    EXPECT_EQ(find("Red", "knob.large.png", "png"), (skins / "default" / "knob.large").string());
    // An unknown type word adds no extensions and no skins: data.xml is looked for as data.
    EXPECT_EQ(find("Blue", "data.xml", "Xml"), "");
    touch(skins / "data");
    EXPECT_EQ(find("Blue", "data.xml", "Xml"), (skins / "data").string());
    // The skin file: ".txt" for metadata; the image list replaces it.
    EXPECT_EQ(find("Blue", "global", "ImageMeta"), (skins / "Blue" / "global.txt").string());
    EXPECT_EQ(find("Blue", "global", "Image"), (skins / "default" / "global.png").string());
    // Type words are case-sensitive: "image" is an unknown word.
    EXPECT_EQ(find("Blue", "knob.png", "image"), "");
}

TEST_F(ResourceUris, AbsoluteNamesAreTheOnlyCandidate)
{
    const fs::path sample = root / "elsewhere" / "pad.sf2";
    touch(sample);
    // The full path is kept as the place to look; the skin and the registered folders play no
    // part.
    EXPECT_EQ(find("Blue", sample.c_str(), "MIDI"), sample.string());
    const fs::path asked = root / "elsewhere" / "pad.wav";
    EXPECT_EQ(find("Blue", asked.c_str(), "Audio"), "");
    // The extension is still swapped according to the type: pad.wav becomes pad plus the
    // extensions of the type. Those of Instrument include sf2, which finds pad.sf2 in the same
    // folder, while those of Audio do not.
    EXPECT_EQ(find("Blue", asked.c_str(), "Instrument"), sample.string());
}

TEST_F(ResourceUris, RecordingKeepsEveryUriPerModuleInOrder)
{
    touch(skins / "default" / "knob.png");
    touch(skins / "default" / "back.png");
    vorn::ReturnString uri;

    EXPECT_EQ(manager.FindResourceU(1, "Blue", "knob.png", "Image", &uri), 0);
    // A plain search fills the string but leaves no record.
    EXPECT_TRUE(manager.resourceUris.empty());

    EXPECT_EQ(manager.RegisterResourceUri(1, "Blue", "knob.png", "Image", &uri, true), 0);
    EXPECT_EQ(manager.RegisterResourceUri(2, "Blue", "back.png", "Image", &uri, true), 0);
    // The same file for the same module is stored a second time; repeats are not removed.
    EXPECT_EQ(manager.RegisterResourceUri(1, "Blue", "knob.png", "Image", &uri, true), 0);
    // This form takes a finished path and records it as given, without searching any folder.
    EXPECT_EQ(manager.RegisterResourceUri(1, "/own/file.png"), 0);
    // A failed search records nothing and clears the text left by the call before.
    EXPECT_EQ(manager.RegisterResourceUri(1, "Blue", "missing.png", "Image", &uri, true), -1);
    EXPECT_EQ(uri.str(), "");

    const std::string knob = (skins / "default" / "knob.png").string();
    const auto range = manager.resourceUris.equal_range(1);
    std::vector<std::string> ofOne;
    for (auto it = range.first; it != range.second; ++it)
        ofOne.push_back(it->second);
    EXPECT_EQ(ofOne, (std::vector<std::string>{knob, knob, "/own/file.png"}));
    EXPECT_EQ(manager.resourceUris.count(2), 1u);

    manager.ClearResourceUris(99);
    // An unknown module number clears nothing: three records of module 1 and one of module 2 make
    // four.
    EXPECT_EQ(manager.resourceUris.size(), 4u);
    manager.ClearResourceUris(1);
    // Only the record of module 2 is left.
    EXPECT_EQ(manager.resourceUris.size(), 1u);
    manager.ClearAllResourceUris();
    EXPECT_TRUE(manager.resourceUris.empty());
}

TEST_F(ResourceUris, AReturnStringWithoutTheStringInterfaceIsRefused)
{
    touch(skins / "default" / "knob.png");
    RefusingString refusing;
    // The file exists, so the -2 comes from the refused string and not from the search. The URI
    // could not be delivered, so it is not recorded either.
    EXPECT_EQ(manager.RegisterResourceUri(1, "Blue", "knob.png", "Image", &refusing, true), -2);
    EXPECT_EQ(manager.FindResourceU(1, "Blue", "knob.png", "Image", &refusing), -2);
    EXPECT_FALSE(refusing.touched);
    EXPECT_TRUE(manager.resourceUris.empty());
}

TEST_F(ResourceUris, ShortNamesResolveThroughProjectSkinThenSkinsAndDefaultToTheDefaultSkin)
{
    // No such file exists yet. Unlike a search, resolving then still returns a path, the one in
    // the default skin, so a caller has to expect a file that is not there.
    EXPECT_EQ(manager.ResolveResourceUri("knob.png", L"Blue"), skins / "" / "default" / "knob.png");

    touch(skins / "_fallback" / "knob.png");
    EXPECT_EQ(manager.ResolveResourceUri("knob.png", L"Blue"), skins / "" / "_fallback" / "knob.png");
    touch(skins / "Blue" / "sub" / "knob.png");
    EXPECT_EQ(manager.ResolveResourceUri("sub/knob.png", L"Blue"), skins / "" / "Blue" / "sub" / "knob.png");
    // A folder counts as well as a file, and no extension is tried.
    EXPECT_EQ(manager.ResolveResourceUri("sub", L"Blue"), skins / "" / "Blue" / "sub");
    // The fallback folder holds knob.png but nothing called just knob, so the answer is again the
    // path in the default skin.
    EXPECT_EQ(manager.ResolveResourceUri("knob", L"Blue"), skins / "" / "default" / "knob");

    manager.setProjectFile(root / "Song.morvalent");
    touch(root / "Song.skin" / "knob.png");
    EXPECT_EQ(manager.ResolveResourceUri("knob.png", L"Blue"), root / "Song.skin" / "knob.png");
    // An absolute name comes back unchanged, even with a project set and whether or not the file
    // exists.
    EXPECT_EQ(manager.ResolveResourceUri("/abs/knob.png", L"Blue"), fs::path("/abs/knob.png"));
}

TEST_F(ResourceUris, SkinFilesShortenToTheirPathInsideTheSkin)
{
    touch(skins / "Blue" / "sub" / "knob.png");
    touch(skins / "loose.png");
    const std::string inBlue = (skins / "Blue" / "sub" / "knob.png").string();

    // The skins folder and the skin's own name are both dropped, while the folder inside the skin
    // is kept.
    EXPECT_EQ(manager.ShortenResourceUri(inBlue), "sub/knob.png");
    // The stored name does not say which skin it came from, so it leads back to the same file only
    // when it is resolved with that skin.
    EXPECT_EQ(manager.ResolveResourceUri(manager.ShortenResourceUri(inBlue), L"Blue"), fs::path(inBlue));
    // "." and ".." are resolved before comparing.
    EXPECT_EQ(manager.ShortenResourceUri((skins / "Red" / ".." / "Blue" / "." / "sub" / "knob.png").string()),
              "sub/knob.png");
    // Outside the skins folder nothing is cut.
    const std::string outside = (root / "other" / "knob.png").string();
    EXPECT_EQ(manager.ShortenResourceUri(outside), outside);
    // A file directly in the skins folder has no skin to drop: the full path stays, so the reference survives.
    const std::string loose = (skins / "loose.png").string();
    EXPECT_EQ(manager.ShortenResourceUri(loose), loose);
    EXPECT_EQ(manager.ResolveResourceUri(manager.ShortenResourceUri(loose), L"Blue"), fs::path(loose));

    manager.setProjectFile(root / "Song.morvalent");
    EXPECT_EQ(manager.ShortenResourceUri((root / "Song.skin" / "deep" / "knob.png").string()), "knob.png");

    VornResourceManager base;
    base.resourceFolders[VornResourceType::Image] = wide(skins / "");
    // The base form shortens nothing, even with its image folder set.
    EXPECT_EQ(base.ShortenResourceUri(inBlue), inBlue);
    VornResourceManager_editor withoutFolders;
    // Without a registered image folder there is nothing to cut, so the editor form also returns
    // the path unchanged.
    EXPECT_EQ(withoutFolders.ShortenResourceUri(inBlue), inBlue);
}

TEST_F(ResourceUris, BaseFormResolvesInTheFlatLayoutOfAnExportedPlugin)
{
    VornResourceManager base;
    base.resourceFolders[VornResourceType::Image] = wide(skins / "");
    EXPECT_FALSE(base.isEditor());
    EXPECT_TRUE(manager.isEditor());

    // The exported layout has no skin subfolders: skin and file name are joined by two
    // underscores. Each file added below ranks above those already there, so the answer moves from
    // default to Blue to PSS.
    touch(skins / "default__knob.png");
    EXPECT_EQ(find("Blue", "knob.png", "Image", base), (skins / "default__knob.png").string());
    touch(skins / "Blue__knob.bmp");
    EXPECT_EQ(find("Blue", "knob.png", "Image", base), (skins / "Blue__knob.bmp").string());
    touch(skins / "PSS__knob.png");
    EXPECT_EQ(find("Blue", "knob.png", "Image", base), (skins / "PSS__knob.png").string());

    // Absolute names are flattened; a skin file falls back to its path inside "skins".
    touch(skins / "__a__b__c_d.png");
    // Each slash becomes two underscores and the colon becomes one, so /a/b/c:d.png turns into
    // __a__b__c_d.png.
    EXPECT_EQ(find("Blue", "/a/b/c:d.png", "Image", base), (skins / "__a__b__c_d.png").string());
    touch(skins / "Blue__sub__dial.png");
    // No file has the whole path as its flattened name, so the part after the skins folder is
    // tried: Blue/sub/dial.png becomes Blue__sub__dial.png.
    EXPECT_EQ(find("Blue", "/home/u/skins/Blue/sub/dial.png", "Image", base),
              (skins / "Blue__sub__dial.png").string());

    // Nothing is recorded by a plug-in.
    vorn::ReturnString uri;
    // The call succeeds and fills the string like a search; only the record is skipped.
    EXPECT_EQ(base.RegisterResourceUri(1, "Blue", "knob.png", "Image", &uri, true), 0);
    EXPECT_EQ(base.RegisterResourceUri(1, "/own/file.png"), 0);
    EXPECT_TRUE(base.resourceUris.empty());

    BundleInfo& bundle = BundleInfo::instance();
    // The bundle information is shared by the whole process, so the old folder is kept and put
    // back for the tests that run later.
    const std::wstring saved = bundle.presetFolder;
    bundle.presetFolder = L"/presets/Mine/";
    // This reserved name is answered with the preset folder itself, with no file search and no
    // extension, although the type asks for audio.
    EXPECT_EQ(find("Blue", "__nativePresetsFolder", "Audio", base), "/presets/Mine/");
    bundle.presetFolder = saved;
}

TEST(ResourceManagerInstance, IsOneEditorForm)
{
    // The shared instance is typed as the base form but has to be the editor form, so callers that
    // reach it through the base pointer get the recording and shortening.
    VornResourceManager* first = VornResourceManager::Instance();
    EXPECT_EQ(first, VornResourceManager::Instance());
    EXPECT_TRUE(first->isEditor());
    EXPECT_NE(dynamic_cast<VornResourceManager_editor*>(first), nullptr);
}
} // namespace
