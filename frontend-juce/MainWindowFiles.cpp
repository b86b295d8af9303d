// The window's file commands and the question asked before unsaved changes go.
#include "frontend-juce/MainWindow.h"

void MainWindow::fileNew() {}

void MainWindow::fileOpen() {}

void MainWindow::fileSave() {}

void MainWindow::fileSaveAs() {}

void MainWindow::closeButtonPressed() {
    if (auto* program = juce::JUCEApplicationBase::getInstance())
        program->systemRequestedQuit();
}

void MainWindow::withSaveCheck(std::function<void()> action) {
    if (action)
        action();
}

// Filled by the plug-in export work.
void MainWindow::exportVornPlugin() {}
