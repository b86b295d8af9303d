#pragma once

// The X server connection JUCE keeps. JUCE hands a paint to Xlib, which sends it
// when its buffer fills or the event loop next looks for events; a window's
// first paint should not wait for that.
//
// Message thread only.

namespace morvalent::juce_frontend
{

/// Sends everything queued for the X server now; nothing without a connection. // [GUI thread]
void flushXConnection();

}  // namespace morvalent::juce_frontend
