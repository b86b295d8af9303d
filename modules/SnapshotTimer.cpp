/*
 * Keeps a running sample count and asks the outermost audio master for a snapshot. open() fetches
 * that master and its snapshot time, and subProcess compares the time with the count in each
 * block.
 */
#include "modules/SnapshotTimer.h"

#include "engine/MvAudioMaster.h"
#include "engine/ug_base.h"

namespace
{
const bool registered = vorn::Register<SnapshotTimer>::withXml(R"XML(<?xml version="1.0" encoding="UTF-8"?>
<PluginList>
  <Plugin id="MV Snapshot Timer" name="Snapshot Timer" category="Debug" alwaysExport="true">
    <Audio />
  </Plugin>
</PluginList>
)XML");
} // namespace

void mv_static_library_init_SnapshotTimer()
{
    (void)registered;
}

vorn::ReturnCode SnapshotTimer::open(vorn::api::IUnknown* processorHost)
{
    // The host is the engine module that wraps this processor.
    if (auto* wrapper = dynamic_cast<ug_base*>(processorHost))
        master_ = MvAudioMaster::outermostOf(wrapper->AudioMaster());
    if (master_)
        triggerTime = master_->snapshotTime;
    setSubProcess<&SnapshotTimer::subProcess>();
    // Sleep is switched off because the count advances only while subProcess runs.
    setSleep(false);
    return vorn::Processor::open(processorHost);
}

void SnapshotTimer::subProcess(int sampleFrames) noexcept
{
    // A negative time, or no master, raises no request.
    if (master_ && triggerTime >= 0 && triggerTime <= elapsed && elapsed < triggerTime + sampleFrames)
        master_->requestSnapshot();
    elapsed += sampleFrames;
}
