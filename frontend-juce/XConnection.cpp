// JUCE declares its X window system and its X function table only for files that
// ask for them before its GUI header; so this file takes no precompiled header.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "frontend-juce/XConnection.h"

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

}  // namespace morvalent::juce_frontend
