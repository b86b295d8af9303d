#include "modules/IntegerCounter.h"

#include "sdk/mvsdk_register.h"

namespace {
const bool registered = mvsdk::Register<IntegerCounter>::withXml(R"XML(<?xml version="1.0" encoding="utf-8" ?>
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
}  // namespace

void mv_static_library_init_IntegerCounter() {
    (void)registered;
}

IntegerCounter::IntegerCounter() {
    initializePin(0, gate);
    initializePin(1, reset);
    initializePin(2, steps);
    initializePin(3, out);
}

void IntegerCounter::onSetPins() noexcept {
    if (gate.isUpdated() && gate) {
        if (reset && !reset.isUpdated())
            return;  // held in reset
        if (!reset) {
            // count_ stays below Steps, so count_ + 1 cannot overflow.
            const std::int32_t next = count_ + 1 < steps ? count_ + 1 : 0;
            if (next != count_) {
                count_ = next;
                out = count_;
            }
        }
    }
    if (reset.isUpdated() && reset && count_ != 0) {
        count_ = 0;
        out = 0;
    }
}
