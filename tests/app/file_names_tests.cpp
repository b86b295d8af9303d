/*
 * Checks how names become full paths and back, and how a four-character vendor code is made. The
 * plain functions run over tables of inputs and expected answers. The FileNameApp tests share a
 * fixture that points the audio setting at a folder inside the sandbox and then refreshes the
 * folder table, so names of kind wav resolve there. Resolving and shortening are tested as a pair,
 * since a shortened name must lead back to the same file.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/FileNames.h"
#include "app/MorvalentAppBase.h"
#include "app/VendorCode.h"
#include "foundation/home_sandbox.h"
#include "resources/VornResourceManager.h"

namespace fs = std::filesystem;

TEST(FileNames, AbsoluteUrlNeedsASchemeStartingWithALetter)
{
    const std::pair<const wchar_t*, bool> cases[] = {
        {L"https://example.org/a.wav", true}, {L"c://x", true},   {L"svn+ssh://h/p", true},
        {L"1abc://x", false},                 {L"://x", false},  {L"/a/b://c", false},
        {L"a b://c", false},                  {L"plain.wav", false},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(isAbsoluteUrl(text), expected) << std::wstring(text).size();
}

TEST(FileNames, InsideFolderComparesWholeComponents)
{
    // The answer is the index where the rest of the path begins: "/a/audio/" has 9 characters, so
    // "x.wav" starts at 9. A trailing separator on the folder does not change it.
    EXPECT_EQ(insideFolder(L"/a/audio/x.wav", L"/a/audio", false), 9u);
    EXPECT_EQ(insideFolder(L"/a/audio/x.wav", L"/a/audio/", false), 9u);
    // The text "/a/audio" is a prefix here too, but the next character is "2" and not a separator,
    // so the component differs.
    EXPECT_EQ(insideFolder(L"/a/audio2/x.wav", L"/a/audio", false), std::wstring::npos);
    // The last argument asks for a comparison that ignores case; the same pair fails without it on
    // the next line.
    EXPECT_EQ(insideFolder(L"/A/Audio/x.wav", L"/a/audio", true), 9u);
    EXPECT_EQ(insideFolder(L"/A/Audio/x.wav", L"/a/audio", false), std::wstring::npos);
    // An empty folder contains nothing, although it is a prefix of every text.
    EXPECT_EQ(insideFolder(L"/a/x.wav", L"", false), std::wstring::npos);
}

namespace
{
class FileNameApp : public HomeSandbox
{
protected:
    void SetUp() override
    {
        HomeSandbox::SetUp();
        // The setting has to be in place before the refresh, which builds the table's folders from
        // the settings.
        app.settings.AudioPath = (root / "audio").wstring();
        app.refreshFolderLocations();
    }
    CMorvalentAppBase app;
};
} // namespace

TEST_F(FileNameApp, ResolveJoinsRelativeNamesToTheirKindsFolder)
{
    const std::wstring audio = (root / "audio").wstring();
    // The kind picks the folder and also supplies the missing extension.
    EXPECT_EQ(app.ResolveFilename(L"kick", L"wav"), audio + L"/kick.wav");
    // Without a kind, the name's own extension picks the folder in any case, and "WAV" is kept as
    // written.
    EXPECT_EQ(app.ResolveFilename(L"drums/kick.WAV", L""), audio + L"/drums/kick.WAV");
    // No kind and so no folder of its own: the documents folder, never the working folder.
    EXPECT_EQ(app.ResolveFilename(L"kick", L""), (root / "home" / "kick").wstring());
    // An empty name stays empty; it does not turn into the path of a folder.
    EXPECT_EQ(app.ResolveFilename(L"", L""), L"");
    // An absolute path still gains its extension but no folder, while the URL on the next line
    // comes back untouched, without even the extension.
    EXPECT_EQ(app.ResolveFilename(L"/abs/kick", L"wav"), L"/abs/kick.wav");
    EXPECT_EQ(app.ResolveFilename(L"https://h/kick", L"wav"), L"https://h/kick");
    // An upper-case image extension is an ordinary file, found through the folder table.
    EXPECT_EQ(app.ResolveFilename(L"pic.PNG", L""), app.getDefaultPath(L"PNG") + L"/pic.PNG");
}

TEST_F(FileNameApp, AKindWithoutAFolderResolvesIntoTheDocumentsFolder)
{
    // A first start leaves the audio row empty until a settings file names one.
    app.getFolderInfo(L"wav")->folder.clear();
    EXPECT_EQ(app.ResolveFilename(L"Wavefile", L"wav"), (root / "home" / "Wavefile.wav").wstring());
    // A folder that is itself relative is placed under the documents folder, so "takes" gives
    // home/takes/Wavefile.wav.
    app.getFolderInfo(L"wav")->folder = L"takes";
    EXPECT_EQ(app.ResolveFilename(L"Wavefile", L"wav"), (root / "home" / "takes" / "Wavefile.wav").wstring());
}

TEST_F(FileNameApp, ShortenGivesNamesThatResolveBack)
{
    const std::string audio = (root / "audio").string();
    // Only the kind's folder is cut off; the "drums" level below it stays, or the name could not
    // resolve back.
    EXPECT_EQ(app.ShortenFilename(audio + "/drums/kick.wav", ""), "drums/kick.wav");
    EXPECT_EQ(app.ResolveFilename(L"drums/kick.wav", L""), (root / "audio" / "drums" / "kick.wav").wstring());
    // Beside the folder, or in a folder whose name merely starts the same: the full path.
    EXPECT_EQ(app.ShortenFilename(root.string() + "/kick.wav", ""), root.string() + "/kick.wav");
    EXPECT_EQ(app.ShortenFilename(audio + "2/kick.wav", ""), audio + "2/kick.wav");
    // "kick" has no extension to find a folder by, so the kind is passed. It is not added to the
    // short name.
    EXPECT_EQ(app.ShortenFilename(audio + "/kick", "wav"), "kick");
}

TEST_F(FileNameApp, ShortenInTheProjectResourcesFolderNeedsAComponentBoundary)
{
    VornResourceManager* resources = VornResourceManager::Instance();
    // The resource manager is a shared instance, so the project file set here has to be cleared at
    // the end, or later tests in this process would see its folder.
    resources->setProjectFile(root / "Song.morvalent");
    const std::string folder = resources->projectResourcesFolder().string();
    EXPECT_EQ(app.ShortenFilename(folder + "/loop.wav", ""), "loop.wav");
    EXPECT_EQ(app.ShortenFilename(folder + "2/loop.wav", ""), folder + "2/loop.wav");
    resources->setProjectFile({});
}

TEST_F(FileNameApp, ResolveIntoABufferNeedsRoomForTheTerminator)
{
    const std::wstring resolved = app.ResolveFilename(L"/abs/kick.wav", L"");
    // Filled with "?" so that a terminator found at the front after the failed call must have been
    // written by that call.
    std::wstring buffer(resolved.size() + 1, L'?');
    // The capacity counts the terminator: the 13 characters of "/abs/kick.wav" do not fit in 13
    // and do fit in 14.
    EXPECT_EQ(app.resolveFilename(L"/abs/kick.wav", static_cast<int>(resolved.size()), buffer.data()), -1);
    EXPECT_EQ(buffer[0], L'\0');
    EXPECT_EQ(app.resolveFilename(L"/abs/kick.wav", static_cast<int>(resolved.size() + 1), buffer.data()), 0);
    EXPECT_STREQ(buffer.c_str(), resolved.c_str());
}

TEST_F(FileNameApp, SettingStringsAnswerTheFolderSettings)
{
    app.settings.MidiPath = L"/m";
    // The setting is read at the time of the call; no refresh is needed after changing it.
    EXPECT_EQ(app.getSettingString(L"MidiPath"), L"/m");
    EXPECT_EQ(app.getSettingString(L"AudioPath"), (root / "audio").wstring());
    // A key that names no folder setting answers the documents folder.
    EXPECT_EQ(app.getSettingString(L"Other"), (root / "home").wstring());
}

TEST(VendorCode, ValidCodesStayOthersComeFromTheVendorName)
{
    // A code stays only if it has exactly four letters or digits; "abcd" and "1234" show that one
    // without a capital is also replaced. "Blue Lake Sound" loses its vowels and gives "BlLk",
    // "AEIOUy" gives its first four letters, and "lo" gets a capital and is filled up with x.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"Zq7K", "Blue Lake Sound", "Zq7K"}, {"abcd", "Blue Lake Sound", "BlLk"},
        {"ABCDE", "Blue Lake Sound", "BlLk"}, {"AB-D", "Blue Lake Sound", "BlLk"},
        {"", "lo", "Loxx"},                  {"", "", "Xxxx"},
        {"1234", "AEIOUy", "AEIO"},
    };
    for (const auto& [code, vendor, expected] : cases)
        EXPECT_EQ(SanitizeVendor4charCode(code, vendor), expected) << code << " / " << vendor;
}

TEST(VendorCode, TheApplicationStoresOnlyValidCodes)
{
    CMorvalentAppBase app;
    app.settings.Vendor4charCode = "bad";
    // Reading gives a usable code but leaves the bad setting alone, as the next line shows; the
    // sanitizing setter is what replaces the stored value.
    EXPECT_EQ(app.getVendor4charCode(), "Mrvl");
    EXPECT_EQ(app.settings.Vendor4charCode, "bad");
    EXPECT_EQ(app.setVendor4charCodeSanitized("zz"), "Mrvl");
    EXPECT_EQ(app.settings.Vendor4charCode, "Mrvl");
}
