/*
 * Drives the application's message boxes and file dialogs against a scripted host. A call leaves a
 * request in the host, the test inspects it and then presses a button or chooses a file, and the
 * callback stores the outcome in the fixture. Both fixtures share one small application whose host
 * pointer can be set to null, so the paths without any dialog are covered too. Those paths run the
 * callback before the call returns.
 */
#include <gtest/gtest.h>

#include <optional>

#include "app/ApplicationBase.h"
#include "foundation/home_sandbox.h"
#include "recording_dialog_host.h"

using vorn::api::StockDialogButton;

namespace
{
// Supplies fixed folders in place of real settings: "AudioPath" gives /Music/Audio, which the wav
// tests rely on, and any other key gives /docs.
struct DialogApplication : ApplicationBase
{
    std::string getVendor4charCode() override { return "TEST"; }
    vorn::api::IDialogHost* getCurrentDialogHost() override { return host; }
    std::wstring getSettingString(const wchar_t* key) override
    {
        return std::wstring(key) == L"AudioPath" ? L"/Music/Audio" : L"/docs";
    }
    vorn::api::IDialogHost* host = nullptr;
};

class MessageBoxes : public ::testing::Test
{
protected:
    void SetUp() override { app.host = &host; }
    RecordingDialogHost host;
    DialogApplication app;
    // Optional, because 0 is a real answer and must differ from "not answered yet".
    std::optional<int> answer;
    std::function<void(int)> record() { return [this](int result) { answer = result; }; }
};
} // namespace

// 52 is 48 + 4 and chooses the same buttons as 4, while 0x1f matches no known set and falls back
// to type 0. Yes, No and Cancel answer with the Win32 values 6, 7 and 2, but Ok answers 0. A
// button value outside the enumeration, here 9, counts as Cancel.
TEST_F(MessageBoxes, FlagsChooseTheButtonsAndButtonsMapToAnswers)
{
    struct Case
    {
        int flags;
        int type;
        StockDialogButton pressed;
        int result;
    };
    const Case cases[] = {
        {52, 2, StockDialogButton::Yes, 6},    {52, 2, StockDialogButton::No, 7},
        {2, 0, StockDialogButton::Ok, 0},      {1, 1, StockDialogButton::Cancel, 2},
        {3, 3, StockDialogButton::Cancel, 2},  {0x1f, 0, StockDialogButton::Ok, 0},
        {4, 2, static_cast<StockDialogButton>(9), 2},
    };
    for (const Case& c : cases)
    {
        // Removes the previous case's answer, which would otherwise fail the check that nothing
        // arrives before the press.
        answer.reset();
        app.MvMessageBoxAsync(L"Replace?", L"Morvalent", c.flags, record());
        ASSERT_EQ(host.stockRequests.back().type, c.type) << c.flags;
        EXPECT_FALSE(answer) << "nothing before the user answers";
        host.press(c.pressed);
        EXPECT_EQ(answer, c.result) << c.flags;
    }
    EXPECT_EQ(host.stockRequests.back().title, "Morvalent");
    EXPECT_EQ(host.stockRequests.back().text, "Replace?");
}

// Null text and caption reach the host as empty strings. The call returns 0 without waiting for
// the user, so the later press has no one to inform and must simply pass.
TEST_F(MessageBoxes, MessageBoxHandsTheBoxOverAndDropsTheAnswer)
{
    EXPECT_EQ(app.MvMessageBox(nullptr, nullptr, 0), 0);
    ASSERT_EQ(host.stockRequests.size(), 1u);
    EXPECT_EQ(host.stockRequests[0].title, "");
    EXPECT_EQ(host.stockRequests[0].text, "");
    host.press(StockDialogButton::Ok);
}

TEST_F(MessageBoxes, WithoutAHostTheAnswerIsCancelAtOnce)
{
    app.host = nullptr;
    EXPECT_EQ(app.MvMessageBox(L"text", L"caption", 0), 2);
    app.MvMessageBoxAsync(L"text", L"caption", 4, record());
    EXPECT_EQ(answer, 2);
}

