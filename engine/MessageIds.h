#pragma once

// The records the GUI and the engine exchange through their two rings. A record
// is int32 handle, int32 message id, int32 payload length, then the payload, in
// host byte order. Ids are four characters with the first in the top byte; a
// three-character id ends in a zero byte ("sdk" is 0x73646B00). Wide texts in a
// payload are an int32 character count then 4 bytes per character; UTF-8 texts
// an int32 byte count then the bytes; neither has a terminator.

#include <cstdint>

#include "foundation/conversion.h"

namespace engine_messages
{

// Handles

/// The audio master on the engine side, the application on the GUI side.
inline constexpr int32_t masterHandle = -4;
/// Records of a multi-part transfer ("MPAR", then "MPCK" chunks).
inline constexpr int32_t multiPartHandle = -99;
/// The first temporary handle the engine gives objects the document does not know; later ones count down.
inline constexpr int32_t firstTemporaryHandle = -20;

/// Bytes of a record header.
inline constexpr int32_t headerLength = 12;

// Engine to GUI

/// Heartbeat every half second of audio; no payload. To the application.
inline constexpr int32_t watchdog = id_to_long("wdog");
/// Processing time of the last 16 callbacks: 16 unsigned 16-bit samples. To the application.
inline constexpr int32_t cpuHistory = id_to_long("cput");
/// A message box: wide text, int32 message-box type. To the application.
inline constexpr int32_t messageBox = id_to_long("mbox");
/// A line for the program's console: int32 stream (1 standard output, 2 standard error), wide text.
/// To the application, which prints it: the audio thread never writes to a console itself.
inline constexpr int32_t consoleLine = id_to_long("cons");
/// Asks the application to finish the engine's thread once processing has completed; no payload.
inline constexpr int32_t refresh = id_to_long("refr");
/// The run has ended; no payload. To the application, posted by the render-host thread.
inline constexpr int32_t done = id_to_long("done");
/// The hovered pin's enum value: int32. To the hovered module.
inline constexpr int32_t hoverEnum = id_to_long("hvse");
/// The hovered pin's value as UTF-8 text. To the hovered module.
inline constexpr int32_t hoverValue = id_to_long("hvsv");
/// One hover-scope point: int32 count (2), float minimum, float maximum. To the scope owner.
inline constexpr int32_t hoverWave = id_to_long("hvsw");
/// A debugged module's CPU: float, float, int32 voice count (at most 128), one status byte per voice.
inline constexpr int32_t moduleCpu = id_to_long("cpu");
/// MIDI-learn result: int32 controller id. To the parameter.
inline constexpr int32_t midiLearn = id_to_long("lern");

// Both directions

/// Parameter values: engine to GUI a flag byte then (int32 slot, value) pairs ended by -1; GUI to engine the
/// same pairs for per-voice parameters, else one value.
inline constexpr int32_t parameterChange = id_to_long("ppc");
/// A module plug-in's message between its parts: int32 message id, int32 size, size bytes.
inline constexpr int32_t sdk = id_to_long("sdk");

// GUI to engine

/// Start the hover scope: int32 module handle, int32 scope owner, int32 pin index (-1 stops it). To the master.
inline constexpr int32_t hoverScope = id_to_long("hvsc");
/// Switch on the ignore-program-change mode of the plug-in's top parameter set; no payload. To the master.
inline constexpr int32_t ignoreProgramChange = id_to_long("EIPC");
/// A new pin default: int32 pin index, wide text. To the module.
inline constexpr int32_t setDefault = id_to_long("setd");
/// The container's MIDI channel: int32. To the container.
inline constexpr int32_t setChannel = id_to_long("setc");
/// The parameter's MIDI controller id: int32.
inline constexpr int32_t controllerId = id_to_long("CCID");
/// The parameter's system-exclusive automation text: wide text.
inline constexpr int32_t controllerSysex = id_to_long("CCSX");
/// The parameter is grabbed by the user: one byte.
inline constexpr int32_t grab = id_to_long("GRAB");
/// The parameter's metadata: 8 bytes (range) or a text.
inline constexpr int32_t metadata = id_to_long("meta");

// Payload lengths that are fixed

inline constexpr int32_t cpuHistoryLength = 32;
inline constexpr int32_t hoverEnumLength = 4;
inline constexpr int32_t hoverWaveLength = 12;
inline constexpr int32_t hoverScopeLength = 12;
inline constexpr int32_t midiLearnLength = 4;
inline constexpr int32_t controllerIdLength = 4;
inline constexpr int32_t grabLength = 1;
/// Bytes an "sdk" payload adds to the plug-in's own bytes (its id and size).
inline constexpr int32_t sdkPayloadOverhead = 8;

} // namespace engine_messages
