#pragma once
// The program entry's start-up steps of the window layer: the display and its globals,
// the text stack, the default text format, the window, the tick and the signals.

#include "foundation/drawing_graphics.h"

#include <string>

namespace vorn::cpugfx {
class Factory;
}

namespace vorn::wayland {

class Connection;
class WaylandToplevel;

/// Printed when there is no display, or it lacks the compositor or shared memory.
inline constexpr const char* noDisplayMessage =
    "Morvalent: no Wayland display. This build is Wayland-only;\n"
    "under X11 or a remote session there is nothing to connect to.\n";

/// Printed when the surface or the decorations can't be made.
inline constexpr const char* noWindowMessage = "Morvalent: could not create a window.\n";
/// Printed when no default text format can be made; start-up goes on without text.
inline constexpr const char* noFontMessage = "Morvalent: no usable font; text will not draw.\n";
/// The window's title and the application id handed to the decorations.
inline constexpr const char* windowTitle = "Morvalent";
inline constexpr const char* applicationId = "org.morvalent.Morvalent";
inline constexpr int windowWidth = 1280;
inline constexpr int windowHeight = 800;
/// The tick period of the program's event loop.
inline constexpr int tickPeriodMs = 16;

/// Connects to the default display and binds its globals, seats at version 5. On failure
/// prints the no-display message, leaves the connection empty and returns false. [GUI thread]
bool openDisplay(Connection& connection);

/// Gives the window's factory the process's one text engine and the image decoders,
/// and registers the program's own fonts. [GUI thread, start-up]
void wireTextStack(WaylandToplevel& toplevel);
/// The default text format (Selawik 14, else Arial). Prints the no-font message and
/// returns an empty format when there is none. [GUI thread, start-up]
vorn::drawing::TextFormat createDefaultTextFormat(cpugfx::Factory& factory);
/// Makes the window with the program's title, id and size. Prints the no-window
/// message when it can't. [GUI thread, start-up]
bool createProgramWindow(WaylandToplevel& toplevel);

/// The document the command line names: the first argument as wide text when something
/// exists at that path (a folder too); empty, for a new document, without an argument or
/// when the path's status can't be read. Further arguments are ignored. [GUI thread, start-up]
std::wstring documentArgument(int argc, const char* const* argv);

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
