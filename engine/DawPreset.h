#pragma once

// A preset handed over by a plug-in host: raw values per parameter handle.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct DawPreset
{
    /// Parameter handle to one raw value per voice (index = voice).
    std::map<int32_t, std::vector<std::string>> params;
    /// Load parameters that ignore program changes even in the ignore mode.
    bool overrideIgnoreProgramChange = false;
    bool ignoreProgramChange = false;
};
