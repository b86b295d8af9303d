#pragma once

// What the MIDI drivers share besides their devices: the time-sync
// arithmetic, the time an outgoing message is sent at, and which inputs a
// stored selection names.

#include <string_view>

namespace midi_driver
{
/// The I/O manager's time sync as a driver answers it: with the output open, offsetOut = offsetMs and
/// correction = 2 × latency (also into `driverCorrection`); with an input open, inputDelayOut =
/// latency + start offset − offset + 1. Outputs of a closed side are left as they are. // [audio thread]
void timeSync(bool outputOpen, bool inputOpen, int offsetMs, int latencyMs, int& offsetOut, int& correctionOut,
              int& inputDelayOut, int startOffsetMs, int& driverCorrection) noexcept;

/// The milliseconds after the start at which a message of time `timeMs` goes out: correction plus time,
/// never before the start. // [audio thread]
int sendTimeMs(int correctionMs, int timeMs) noexcept;

/// Whether the stored selection (ids separated by line feeds; empty: every input) holds `id` as a whole
/// line. // [any thread]
bool inputSelected(std::string_view selection, std::string_view id) noexcept;
} // namespace midi_driver
