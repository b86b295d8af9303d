// The window's file commands on a real application: the save question with
// its three answers, the project choosers (through a stand-in zenity), the
// names Save As writes, and one question or chooser at a time.

#include "frontend-juce/MainWindow.h"

#include "app/MorvalentApp.h"
#include "document/MorvalentDoc.h"
#include "fake_zenity.h"
#include "foundation/home_sandbox.h"
#include "host_test_support.h"

#include <tinyxml2.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;
using host_test::alertsOnScreen;
using host_test::pumpUntil;

/// The next chooser answers this path; empty cancels.
void chooserAnswers(const std::string& path) {
    // The last argument replaces the answer left by an earlier call; several tests set it more
    // than once.
    setenv("FAKE_ZENITY_ANSWER", path.c_str(), 1);
}

// Returns an empty string for a missing file, for broken XML and for a document without a root, so
// one comparison tells both that a file was written and that it parses.
std::string rootElementOf(const fs::path& file) {
    tinyxml2::XMLDocument xml;
    if (xml.LoadFile(file.c_str()) != tinyxml2::XML_SUCCESS || xml.RootElement() == nullptr)
        return {};
    return xml.RootElement()->Name();
}

// Gives each test an application and window with a new untitled document, and counts quits instead
// of ending the process. A test starts a command, then drives the message loop itself: answer()
// closes the question, finishChooser() waits for the chooser to be released. GoogleTest runs
// TearDown even when SetUp stopped early, which is why the application is checked for null there.
class FileCommands : public HomeSandbox {
protected:
    void SetUp() override {
        HomeSandbox::SetUp();
        REQUIRE_DISPLAY();
        zenity = std::make_unique<host_test::FakeZenity>();
        app = std::make_unique<MorvalentApp>();
        window = std::make_unique<MainWindow>(*app);
        app->setWindow(window.get());
        app->InitInstance();
        app->OnFileNew2();
        // Replaces the real exit, so a test can go on after Exit has run and check how often it
        // did.
        window->setQuitHandler([this] { ++quits; });
        host_test::pump();
    }
    void TearDown() override {
        for (juce::AlertWindow* alert : alertsOnScreen())
            alert->exitModalState(0);
        // Gives the dismissed boxes time to finish before the window they belong to goes away.
        host_test::pumpFor(50);
        // The application must let go of the window before it is destroyed. The window in turn
        // goes before the application it was built on.
        if (app)
            app->setWindow(nullptr);
        window.reset();
        if (app) {
            app->ExitInstance();
            app.reset();
        }
        host_test::pump();
        zenity.reset();
        workingFolder.setAsCurrentWorkingDirectory();
        HomeSandbox::TearDown();
    }

    // Looks the document up afresh each time, because New and Open can replace it.
    MorvalentDoc& document() { return *app->Document(); }
    /// Gives the document a file and an unsaved change.
    fs::path modifyTitled(const std::string& name) {
        // Only the path is set and nothing is written, so a file found there later comes from a
        // save.
        const fs::path file = root / (name + ".morvalent");
        document().setPathName(file.wstring());
        document().SetModified(true);
        return file;
    }
    /// The one save question showing; fails the test when there is none or more.
    juce::AlertWindow* question() {
        // The result of the wait is not needed: after a timeout the list is empty and the size
        // check reports it.
        pumpUntil([] { return !alertsOnScreen().empty(); });
        const auto alerts = alertsOnScreen();
        EXPECT_EQ(alerts.size(), 1u);
        return alerts.size() == 1 ? alerts.front() : nullptr;
    }
    /// Clicks the question's button with that text and lets the answer run.
    void answer(const juce::String& button) {
        juce::AlertWindow* alert = question();
        ASSERT_NE(alert, nullptr);
        // When no button has this text nothing is clicked, and the wait below fails after its time
        // limit.
        for (auto* child : alert->getChildren())
            if (auto* b = dynamic_cast<juce::TextButton*>(child); b != nullptr && b->getButtonText() == button)
                b->triggerClick();
        // The click is only posted by triggerClick, so the alert still exists here. The pointer
        // turns null when the alert is deleted, so the wait covers its release and not just its
        // closing.
        const juce::Component::SafePointer<juce::AlertWindow> asked(alert);
        // A failed ASSERT leaves only this helper; the calling test carries on with its next line.
        ASSERT_TRUE(pumpUntil([&] { return asked == nullptr; })) << "the question stayed open";
    }
    // The window hands out a weak pointer, so an expired one means that no chooser is alive.
    bool chooserOpen() const { return !window->fileChooser().expired(); }
    /// Lets the open chooser finish and release itself.
    void finishChooser() {
        // Keeps watch on this one chooser without keeping it alive; a shared pointer held here
        // would make the wait below run out.
        std::weak_ptr<juce::FileChooser> chooser = window->fileChooser();
        ASSERT_FALSE(chooser.expired()) << "no chooser was opened";
        ASSERT_TRUE(pumpUntil([&] { return chooser.expired(); })) << "the chooser was never released";
    }

