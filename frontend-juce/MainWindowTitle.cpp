/*
 * Composes the window's caption from the document's title and sends plain notices to the shared
 * message queue. updateWindowTitle reads the document afresh on each call, so it has to run after
 * whatever may change the title, such as a save or an open. DeferredMessageBox passes its text on
 * with the window as owner.
 */
#include "frontend-juce/MainWindowTitle.h"

#include "app/MorvalentApp.h"
#include "document/MorvalentDoc.h"
#include "frontend-juce/MainWindow.h"
#include "frontend-juce/MessageBoxQueue.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace morvalent::juce_frontend
{

juce::String mainWindowTitle(const std::wstring& documentTitle)
{
    if (documentTitle.empty())
        return "Morvalent";
    return juce::String(documentTitle.c_str()) + " - Morvalent";
}

void postMessageBox(const wchar_t* text, juce::Component* owner)
{
    // Copied now: the caller's buffer may be gone when the box shows.
    const juce::String message(text != nullptr ? text : L"");
    // The empty callback means nobody waits for the answer.
    morvalent_juce::MessageBoxQueue::getInstance()->show(juce::MessageBoxOptions()
                                                             .withIconType(juce::MessageBoxIconType::InfoIcon)
                                                             .withTitle("Morvalent")
                                                             .withMessage(message)
                                                             .withButton("OK"),
                                                         {}, owner);
}

}  // namespace morvalent::juce_frontend

void MainWindow::updateWindowTitle()
{
    // Without a document the empty title makes mainWindowTitle fall back to the bare program name.
    const MorvalentDoc* document = application_.Document();
    setName(morvalent::juce_frontend::mainWindowTitle(document != nullptr ? document->getTitle() : std::wstring()));
}

// Every message shows the same way, whatever buttons the flags ask for.
void MainWindow::DeferredMessageBox(const wchar_t* text, int)
{
    morvalent::juce_frontend::postMessageBox(text, this);
}
