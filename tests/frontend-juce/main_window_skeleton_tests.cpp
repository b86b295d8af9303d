// The module command "Build Code Skeleton..." in the main window: the name edit
// it opens over the centre view, and what Return and Escape do with it.

#include "frontend-juce/MainWindow.h"

#include "app/MorvalentApp.h"
#include "document/CContainer.h"
#include "document/MorvalentDoc.h"
#include "document/SkeletonCodeWriter.h"
#include "export/ModuleSkeleton.h"
#include "foundation/home_sandbox.h"
#include "host_test_support.h"
#include "registry/ModuleFactory_Editor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>

namespace {

namespace fs = std::filesystem;

// Fixture that runs the real application in a sandboxed home folder, with one Container named
// "Fuzz Box" in the document. Tests raise the command through askForName, press a key through
// finish, then look at the files under documents().
class SkeletonCommandTest : public HomeSandbox {
protected:
    void SetUp() override {
        HomeSandbox::SetUp();
        REQUIRE_DISPLAY();
        fs::create_directories(documents());
        installModuleSkeletonWriter();
        app = std::make_unique<MorvalentApp>();
        app->InitInstance();
        app->createNewDocument();
        app->Document()->OnNewDocument();
        window = std::make_unique<MainWindow>(*app);
        module = dynamic_cast<CUG*>(ModuleFactory_Editor::Instance().CreateDocObject(L"Container"));
        ASSERT_NE(module, nullptr);
        app->Document()->root()->addToContainer(module);
        module->SetName(L"Fuzz Box");
        // The closing message is printed instead of waiting in an alert window.
        app->headless = true;
    }
    // GoogleTest calls this even when SetUp stopped early, hence the check on app. Queued messages
    // run while the window still exists, the window goes before the application it refers to, and
    // the installed writer is cleared for later tests.
    void TearDown() override {
        host_test::pump();
        window.reset();
        if (app) {
            app->ExitInstance();
            app.reset();
        }
        setSkeletonCodeWriter(nullptr);
        HomeSandbox::TearDown();
    }

    fs::path documents() const { return root / "home"; }
    /// Raises the module command's notification and returns the name edit it opened, or null.
    juce::TextEditor* askForName() {
        // Code 68 carries the module's handle itself, widened to pointer size, and not the address
        // of a handle.
        window->OnNotify(app.get(), 68, reinterpret_cast<void*>(static_cast<intptr_t>(module->handle)));
        for (juce::Component* child : window->content().centreView.getChildren())
            if (auto* edit = dynamic_cast<juce::TextEditor*>(child))
                return edit;
        return nullptr;
    }
    // The capture spans the pump, so text printed by work that the key queued stays out of the
    // test output too. Fetch a fresh edit afterwards instead of reusing this pointer.
    void finish(juce::TextEditor* edit, const juce::KeyPress& key) {
        testing::internal::CaptureStdout();
        edit->keyPressed(key);
        host_test::pump();
        testing::internal::GetCapturedStdout();
    }

    std::unique_ptr<MorvalentApp> app;
    std::unique_ptr<MainWindow> window;
    CUG* module = nullptr;
};

TEST_F(SkeletonCommandTest, ReturnWritesTheProjectUnderTheTypedOrTheOfferedName) {
    juce::TextEditor* edit = askForName();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->getText(), "Fuzz Box");
    finish(edit, juce::KeyPress(juce::KeyPress::returnKey));
    // The offered name loses its space on the way to disk: "Fuzz Box" gives the folder and file
    // name FuzzBox.
    EXPECT_TRUE(fs::exists(documents() / "new_module" / "FuzzBox" / "FuzzBox.htm"));

    edit = askForName();
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    edit->insertTextAtCaret("Tube Drive");
    // JUCE reports a text change by a posted message, which has to arrive before Return is
    // pressed.
    host_test::pump();
    finish(edit, juce::KeyPress(juce::KeyPress::returnKey));
    const fs::path folder = documents() / "new_module" / "TubeDrive";
    EXPECT_TRUE(fs::exists(folder / "TubeDrive.htm"));
    EXPECT_TRUE(fs::exists(folder / "CMakeLists.txt"));
    // Neither run may leave its edit behind over the centre view.
    EXPECT_EQ(window->content().centreView.getNumChildComponents(), 0);
}

TEST_F(SkeletonCommandTest, EscapeWritesNothingAndAHandleOfNoModuleAsksNothing) {
    juce::TextEditor* edit = askForName();
    ASSERT_NE(edit, nullptr);
    finish(edit, juce::KeyPress(juce::KeyPress::escapeKey));
    // Not even the parent folder may appear, so cancelling has to come before any folder is made.
    EXPECT_FALSE(fs::exists(documents() / "new_module"));

    // No module has this handle, so the notification must open no edit.
    window->OnNotify(app.get(), 68, reinterpret_cast<void*>(static_cast<intptr_t>(-12345)));
    EXPECT_EQ(window->content().centreView.getNumChildComponents(), 0);
}

}  // namespace
