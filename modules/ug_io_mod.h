#pragma once

// "IO Mod": a container's junction with the level above it. Its pins are tied to
// the container's pins, and the graph build takes the pair out of the signal
// path, so the module does no work of its own: it sends the values set on its
// outputs once when the graph starts and sleeps.

#include "engine/ug_base.h"

/// Link anchor of this file (see registry/ModuleAnchors.h).
void mv_static_library_init_ug_io_mod();

class ug_io_mod : public ug_base
{
public:
    /// Flags: the IO module of a voice (0x1) and polyphonic aggregator. // [thread that builds the graph]
    ug_io_mod();

    /// A new module (the database's factory). // [thread that builds the graph]
    static ug_base* CreateObject();
    ug_base* Create() override;
    /// The prototype "Spare" pin that each connection made in the editor duplicates. // [thread that builds the graph]
    void ListInterface2(std::vector<InterfaceObject*>& pins) override;
    /// Sleeps and queues the sending of the pending output values at the module's clock. // [render-host thread, or audio thread for a swapped-in engine]
    void Open() override;
};
