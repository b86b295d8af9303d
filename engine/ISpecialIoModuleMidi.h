#pragma once

// The live MIDI modules as the I/O manager sees them when they register: the
// "MIDI In" module offers the ring the manager writes incoming MIDI into, the
// "MIDI Out" module takes the function through which it sends MIDI to the
// MIDI driver. The modules themselves live with the other MIDI modules.

#include <cstdint>
#include <functional>

#include "engine/ISpecialIoModule.h"

class MidiBuffer3;

/// Called with (time stamp in samples, byte count, bytes) for every MIDI event a "MIDI Out" module receives.
using MidiOutputFunction = std::function<void(int64_t, int32_t, const unsigned char*)>;

/// The engine part of "MIDI In".
class ISpecialIoModuleMidiIn : public virtual ISpecialIoModule
{
public:
    /// The ring that the I/O manager alone writes and the module alone reads. // [any thread]
    virtual MidiBuffer3* midiInputBuffer() noexcept = 0;
};

/// The engine part of "MIDI Out".
class ISpecialIoModuleMidiOut : public virtual ISpecialIoModule
{
public:
    /// Installs the function the module calls for every MIDI event on its input. // [thread that opens the graph]
    virtual void setMidiOutputFunction(MidiOutputFunction output) = 0;
};
