#include "frontend-juce/MainWindow.h"

#include "app/MorvalentApp.h"
#include "document/MorvalentDoc.h"

void MainWindow::updateWindowTitle() {
    const MorvalentDoc* document = application_.Document();
    const std::wstring title = document != nullptr ? document->getTitle() : std::wstring();
    setName(title.empty() ? juce::String("Morvalent") : juce::String(title.c_str()) + " - Morvalent");
}

void MainWindow::DeferredMessageBox(const wchar_t* text, int) {
    juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::NoIcon, "Morvalent",
                                           juce::String(text != nullptr ? text : L""), "OK");
}