    std::unique_ptr<host_test::FakeZenity> zenity;
    // The chooser moves the working folder to the home folder.
    juce::File workingFolder = juce::File::getCurrentWorkingDirectory();
    std::unique_ptr<MorvalentApp> app;
    std::unique_ptr<MainWindow> window;
    int quits = 0;
};

// JUCE keeps the result of its first lookup for the whole process. GTEST_SKIP returns from the
// function it stands in, so this belongs directly in a test body.
#define REQUIRE_CHOOSER()                                 \
    if (!juce::FileChooser::isPlatformDialogAvailable()) \
    GTEST_SKIP() << "JUCE looked for zenity before the stand-in was on PATH"

TEST_F(FileCommands, WithoutUnsavedChangesNewOpenAndExitActAtOnce) {
    REQUIRE_CHOOSER();
    // The document has a name but no change, so each command may act without asking.
    document().setPathName((root / "song.morvalent").wstring());
    window->fileNew();
    EXPECT_TRUE(alertsOnScreen().empty());
    EXPECT_TRUE(app->Document()->pathName().empty()) << "New did not replace the document";

    window->closeButtonPressed();
    EXPECT_EQ(quits, 1);

    // An empty answer cancels, so the open document stays and the chooser only has to appear and
    // go.
    chooserAnswers("");
    window->fileOpen();
    EXPECT_TRUE(chooserOpen());
    finishChooser();
    EXPECT_TRUE(alertsOnScreen().empty());
    EXPECT_EQ(quits, 1);
}

TEST_F(FileCommands, TheQuestionNamesTheDocumentAndOffersSaveDontSaveAndCancel) {
    modifyTitled("song");
    window->closeButtonPressed();
    EXPECT_EQ(quits, 0) << "the question must come first";
    juce::AlertWindow* alert = question();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->getName(), "Morvalent");
    EXPECT_EQ(alert->getDescription(), "Morvalent. Save changes to song?");
    EXPECT_EQ(alert->getAlertType(), juce::MessageBoxIconType::QuestionIcon);
    EXPECT_EQ(host_test::buttonTexts(*alert), juce::StringArray({"Save", "Don't Save", "Cancel"}));
}

TEST_F(FileCommands, EachAnswerToTheQuestionBeforeExit) {
    struct Case {
        const char* name;
        const char* button;  // empty: the alert is dismissed
        bool saved;
        bool quits;
    };
    // The cases share one window and document, which works because the quit handler only counts.
    for (const Case c : {Case{"Save saves, then quits", "Save", true, true},
                         Case{"Don't Save quits and keeps the old file", "Don't Save", false, true},
                         Case{"Cancel does nothing", "Cancel", false, false},
                         Case{"Closing the question does nothing", "", false, false}}) {
        SCOPED_TRACE(c.name);
        // Clears the count from the case before, since each case expects 0 or 1 of its own.
        quits = 0;
        const fs::path file = modifyTitled("song");
        // Removes the file an earlier case saved, so its existence below speaks for this case
        // alone. A missing file is no error for fs::remove.
        fs::remove(file);
        window->closeButtonPressed();
        if (*c.button != 0) {
            answer(c.button);
        } else {
            ASSERT_NE(question(), nullptr);
            // Result 0 is what a box gets when it is closed without a button; it must act like
            // Cancel.
            question()->exitModalState(0);
            pumpUntil([] { return alertsOnScreen().empty(); });
        }
        EXPECT_EQ(fs::exists(file), c.saved);
        EXPECT_EQ(rootElementOf(file), c.saved ? "Document" : "");
        // Don't Save quits too, but leaves the document marked as modified, so the flag follows
        // the saving and not the quitting.
        EXPECT_EQ(document().IsModified(), !c.saved);
        EXPECT_EQ(quits, c.quits ? 1 : 0);
        EXPECT_FALSE(window->fileCommandPending());
    }
}

