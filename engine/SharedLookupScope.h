#pragma once

#include <cstdint>

/// Who shares a named table: the modules of one engine host (one runtime), or the whole process.
enum SharedLookupScope : int32_t
{
    SLS_ONE_HOST = 0,    ///< per engine host: keyed by the master's shell
    SLS_ALL_MODULES = 1, ///< process-wide; every value but 0 means this
};
