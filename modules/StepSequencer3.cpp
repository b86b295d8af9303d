/*
 * Registers the sequencer that has a Steps pin and turns that pin into the wrap point used by the
 * base class.
 */
#include "modules/StepSequencer3.h"

#include "sdk/mvsdk_register.h"

namespace {
const bool registered = mvsdk::Register<StepSequencer3>::withXml(R"XML(<?xml version="1.0" encoding="utf-8" ?>
<PluginList>
  <Plugin id="MV StepSequencer3" name="Step Sequencer3" category="Experimental">
    <Audio>
      <Pin name="Gate" datatype="bool" />
      <Pin name="Reset" datatype="bool" />
      <Pin name="Steps" datatype="int" default="8" />
      <Pin name="Out" datatype="float" rate="audio" direction="out" />
      <Pin name="In" datatype="float" rate="audio" autoDuplicate="true" />
    </Audio>
  </Plugin>
</PluginList>
)XML");
}  // namespace

void mv_static_library_init_StepSequencer3() {
    (void)registered;
}

void StepSequencer3::onSetPins() noexcept {
    // This runs before the base call so that a gate in the same update already wraps at the new
    // end. With 8 inputs, Steps 3 gives 3, while 0 or 8 gives 8.
    if (steps.isUpdated())
        end_ = steps > 0 && steps < inputCount_ ? steps.getValue() : inputCount_;
    StepSequencer::onSetPins();
}
