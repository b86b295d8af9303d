#pragma once

// "MV Snapshot Timer": counts the samples of the run and, in the block that
// holds the debug snapshot's time, asks the outermost audio master to write the
// snapshot at the start of the next callback. The engine inserts it by itself
// when the snapshot configuration names a time.

#include <cstdint>

#include "sdk/vorn_processor.h"

/// Link anchor of this file (see registry/ModuleAnchors.h).
void mv_static_library_init_SnapshotTimer();

class SnapshotTimer : public vorn::Processor
{
public:
    /// Takes the snapshot time of the outermost master; never sleeps. [render-host or audio thread]
    vorn::ReturnCode open(vorn::api::IUnknown* processorHost) override;
    /// Counts the samples; raises the request when the trigger falls in them. [audio thread]
    void subProcess(int sampleFrames) noexcept;

    int64_t triggerTime = -1;
    int64_t elapsed = 0;

private:
    class MvAudioMaster* master_ = nullptr;
};
