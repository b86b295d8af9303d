#pragma once

// The delay modules that the latency pass inserts on the shorter inputs of a
// module ("MV LatencyAdjust" for audio, "MV LatencyAdjust-eventbased2" for the
// other datatypes) take their delay through this face. The audio one is an SDK
// module: its engine module is the plug-in wrapper, which hands out the wrapped
// object through IWrappedPluginObject.

#include <cstdint>

#include "foundation/EPlugDataType.h"
#include "foundation/vorn_api.h"

class ug_base;

class ILatencyAdjuster
{
public:
    /// The signal's datatype and its delay in samples (at least 1). // [thread that builds the graph]
    virtual void setLatencyAdjustment(EPlugDataType datatype, int32_t samples) = 0;

protected:
    ~ILatencyAdjuster() = default;
};

/// An engine module that runs a plug-in object (the SDK wrappers).
class IWrappedPluginObject
{
public:
    /// The wrapped object, not counted; null when there is none. // [any thread]
    virtual vorn::IMpUnknown* wrappedPluginObject() = 0;

protected:
    ~IWrappedPluginObject() = default;
};

/// The adjuster face of a module, or of the plug-in object it wraps; null when neither has one. // [thread that builds the graph]
ILatencyAdjuster* latencyAdjusterOf(ug_base* module);
