// The window's file commands and the question asked before unsaved changes go.
#include "frontend-juce/MainWindow.h"

#include "app/MorvalentApp.h"
#include "document/MorvalentDoc.h"
#include "export/ExportAsPlugin.h"
#include "export/ExportPreparation.h"
#include "foundation/BundleInfo.h"
#include "frontend-juce/MessageBoxQueue.h"

#include <filesystem>

namespace {

constexpr int kSave = 1;
constexpr int kDontSave = 2;

constexpr const char* kProjectPattern = "*.morvalent";

// The export's kind for a Vorn plug-in bundle, and where under the documents folder it writes one.
constexpr int kVornBundle = 6;
constexpr const char* kVornExportFolder = "Morvalent Projects/Vorn Export";

bool hasUnsavedChanges(const MorvalentDoc* document) {
    return document != nullptr && document->IsModified();
}

}  // namespace

void MainWindow::fileNew() {
    withSaveCheck([this] {
        application_.OnFileNew2();
        updateWindowTitle();
    });
}

void MainWindow::fileOpen() {
    withSaveCheck([this] {
        launchChooser("Open project", juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                      [this](const juce::File& file) {
                          application_.OpenDocumentFile(file.getFullPathName().toWideCharPointer());
                          updateWindowTitle();
                      });
    });
}

void MainWindow::fileSave() {
    MorvalentDoc* document = application_.Document();
    if (document == nullptr)
        return;
    if (document->pathName().empty()) {
        fileSaveAs();
        return;
    }
    // A failed save reports itself and leaves the file, the path and the modified flag as they were.
    document->OnSaveDocument2(document->pathName().c_str());
    updateWindowTitle();
}

void MainWindow::fileSaveAs() {
    if (application_.Document() == nullptr || fileCommandPending())
        return;
    launchChooser("Save project",
                  juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles |
                      juce::FileBrowserComponent::warnAboutOverwriting,
                  [this](const juce::File& file) {
                      juce::String path = file.getFullPathName();
                      if (file.getFileExtension().isEmpty())
                          path << ".morvalent";
                      application_.SaveDocumentAs(path.toWideCharPointer());
                      updateWindowTitle();
                  });
}

void MainWindow::closeButtonPressed() {
    withSaveCheck([this] { quitProgram(); });
}

void MainWindow::withSaveCheck(std::function<void()> action) {
    // A second question or chooser could save one document twice or run two actions.
    if (fileCommandPending() || !action)
        return;
    const MorvalentDoc* document = application_.Document();
    if (!hasUnsavedChanges(document)) {
        action();
        return;
    }
    saveQuestionOpen_ = true;
    juce::Component::SafePointer<MainWindow> window(this);
    morvalent_juce::MessageBoxQueue::getInstance()->show(
        juce::MessageBoxOptions()
            .withIconType(juce::MessageBoxIconType::QuestionIcon)
            .withTitle("Morvalent")
            .withMessage("Save changes to " + juce::String(document->getTitle().c_str()) + "?")
            .withButton("Save")
            .withButton("Don't Save")
            .withButton("Cancel")
            .withAssociatedComponent(this),
        [window, action = std::move(action)](int result) {
            if (MainWindow* w = window.getComponent()) {
                w->saveQuestionOpen_ = false;
                w->answerSaveQuestion(result, action);
            }
        },
        this);
}

void MainWindow::answerSaveQuestion(int result, const std::function<void()>& action) {
    if (result == kSave) {
        fileSave();
        // Still modified: the save failed, or the Save As chooser has it now; the user asks again.
        if (hasUnsavedChanges(application_.Document()))
            return;
        action();
    } else if (result == kDontSave) {
        action();
    }
}

void MainWindow::launchChooser(const juce::String& title, int browserFlags, std::function<void(const juce::File&)> chosen) {
    chooser_ = std::make_shared<juce::FileChooser>(title, juce::File(), kProjectPattern, true, false, nullptr);
    juce::Component::SafePointer<MainWindow> window(this);
    chooser_->launchAsync(browserFlags, [window, chosen = std::move(chosen)](const juce::FileChooser& chooser) {
        MainWindow* w = window.getComponent();
        if (w == nullptr)
            return;
        // Released from the message loop: dropping it here would delete the chooser inside its own callback.
        juce::MessageManager::callAsync([done = std::move(w->chooser_)] {});
        const juce::File file = chooser.getResult();
        if (file != juce::File())
            chosen(file);
    });
}

void MainWindow::quitProgram() {
    if (quit_)
        quit_();
    else
        juce::JUCEApplicationBase::quit();
}

void MainWindow::exportVornPlugin() {
    MorvalentDoc* document = application_.Document();
    if (document == nullptr)
        return;
    preExport(document);
    // Blocks until the bundle is written or the export stopped; it shows its own messages first.
    const bool exported = ExportAsPlugin(document, kVornBundle, L"");
    // The export put back the design it took apart: show that one, with its modified state.
    ReloadAllViews();
    updateWindowTitle();

    const std::filesystem::path folder = BundleInfo::instance().getUserDocumentFolder() / kVornExportFolder;
    auto options = juce::MessageBoxOptions().withButton("OK").withAssociatedComponent(this);
    if (exported)
        options = options.withIconType(juce::MessageBoxIconType::InfoIcon)
                      .withTitle("Export complete")
                      .withMessage("VORN plugin written to:\n" + juce::String(folder.generic_string()));
    else
        options = options.withIconType(juce::MessageBoxIconType::WarningIcon)
                      .withTitle("Export failed")
                      .withMessage("The project could not be exported. See the messages above for details.");
    // Behind the export's own messages, which it raised first.
    morvalent_juce::MessageBoxQueue::getInstance()->show(options, {}, this);
}
