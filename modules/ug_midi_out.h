#pragma once

// "MIDI Out": the engine end of the MIDI output. Every MIDI event on its input
// goes, with its sample time, to the function the I/O manager installed, which
// passes it to the MIDI driver.

#include <vector>

#include "engine/ISpecialIoModuleMidi.h"
#include "engine/ug_base.h"

/// Link anchor of this file (see registry/ModuleAnchors.h).
void mv_static_library_init_ug_midi_out();

class ug_midi_out : public ug_base, public ISpecialIoModuleMidiOut
{
public:
    /// A new module (the database's factory). // [thread that builds the graph]
    static ug_base* CreateObject();
    ug_base* Create() override;
    /// One input "MIDI In". // [thread that builds the graph]
    void ListInterface2(std::vector<InterfaceObject*>& pins) override;
    /// Registers with the master; refuses, with a message, inside an oversampler. // [render-host thread, or audio thread for a swapped-in engine]
    void Open() override;
    /// MIDI events to the output function (dropped without one); others to the module base. // [audio thread]
    void HandleEvent(MorvalentEvent* event) noexcept override;

    /// [thread that opens the graph]
    void setMidiOutputFunction(MidiOutputFunction output) override { output_ = std::move(output); }

private:
    MidiOutputFunction output_;
};
