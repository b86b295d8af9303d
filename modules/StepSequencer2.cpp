/*
 * Describes and registers two plugins, an integer counter and the step sequencer that uses every
 * input; their behaviour lives in their own classes.
 */
#include "modules/IntegerCounter.h"
#include "modules/StepSequencer.h"
#include "sdk/mvsdk_register.h"

namespace {
const bool counterRegistered = mvsdk::Register<IntegerCounter>::withXml(R"XML(<?xml version="1.0" encoding="utf-8" ?>
<PluginList>
  <Plugin id="MV Integer Counter2" name="Integer Counter" category="Experimental">
    <Audio>
      <Pin name="Gate" datatype="bool" />
      <Pin name="Reset" datatype="bool" />
      <Pin name="Steps" datatype="int" default="4" />
      <Pin name="Out" datatype="int" direction="out" />
    </Audio>
  </Plugin>
</PluginList>
)XML");

// The pin order has to match the ids that StepSequencer's constructor binds without Steps: Gate 0,
// Reset 1, Out 2. In comes last because open() takes every pin after Out as a step input.
const bool registered = mvsdk::Register<StepSequencer2>::withXml(R"XML(<?xml version="1.0" encoding="utf-8" ?>
<PluginList>
  <Plugin id="MV StepSequencer2" name="Step Sequencer2" category="Old">
    <Audio>
      <Pin name="Gate" datatype="bool" />
      <Pin name="Reset" datatype="bool" />
      <Pin name="Out" datatype="float" rate="audio" direction="out" />
      <Pin name="In" datatype="float" rate="audio" autoDuplicate="true" />
    </Audio>
  </Plugin>
</PluginList>
)XML");
}  // namespace

void mv_static_library_init_StepSequencer2() {
    (void)counterRegistered;
    (void)registered;
}
