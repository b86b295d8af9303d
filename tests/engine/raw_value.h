#pragma once

// Reading a stored raw value back as its type in tests. A value of the wrong
// size reads as -1 so that a missing value never passes for a zero.

#include <cstring>

#include "foundation/RawView.h"

namespace engine_test
{
template <class T>
T valueOf(RawView raw)
{
    T value = static_cast<T>(-1);
    if (raw.size() == sizeof value)
        std::memcpy(&value, raw.data(), sizeof value);
    return value;
}

inline float floatOf(RawView raw)
{
    return valueOf<float>(raw);
}

inline int32_t intOf(RawView raw)
{
    return valueOf<int32_t>(raw);
}
} // namespace engine_test
