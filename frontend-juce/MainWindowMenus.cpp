// The window's menus and commands; the menu bar and its commands come with the menu work.
#include "frontend-juce/MainWindow.h"

void MainWindow::closeButtonPressed() {
    if (auto* program = juce::JUCEApplicationBase::getInstance())
        program->systemRequestedQuit();
}

juce::StringArray MainWindow::getMenuBarNames() {
    return {};
}

juce::PopupMenu MainWindow::getMenuForIndex(int, const juce::String&) {
    return {};
}

void MainWindow::menuItemSelected(int, int) {}

juce::ApplicationCommandTarget* MainWindow::getNextCommandTarget() {
    return nullptr;
}

void MainWindow::getAllCommands(juce::Array<juce::CommandID>&) {}

void MainWindow::getCommandInfo(juce::CommandID, juce::ApplicationCommandInfo&) {}

bool MainWindow::perform(const InvocationInfo&) {
    return false;
}

void MainWindow::UpdateUndoMenus(bool, bool, std::wstring, std::wstring) {}
