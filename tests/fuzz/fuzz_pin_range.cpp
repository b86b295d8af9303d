// fuzz-links: registry foundation
#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/conversion.h"
#include "fuzz/FuzzStartup.h"
#include "registry/sRange.h"

// Range texts come from module descriptions and documents.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::startAsThePrograms();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::wstring text = Utf8ToWstring(std::string_view(reinterpret_cast<const char*>(data), size));
    const sRange range(text);
    (void)range;
    (void)sRange::declared(text);
    return 0;
}
