#pragma once

// Scope guard of every edit that changes the audio graph: marks the engine graph
// stale on entry; the application's timer rebuilds or hot-swaps it later.

#include "document/DocumentApplication.h"

class SuspendDSP
{
public:
    explicit SuspendDSP(DocumentApplication* application)
    {
        if (application)
            application->invalidateDsp();
    }
    SuspendDSP(const SuspendDSP&) = delete;
    SuspendDSP& operator=(const SuspendDSP&) = delete;
};
