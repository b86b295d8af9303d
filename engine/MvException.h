#pragma once

// The engine's exception for a failed graph build: a code, two numbers for the
// details and a text for the user. The runtime catches it.

#include <cstdint>
#include <string>

struct MvException
{
    int32_t code = 0;
    int64_t detail1 = 0;
    int64_t detail2 = 0;
    std::wstring message;
};
