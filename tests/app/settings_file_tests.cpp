/*
 * Checks how the application's settings record is written as XML and read back, and what survives
 * when the text is partial, malformed or cannot be saved. Some tests stay in memory and pair
 * settingsFileText with readSettingsText; others let a MorvalentApp save to the sandboxed file and
 * read that with readSettingsFile. The application is constructed but not started, so its record
 * holds the constructor's defaults unless a test changes it. The tidyRecentFiles tests at the end
 * work on plain lists and need no folder.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/ApplicationSettings.h"
#include "app/MorvalentApp.h"
#include "foundation/home_sandbox.h"

namespace fs = std::filesystem;

namespace
{
class SettingsFile : public HomeSandbox
{
protected:
    // Spelled out by hand instead of asking getSettingFilePath, so the path test compares two
    // independent answers.
    fs::path settingsFile() const { return root / "data" / "Morvalent" / "Morvalent16.settings.xml"; }
};
} // namespace

TEST_F(SettingsFile, LivesInTheDataFolderFallingBackToTheHomeFolder)
{
    EXPECT_EQ(getSettingFilePath(), settingsFile().string());
    EXPECT_TRUE(fs::is_directory(settingsFile().parent_path()));
    setVariable("XDG_DATA_HOME", "");
    EXPECT_EQ(getSettingFilePath(), (root / "home" / ".local" / "share" / "Morvalent" / "Morvalent16.settings.xml").string());
}

// The whole text is compared, so attribute order, number format and indent count too. A field is
// written only if it differs from what the reader assumes for a missing attribute: SampleRate
// 44100 appears because a missing one reads as 0, while GpuDisabled, false either way, stays out.
TEST_F(SettingsFile, DefaultsWriteOnlyWhatDiffersFromTheReadersFallbacks)
{
    MorvalentApp app;
    app.SaveSettings();
    EXPECT_EQ(readFile(settingsFile()),
              "<ApplicationSettings SnapEnabled=\"true\" UndoEnabled=\"true\" LoadLastFile=\"true\" "
              "ThemePreference=\"SystemDefault\" DefaultLineStyle=\"Straight\" SampleRate=\"44100\" "
              "AudioDriverBufferSizeMs=\"100\" LatencyCompensation=\"2\">\n"
              "    <RecentFiles/>\n"
              "</ApplicationSettings>\n");
}

// The reader's fallbacks are not the constructor's defaults: SnapEnabled is true in a new
// application and turns false here. A successful read therefore replaces fields whose attributes
// are missing; it does not leave them alone.
TEST_F(SettingsFile, RootWithoutAttributesReadsTheFallbacks)
{
    MorvalentApp app;
    ASSERT_TRUE(readSettingsText("<ApplicationSettings/>", app.settings));
    const ApplicationSettings& s = app.settings;
    EXPECT_FALSE(s.SnapEnabled || s.UndoEnabled || s.LoadLastFile || s.GpuDisabled || s.DeepColorDisabled);
    EXPECT_TRUE(s.ThemePreference.empty() && s.DefaultLineStyle.empty() && s.Vendor4charCode.empty());
    EXPECT_TRUE(s.AudioPath.empty() && s.AudioOutDevice.empty() && s.CurrentMidiInDevs.empty());
    EXPECT_EQ(s.SampleRate, 0.0f);
    EXPECT_EQ(s.AudioDriverBufferSizeMs, 0);
    EXPECT_EQ(s.LatencyCompensation, 0);
    // The browser sizes fall back to non-zero values, unlike the numbers above.
    EXPECT_EQ(s.ModuleBrowserWidth, 270);
    EXPECT_EQ(s.PropertiesBrowserWidth, 270);
    EXPECT_EQ(s.PropertiesLabelColumnFraction, 0.4f);
    EXPECT_TRUE(s.RecentFiles.empty());
    // ... and such a record writes back without attributes.
    EXPECT_EQ(settingsFileText(s), "<ApplicationSettings>\n    <RecentFiles/>\n</ApplicationSettings>\n");
}

TEST_F(SettingsFile, EveryFieldRoundTrips)
{
    ApplicationSettings s;
    s.GpuDisabled = true;
    s.ThemePreference = "Dark";
    s.Vendor4charCode = "Zq7K";
    // One path needs more than ASCII, and the empty entry must keep its place in the list and not
    // vanish.
    s.RecentFiles = {L"/songs/ä.morvalent", L""};
    s.AudioPath = L"/music/äudio";
    s.AudioOutDevice = L"out 1";
    s.SampleRate = 48000.0f;
    s.AudioDriverBufferSizeMs = 20;
    s.CurrentMidiInDevs = "a;b";
    s.ModuleBrowserWidth = 300;
    // 0.25 is exact in binary, so the value read back can be compared without a tolerance.
    s.PropertiesLabelColumnFraction = 0.25f;
    const std::string text = settingsFileText(s);
    ApplicationSettings back;
    ASSERT_TRUE(readSettingsText(text, back));
    // Equal texts alone would also result if the writer dropped a field both times, so some fields
    // are compared directly as well.
    EXPECT_EQ(settingsFileText(back), text);
    EXPECT_EQ(back.RecentFiles, s.RecentFiles);
    EXPECT_EQ(back.AudioPath, s.AudioPath);
    EXPECT_EQ(back.PropertiesLabelColumnFraction, 0.25f);
}

// Elements before the first string element are skipped, and from there on the element name no
// longer matters: x is dropped, the empty string element gives an empty entry and other gives /b.
TEST_F(SettingsFile, RecentFilesReadFromTheFirstStringElementOn)
{
    ApplicationSettings s;
    ASSERT_TRUE(readSettingsText("<ApplicationSettings><RecentFiles><x>skipped</x><string>/a</string>"
                                 "<string/><other>/b</other></RecentFiles></ApplicationSettings>",
                                 s));
    EXPECT_EQ(s.RecentFiles, (std::vector<std::wstring>{L"/a", L"", L"/b"}));
}

TEST_F(SettingsFile, AWhitespaceRecentFileReadsAsEmptySoTheFileReadsBackTheSame)
{
    // Text before a stray element inside an entry is all the entry holds; written
    // back it is whitespace alone, which the parser drops.
    ApplicationSettings s;
    ASSERT_TRUE(readSettingsText("<ApplicationSettings><RecentFiles><string>\n    <x/></string>"
                                 "<string>/a</string></RecentFiles></ApplicationSettings>",
                                 s));
    EXPECT_EQ(s.RecentFiles, (std::vector<std::wstring>{L"", L"/a"}));
    ApplicationSettings again;
    // Had the first read kept the line break and spaces, this one would find an empty entry in
    // their place and the lists would differ.
    ASSERT_TRUE(readSettingsText(settingsFileText(s), again));
    EXPECT_EQ(again.RecentFiles, s.RecentFiles);
}

TEST_F(SettingsFile, BadFilesLeaveTheRecordAsItWas)
{
    const char* cases[] = {"", "<ApplicationSettings", "<Other SnapEnabled=\"false\"/>", "not xml at all"};
    for (const char* text : cases)
    {
        // A new application for each text, so a field changed by one case cannot affect the next.
        MorvalentApp app;
        writeFile(settingsFile(), text);
        EXPECT_FALSE(readSettingsFile(getSettingFilePath(), app.settings)) << text;
        // The text with the wrong root element carries SnapEnabled false; a reader that did not
        // check the root's name would let it through here.
        EXPECT_TRUE(app.settings.SnapEnabled) << text;
        EXPECT_EQ(app.settings.SampleRate, 44100.0f) << text;
    }
    MorvalentApp app;
    EXPECT_FALSE(readSettingsFile((root / "missing.xml").string(), app.settings));
}

TEST_F(SettingsFile, SaveKeepsTheTenNewestRecentFiles)
{
    MorvalentApp app;
    for (int i = 0; i < 12; ++i)
        app.settings.RecentFiles.push_back(L"/songs/" + std::to_wstring(i) + L".morvalent");
    app.SaveSettings();
    ASSERT_EQ(app.settings.RecentFiles.size(), 10u);
    // New paths are at the back, so the save drops 0 and 1 from the front. The list in memory is
    // trimmed too, not just the file.
    EXPECT_EQ(app.settings.RecentFiles.front(), L"/songs/2.morvalent");
    ApplicationSettings back;
    ASSERT_TRUE(readSettingsFile(settingsFile().string(), back));
    EXPECT_EQ(back.RecentFiles, app.settings.RecentFiles);
}

TEST_F(SettingsFile, SaveCopiesTheFoldersFromTheTable)
{
    MorvalentApp app;
    // The folder table is set up first, because the pointers getFolderInfo returns are used
    // unchecked below.
    app.refreshFolderLocations();
    app.getFolderInfo(L"wav")->folder = L"/my/audio";
    app.getFolderInfo(L"mvm")->folder = L"/my/modules";
    app.SaveSettings();
    ApplicationSettings back;
    ASSERT_TRUE(readSettingsFile(settingsFile().string(), back));
    EXPECT_EQ(back.AudioPath, L"/my/audio");
    EXPECT_TRUE(back.MidiPath.empty());
    EXPECT_EQ(back.ModulePath, L"/my/modules");
}

TEST_F(SettingsFile, AFailedSaveReplacesNothingAndSaysSoOnce)
{
    // Something that is no file stands where the settings go: the temporary file is
    // written, the rename over it fails, and what was there stays.
    writeFile(settingsFile() / "keep", "kept");
    MorvalentApp app;
    app.settings.ThemePreference = "Dark";
    testing::internal::CaptureStderr();
    app.SaveSettings();
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(readFile(settingsFile() / "keep"), "kept");
    // One line break means one printed line, and the next check wants the target path in it.
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
    EXPECT_NE(printed.find(settingsFile().string()), std::string::npos) << printed;
    EXPECT_EQ(app.settings.ThemePreference, "Dark");
    // The folder should hold one entry, the directory standing at the settings path; a leftover
    // temporary file would make it two.
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(settingsFile().parent_path()))
        ++entries;
    EXPECT_EQ(entries, 1u) << "no temporary file is left";
}

TEST(RecentFiles, StartUpKeepsEachNormalisedPathAtItsLastPlace)
{
    // The first, third and fifth entries all normalise to /p/song.morvalent, and only the last
    // place is kept, so that path ends up behind the other two. The doubled slash in the fourth
    // entry collapses as well.
    std::vector<std::wstring> recent = {L"/p/song.morvalent", L"/q/other.morvalent", L"/p/./song.morvalent",
                                        L"/r//third.morvalent", L"/p/song.morvalent"};
    tidyRecentFiles(recent);
    EXPECT_EQ(recent, (std::vector<std::wstring>{L"/q/other.morvalent", L"/r/third.morvalent", L"/p/song.morvalent"}));
}

TEST(RecentFiles, AnUnencodablePathIsKeptWithoutThrowing)
{
    // 0xD800 is a lone surrogate, which has no UTF-8 form, so converting the path can fail. Only
    // the number of entries is checked, not whether the dot segment was removed.
    std::vector<std::wstring> recent = {std::wstring(L"/p/./") + static_cast<wchar_t>(0xD800)};
    EXPECT_NO_THROW(tidyRecentFiles(recent));
    EXPECT_EQ(recent.size(), 1u);
}
