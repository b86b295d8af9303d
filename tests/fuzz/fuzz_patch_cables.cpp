// fuzz-links: modules
// The patch-cable list read from a stored value (documents, presets): any bytes
// give a list, and what it serialises to reads back as the same list.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/FuzzStartup.h"
#include "modules/PatchPoints.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startAsThePrograms();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const MV2::PatchCables list{RawView(data, size)};
    const std::string value = list.Serialise();
    const MV2::PatchCables again{RawView(value)};
    if (again.cables != list.cables)
        std::abort();
    return 0;
}
