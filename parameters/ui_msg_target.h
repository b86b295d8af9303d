#pragma once

// An object with a handle that can receive messages from the engine: document
// objects and the editor-side parameters. The engine addresses it by handle.

#include <cstdint>

#include "foundation/UniqueSnowflake.h"

namespace vorn::hosting
{
class my_input_stream;
}

class ui_msg_target : public UniqueSnowflake
{
public:
    /// Receives one engine message addressed to this object's handle; ignores it by default. // [GUI thread]
    virtual void OnDspMsg(int32_t id, vorn::hosting::my_input_stream& payload)
    {
        (void)id;
        (void)payload;
    }
};
