#pragma once

#include <cstdint>

/// Direction of a pin; stored in documents and module descriptions.
enum EDirection : uint8_t
{
    DR_IN = 0,
    DR_OUT = 1,
};
