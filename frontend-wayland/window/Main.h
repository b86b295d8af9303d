#pragma once
// The program entry's start-up steps that need no window: the display, its globals and the signals.

namespace vorn::wayland {

class Connection;

/// Printed when there is no display, or it lacks the compositor or shared memory.
inline constexpr const char* noDisplayMessage =
    "Morvalent: no Wayland display. This build is Wayland-only;\n"
    "under X11 or a remote session there is nothing to connect to.\n";

/// Connects to the default display and binds its globals, seats at version 5. On failure
/// prints the no-display message, leaves the connection empty and returns false. [GUI thread]
bool openDisplay(Connection& connection);

/// SIGTERM and SIGINT handler: only raises the flag the next tick reads. [signal handler]
void onTerminationSignal(int);
/// Whether a termination signal has arrived. [GUI thread]
bool terminationRequested();
/// Lowers the flag again (for a second run in the same process). [GUI thread]
void clearTerminationRequest();
/// Writes to a closed pipe report EPIPE instead of ending the program. [GUI thread, start-up]
void ignoreBrokenPipes();
/// Installs onTerminationSignal for SIGTERM, then SIGINT. [GUI thread, start-up]
void installTerminationHandlers();

} // namespace vorn::wayland
