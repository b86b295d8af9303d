#pragma once

// "MV Default Setter": the hidden module of a container that holds the default
// values of its unconnected inputs. The engine gives it one output per such
// input, holding the default (audio as a shared constant buffer), and wires it
// to the input; the module sends every pending value once when the graph starts
// and then sleeps for good.

#include "engine/ug_base.h"

/// Link anchor of this file (see registry/ModuleAnchors.h).
void mv_static_library_init_ug_default_setter();

class ug_default_setter : public ug_base
{
public:
    /// No pins; flags: default setter, polyphonic aggregator and 0x1. // [thread that builds the graph]
    ug_default_setter();

    /// A new module (the database's factory). // [thread that builds the graph]
    static ug_base* CreateObject();
    ug_base* Create() override;
    /// Sleeps and queues the sending of the pending values at the module's clock. // [render-host thread, or audio thread for a swapped-in engine]
    void Open() override;
    /// A clone for a voice whose outputs hold the same values as this module's. // [thread that builds the graph]
    ug_base* Clone(CUGLookupList& list) override;
};