// Here a host exists but hands out no dialog. It is asked a single time, then the text, without
// the caption, goes to standard error and the callback gets Cancel.
TEST_F(MessageBoxes, AHostWithoutStockDialogsAnswersCancelAndPrintsToStandardError)
{
    host.makesDialogs = false;
    testing::internal::CaptureStderr();
    app.MvMessageBoxAsync(L"Engine stopped", L"caption", 4, record());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Engine stopped\n");
    EXPECT_EQ(answer, 2);
    EXPECT_EQ(host.stockRequests.size(), 1u) << "asked once";
}

// Headless is decided before the host, which gets no request although it is set. The answer is 0,
// unlike the 2 given when a host is missing, and the text is printed as UTF-8: ü becomes the two
// bytes c3 bc.
TEST_F(MessageBoxes, HeadlessPrintsTheTextOnly)
{
    app.headless = true;
    testing::internal::CaptureStdout();
    EXPECT_EQ(app.MvMessageBox(L"Fehler: ü", L"caption", 4), 0);
    app.MvMessageBoxAsync(L"second", L"caption", 4, record());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Fehler: \xc3\xbc\nsecond\n");
    EXPECT_EQ(answer, 0);
    EXPECT_TRUE(host.stockRequests.empty());
}

namespace
{
// The wav entry takes its folder from the AudioPath setting. Both bmp folders are set by hand,
// after the refresh so that it can't replace them.
class FileDialogs : public HomeSandbox
{
protected:
    void SetUp() override
    {
        HomeSandbox::SetUp();
        app.host = &host;
        app.refreshFolderLocations();
        app.getFolderInfo(L"bmp")->folder = L"/skins";
        app.getFolderInfo(L"bmp")->lastFolder = L"/skins";
    }
    // Clearing the code first means that a value seen later belongs to this dialog and not to an
    // earlier one.
    void ask(bool open, const wchar_t* extension, const wchar_t* initialName = L"")
    {
        result.reset();
        app.FileDialogAsync(open, extension, initialName, [this](int code, std::wstring name) {
            result = code;
            chosen = std::move(name);
        });
    }
    using Extensions = std::vector<std::pair<std::string, std::string>>;
    // Needs at least one recorded request, so call it after ask().
    Extensions offered() const { return host.fileRequests.back().extensions; }

    RecordingDialogHost host;
    DialogApplication app;
    std::optional<int> result;
    std::wstring chosen;
};
} // namespace

// Opening is request type 0 and saving type 1. The prefab kind offers project files too when
// opening but not when saving, and each list ends with the "*" entry.
TEST_F(FileDialogs, FiltersComeFromTheFolderTable)
{
    ask(true, L"wav");
    EXPECT_EQ(host.fileRequests.back().type, 0);
    EXPECT_EQ(offered(), (Extensions{{"wav", "Audio Files"}, {"*", "All Files"}}));
    host.choose(-3, nullptr);

    ask(false, L"bmp");
    EXPECT_EQ(host.fileRequests.back().type, 1);
    EXPECT_EQ(offered(),
              (Extensions{{"bmp", "Image Files"}, {"png", "Image Files"}, {"svg", "Image Files"}, {"*", "All Files"}}));
    host.choose(-3, nullptr);

    ask(true, L"morvalentprefab");
    EXPECT_EQ(offered(), (Extensions{{"morvalentprefab", "Prefabs"}, {"morvalent", "morvalent Files"}, {"*", "All Files"}}));
    host.choose(-3, nullptr);
    ask(false, L"morvalentprefab");
    EXPECT_EQ(offered(), (Extensions{{"morvalentprefab", "Prefabs"}, {"*", "All Files"}}));
    host.choose(-3, nullptr);
}

