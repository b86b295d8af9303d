#pragma once

// The X server connection JUCE keeps. JUCE hands a paint to Xlib, which sends it
// when its buffer fills or the event loop next looks for events; a window's
// first paint should not wait for that. And JUCE handles events only when the
// connection has something to read: events Xlib has already read, while it
// waited for a reply, wait for the next one.
//
// Message thread only.

namespace juce
{
class Component;
}

namespace morvalent::juce_frontend
{

/// Sends everything queued for the X server now; nothing without a connection. // [GUI thread]
void flushXConnection();

/// When Xlib holds events JUCE has not handled, sends `window` one that JUCE ignores, so that
/// the event loop wakes and handles them all. A window JUCE closes leaves the exposure of what
/// it covered behind that way: without this the area keeps the closed menu's or box's picture
/// until the next input. Nothing without a connection or a native window. // [GUI thread]
void wakeForHeldXEvents(juce::Component& window);

}  // namespace morvalent::juce_frontend
