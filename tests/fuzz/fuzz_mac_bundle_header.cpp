// fuzz-links: export
// The first bytes of the executable in a module bundle from elsewhere: any bytes,
// of any length, give architecture names without reading past them.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "export/ExportAsPlugin.h"
#include "fuzz/FuzzStartup.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startAsThePrograms();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string names = MacArchitecturesFromHeader(std::span<const uint8_t>(data, size));
    // At most four names of at most six letters, each with its separator.
    if (names.size() > 4 * 8)
        std::abort();
    return 0;
}