// The saved file must hold the old document while the window already shows the new, untitled one.
// That proves the save came before New.
TEST_F(FileCommands, SaveThenNewReplacesTheSavedDocument) {
    const fs::path file = modifyTitled("song");
    window->fileNew();
    answer("Save");
    EXPECT_EQ(rootElementOf(file), "Document");
    EXPECT_TRUE(document().pathName().empty());
    EXPECT_FALSE(document().IsModified());
    EXPECT_EQ(window->getName(), "Morvalent");
}

TEST_F(FileCommands, AFailedSaveDropsThePendingAction) {
    // A folder that does not exist: the save reports its error and leaves the document modified.
    document().setPathName((root / "missing" / "song.morvalent").wstring());
    document().SetModified(true);
    window->closeButtonPressed();
    answer("Save");
    EXPECT_TRUE(document().IsModified());
    EXPECT_EQ(quits, 0);
    // The report is a box of its own that comes up after the question has gone, hence a second
    // wait.
    ASSERT_TRUE(pumpUntil([] { return !alertsOnScreen().empty(); })) << "the failure was not reported";
    EXPECT_TRUE(alertsOnScreen().front()->getDescription().contains("File open error"));
    EXPECT_FALSE(window->fileCommandPending()) << "the user must be able to ask again";
}

TEST_F(FileCommands, SaveOnAnUntitledDocumentGoesToSaveAsAndTheActionDoesNotFollow) {
    REQUIRE_CHOOSER();
    document().SetModified(true);
    window->closeButtonPressed();
    juce::AlertWindow* alert = question();
    ASSERT_NE(alert, nullptr);
    // An untitled document has no name to put in the text, so the space before the question mark
    // is expected.
    EXPECT_EQ(alert->getDescription(), "Morvalent. Save changes to ?");

    chooserAnswers((root / "song").string());
    // The chooser waits for the gate, so it is still open when the question has gone.
    const juce::File gate = zenity->folder.getChildFile("gate");
    setenv("FAKE_ZENITY_GATE", gate.getFullPathName().toRawUTF8(), 1);
    answer("Save");
    EXPECT_TRUE(pumpUntil([this] { return chooserOpen(); }))
        << "Save on an untitled document must open the Save As chooser";
    gate.create();
    finishChooser();
    // The answer had no extension; Save As added it.
    EXPECT_EQ(rootElementOf(root / "song.morvalent"), "Document");
    EXPECT_FALSE(document().IsModified());
    EXPECT_EQ(quits, 0) << "the pending Exit must not follow the Save As";
}

TEST_F(FileCommands, SaveAsNamesTheFileAndTheTitleAndACancelWritesNothing) {
    REQUIRE_CHOOSER();
    struct Case {
        const char* chosen;
        const char* written;
        const char* title;
    };
    // A name without an extension gets .morvalent, one with an extension keeps it, and the title
    // drops either. The last case also leaves the path that the cancel check at the end expects.
    for (const Case c : {Case{"song", "song.morvalent", "song - Morvalent"},
                         Case{"song.xml", "song.xml", "song - Morvalent"},
                         Case{"my tune.morvalent", "my tune.morvalent", "my tune - Morvalent"}}) {
        SCOPED_TRACE(c.chosen);
        chooserAnswers((root / c.chosen).string());
        window->fileSaveAs();
        finishChooser();
        EXPECT_EQ(rootElementOf(root / c.written), "Document");
        EXPECT_EQ(document().pathName(), (root / c.written).wstring());
        EXPECT_EQ(window->getName(), c.title);
    }
    const juce::String passed = zenity->arguments.loadFileAsString();
    EXPECT_TRUE(passed.contains("--title=Save project")) << passed;
    EXPECT_TRUE(passed.contains("--save")) << passed;
    EXPECT_TRUE(passed.contains("--confirm-overwrite")) << passed;
    EXPECT_TRUE(passed.contains("--file-filter=*.morvalent")) << passed;

    // Marks a change, so the check below shows that a cancelled Save As does not clear it.
    document().SetModified(true);
    chooserAnswers("");
    window->fileSaveAs();
    finishChooser();
    EXPECT_TRUE(document().IsModified());
    EXPECT_EQ(document().pathName(), (root / "my tune.morvalent").wstring());
}