// The kind's folder is stripped without regard to case, but only as a whole folder name:
// /Music/Audio2 begins with the same letters and still keeps its full path.
TEST_F(FileDialogs, AChosenFileInsideItsKindsFolderComesBackRelative)
{
    const std::pair<const char*, const wchar_t*> cases[] = {
        {"/Music/Audio/drums/kick.wav", L"drums/kick.wav"},
        {"/music/audio/kick.wav", L"kick.wav"},
        {"/Music/Audio2/kick.wav", L"/Music/Audio2/kick.wav"},
        {"/elsewhere/kick.wav", L"/elsewhere/kick.wav"},
    };
    for (const auto& [path, expected] : cases)
    {
        ask(true, L"wav");
        host.choose(0, path);
        EXPECT_EQ(result, 0) << path;
        EXPECT_EQ(chosen, expected) << path;
    }
    // The last folder follows the chosen file even outside the kind's own folder, and is stored
    // with its closing slash.
    EXPECT_EQ(app.getFolderInfo(L"wav")->lastFolder, L"/elsewhere/");
}

// The chosen file's extension decides, not the kind asked for: a .bmp loses its whole path, while
// a .png from the same folder stays relative to /skins and keeps "default/".
TEST_F(FileDialogs, ImagesComeBackByTheirBareName)
{
    ask(true, L"bmp");
    host.choose(0, "/skins/default/knob.bmp");
    EXPECT_EQ(chosen, L"knob.bmp");
    ask(true, L"bmp");
    host.choose(0, "/skins/default/knob.png");
    EXPECT_EQ(chosen, L"default/knob.png");
}

// The initial name is split for the dialog: its folder part is added to the last folder, /before +
// loops, and the rest becomes the file name. The host's -3 reaches the caller as 2, with the
// initial name whole again.
TEST_F(FileDialogs, CancelGivesTheInitialNameAndKeepsTheFolder)
{
    app.getFolderInfo(L"wav")->lastFolder = L"/before";
    ask(true, L"wav", L"loops/a.wav");
    EXPECT_EQ(host.fileRequests.back().initialDirectory, "/before/loops");
    EXPECT_EQ(host.fileRequests.back().initialFilename, "a.wav");
    host.choose(-3, nullptr);
    EXPECT_EQ(result, 2);
    EXPECT_EQ(chosen, L"loops/a.wav");
    EXPECT_EQ(app.getFolderInfo(L"wav")->lastFolder, L"/before");
}

// A relative image name is looked up below skins/default inside the kind's folder, so /skins gives
// /skins/skins/default/knobs. An absolute name brings its own folder, and an empty name starts in
// the last folder, which the cancelled dialogs have not moved.
TEST_F(FileDialogs, InitialFolderFollowsTheInitialName)
{
    ask(true, L"bmp", L"knobs/big.bmp");
    EXPECT_EQ(host.fileRequests.back().initialDirectory, "/skins/skins/default/knobs");
    EXPECT_EQ(host.fileRequests.back().initialFilename, "big.bmp");
    host.choose(-3, nullptr);
    ask(true, L"wav", L"/abs/x.wav");
    EXPECT_EQ(host.fileRequests.back().initialDirectory, "/abs");
    host.choose(-3, nullptr);
    ask(true, L"wav");
    EXPECT_EQ(host.fileRequests.back().initialDirectory, "/Music/Audio");
    EXPECT_EQ(host.fileRequests.back().initialFilename, "");
    // Success without a path is passed on as success with an empty name, so a caller must check
    // the name as well as the code.
    host.choose(0, nullptr);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(chosen, L"");
}

TEST_F(FileDialogs, NoDialogAnswersAtOnce)
{
    host.makesDialogs = false;
    ask(true, L"wav", L"kick.wav");
    EXPECT_EQ(result, 2);
    EXPECT_EQ(chosen, L"kick.wav");
    app.host = nullptr;
    ask(true, L"wav", L"snare.wav");
    EXPECT_EQ(result, 2);
    EXPECT_EQ(chosen, L"snare.wav");
}
