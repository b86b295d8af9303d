#pragma once
// What the two module wrappers (ug_plugin3 for the older interface, ug_vorn
// for the current one) do alike for the module they host: take the due events
// off the engine module's list, send the module's pin values and streaming
// changes, report its mistakes to the GUI and resolve its file names.
//
// Threads: as the wrapper call each serves (named per function).

#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/vorn_api.h"

class ug_base;
struct MorvalentEvent;

namespace wrapper_host {

/// Unlinks every pending event stamped before the module's clock + sampleFrames, in time
/// order; a voice-suspend event is first handled by the module base. Each gets its offset
/// from the clock (an event stamped before the clock counts as due at the start); they are
/// chained through their vorn::MpEvent parts and, for the host, through listNext. [audio thread]
MorvalentEvent* takeDueEvents(ug_base& module, int sampleFrames) noexcept;
/// Frees a chain that takeDueEvents made, walking listNext. [audio thread]
void freeTakenEvents(MorvalentEvent* first) noexcept;

/// A module message box to the GUI: `before`, the module's name (its id when it has none), `after`. [audio thread]
void report(ug_base& module, std::wstring_view before, std::wstring_view after) noexcept;

/// The host's setPin: a value out of an output pin at block start + buffer offset + time.
/// -1 for a pin id outside the pins, an input pin or a negative time (both reported),
/// a negative size or no master. [audio thread]
vorn::ReturnCode setPin(ug_base& module, std::int32_t bufferOffset, std::int32_t time, std::int32_t pinId,
                        std::int32_t size, const void* data) noexcept;
/// The host's setPinStreaming: an output streams or changes once, at the sample clock + time.
/// -1 for a pin id outside the pins or an input pin (reported). [audio thread]
vorn::ReturnCode setPinStreaming(ug_base& module, std::int32_t time, std::int32_t pinId, bool streaming) noexcept;

/// A new module of the same kind from the description, made a clone of `module`; null when
/// none can be made. Each voice has a module object of its own. [thread that builds the graph]
ug_base* cloneFromDescription(ug_base& module);
/// A MIDI redirector in front of a module whose description says `cloned`. [thread that builds the graph]
void redirectMidiWhenCloned(ug_base& module);

/// An "MV Patch Point out" of a polyphonic path whose Output has no wire ignores the voice monitor. [thread that builds the graph]
void markUnconnectedPatchPointOut(ug_base& module);

/// The host's full path of a file the module names in UTF-8; false without a host. [thread of open, audio thread]
bool resolveFilenameUtf8(ug_base& module, const char* name, std::string& path);

}  // namespace wrapper_host
