// JUCE declares its X window system and its X function table only for files that
// ask for them before its GUI header; so this file takes no precompiled header.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "frontend-juce/XConnection.h"

#include <cstdint>

namespace morvalent::juce_frontend
{

void flushXConnection()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    if (windowSystem == nullptr || windowSystem->getDisplay() == nullptr)
        return;
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    juce::X11Symbols::getInstance()->xFlush(windowSystem->getDisplay());
}

void wakeForHeldXEvents(juce::Component& window)
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    juce::ComponentPeer* peer = window.getPeer();
    if (windowSystem == nullptr || windowSystem->getDisplay() == nullptr || peer == nullptr)
        return;
    ::Display* display = windowSystem->getDisplay();
    auto* x = juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    if (x->xEventsQueued(display, QueuedAlready) == 0)
        return;
    // A client message of a type JUCE knows nothing of; it comes back to this client alone.
    static ::Display* atomDisplay = nullptr;
    static ::Atom wake = None;
    if (atomDisplay != display)
    {
        wake = x->xInternAtom(display, "MORVALENT_WAKE", False);
        atomDisplay = display;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = static_cast<::Window>(reinterpret_cast<std::uintptr_t>(peer->getNativeHandle()));
    event.xclient.message_type = wake;
    event.xclient.format = 32;
    x->xSendEvent(display, event.xclient.window, False, NoEventMask, &event);
    x->xFlush(display);
}

}  // namespace morvalent::juce_frontend
