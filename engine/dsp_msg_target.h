#pragma once

#include <cstdint>

namespace vorn::hosting
{
class my_input_stream;
}

/// An engine object that GUI messages can reach: the audio master registers it under its handle.
class dsp_msg_target
{
public:
    /// Not registered (handle -1). // [thread that builds the graph]
    dsp_msg_target() = default;
    dsp_msg_target(const dsp_msg_target&) = delete;
    dsp_msg_target& operator=(const dsp_msg_target&) = delete;
    virtual ~dsp_msg_target() = default;

    /// A message from the GUI addressed to this object's handle; the base ignores it. // [audio thread]
    virtual void OnUiMsg(int32_t /*msgId*/, vorn::hosting::my_input_stream& /*payload*/) {}

    /// The handle this object is registered under; -1 until registered. // [any thread]
    int32_t Handle() const noexcept { return handle; }
    /// Sets the handle (the audio master does this when it registers the object). // [thread that builds the graph]
    void SetHandle(int32_t newHandle) noexcept { handle = newHandle; }

    int32_t handle = -1;
};