TEST_F(FileCommands, OpenLoadsTheChosenProjectAndACancelKeepsTheDocument) {
    REQUIRE_CHOOSER();
    const fs::path saved = root / "tone.morvalent";
    // Saves without a chooser, so the recorded arguments checked below come from Open.
    app->SaveDocumentAs(saved.wstring());
    window->fileNew();
    ASSERT_EQ(window->getName(), "Morvalent");

    chooserAnswers(saved.string());
    window->fileOpen();
    finishChooser();
    EXPECT_EQ(document().pathName(), saved.wstring());
    EXPECT_EQ(window->getName(), "tone - Morvalent");
    const juce::String passed = zenity->arguments.loadFileAsString();
    EXPECT_TRUE(passed.contains("--title=Open project")) << passed;
    EXPECT_FALSE(passed.contains("--save")) << passed;
    EXPECT_TRUE(passed.contains("--file-filter=*.morvalent")) << passed;

    // Comparing the pointer shows that the cancel neither replaced nor reloaded the document.
    const MorvalentDoc* opened = app->Document();
    chooserAnswers("");
    window->fileOpen();
    finishChooser();
    EXPECT_EQ(app->Document(), opened);
    EXPECT_EQ(document().pathName(), saved.wstring());
}

TEST_F(FileCommands, WhileAQuestionIsOpenFurtherFileCommandsAreIgnored) {
    modifyTitled("song");
    window->fileNew();
    ASSERT_NE(question(), nullptr);
    window->fileNew();
    window->fileOpen();
    window->fileSaveAs();
    window->closeButtonPressed();
    // Gives a box or chooser that was wrongly queued time to appear before the counts are checked.
    host_test::pumpFor(50);
    EXPECT_EQ(alertsOnScreen().size(), 1u);
    EXPECT_FALSE(chooserOpen());
    EXPECT_EQ(quits, 0);
    answer("Cancel");
    EXPECT_FALSE(window->fileCommandPending());
    EXPECT_TRUE(document().IsModified());
}

TEST_F(FileCommands, WhileAChooserIsOpenFurtherFileCommandsAreIgnored) {
    REQUIRE_CHOOSER();
    chooserAnswers("");
    // No messages are pumped until finishChooser(), so the chooser stays open through the calls
    // below, although its answer is already set.
    window->fileSaveAs();
    ASSERT_TRUE(chooserOpen());
    const std::weak_ptr<juce::FileChooser> first = window->fileChooser();
    // With a path and no change New would run at once without a question, so a path still there
    // afterwards proves it was ignored.
    document().setPathName((root / "song.morvalent").wstring());
    window->fileNew();
    window->fileOpen();
    window->fileSaveAs();
    window->closeButtonPressed();
    EXPECT_EQ(quits, 0);
    EXPECT_FALSE(document().pathName().empty()) << "New ran while the chooser was open";
    // The same object as before: no second chooser took its place.
    EXPECT_EQ(window->fileChooser().lock(), first.lock());
    finishChooser();
    EXPECT_FALSE(window->fileCommandPending());
    // With the chooser released, file commands work again.
    window->closeButtonPressed();
    EXPECT_EQ(quits, 1);
}

// The application's messages come through the window and through a stock dialog of the centre view.
TEST_F(FileCommands, BoxesAskedForWhileTheQuestionIsUpShowOneAtATimeInTheirOrder) {
    modifyTitled("song");
    window->fileNew();
    // Both boxes are asked for while the question is up, so they have to wait for its answer.
    app->DeferredMessageBox(L"Module file missing", 0);
    app->MvMessageBox(L"Can't find skin", L"", 0);
    ASSERT_NE(question(), nullptr);
    host_test::pumpFor(100);
    EXPECT_EQ(alertsOnScreen().size(), 1u) << "a box showed over the question";
    EXPECT_TRUE(question()->getDescription().endsWith("Save changes to song?"));
    answer("Cancel");

    const auto boxes = host_test::closeBoxesInTurn("");
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].message, "Module file missing");
    EXPECT_EQ(boxes[1].message, "Can't find skin");
    EXPECT_TRUE(document().IsModified()) << "Cancel ran New";
}

}  // namespace
